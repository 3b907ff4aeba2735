#include "mpris/mprisservice.h"
#include "playback/nowplaying.h"
#include "testenvironment.h"

#include <QAction>
#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// Without a session bus (a bare X session, a console) the service registers nothing and the
// player goes on as before.
class TestMprisServiceNoBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnvironment>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(env->path(QStringLiteral("no-bus"))));
    }

    void playerRunsWithoutTheBus()
    {
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        nowPlaying player;
        mprisService service(&player);
        QVERIFY(!service.isRegistered());
        QAction pause;
        mprisService::Actions actions;
        actions.pause = &pause;
        service.setActions(actions);
        QSignalSpy paused(&player, &nowPlaying::sourcePaused);
        player.pause();
        QCOMPARE(paused.count(), 1);
        // The queued look at the player runs without a bus to tell.
        QTest::qWait(20);
        QCOMPARE(service.playbackStatus(), QStringLiteral("Stopped"));
    }

private:
    std::unique_ptr<TestEnvironment> env;
};

QTEST_MAIN(TestMprisServiceNoBus)
#include "test_mprisservice_nobus.moc"
