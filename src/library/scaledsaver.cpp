#include "library/scaledsaver.h"

#include "library/covercachefile.h"

#include <QMutexLocker>

scaledSaver::scaledSaver()
{
    // A snapshot set just as run() was returning finds the thread still running, and start()
    // then does nothing; the end of that run starts the next one.
    connect(this, &QThread::finished, this, [this] {
        bool waiting = false;
        {
            const QMutexLocker locker(&coversLock);
            waiting = changed;
        }
        if (waiting)
            start();
    });
}

void scaledSaver::setCovers(const QHash<QString, QImage> &snapshot)
{
    const QMutexLocker locker(&coversLock);
    covers = snapshot;
    changed = true;
}

void scaledSaver::run()
{
    for (;;) {
        QHash<QString, QImage> snapshot;
        {
            const QMutexLocker locker(&coversLock);
            if (!changed)
                return;
            snapshot = covers;
            changed = false;
        }
        coverCacheFile::save(snapshot);
    }
}
