#include "library/pixmapparser.h"

#include "common/coverfile.h"
#include "common/resourceimages.h"

#include <QMutexLocker>
#include <QSet>

pixmapParser::pixmapParser()
{}

void pixmapParser::queueDir(const QString &dir)
{
    const QMutexLocker locker(&pendingLock);
    pendingDirs.append(dir);
}

bool pixmapParser::hasPendingDirs() const
{
    const QMutexLocker locker(&pendingLock);
    return !pendingDirs.isEmpty();
}

void pixmapParser::clearPendingDirs()
{
    const QMutexLocker locker(&pendingLock);
    pendingDirs.clear();
}

QImage pixmapParser::placeholder()
{
    // Loaded once and shared, so the library can tell the placeholder from a cover by its key.
    static const QImage image = resourceImage(QStringLiteral(":images/album.png"));
    return image;
}

QImage pixmapParser::scaledCover(const QImage &image)
{
    return image.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage pixmapParser::findCover(const QString &dir) const
{
    const QString path = coverFile(dir);
    if (path.isEmpty())
        return QImage();
    // The first existing name decides even when it does not decode: a damaged folder.jpg hides a
    // good cover.png.
    const QImage image(path);
    return image.isNull() ? QImage() : scaledCover(image);
}

void pixmapParser::run()
{
    QStringList dirs;
    {
        const QMutexLocker locker(&pendingLock);
        dirs = pendingDirs;
    }

    const QImage fallback = placeholder();
    QSet<QString> searched;
    for (const QString &dir : std::as_const(dirs)) {
        if (isInterruptionRequested())
            break;
        // Every refresh queues each uncached directory again, so the queue repeats itself.
        if (searched.contains(dir))
            continue;
        searched.insert(dir);
        const QImage cover = findCover(dir);
        emit returnPixmaps(dir, cover.isNull() ? fallback : cover);
    }

    // Directories queued while this run went on are dropped too: the refresh that follows every
    // run queues whatever is still uncached and starts the next run.
    const QMutexLocker locker(&pendingLock);
    pendingDirs.clear();
}
