/*
 * Reads and writes the cover cache format by hand. The format is a big-endian 32-bit entry count,
 * then for each entry the byte length of a UTF-16BE key, the key, a 32-bit marker and, for marker
 * 1, a whole PNG file. parse moves one position through the buffer with take32 and takePng, and
 * each refuses to read past the end. compose mirrors it, using put32 and Qt's PNG encoder.
 */
#include "cachebytes.h"

#include <QBuffer>
#include <QtEndian>

namespace cacheBytes {

namespace {

bool take32(const QByteArray &data, qsizetype &pos, quint32 &value)
{
    // On failure pos is left unchanged.
    if (pos + 4 > data.size())
        return false;
    value = qFromBigEndian<quint32>(data.constData() + pos);
    pos += 4;
    return true;
}

void put32(QByteArray &data, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    data.append(bytes, 4);
}

// A PNG file is its signature and then chunks (length, type, data, CRC) up to IEND.
bool takePng(const QByteArray &data, qsizetype &pos, QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const qsizetype start = pos;
    if (data.mid(pos, 8) != signature)
        return false;
    pos += 8;
    for (;;) {
        quint32 length = 0;
        // Checks that the whole chunk is present: the length counts only the data, so 4 type bytes
        // and 4 CRC bytes come on top. An IEND chunk with length 0 needs 8 more bytes.
        if (!take32(data, pos, length) || pos + 4 + qsizetype(length) + 4 > data.size())
            return false;
        const QByteArray type = data.mid(pos, 4);
        // The CRC is skipped, not checked.
        pos += 4 + length + 4;
        if (type == "IEND")
            break;
    }
    png = data.mid(start, pos - start);
    return true;
}

} // namespace

bool parse(const QByteArray &data, QList<Entry> &entries)
{
    qsizetype pos = 0;
    quint32 count = 0;
    if (!take32(data, pos, count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Entry entry;
        quint32 keyBytes = 0;
        // An odd byte count cannot hold whole UTF-16 units.
        if (!take32(data, pos, keyBytes) || keyBytes % 2 != 0 || pos + qsizetype(keyBytes) > data.size())
            return false;
        for (quint32 k = 0; k < keyBytes; k += 2)
            entry.key.append(QChar(qFromBigEndian<quint16>(data.constData() + pos + k)));
        pos += keyBytes;
        quint32 marker = 0;
        if (!take32(data, pos, marker))
            return false;
        entry.marker = qint32(marker);
        if (entry.marker == 1 && !takePng(data, pos, entry.png))
            return false;
        // Any marker other than 0 or 1 rejects the file; marker 0 carries no bytes.
        if (entry.marker != 0 && entry.marker != 1)
            return false;
        entries.append(entry);
    }
    // Leftover bytes after the counted entries make the file invalid.
    return pos == data.size();
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray compose(const QList<QPair<QString, QImage>> &entries)
{
    QByteArray data;
    put32(data, quint32(entries.size()));
    for (const auto &[key, image] : entries) {
        // QString::size counts UTF-16 units, so "/music/a" gives 8 units and a length of 16 bytes.
        put32(data, quint32(key.size() * 2));
        for (const QChar c : key) {
            char unit[2];
            qToBigEndian(c.unicode(), unit);
            data.append(unit, 2);
        }
        put32(data, image.isNull() ? 0 : 1);
        if (!image.isNull())
            data.append(pngOf(image));
    }
    return data;
}

} // namespace cacheBytes
