#pragma once

// The tag reader: expands a format string with the tags of the file behind a stream handle.
// Format language: %UTF8(x) (the text of x as UTF-8; all output is UTF-8 anyway), %IFV1(x,a)
// (a when x is not empty), %IFV2(x,a,b) (a when x is not empty, otherwise b), the tags %TRCK,
// %ARTI, %TITL, %ALBM, %DISC, %AART, and literal text. Returns null for an unknown handle; the
// text stays valid until the next call on the same thread.

#include "engine/engine.h"

extern "C" const char *TAGS_Read(DWORD handle, const char *format);
