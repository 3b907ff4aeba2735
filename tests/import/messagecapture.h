#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects the debug lines of every thread (the import worker writes its "cannot open" lines on
// its own thread) while one object of this class exists.
class messageCapture
{
public:
    messageCapture() { previous = qInstallMessageHandler(&messageCapture::handler); }
    ~messageCapture() { qInstallMessageHandler(previous); }

    QStringList take()
    {
        QMutexLocker lock(&mutex());
        return std::exchange(lines(), QStringList());
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtDebugMsg) {
            QMutexLocker lock(&mutex());
            lines().append(text);
        } else if (previous) {
            previous(type, context, text);
        }
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static inline QtMessageHandler previous = nullptr;
};
