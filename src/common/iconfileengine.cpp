#include "common/iconfileengine.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QResource>
#include <QStyle>
#include <QStyleOption>

#include <cstring>

namespace {

constexpr int directoryHeaderSize = 6;
constexpr int directoryEntrySize = 16;
constexpr int bitmapHeaderSize = 40;

// Byte by byte through at(): every caller has checked the size first, and GCC's bounds warning
// cannot see that through constData(), which may point at a one-byte empty array.
quint16 read16(const QByteArray &data, qsizetype at)
{
    return quint16(uchar(data.at(at)) | uchar(data.at(at + 1)) << 8);
}

quint32 read32(const QByteArray &data, qsizetype at)
{
    return quint32(read16(data, at)) | quint32(read16(data, at + 2)) << 16;
}

quint32 readBigEndian32(const QByteArray &data, qsizetype at)
{
    return quint32(uchar(data.at(at))) << 24 | quint32(uchar(data.at(at + 1))) << 16 |
           quint32(uchar(data.at(at + 2))) << 8 | quint32(uchar(data.at(at + 3)));
}

// The signature, then the header chunk whose width and height follow its length and its name.
constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int pngHeaderEnd = 24;

bool isPng(const QByteArray &contents)
{
    return contents.size() >= pngHeaderEnd && contents.startsWith(pngSignature);
}

// Image `index` of the contents through Qt's reader of the format.
QImage readWith(const QByteArray &contents, const char *format, int index = 0)
{
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (index > 0 && !reader.jumpToImage(index))
        return {};
    return reader.read();
}

// Where entry `index` of the file starts and how long it is, or false when the directory says
// something the contents cannot hold.
bool locateEntry(const QByteArray &contents, int index, qsizetype &offset, qsizetype &length)
{
    const qsizetype at = directoryHeaderSize + qsizetype(index) * directoryEntrySize;
    if (contents.size() < at + directoryEntrySize)
        return false;
    length = read32(contents, at + 8);
    offset = read32(contents, at + 12);
    return offset >= 0 && length > 0 && offset <= contents.size() && length <= contents.size() - offset;
}

// A 32-bit bitmap entry with real transparency, as the program's own files hold: its rows are
// stored bottom-up in the byte order of QImage::Format_ARGB32. Null when the entry is of any other
// kind (PNG, fewer bits, transparency only in the mask).
QImage copyBitmapEntry(const QByteArray &contents, qsizetype offset, qsizetype length)
{
    if (length < bitmapHeaderSize || read32(contents, offset) != bitmapHeaderSize)
        return {};
    const qint32 width = qint32(read32(contents, offset + 4));
    const qint32 doubledHeight = qint32(read32(contents, offset + 8));
    const quint16 bitCount = read16(contents, offset + 14);
    const quint32 compression = read32(contents, offset + 16);
    if (bitCount != 32 || compression != 0 || width <= 0 || width > 1024 || doubledHeight <= 0 ||
        doubledHeight % 2 != 0 || doubledHeight / 2 > 1024)
        return {};
    const int height = doubledHeight / 2;
    const qsizetype rowBytes = qsizetype(width) * 4;
    if (length - bitmapHeaderSize < rowBytes * height)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const char *rows = contents.constData() + offset + bitmapHeaderSize;
    bool transparency = false;
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        std::memcpy(line, rows + qsizetype(height - 1 - y) * rowBytes, size_t(rowBytes));
        for (int x = 0; x < width && !transparency; ++x)
            transparency = qAlpha(reinterpret_cast<const QRgb *>(line)[x]) != 0;
    }
    return transparency ? image : QImage();
}

QPixmap styled(const QPixmap &pixmap, QIcon::Mode mode)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (mode == QIcon::Normal || !application)
        return pixmap;
    // What QIcon's own engine does for the other modes (a greyed pixmap when disabled).
    QStyleOption option(0);
    option.palette = QGuiApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
}

// An uncompressed compiled-in file is read in place; the program's resources stay registered for
// its whole life.
QByteArray contentsOf(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

iconFileEngine::iconFileEngine(const QStringList &paths)
{
    for (const QString &path : paths) {
        files.append(contentsOf(path));
        readDirectory(int(files.size()) - 1);
    }
}

void iconFileEngine::readDirectory(int file)
{
    const QByteArray &contents = files.at(file);
    if (isPng(contents)) {
        const quint32 width = readBigEndian32(contents, 16);
        const quint32 height = readBigEndian32(contents, 20);
        if (width > 0 && height > 0 && width <= 4096 && height <= 4096)
            entries.append({QSize(int(width), int(height)), file, 0, QPixmap()});
        return;
    }
    if (contents.size() < directoryHeaderSize || read16(contents, 0) != 0 || read16(contents, 2) != 1)
        return;
    const int count = read16(contents, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = directoryHeaderSize + qsizetype(i) * directoryEntrySize;
        if (contents.size() < at + directoryEntrySize)
            break;
        // 0 stands for 256.
        const int width = uchar(contents.at(at)) == 0 ? 256 : uchar(contents.at(at));
        const int height = uchar(contents.at(at + 1)) == 0 ? 256 : uchar(contents.at(at + 1));
        entries.append({QSize(width, height), file, i, QPixmap()});
    }
}

QImage iconFileEngine::decodeEntry(const QByteArray &contents, int index)
{
    if (isPng(contents))
        return index == 0 ? readWith(contents, "png") : QImage();
    qsizetype offset = 0;
    qsizetype length = 0;
    if (!locateEntry(contents, index, offset, length))
        return {};
    QImage image = copyBitmapEntry(contents, offset, length);
    return image.isNull() ? readWith(contents, "ico", index) : image;
}

// As QIcon's own engine chooses: the smallest entry at least as large as asked, else the largest.
iconFileEngine::entry *iconFileEngine::bestEntryFor(const QSize &size)
{
    entry *best = nullptr;
    for (entry &candidate : entries) {
        const bool fits = candidate.size.width() >= size.width() && candidate.size.height() >= size.height();
        if (!best) {
            best = &candidate;
            continue;
        }
        const bool bestFits = best->size.width() >= size.width() && best->size.height() >= size.height();
        const int area = candidate.size.width() * candidate.size.height();
        const int bestArea = best->size.width() * best->size.height();
        if ((fits && (!bestFits || area < bestArea)) || (!fits && !bestFits && area > bestArea))
            best = &candidate;
    }
    return best;
}

QSize iconFileEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const entry *best = bestEntryFor(size);
    if (!best)
        return {};
    QSize actual = best->size;
    if (actual.width() > size.width() || actual.height() > size.height())
        actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QPixmap iconFileEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    entry *best = bestEntryFor(size);
    if (!best)
        return {};
    const QSize actual = actualSize(size, mode, state);
    const quint64 key = (quint64(actual.width()) << 40) | (quint64(actual.height()) << 8) | quint64(mode);
    const auto known = made.constFind(key);
    if (known != made.constEnd())
        return known.value();
    if (best->decoded.isNull())
        best->decoded = QPixmap::fromImage(decodeEntry(files.at(best->file), best->index));
    QPixmap result = best->decoded;
    if (!result.isNull() && result.size() != actual)
        result = result.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result = styled(result, mode);
    made.insert(key, result);
    return result;
}

void iconFileEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    painter->drawPixmap(rect, pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state));
}

QList<QSize> iconFileEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (const entry &known : std::as_const(entries))
        sizes.append(known.size);
    return sizes;
}

QIconEngine *iconFileEngine::clone() const
{
    return new iconFileEngine(*this);
}

QString iconFileEngine::key() const
{
    return QStringLiteral("iconFileEngine");
}

bool iconFileEngine::isNull()
{
    return entries.isEmpty();
}
