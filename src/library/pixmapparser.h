#pragma once

#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

// The cover finder: looks for a cover image in each queued album directory, scales it to fit
// 120 x 120 and hands it back through returnPixmaps(). It works on QImage, as pixmaps belong to the
// GUI thread; the library turns each result into a pixmap there.
class pixmapParser : public QThread
{
    Q_OBJECT

public:
    pixmapParser();

    // Called on the GUI thread, also while run() goes on.
    void queueDir(const QString &dir);
    bool hasPendingDirs() const;
    void clearPendingDirs();

    static QImage placeholder();
    static QImage scaledCover(const QImage &image);

signals:
    // Once per searched directory: the scaled cover, or the unscaled placeholder when the
    // directory has none (the placeholder is cached too, so the directory is not searched again).
    void returnPixmaps(const QString &dir, const QImage &image);

protected:
    void run() override;

private:
    QImage findCover(const QString &dir) const;

    mutable QMutex pendingLock;
    QStringList pendingDirs;
};
