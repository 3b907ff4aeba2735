#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>

// The cover-cache writer: writes a snapshot of the library's covers to "albumcovers.th" off the
// GUI thread.
class scaledSaver : public QThread
{
    Q_OBJECT

public:
    scaledSaver();

    // Replaces the snapshot to write. Safe while a write runs: that write keeps its own copy, and
    // the newer snapshot is written as soon as it ends, by the same run.
    void setCovers(const QHash<QString, QImage> &snapshot);

protected:
    void run() override;

private:
    QMutex coversLock;
    QHash<QString, QImage> covers;
    bool changed = false;
};
