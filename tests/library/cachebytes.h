#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// The bytes of a cover cache file, read and written by hand from the format's description (a
// count, then UTF-16BE keys and marked PNG images, all big-endian), so that tests check the
// program's stream against the format instead of against Qt's own reader.
namespace cacheBytes {

struct Entry
{
    QString key;
    qint32 marker = 0;
    QByteArray png; // the complete PNG file, empty for marker 0
};

// Parses a whole file; false when it does not follow the format or leaves bytes over.
bool parse(const QByteArray &data, QList<Entry> &entries);

QByteArray pngOf(const QImage &image);

// A file holding the given entries (a null image gets marker 0).
QByteArray compose(const QList<QPair<QString, QImage>> &entries);

} // namespace cacheBytes
