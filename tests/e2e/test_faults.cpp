// Faults around the real program: killed in the middle of a large import and in the middle of
// saving the playlist on close, its sound server stopped and started again during playback, a
// web service that accepts a request and never answers, and a working directory it cannot
// write to.

#include "childsignal.h"
#include "audiofixtures.h"
#include "desktopdriver.h"
#include "e2edatabase.h"
#include "ruvoinstance.h"
#include "soundserver.h"
#include "tonerecorder.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace desktopDriver;

namespace {

constexpr int bulkCount = 5000;
const QString bulkAlbum = QStringLiteral("Bulk Album");

QString sql(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the X server and sound server that scripts/test starts");
        QVERIFY(music.isValid());
        makeBulk();
    }

    void init()
    {
        work.reset(new QTemporaryDir);
        config.reset(new QTemporaryDir);
        QVERIFY(work->isValid() && config->isValid());
        player.reset(new RuvoInstance(work->path(), config->path()));
    }

    void cleanup() { player.reset(); }

    void killedImportLeavesOnlyWholeRows()
    {
        QVERIFY(player->start());
        QVERIFY2(!player->waitForMainWindow().isEmpty(), qPrintable(player->describe()));
        QString failure;
        QVERIFY2(player->addDirectory(bulkDir(), &failure), qPrintable(failure));
        QTRY_VERIFY_WITH_TIMEOUT(songCount() >= 300, 30000);
        player->killHard();
        const int atKill = songCount();
        QVERIFY2(atKill < bulkCount, "the import ended before the kill; nothing was tested");

        // The next start opens the same file and works with it.
        QVERIFY(player->start());
        QVERIFY2(!player->waitForMainWindow().isEmpty(), qPrintable(player->describe()));
        QCOMPARE(e2eDatabase::integrity(work->path()), QStringLiteral("ok"));
        const int rows = songCount();
        QVERIFY(rows >= atKill && rows < bulkCount);
        // Every row that is there is the whole song: the copies share their tags and length.
        const QStringList whole = e2eDatabase::strings(
            work->path(), sql("SELECT COUNT(*) FROM songs WHERE artist = 'Bulk Artist' AND title = 'Bulk' "
                              "AND album = 'Bulk Album' AND track_no = '7' AND length > 0 AND source LIKE '") +
                              bulkDir() + sql("/%.mp3'"));
        QCOMPARE(whole, QStringList{QString::number(rows)});
        QCOMPARE(e2eDatabase::strings(work->path(), sql("SELECT COUNT(DISTINCT length) FROM songs")),
                 QStringList{QStringLiteral("1")});
        stopBySignal();
    }

    void killedPlaylistSaveKeepsAWholeList()
    {
        // A saved list of three songs; the program replaces it by the 5,000 of the bulk album and
        // is killed at different moments after it was asked to close, which saves the list.
        QList<e2eDatabase::Song> songs;
        QStringList small, bulk;
        for (int i = 0; i < 3; ++i) {
            songs.append({QStringLiteral("Small Artist"), QStringLiteral("S%1").arg(i), QStringLiteral("Small"),
                          QString::number(i + 1), 2, bulkFile(i)});
            small.append(bulkFile(i));
        }
        for (int i = 3; i < bulkCount; ++i) {
            songs.append({QStringLiteral("Bulk Artist"), QStringLiteral("Bulk"), bulkAlbum, QStringLiteral("7"), 2,
                          bulkFile(i)});
            bulk.append(bulkFile(i));
        }
        QVERIFY(e2eDatabase::create(work->path(), songs, small));

        for (const int delayMs : {0, 2, 5, 10, 20, 40, 80, -1}) {
            QVERIFY(e2eDatabase::setPlaylist(work->path(), small));
            QVERIFY(player->start());
            QVERIFY2(!player->waitForMainWindow().isEmpty(), qPrintable(player->describe()));
            player->sendFromLibrary(bulkAlbum);
            // The list is filled on the program's event loop; the close request queues behind it.
            QTest::qWait(1000);
            signalChild(player->pid(), SIGTERM);
            if (delayMs >= 0) {
                if (delayMs > 0)
                    ::usleep(delayMs * 1000);
                player->killHard();
            } else {
                QVERIFY(player->waitForExit(30000));
                QCOMPARE(player->exitCode(), 0);
            }

            QCOMPARE(e2eDatabase::integrity(work->path()), QStringLiteral("ok"));
            const QStringList saved = e2eDatabase::playlist(work->path());
            if (delayMs < 0)
                QCOMPARE(saved.size(), bulk.size()); // a close that finishes saves the new list
            QVERIFY2(saved == small || saved == bulk,
                     qPrintable(QStringLiteral("killed %1 ms after the close request: %2 rows saved")
                                    .arg(delayMs)
                                    .arg(saved.size())));
        }
    }

    void soundServerRestartedDuringPlayback()
    {
        SoundServer server;
        QVERIFY(server.start());
        const QString first = music.filePath(QStringLiteral("first.wav"));
        const QString second = music.filePath(QStringLiteral("second.wav"));
        QVERIFY(audioFixtures::makeTone(first, 8, 500));
        QVERIFY(audioFixtures::makeTone(second, 8, 700));
        QVERIFY(e2eDatabase::create(
            work->path(),
            {{QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("Two"), QStringLiteral("1"), 8, first},
             {QStringLiteral("A"), QStringLiteral("Second"), QStringLiteral("Two"), QStringLiteral("2"), 8, second}},
            {first, second}));
        player->setEnvironment(QStringLiteral("PULSE_SERVER"), server.address());
        QVERIFY(player->start());
        const QString window = player->waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(player->describe()));

        keys({QStringLiteral("XF86AudioPlay")});
        QVERIFY(!waitForWindowName(window, QStringLiteral("^1\\. A - First$"), 10000).isEmpty());
        QTest::qWait(1500);
        server.stop();
        QTest::qWait(1000);
        QVERIFY2(player->isRunning(), qPrintable(player->output()));
        QVERIFY(server.start());

        ToneRecorder recorder({500, 700});
        recorder.setServer(server.address());
        QVERIFY(recorder.start());
        // The first song goes on (or ends) without the server; the next one plays on the new one.
        QCOMPARE(waitForWindowName(window, QStringLiteral("^2\\. A - Second$"), 15000),
                 QStringLiteral("2. A - Second"));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.toneOrder().contains(700), 10000);
        recorder.stop();
        QVERIFY2(player->isRunning(), qPrintable(player->output()));
        // The program still answers: the Stop key ends playback at once.
        keys({QStringLiteral("XF86AudioStop")});
        QCOMPARE(waitForWindowName(window, QStringLiteral("^Ruvo$"), 10000), QStringLiteral("Ruvo"));
        stopBySignal();
    }

    void unansweredAlbumArtRequestGivesTheButtonBack()
    {
        // The service runs in a process of its own, so that it takes requests whatever the test
        // is waiting for.
        QProcess service;
        const QString portFile = work->filePath(QStringLiteral("service.port"));
        const QString requestLog = work->filePath(QStringLiteral("service.log"));
        service.start(QStringLiteral("python3"),
                      {QStringLiteral(RUVO_E2E_SOURCE_DIR "/silentservice.py"), portFile, requestLog});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(portFile), 10000);
        QFile portText(portFile);
        QVERIFY(portText.open(QIODevice::ReadOnly));
        const QString serviceUrl =
            QStringLiteral("http://127.0.0.1:%1/2.0/?").arg(QString::fromLatin1(portText.readAll()));
        const auto requests = [&requestLog] {
            QFile log(requestLog);
            return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
        };
        const QString album = QStringLiteral("Silent Album");
        QVERIFY(e2eDatabase::create(
            work->path(), {{QStringLiteral("Quiet"), QStringLiteral("T"), album, QStringLiteral("1"), 2, bulkFile(0)}},
            {}));
        QVERIFY(e2eDatabase::strings(work->path(),
                                     sql("INSERT INTO lastfm_sessions (session_key, user) VALUES ('k', 'e2e')"))
                    .isEmpty());
        {
            QDir().mkpath(QFileInfo(player->settingsFile()).path());
            QSettings preset(player->settingsFile(), QSettings::IniFormat);
            preset.setValue(QStringLiteral("lastfm/user"), QStringLiteral("e2e"));
            preset.setValue(QStringLiteral("lastfm/status"), 1);
            preset.setValue(QStringLiteral("library/filter"), 1);
        }
        player->setEnvironment(QStringLiteral("RUVO_LASTFM_API_URL"), serviceUrl);
        player->setEnvironment(QStringLiteral("RUVO_NETWORK_TIMEOUT_MS"), QStringLiteral("1500"));
        QVERIFY(player->start());
        const QString window = player->waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(player->describe()));

        const QString dialog = openAlbumDialog(window, album);
        QVERIFY2(!dialog.isEmpty(), "the album dialog did not open");
        // The download button is clicked at its place in the dialog's fixed layout (the left
        // column, under the 120-pixel cover); its text changes, so it cannot be found by name.
        QTest::qWait(500);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (requests() < attempt) {
                run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), dialog});
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("71"),
                     QStringLiteral("167"), QStringLiteral("click"), QStringLiteral("1")});
            }
            QTRY_VERIFY2_WITH_TIMEOUT(
                requests() == attempt,
                qPrintable(QStringLiteral("%1 requests for %2 downloads").arg(requests()).arg(attempt)), 10000);
            // After the time-out the user is told, and the button is there again for the next try.
            QTRY_VERIFY_WITH_TIMEOUT(windowCount(QStringLiteral("^Album properties$")) == 2, 15000);
            keys({QStringLiteral("Return")});
            QTRY_VERIFY_WITH_TIMEOUT(windowCount(QStringLiteral("^Album properties$")) == 1, 10000);
        }
        QVERIFY(player->isRunning());
        QVERIFY(focus(dialog));
        keys({QStringLiteral("Escape")});
        QVERIFY(waitForNoWindow(QStringLiteral("^Album properties$")));
        stopBySignal();
        service.kill();
        service.waitForFinished();
    }

    void terminationWithADialogOpen()
    {
        // The desktop ends the session (SIGTERM) while the album dialog waits for the user: the
        // program saves and ends all the same.
        const QString album = QStringLiteral("Open Album");
        QVERIFY(e2eDatabase::create(
            work->path(), {{QStringLiteral("Quiet"), QStringLiteral("T"), album, QStringLiteral("1"), 2, bulkFile(0)}},
            {bulkFile(0)}));
        {
            QSettings preset(player->settingsFile(), QSettings::IniFormat);
            preset.setValue(QStringLiteral("library/filter"), 1);
        }
        QVERIFY(player->start());
        const QString window = player->waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(player->describe()));
        QVERIFY(!openAlbumDialog(window, album).isEmpty());
        QVERIFY(e2eDatabase::setPlaylist(work->path(), {}));
        stopBySignal();
        QCOMPARE(e2eDatabase::playlist(work->path()), QStringList{bulkFile(0)});
    }

    void unwritableWorkingDirectory()
    {
        // The working directory is mounted read-only in a mount namespace of the program's own
        // (as root every directory is writable, so permissions would not stop it).
        int probe = -1;
        if (::geteuid() == 0)
            run(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("mount"), QStringLiteral("--bind"), QStringLiteral("-o"),
                 QStringLiteral("ro"), work->path(), work->path()},
                &probe);
        if (probe != 0)
            QSKIP("needs root and mount namespaces");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("RUVO_AUDIO"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount --bind -o ro \"$1\" \"$1\" && cd \"$1\" && exec \"$2\""),
                       QStringLiteral("sh"), work->path(), RuvoInstance::binary()});
        QVERIFY(process.waitForStarted());

        // One message, then the window.
        const QString message = waitForWindow(QStringLiteral("^Error$"), 20000);
        QVERIFY2(!message.isEmpty(), qPrintable(QString::fromLocal8Bit(process.readAll())));
        QVERIFY(focus(message));
        keys({QStringLiteral("Return")});
        const QString window = waitForWindow(QStringLiteral("^Ruvo$"), 20000);
        QVERIFY(!window.isEmpty());
        QTest::qWait(500);
        QCOMPARE(windowCount(QStringLiteral("^Error$")), 0);
        // The window works: the Add directory dialog opens and can be cancelled, and playback
        // controls answer.
        QVERIFY(focus(window));
        RuvoInstance(work->path(), config->path()).openMenuItem(0, 1);
        keys({QStringLiteral("Return")});
        const QString dialog = waitForWindow(QStringLiteral("^Open directory\\.\\.\\.$"), 10000);
        QVERIFY(!dialog.isEmpty());
        QVERIFY(focus(dialog));
        keys({QStringLiteral("Escape")});
        QVERIFY(waitForNoWindow(QStringLiteral("^Open directory")));
        keys({QStringLiteral("XF86AudioPlay"), QStringLiteral("XF86AudioNext"), QStringLiteral("XF86AudioStop")});
        QCOMPARE(process.state(), QProcess::Running);

        // Closing cannot store anything in the directory, and says nothing more.
        signalChild(process.processId(), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QDir(work->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

private:
    // One small tagged MP3 (two seconds), copied 5,000 times into one album directory.
    void makeBulk()
    {
        QVERIFY(QDir().mkpath(bulkDir()));
        const QString wav = music.filePath(QStringLiteral("bulk.wav"));
        QVERIFY(audioFixtures::makeTone(wav, 2, 440, 8000, 1));
        const QString mp3 = music.filePath(QStringLiteral("bulk.mp3"));
        QCOMPARE(audioFixtures::run(QStringLiteral("lame"),
                                    {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("8"),
                                     QStringLiteral("--tt"), QStringLiteral("Bulk"), QStringLiteral("--ta"),
                                     QStringLiteral("Bulk Artist"), QStringLiteral("--tl"), bulkAlbum,
                                     QStringLiteral("--tn"), QStringLiteral("7"), wav, mp3}),
                 0);
        for (int i = 0; i < bulkCount; ++i)
            QVERIFY(QFile::copy(mp3, bulkFile(i)));
    }

    QString bulkDir() const { return music.filePath(QStringLiteral("bulk")); }
    QString bulkFile(int i) const { return bulkDir() + QStringLiteral("/%1.mp3").arg(i, 4, 10, QLatin1Char('0')); }

    int songCount() const
    {
        return e2eDatabase::strings(work->path(), sql("SELECT COUNT(*) FROM songs")).value(0).toInt();
    }

    // Library: the album found by a search > context menu (the Menu key) > Properties, its last
    // entry. Returns the dialog's window.
    static QString openAlbumDialog(const QString &window, const QString &album)
    {
        if (!focus(window))
            return QString();
        keys({QStringLiteral("ctrl+f")});
        type(album);
        keys({QStringLiteral("shift+Tab"), QStringLiteral("space"), QStringLiteral("Menu"), QStringLiteral("Up"),
              QStringLiteral("Return")});
        return waitForWindow(QStringLiteral("^Album properties$"), 10000);
    }

    static int windowCount(const QString &pattern)
    {
        const QString found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                              QStringLiteral("--name"), pattern});
        return found.isEmpty() ? 0 : int(found.split(QLatin1Char('\n')).size());
    }

    // Ends the program as the desktop does at log-out; it must save and exit normally.
    void stopBySignal()
    {
        QString failure;
        QVERIFY2(player->terminate(&failure), qPrintable(failure));
    }

    QTemporaryDir music;
    QScopedPointer<QTemporaryDir> work;
    QScopedPointer<QTemporaryDir> config;
    QScopedPointer<RuvoInstance> player;
};

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
