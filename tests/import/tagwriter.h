#pragma once

#include <QMap>
#include <QString>

// Writes tags the way other programs leave them in files, through TagLib's property map, so the
// tests and the benchmark read back what a real file would hold. Keys are property names such as
// "ARTIST" or "TRACKNUMBER"; a key with an empty value is left out.
namespace tagWriter {

enum class Mpeg { Id3v2, Id3v1, Ape };

// Replaces the file's tags with the given ones; for MP3 files the tag kind is chosen by `mpeg`.
bool write(const QString &path, const QMap<QString, QString> &tags, Mpeg mpeg = Mpeg::Id3v2);

// Copies `templateFile` to `destination` (creating its directory) and writes the tags into the copy.
bool taggedCopy(const QString &templateFile, const QString &destination, const QMap<QString, QString> &tags);

} // namespace tagWriter
