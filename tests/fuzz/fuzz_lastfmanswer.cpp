// The Last.fm answer reader on arbitrary bodies, for each method whose answer is read (the first
// byte of the input chooses it). Besides not crashing: only the fields of that method are filled.

#include "lastfm/lastfmanswer.h"
#include "lastfm/lastfmreply.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QString methods[] = {QStringLiteral("auth.getToken"), QStringLiteral("auth.getSession"),
                                      QStringLiteral("album.getInfo"), QStringLiteral("track.scrobble")};
    const QString method = methods[data[0] % 4];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    lastfmReply reply;
    lastfmAnswer::collectFields(method, body, &reply);

    const bool token = !reply.value(QStringLiteral("token")).isEmpty() || reply.error() != 0;
    const bool session =
        !reply.value(QStringLiteral("key")).isEmpty() || !reply.value(QStringLiteral("name")).isEmpty();
    const bool image = !reply.value(QStringLiteral("image")).isEmpty();
    if ((token && method != methods[0]) || (session && method != methods[1]) || (image && method != methods[2])) {
        std::fprintf(stderr, "fields of another method were read for %s\n", method.toUtf8().constData());
        std::abort();
    }
    return 0;
}
