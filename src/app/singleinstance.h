#pragma once

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSharedMemory>

#include <memory>

// The single-instance channel: a one-byte shared-memory segment held by the first instance for
// its whole life, and a local server of the first instance that a second launch only knocks at.
// Both live in the user's runtime directory, so the players of two users on one machine never
// meet: in the shared temporary directory a second user's launch found the first user's segment,
// could not reach that user's server, and so started player after player on one library. Without
// a runtime directory they live in the temporary directory.
class singleInstance
{
public:
    static constexpr const char *lockKey = "RureDiriru";
    static constexpr const char *serverName = "rurediriru";

    singleInstance();

    // The server's full name and the segment's key file, both in the channel's directory. Defined
    // here, as the tests that clear a killed player's segment use them without the program.
    static QString serverPath() { return channelDirectory() + QLatin1Char('/') + QLatin1String(serverName); }
    static QString lockNativeKey()
    {
        // The key file the toolkit derives from the key, moved into the channel's directory.
        const QString derived = QSharedMemory(QString::fromLatin1(lockKey)).nativeKey();
        return channelDirectory() + QLatin1Char('/') + QFileInfo(derived).fileName();
    }

    // Creates the segment. True when this process is the first instance. A segment left behind
    // by a crashed first instance (System V segments outlive their process) is recognised by
    // having no process attached and is cleared first. The server decides when the segment is held
    // but no first instance answers: this process then runs as the first one.
    bool becomeFirstInstance();

    // A second launch: connect to the running instance's server; the connection is the message.
    void knock();

private:
    static QString channelDirectory()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
            return runtime;
        return QDir::tempPath();
    }
    // True when a segment nobody held was removed.
    static bool clearOrphanSegment();
    bool firstInstanceAnswers(int patienceMs);
    bool createLock();

    QLocalSocket socket;
    std::unique_ptr<QSharedMemory> lock;
};
