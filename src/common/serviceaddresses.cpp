/*
 * Each service setting reads its environment variable and falls back to a built-in default when
 * the variable is unset or empty; the time-out instead needs a positive integer.
 */
#include "common/serviceaddresses.h"

#include <QByteArray>

namespace {

// Empty and unset both give the fallback, so an exported empty variable cannot blank an address.
QString fromEnvironment(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

} // namespace

namespace serviceAddresses {

QString lastfmApiUrl()
{
    return fromEnvironment("RUVO_LASTFM_API_URL", QStringLiteral("https://ws.audioscrobbler.com/2.0/?"));
}

QString lastfmAuthUrl()
{
    return fromEnvironment("RUVO_LASTFM_AUTH_URL", QStringLiteral("https://www.last.fm/api/auth/"));
}

QString lastfmApiKey()
{
    return fromEnvironment("RUVO_LASTFM_API_KEY", QStringLiteral("5ac6216a84192324b643f25765974b8f"));
}

QString lastfmSecret()
{
    return fromEnvironment("RUVO_LASTFM_SECRET", QStringLiteral("c83ce4cce5866625a010c2b3983a9089"));
}

QString lyricsUrl()
{
    return fromEnvironment("RUVO_LYRICS_URL", QStringLiteral("http://api.chartlyrics.com"));
}

int transferTimeout()
{
    bool ok = false;
    // For example "abc", "0" or "-5" all give 30000 ms, while "2000" gives 2000.
    const int value = qEnvironmentVariableIntValue("RUVO_NETWORK_TIMEOUT_MS", &ok);
    return ok && value > 0 ? value : transferTimeoutMs;
}

} // namespace serviceAddresses
