/*
 * Encodes a list of images as a looping animated GIF. write first maps every frame's pixels to
 * indices in one shared palette, because the palette's final size sets the colour depth written in
 * the header. It then emits the header, colour table and loop extension, and for each frame a
 * control block, an image descriptor and the LZW data from compress. bitPacker packs compress's
 * variable-width codes and splits them into length-prefixed sub-blocks.
 */
#include "gifwriter.h"

#include <QFile>
#include <QHash>

namespace {

// Opaque colours are looked up in paletteIndex, which never holds slot 0, so opaque black still
// gets a slot of its own.
constexpr int transparentIndex = 0;

void put16(QByteArray &out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Codes go out least significant bit first, packed into sub-blocks of at most 255 bytes.
class bitPacker
{
public:
    void add(int code, int width)
    {
        // Fewer than 8 bits are pending before each call and a code is at most 12 bits wide, so
        // the accumulator never holds more than 19 bits.
        accumulator |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.append(char(accumulator & 0xff));
            accumulator >>= 8;
            bits -= 8;
        }
    }
    QByteArray finish()
    {
        if (bits > 0)
            bytes.append(char(accumulator & 0xff));
        QByteArray blocks;
        // 600 bytes, for example, become sub-blocks of 255, 255 and 90, each after its length
        // byte; the zero byte appended after them ends the image data.
        for (int i = 0; i < bytes.size(); i += 255) {
            const QByteArray chunk = bytes.mid(i, 255);
            blocks.append(char(chunk.size()));
            blocks.append(chunk);
        }
        blocks.append(char(0));
        return blocks;
    }

private:
    QByteArray bytes;
    quint32 accumulator = 0;
    int bits = 0;
};

} // namespace

QByteArray gifWriter::compress(const QByteArray &indices, int minimumCodeSize)
{
    // With minimumCodeSize 2 the clear code is 4, the end code 5, the first table code 6, and
    // codes start 3 bits wide.
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    bitPacker packer;
    QHash<quint32, int> table; // (prefix code << 8 | next index) -> code
    int nextCode = endCode + 1;
    int width = minimumCodeSize + 1;
    packer.add(clearCode, width);
    int prefix = -1;
    for (const char c : indices) {
        const int index = quint8(c);
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        const quint32 key = (quint32(prefix) << 8) | quint32(index);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = *found;
            continue;
        }
        packer.add(prefix, width);
        // Once code 4095 is taken the table stops growing: a clear code goes out instead, and both
        // sides restart from the first free code and the initial width.
        if (nextCode < 4096) {
            table.insert(key, nextCode);
            // The decoder widens its codes one entry later than we add them.
            if (nextCode == (1 << width) && width < 12)
                ++width;
            ++nextCode;
        } else {
            packer.add(clearCode, width);
            table.clear();
            nextCode = endCode + 1;
            width = minimumCodeSize + 1;
        }
        prefix = index;
    }
    if (prefix >= 0)
        packer.add(prefix, width);
    packer.add(endCode, width);
    return packer.finish();
}

bool gifWriter::write(const QString &path, const QList<QImage> &frames, int delayCentiseconds)
{
    if (frames.isEmpty())
        return false;
    const int width = frames.first().width();
    const int height = frames.first().height();

    // One palette for all frames; entry 0 is the transparent one.
    QList<QRgb> palette{qRgb(0, 0, 0)};
    QHash<QRgb, int> paletteIndex;
    QList<QByteArray> indexedFrames;
    for (const QImage &frame : frames) {
        const QImage image = frame.convertToFormat(QImage::Format_ARGB32);
        QByteArray indices;
        for (int y = 0; y < height; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                if (qAlpha(line[x]) < 128) {
                    indices.append(char(transparentIndex));
                    continue;
                }
                const QRgb colour = line[x] | 0xff000000;
                int index = paletteIndex.value(colour, -1);
                if (index < 0) {
                    if (palette.size() == 256)
                        return false;
                    index = int(palette.size());
                    palette.append(colour);
                    paletteIndex.insert(colour, index);
                }
                indices.append(char(index));
            }
        }
        indexedFrames.append(indices);
    }
    // 9 colours, for example, give depth 4, and the table is then padded with black to 16 entries,
    // since a GIF colour table holds a power of two.
    int depth = 1;
    while ((1 << depth) < palette.size())
        ++depth;
    while (palette.size() < (1 << depth))
        palette.append(qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    put16(out, width);
    put16(out, height);
    out.append(char(0x80 | ((depth - 1) << 4) | (depth - 1))); // global table, its size
    out.append(char(transparentIndex));                        // background colour
    out.append(char(0));
    for (const QRgb colour : std::as_const(palette)) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    // Loop for ever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    put16(out, 0);
    out.append(char(0));

    // GIF does not allow an LZW minimum code size below 2, so a two-colour palette still codes
    // with 2.
    const int minimumCodeSize = qMax(2, depth);
    for (const QByteArray &indices : std::as_const(indexedFrames)) {
        out.append("\x21\xf9\x04", 3);
        out.append(char((2 << 2) | 1)); // restore to background, transparent colour given
        put16(out, delayCentiseconds);
        out.append(char(transparentIndex));
        out.append(char(0));
        out.append(char(0x2c));
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.append(char(0));
        out.append(char(minimumCodeSize));
        out.append(compress(indices, minimumCodeSize));
    }
    out.append(char(0x3b));
    QFile file(path);
    // Fails if the file cannot be opened or not every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
