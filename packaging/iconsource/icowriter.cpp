/*
 * Packs a list of images into an icon file. write builds every bitmap entry first, because the
 * directory written before them must hold each entry's byte size and offset. Each entry is a
 * 40-byte bitmap header, the colour rows and the transparency mask, all little-endian.
 */
#include "icowriter.h"

#include <QFile>
#include <QtEndian>

namespace {

void put16(QByteArray &out, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void put32(QByteArray &out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

// One entry in the bitmap form: the header of a device-independent bitmap (its height counts the
// colour rows and the mask rows), the 32-bit rows bottom-up in BGRA order, then the 1-bit
// transparency mask, each row padded to four bytes.
QByteArray bitmapEntry(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // Mask rows hold one bit per pixel, padded to whole 32-bit words: width 16 needs 4 bytes,
    // width 48 needs 8.
    const int maskStride = ((width + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(width));
    put32(out, quint32(height * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, quint32(width * height * 4 + maskStride * height));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    // A QRgb holds 0xAARRGGBB, so writing it little-endian gives the B, G, R, A byte order the
    // format expects.
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            put32(out, line[x]);
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray maskRow(maskStride, '\0');
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Only fully transparent pixels are masked, with the leftmost pixel in each byte's
            // highest bit.
            if (qAlpha(line[x]) == 0)
                maskRow[x / 8] = char(maskRow[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(maskRow);
    }
    return out;
}

} // namespace

bool icoWriter::write(const QString &path, const QList<QImage> &images)
{
    QList<QByteArray> entries;
    for (const QImage &image : images) {
        entries.append(bitmapEntry(image));
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, quint16(images.size()));
    // Data starts after the 6-byte header and one 16-byte directory entry per image: with two
    // images the first entry begins at byte 38.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const QImage &image = images[i];
        out.append(char(image.width() >= 256 ? 0 : image.width()));
        out.append(char(image.height() >= 256 ? 0 : image.height()));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(entries[i].size()));
        put32(out, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray &entry : std::as_const(entries))
        out.append(entry);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
