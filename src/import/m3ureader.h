#pragma once

#include <QString>
#include <QStringList>

// Reads the paths of an M3U playlist. Lines that are empty or begin with "#" (the extended-M3U
// header, track information, comments) are skipped; every other line is one path, kept as written
// (order, duplicates and trailing blanks included) except that a relative path is resolved against
// the playlist's own directory, since a song is known by its absolute path, and a "file:" URL
// becomes its local path.
class m3uReader
{
public:
    // The paths in file order; empty when the file cannot be opened.
    static QStringList read(const QString &playlistPath);

    // The paths of a playlist's content; relative lines are resolved against `baseDirectory`.
    static QStringList parse(QByteArray content, const QString &baseDirectory);

    // Decodes one line: UTF-8, which is what we write and what Linux file names are; a line that
    // is not valid UTF-8 was written by a program using a Latin-1 code page and is read as such.
    static QString decodeLine(const QByteArray &line);
};
