// Start-up of the real program as separate processes under the X server of scripts/test: the
// single-instance channel, recovery after a crashed first instance, saving on SIGTERM, and what the
// program loads before it starts.

#include "childsignal.h"
#include "app/singleinstance.h"
#include "audiofixtures.h"
#include "testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSharedMemory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/shm.h>
#include <sys/stat.h>

namespace {

QString visibleRuvoWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^Ruvo$")});
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).trimmed();
}

QString focusedWindow()
{
    QProcess focus;
    focus.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    focus.waitForFinished(5000);
    return QString::fromUtf8(focus.readAllStandardOutput()).trimmed();
}

// The sizes of the icon that the window offers the window manager, e.g. "16 x 16 48 x 48".
QString windowIconSizes(const QString &window)
{
    QProcess query;
    query.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
    query.waitForFinished(5000);
    static const QRegularExpression size(QStringLiteral("Icon \\((\\d+ x \\d+)\\)"));
    QStringList sizes;
    for (const QRegularExpressionMatch &match : size.globalMatch(QString::fromUtf8(query.readAllStandardOutput())))
        sizes << match.captured(1);
    return sizes.join(QLatin1Char(' '));
}

bool waitForVisibleWindow(int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (!visibleRuvoWindow().isEmpty())
            return true;
        QTest::qWait(100);
    }
    return false;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server that scripts/test starts");
        QVERIFY(work.isValid() && config.isValid());
    }

    void cleanup()
    {
        for (QProcess *process : std::as_const(running)) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
        running.clear();
        // Each test starts without the segment of the player killed above.
        TestEnvironment::clearInstanceLockOfKilledPlayer();
    }

    void secondLaunchBringsTheFirstForwardAndExits()
    {
        QProcess *first = start();
        QVERIFY(waitForVisibleWindow());
        // The database is made once the window has been painted.
        QTRY_COMPARE_WITH_TIMEOUT(storedSchema(), QStringLiteral("3 tables, wal"), 10000);
        // So is the window's icon, every size of the icon file.
        QTRY_COMPARE(windowIconSizes(visibleRuvoWindow()),
                     QStringLiteral("16 x 16 24 x 24 32 x 32 48 x 48 64 x 64 128 x 128"));

        // Another window takes the focus, then the second launch knocks.
        QWidget cover;
        cover.setWindowTitle(QStringLiteral("cover"));
        cover.resize(1280, 1024);
        cover.show();
        cover.activateWindow();
        QTRY_VERIFY(focusedWindow() != visibleRuvoWindow());

        QProcess second;
        configure(&second);
        second.start(QStringLiteral(RUVO_BINARY), {QStringLiteral("/some/file.mp3")});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), visibleRuvoWindow(), 10000);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Two users' players never meet: each user's launches find only that user's player. (A user
    // is told apart by the runtime directory; the same user has the same one in every session.)
    void anotherUsersPlayerIsNotThisUsers()
    {
        QProcess *first = start();
        QVERIFY(waitForVisibleWindow());
        QTemporaryDir otherRuntime;
        QTemporaryDir otherWork;
        auto *other = new QProcess;
        configure(other);
        QProcessEnvironment environment = other->processEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        other->setProcessEnvironment(environment);
        other->setWorkingDirectory(otherWork.path());
        other->start(QStringLiteral(RUVO_BINARY), QStringList());
        running << other;
        // Closed, not killed, and before its runtime directory goes: its segment goes with it.
        const auto closeOther = qScopeGuard([other] {
            other->terminate();
            other->waitForFinished(10000);
        });
        QTRY_COMPARE_WITH_TIMEOUT(visibleRuvoWindow().split(QLatin1Char('\n')).size(), 2, 20000);
        QCOMPARE(other->state(), QProcess::Running);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void crashedFirstInstanceIsRecovered()
    {
        QProcess *first = start();
        QVERIFY(waitForVisibleWindow());
        signalChild(first->processId(), SIGKILL);
        QVERIFY(first->waitForFinished(5000));
        QTRY_VERIFY(visibleRuvoWindow().isEmpty());

        QProcess *next = start();
        QVERIFY2(waitForVisibleWindow(), "a launch after a crash must become the first instance");
        QTest::qWait(500);
        QCOMPARE(next->state(), QProcess::Running);
    }

    // A crashed instance's segment outlives its key file when the temporary directory is cleaned;
    // the key comes from the file's inode, so a new key file that reuses the inode meets the old
    // segment without a file to reach it through. Segments are left keyed as several just-deleted
    // files were, so the launch's key file, made among them, is bound to reuse one of those inodes.
    void orphanSegmentWhoseKeyFileWasDeletedIsCleared()
    {
        const QString keyFile = singleInstance::lockNativeKey();
        QDir keyDirectory = QFileInfo(keyFile).dir();
        QVERIFY(!QFile::exists(keyFile));
        QHash<ino_t, int> orphans; // inode of the deleted file -> segment keyed by it
        for (int i = 0; i < 8; ++i) {
            const QByteArray path = QFile::encodeName(keyDirectory.filePath(QStringLiteral("crashed%1").arg(i)));
            QFile file(QString::fromLocal8Bit(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            struct stat status = {};
            QCOMPARE(::stat(path.constData(), &status), 0);
            const int segment = ::shmget(::ftok(path.constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
            QVERIFY2(segment != -1, strerror(errno));
            orphans.insert(status.st_ino, segment);
        }
        for (int i = 0; i < 8; ++i)
            QVERIFY(keyDirectory.remove(QStringLiteral("crashed%1").arg(i)));
        const auto removeOrphans = qScopeGuard([&orphans] {
            for (const int segment : std::as_const(orphans))
                ::shmctl(segment, IPC_RMID, nullptr);
        });

        QProcess *first = start();
        QVERIFY2(waitForVisibleWindow(), "a launch meeting an orphan segment must become the first instance");
        QCOMPARE(first->state(), QProcess::Running);
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &status), 0);
        if (!orphans.contains(status.st_ino))
            QSKIP("the file system gave the key file a fresh inode; no segment was met");
        // The segment met was the orphan, cleared, not merely passed by.
        struct shmid_ds segment = {};
        QCOMPARE(::shmctl(orphans.value(status.st_ino), IPC_STAT, &segment), -1);
    }

    // A segment held by a live process that does not answer on the server (another program whose
    // key collides) must not keep the player from starting.
    void segmentHeldWithoutAServerDoesNotStopTheLaunch()
    {
        QSharedMemory held;
        held.setNativeKey(singleInstance::lockNativeKey());
        QVERIFY2(held.create(1), qPrintable(held.errorString()));
        QProcess *first = start();
        QVERIFY2(waitForVisibleWindow(), "nobody answered, so this launch is the first instance");
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Without a usable temporary directory there is no single-instance channel at all; the player
    // still starts rather than exiting as if it had found itself running.
    void launchWithoutAChannelStillStarts()
    {
        // A file where the directory should be: nothing can be made inside it, even by root.
        const QString notADirectory = config.filePath(QStringLiteral("not a directory"));
        QFile file(notADirectory);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto *process = new QProcess;
        configure(process);
        QProcessEnvironment environment = process->processEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), notADirectory);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), notADirectory);
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(RUVO_BINARY), QStringList());
        running << process;
        QVERIFY2(waitForVisibleWindow(), "the lock could not be made, and nobody answered");
        QCOMPARE(process->state(), QProcess::Running);
    }

    // An ordinary start and close has nothing to complain about: a warning here means work done
    // in the wrong order (a query before the database is open, say).
    void terminationSavesTheWindowStateQuietly()
    {
        QProcess *process = start(QProcess::SeparateChannels);
        QVERIFY(waitForVisibleWindow());
        QTest::qWait(500);
        signalChild(process->processId(), SIGTERM);
        QVERIFY(process->waitForFinished(15000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        const QString complaints = QString::fromLocal8Bit(process->readAllStandardError());
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));

        const QString file = config.filePath(QStringLiteral("Ruvo Player/Ruvo.conf"));
        QSettings stored(file, QSettings::IniFormat);
        QVERIFY2(stored.contains(QStringLiteral("mainwindow/geometry")), qPrintable(file));
        QVERIFY(stored.contains(QStringLiteral("playlist/show")));
    }

    // The sound server's and the decoders' libraries are opened when first needed: linking one
    // loads it, and whatever it links, before the program's first line.
    void theProgramDoesNotLinkTheAudioLibraries()
    {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral(RUVO_BINARY)});
        QVERIFY(readelf.waitForFinished(10000));
        const QString needed = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        QVERIFY2(needed.contains(QStringLiteral("libQt6Core")), qPrintable(needed));
        for (const char *library : {"libpulse", "libsndfile", "libmpg123", "libvorbisfile"})
            QVERIFY2(!needed.contains(QLatin1String(library)), library);
    }

private:
    void configure(QProcess *process, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("RUVO_AUDIO"), QStringLiteral("null"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(work.path());
        process->setProcessChannelMode(channels);
    }

    QProcess *start(QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto *process = new QProcess;
        configure(process, channels);
        process->start(QStringLiteral(RUVO_BINARY), QStringList());
        process->waitForStarted();
        running << process;
        return process;
    }

    // The number of tables and the journal mode of the program's database file, read through a
    // connection of our own; empty while the file does not exist (opening would create it).
    QString storedSchema()
    {
        const QString file = work.filePath(QStringLiteral("rurediriru"));
        if (!QFile::exists(file))
            return {};
        QString schema;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next())
                    schema = QStringLiteral("%1 tables, %2").arg(db.tables().size()).arg(query.value(0).toString());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return schema;
    }

    QTemporaryDir work;
    QTemporaryDir config;
    QList<QProcess *> running;
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
