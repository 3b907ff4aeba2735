#include "library/covercachefile.h"

#include "common/savefile.h"

#include <QDataStream>
#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {

QString cachePath()
{
    return QString::fromLatin1(coverCacheFile::fileName);
}

} // namespace

bool coverCacheFile::write(QIODevice *device, const QHash<QString, QImage> &covers)
{
    QDataStream stream(device);
    stream.setVersion(QDataStream::Qt_4_6);
    stream << quint32(covers.size());
    // Every album without a cover holds the same placeholder image: it is encoded once and its
    // bytes written for each, where encoding 20,000 copies of it took half a minute.
    QHash<qint64, QByteArray> encoded;
    // Qt 6 hash iterators only go forward: note the entries, then walk them back from the end.
    QList<QHash<QString, QImage>::const_iterator> entries;
    entries.reserve(covers.size());
    for (auto it = covers.constBegin(); it != covers.constEnd(); ++it)
        entries.append(it);
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QImage &image = (*it).value();
        auto bytes = encoded.find(image.cacheKey());
        if (bytes == encoded.end()) {
            QByteArray data;
            QDataStream imageStream(&data, QIODevice::WriteOnly);
            imageStream.setVersion(QDataStream::Qt_4_6);
            imageStream << image;
            bytes = encoded.insert(image.cacheKey(), data);
        }
        stream << (*it).key();
        stream.writeRawData(bytes->constData(), int(bytes->size()));
    }
    return stream.status() == QDataStream::Ok;
}

QHash<QString, QImage> coverCacheFile::read(QIODevice *device, const QImage &shared)
{
    QHash<QString, QImage> covers;
    QDataStream stream(device);
    stream.setVersion(QDataStream::Qt_4_6);
    quint32 count = 0;
    stream >> count;
    // The count is not trusted for a reservation: a damaged one could ask for gigabytes.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        QImage image;
        stream >> key >> image;
        if (stream.status() != QDataStream::Ok)
            break;
        if (!shared.isNull() && image == shared)
            image = shared;
        covers.insert(key, image);
    }
    if (stream.status() != QDataStream::Ok)
        covers.clear();
    return covers;
}

bool coverCacheFile::save(const QHash<QString, QImage> &covers)
{
    // Written beside and then renamed over the old file, so a crash in the middle of a write
    // leaves the previous cache instead of a truncated one.
    QSaveFile file(cachePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!write(&file, covers)) {
        file.cancelWriting();
        return false;
    }
    return commitWhole(file);
}

QHash<QString, QImage> coverCacheFile::load(const QImage &shared)
{
    QFile file(cachePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return read(&file, shared);
}
