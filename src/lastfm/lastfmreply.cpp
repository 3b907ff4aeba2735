/*
 * Only the defaulted constructor is here; every accessor is inline in the header.
 */
#include "lastfm/lastfmreply.h"

lastfmReply::lastfmReply() = default;
