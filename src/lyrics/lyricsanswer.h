#pragma once

#include <QByteArray>
#include <QString>

// One answer of the lyric service's SearchLyricDirect call, and the file a lyric is kept in.
namespace lyricsAnswer {

struct Answer
{
    QString song;
    QString artist;
    QString lyric;
};

// The song, artist and lyric elements of an answer, at any depth; malformed XML ends the reading
// with what was read up to there.
Answer parse(const QByteArray &body);

// "artist - title.txt" in the directory. Names come from tags and from the service; either may
// hold "/" or start with dots. Made safe (separators and NUL become "_", leading dots go), the
// file always lands in the song's own directory, and reader and writer agree on it.
QString filePath(const QString &directory, const QString &artist, const QString &title);

} // namespace lyricsAnswer
