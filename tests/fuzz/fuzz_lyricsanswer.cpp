// The lyric service's answer reader on arbitrary bodies. Besides not crashing: whatever names the
// answer carries, the lyric file they make lies directly in the song's directory and is not a
// hidden file.

#include "lyrics/lyricsanswer.h"

#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString directory = QStringLiteral("/music/Artist/Album");
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const lyricsAnswer::Answer answer = lyricsAnswer::parse(body);
    const QFileInfo file(lyricsAnswer::filePath(directory, answer.artist, answer.song));
    if (file.path() != directory || file.fileName().startsWith(QLatin1Char('.')) ||
        file.fileName().contains(QChar(u'\0'))) {
        std::fprintf(stderr, "the lyric file \"%s\" leaves the song's directory or hides\n",
                     file.filePath().toUtf8().constData());
        std::abort();
    }
    return 0;
}
