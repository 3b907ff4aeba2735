#pragma once

#include <sys/types.h>

// Opens a path for reading only if it names a regular file, as a descriptor the caller closes;
// -1 otherwise (missing, unreadable, a folder, a device, a named pipe). Opened without blocking:
// a plain open of a named pipe waits for a writer, for ever, before anything can turn it away.
// The decoders, the tag reader and the playlist reader all take paths from the user's files.
// `size` receives the file's size when given.
int openRegularFile(const char *path, off_t *size = nullptr);
