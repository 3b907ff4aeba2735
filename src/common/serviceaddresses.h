#pragma once

#include <QString>

// Addresses and credentials of the web services. Each has a default and an environment variable
// that overrides it, so that tests talk to fake services on 127.0.0.1 and a user with a Last.fm
// API key of their own can use it.
namespace serviceAddresses {

QString lastfmApiUrl();  // RUVO_LASTFM_API_URL, ends in "/2.0/?"
QString lastfmAuthUrl(); // RUVO_LASTFM_AUTH_URL, the authorisation page, ends in "/api/auth/"
QString lastfmApiKey();  // RUVO_LASTFM_API_KEY
QString lastfmSecret();  // RUVO_LASTFM_SECRET
QString lyricsUrl();     // RUVO_LYRICS_URL, no trailing "/"

// Every request gets a transfer time-out so that a service that never answers cannot leave a
// button busy for ever.
constexpr int transferTimeoutMs = 30000;

// The time-out to give a request: transferTimeoutMs, or RUVO_NETWORK_TIMEOUT_MS when it holds a
// positive number (tests of a service that never answers use a short one).
int transferTimeout();

} // namespace serviceAddresses
