/*
 * Checks the player's MPRIS D-Bus service from outside. playerctl and a second bus connection
 * named "observer" call its methods and read its properties, while two public slots record every
 * PropertiesChanged and Seeked signal that reaches that connection. initTestCase creates three
 * tone files, two database rows and a cover image, then the nowPlaying controller and the service,
 * and wires seven plain QActions to handlers shaped like the window's, over a three-song queue.
 * Each action has a QSignalSpy, so a test can see which command the service triggered. cleanup
 * stops playback, restores volume 50 and waits until playerctl reports Stopped, then clears the
 * spies and the recorded signals, so each test starts stopped on the first song.
 */
#include "audiofixtures.h"
#include "common/database.h"
#include "mpris/mprisservice.h"
#include "playback/nowplaying.h"
#include "testenvironment.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <limits>
#include <memory>

// The service on the private session bus of scripts/test, driven by playerctl as a desktop would
// drive it, in front of a real controller on the null output at real speed (so a paused or playing
// state holds while a command runs). The actions stand in for the window's: each does what the
// window's connection does, over a queue of three songs.
class TestMprisService : public QObject
{
    Q_OBJECT

public slots:
    // Nested maps such as Metadata arrive as QDBusArgument and are unpacked into a QVariantMap, so
    // tests can read their fields with toMap(). Each signal is appended rather than merged, which
    // keeps the order that announced() relies on.
    void onPropertiesChanged(const QString &interfaceName, const QVariantMap &changed, const QStringList &)
    {
        QVariantMap plain;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            plain.insert(it.key(), it->canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(*it) : *it);
        propertyChanges.append({interfaceName, plain});
    }
    // Positions arrive in microseconds, so a seek to 20 s is recorded as 20000000.
    void onSeeked(qlonglong position) { seeks.append(position); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void requiredPropertiesArePublished();
    void commandsTriggerTheWindowActions_data();
    void commandsTriggerTheWindowActions();
    void metadataDescribesThePlayingSong_data();
    void metadataDescribesThePlayingSong();
    void positionFollowsPlaybackAndSeeks();
    void volumeGoesThroughTheVolumeControl_data();
    void volumeGoesThroughTheVolumeControl();
    void propertiesChangedFollowThePlayer();
    void startingTheSameSongAgainIsAnnounced();
    void raiseAndQuitTriggerTheirActions();

private:
    // The values index both actions and triggered; ActionCount (7) sizes them, and -1 in the data
    // rows matches no action.
    enum Action { Play, Pause, Stop, Next, Previous, Raise, Quit, ActionCount };

    bool playerctl(const QStringList &arguments, QString *output = nullptr);
    QDBusMessage callService(const QString &interfaceName, const QString &method, const QVariantList &arguments = {});
    // All property changes announced since the test began, later ones over earlier ones.
    QVariantMap announced(const QString &interfaceName) const;
    void startIn(const QString &state);
    // Filled by brace initialisation in enum order; raiseAndQuitTriggerTheirActions copies the
    // result and clears raise and quit.
    mprisService::Actions allActions() const
    {
        return {actions[Play],     actions[Pause], actions[Stop], actions[Next],
                actions[Previous], actions[Raise], actions[Quit]};
    }

    std::unique_ptr<TestEnvironment> env;
    // Destroyed after the service in cleanupTestCase, because the service was constructed with a
    // pointer to it.
    std::unique_ptr<nowPlaying> player;
    std::unique_ptr<mprisService> service;
    // Parent of the QActions, so they are deleted along with the test object.
    QObject actionOwner;
    QList<QAction *> actions;
    // Held through shared_ptr because a QSignalSpy is a QObject and cannot be copied into a QList.
    QList<std::shared_ptr<QSignalSpy>> triggered;
    QStringList queue;
    // Index into queue of the song that Play starts. It is moved by the Next and Previous handlers
    // and reset to 0 in init.
    int current = 0;
    QList<QPair<QString, QVariantMap>> propertyChanges;
    QList<qlonglong> seeks;
};

void TestMprisService::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    // Real speed: the fast clock would run a song out while a command travels over the bus.
    qputenv("RUVO_AUDIO", "null");
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("No session bus (DBUS_SESSION_BUS_ADDRESS); scripts/test starts a private one.");
    if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
        QSKIP("playerctl is not installed.");
    QVERIFY(database::openDefault());

    // The spaces in "my album" and "c d.wav" make the published file addresses need %20, which the
    // metadata test checks.
    const QString album = env->path(QStringLiteral("my album"));
    const QString loose = env->path(QStringLiteral("loose"));
    QVERIFY(QDir().mkpath(album) && QDir().mkpath(loose));
    queue = {album + QStringLiteral("/a.wav"), album + QStringLiteral("/b.wav"), loose + QStringLiteral("/c d.wav")};
    for (const QString &song : std::as_const(queue))
        QVERIFY(audioFixtures::makeTone(song, 60, 440, 8000, 1));
    QImage cover(8, 8, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    // The cover sits in the album directory, so songs 0 and 1 share it and the song in "loose" has
    // none.
    QVERIFY(cover.save(album + QStringLiteral("/Cover.png")));

    QSqlQuery query;
    QVERIFY(query.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, source) VALUES (?, ?, ?, ?)")));
    // Only the first two songs get rows. The second has "?" for artist and album, and c d.wav has
    // none at all.
    for (const QStringList &row :
         {QStringList{QStringLiteral("Ann"), QStringLiteral("Alpha"), QStringLiteral("First"), queue[0]},
          QStringList{QStringLiteral("?"), QStringLiteral("Beta"), QStringLiteral("?"), queue[1]}}) {
        for (const QString &value : row)
            query.addBindValue(value);
        QVERIFY(query.exec());
    }

    player = std::make_unique<nowPlaying>();
    service = std::make_unique<mprisService>(player.get());
    QVERIFY(service->isRegistered());
    QCOMPARE(service->registeredName(), QStringLiteral("org.mpris.MediaPlayer2.ruvo"));

    for (int i = 0; i < ActionCount; ++i) {
        actions.append(new QAction(&actionOwner));
        triggered.append(std::make_shared<QSignalSpy>(actions[i], &QAction::triggered));
    }
    // Play starts the current queue entry through the interface path; Pause and Stop go straight
    // to the controller.
    connect(actions[Play], &QAction::triggered, this, [this] { player->playFromInterface(queue[current]); });
    connect(actions[Pause], &QAction::triggered, player.get(), &nowPlaying::pause);
    connect(actions[Stop], &QAction::triggered, player.get(), &nowPlaying::stop);
    connect(actions[Next], &QAction::triggered, this, [this] {
        // Wraps around the queue: from index 2, (2 + 1) % 3 gives 0.
        current = (current + 1) % queue.size();
        player->playFromPlaylist(queue[current]);
    });
    connect(actions[Previous], &QAction::triggered, this, [this] {
        // Adding queue.size() keeps the value non-negative: from index 0, (0 + 3 - 1) % 3 gives 2.
        current = (current + queue.size() - 1) % queue.size();
        player->playFromPlaylist(queue[current]);
    });
    service->setActions(allActions());
    // The window routes a requested volume through its volume control, which reports back.
    connect(service.get(), &mprisService::volumeRequested, this, [this](int volume) {
        // The value arrives already scaled to the player's integer range and clamped, so a request
        // of 1.8 reaches this point as 100, as the volume test checks.
        player->setVolume(volume);
        service->setVolumeLevel(volume);
    });

    // A connection of its own, so that signals really travel through the bus.
    QDBusConnection observer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("observer"));
    // The old-style SLOT signatures must match the D-Bus signal arguments: a{sv} as QVariantMap,
    // as as QStringList and x as qlonglong.
    QVERIFY(observer.connect(service->registeredName(), QStringLiteral("/org/mpris/MediaPlayer2"),
                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                             this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(observer.connect(service->registeredName(), QStringLiteral("/org/mpris/MediaPlayer2"),
                             QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), this,
                             SLOT(onSeeked(qlonglong))));
}

void TestMprisService::cleanupTestCase()
{
    // The service goes first because it holds a pointer to the player; the observer connection is
    // closed last, by name.
    service.reset();
    player.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}

void TestMprisService::init()
{
    current = 0;
    // Re-enabled because propertiesChangedFollowThePlayer disables Next.
    for (QAction *action : std::as_const(actions))
        action->setEnabled(true);
}

void TestMprisService::cleanup()
{
    player->stop();
    player->setVolume(50);
    service->setVolumeLevel(50);
    // Let the last announcements arrive before the next test starts listening.
    QString status;
    // Waits until the stopped state is visible over the bus, so a test never starts while the
    // previous one's playback is still being announced.
    QTRY_VERIFY(playerctl({QStringLiteral("status")}, &status) && status == QLatin1String("Stopped"));
    QTest::qWait(100);
    for (const auto &spy : std::as_const(triggered))
        spy->clear();
    propertyChanges.clear();
    seeks.clear();
}

bool TestMprisService::playerctl(const QStringList &arguments, QString *output)
{
    // Asynchronous on purpose: playerctl waits for our answer, which needs our event loop.
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    // "-p ruvo" restricts playerctl to this player, whatever else is on the bus.
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("ruvo")} + arguments);
    // Gives up after 20 s and returns false if playerctl has not finished.
    if (!finished.wait(20000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Success means a normal exit with code 0, so a command that playerctl refuses returns false.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QDBusMessage TestMprisService::callService(const QString &interfaceName, const QString &method,
                                           const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service->registeredName(), QStringLiteral("/org/mpris/MediaPlayer2"), interfaceName, method);
    message.setArguments(arguments);
    // BlockWithGui keeps the event loop running while waiting for the reply, which the service in
    // this same process needs in order to answer.
    return QDBusConnection(QStringLiteral("observer")).call(message, QDBus::BlockWithGui);
}

QVariantMap TestMprisService::announced(const QString &interfaceName) const
{
    QVariantMap all;
    for (const auto &[name, changed] : propertyChanges) {
        if (name == interfaceName)
            all.insert(changed);
    }
    return all;
}

void TestMprisService::startIn(const QString &state)
{
    // Stopped means doing nothing, because cleanup has already stopped the player.
    if (state == QLatin1String("stopped"))
        return;
    player->playFromInterface(queue[current]);
    if (state == QLatin1String("paused"))
        player->pause();
}

void TestMprisService::requiredPropertiesArePublished()
{
    const QStringList root = {QStringLiteral("CanQuit"),
                              QStringLiteral("CanRaise"),
                              QStringLiteral("HasTrackList"),
                              QStringLiteral("Identity"),
                              QStringLiteral("SupportedUriSchemes"),
                              QStringLiteral("SupportedMimeTypes")};
    const QStringList player = {
        QStringLiteral("PlaybackStatus"), QStringLiteral("Rate"),      QStringLiteral("Metadata"),
        QStringLiteral("Volume"),         QStringLiteral("Position"),  QStringLiteral("MinimumRate"),
        QStringLiteral("MaximumRate"),    QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"),
        QStringLiteral("CanPlay"),        QStringLiteral("CanPause"),  QStringLiteral("CanSeek"),
        QStringLiteral("CanControl")};
    for (const auto &[interfaceName, names] : {std::pair{QStringLiteral("org.mpris.MediaPlayer2"), root},
                                               std::pair{QStringLiteral("org.mpris.MediaPlayer2.Player"), player}}) {
        const QDBusMessage reply =
            callService(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {interfaceName});
        // GetAll must answer, not fail, for each interface.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The a{sv} reply arrives as a QDBusArgument and is unpacked before lookup. Only the
        // presence of each name is checked, not its value.
        const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().value(0).value<QDBusArgument>());
        for (const QString &name : names)
            QVERIFY2(all.contains(name), qPrintable(interfaceName + QLatin1Char('.') + name));
    }
    QString identity;
    // Also proves playerctl finds the service under the same name that the -p filter uses.
    QVERIFY(playerctl({QStringLiteral("-l")}, &identity));
    QCOMPARE(identity, QStringLiteral("ruvo"));
}

void TestMprisService::commandsTriggerTheWindowActions_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("status");
    // Matches no action index, so every spy must stay at zero.
    const int none = -1;
    QTest::newRow("play when stopped") << "stopped"
                                       << "Play" << int(Play) << "Playing";
    // The window's Play is a toggle: on a playing song it would pause, so Play does nothing.
    QTest::newRow("play when playing") << "playing"
                                       << "Play" << none << "Playing";
    QTest::newRow("play when paused") << "paused"
                                      << "Play" << int(Play) << "Playing";
    QTest::newRow("play-pause when stopped") << "stopped"
                                             << "PlayPause" << int(Play) << "Playing";
    // PlayPause triggers Play in every state. Play's handler calls playFromInterface on the
    // current song, and the expected Paused status shows that this call pauses a song that is
    // already playing.
    QTest::newRow("play-pause when playing") << "playing"
                                             << "PlayPause" << int(Play) << "Paused";
    QTest::newRow("play-pause when paused") << "paused"
                                            << "PlayPause" << int(Play) << "Playing";
    QTest::newRow("pause when playing") << "playing"
                                        << "Pause" << int(Pause) << "Paused";
    QTest::newRow("pause when paused") << "paused"
                                       << "Pause" << none << "Paused";
    QTest::newRow("pause when stopped") << "stopped"
                                        << "Pause" << none << "Stopped";
    QTest::newRow("stop") << "playing"
                          << "Stop" << int(Stop) << "Stopped";
    QTest::newRow("next") << "playing"
                          << "Next" << int(Next) << "Playing";
    // From song 0, Previous wraps to song 2 and starts it, even though the player was paused.
    QTest::newRow("previous") << "paused"
                              << "Previous" << int(Previous) << "Playing";
}

void TestMprisService::commandsTriggerTheWindowActions()
{
    QFETCH(QString, state);
    QFETCH(QString, method);
    QFETCH(int, action);
    QFETCH(QString, status);
    startIn(state);
    // Called directly: playerctl itself refuses some of these (Pause while CanPause is false).
    QCOMPARE(callService(QStringLiteral("org.mpris.MediaPlayer2.Player"), method).type(), QDBusMessage::ReplyMessage);
    // Every spy is checked, so a command that triggers an extra action also fails.
    for (int i = 0; i < ActionCount; ++i)
        QCOMPARE(triggered[i]->count(), i == action ? 1 : 0);
    QString reported;
    QVERIFY(playerctl({QStringLiteral("status")}, &reported));
    QCOMPARE(reported, status);
}

void TestMprisService::metadataDescribesThePlayingSong_data()
{
    QTest::addColumn<int>("song");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("cover");
    QTest::newRow("tagged, with a cover") << 0 << "Alpha"
                                          << "Ann"
                                          << "First"
                                          << "my album/Cover.png";
    // The "?" stored for artist and album is published as empty. The cover is shared with song 0
    // because both files are in "my album".
    QTest::newRow("tags missing") << 1 << "Beta"
                                  << ""
                                  << ""
                                  << "my album/Cover.png";
    // With no row, the title comes from the file name without its extension, and the "loose"
    // directory has no cover.
    QTest::newRow("not in the library, no cover") << 2 << "c d"
                                                  << ""
                                                  << ""
                                                  << "";
}

void TestMprisService::metadataDescribesThePlayingSong()
{
    QFETCH(int, song);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, cover);
    // Set before startIn, which plays queue[current].
    current = song;
    startIn(QStringLiteral("playing"));
    QString text;
    // Seven fields joined by "|", so empty values keep their positions in the split below.
    QVERIFY(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                       QStringLiteral("{{mpris:trackid}}|{{mpris:length}}|{{xesam:title}}|{{xesam:artist}}|"
                                      "{{xesam:album}}|{{xesam:url}}|{{mpris:artUrl}}")},
                      &text));
    const QStringList fields = text.split(QLatin1Char('|'));
    QCOMPARE(fields.size(), 7);
    // playerctl quotes an object path.
    QVERIFY2(fields[0].contains(QLatin1String("/org/ruvo/track/")), qPrintable(fields[0]));
    // 60 s of tone, published in microseconds.
    QCOMPARE(fields[1], QStringLiteral("60000000"));
    QCOMPARE(fields[2], title);
    QCOMPARE(fields[3], artist);
    QCOMPARE(fields[4], album);
    // toEncoded percent-encodes the path, so the expected address has the same escaping as a
    // published one.
    QCOMPARE(fields[5], QString::fromLatin1(QUrl::fromLocalFile(queue[song]).toEncoded()));
    QVERIFY2(fields[5].contains(QLatin1String("%20")), "an address has no bare spaces");
    QCOMPARE(fields[6],
             cover.isEmpty() ? QString() : QString::fromLatin1(QUrl::fromLocalFile(env->path(cover)).toEncoded()));
}

void TestMprisService::positionFollowsPlaybackAndSeeks()
{
    startIn(QStringLiteral("playing"));
    QString text;
    // Waits until at least 1 s has played, so the seeks below start from a song that is running.
    QTRY_VERIFY(playerctl({QStringLiteral("position")}, &text) && text.toDouble() >= 1);

    // SetPosition: absolute, within the song.
    QVERIFY(playerctl({QStringLiteral("position"), QStringLiteral("20")}));
    QTRY_COMPARE(player->position(), 20);
    // The absolute seek to 20 s is announced as 20000000 microseconds.
    QTRY_COMPARE(seeks, QList<qlonglong>{20000000});
    // Seek: relative to where the song is.
    QVERIFY(playerctl({QStringLiteral("position"), QStringLiteral("5-")}));
    // "5-" moves 5 s back from about 20 s; the range 15 to 16 allows for the playing that happens
    // meanwhile.
    QTRY_VERIFY(player->position() >= 15 && player->position() <= 16);
    QTRY_COMPARE(seeks.size(), 2);

    // A position beyond the song is refused, and so is one for a song that no longer plays.
    QVERIFY(playerctl({QStringLiteral("position"), QStringLiteral("61")}));
    const QDBusMessage stale =
        callService(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("SetPosition"),
                    {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/ruvo/track/other"))), qlonglong(1)});
    // A SetPosition for a track id other than the current one still gets a reply, but moves
    // nothing.
    QCOMPARE(stale.type(), QDBusMessage::ReplyMessage);
    // The 300 ms pause gives a wrongly applied seek time to show in the position or in Seeked.
    QTest::qWait(300);
    QVERIFY(player->position() >= 15);
    QCOMPARE(seeks.size(), 2);

    // A seek made elsewhere (the window's seek bar) is announced too.
    player->setSourcePosition(40);
    QTRY_COMPARE(seeks.size(), 3);
    QCOMPARE(seeks.last(), qlonglong(40000000));

    // A relative seek past the end goes on to the next song, however far past.
    QVERIFY(playerctl({QStringLiteral("position"), QStringLiteral("100+")}));
    QCOMPARE(triggered[Next]->count(), 1);
    QTRY_COMPARE(player->source(), queue[1]);
    QTRY_VERIFY(player->position() >= 1);
    // The largest offset would overflow if added to the position, yet it must still count as past
    // the end, triggering Next a second time.
    callService(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seek"),
                {std::numeric_limits<qlonglong>::max()});
    QCOMPARE(triggered[Next]->count(), 2);
    QTRY_COMPARE(player->source(), queue[2]);
}

void TestMprisService::volumeGoesThroughTheVolumeControl_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("reported");
    // playerctl prints the volume with six decimals: a request of 0.3 becomes level 30 and reads
    // back as 0.300000.
    QTest::newRow("within range") << "0.3" << 30 << "0.300000";
    // Clamped to level 100, which reads back as 1.000000.
    QTest::newRow("above the top") << "1.8" << 100 << "1.000000";
    QTest::newRow("silence") << "0" << 0 << "0.000000";
}

void TestMprisService::volumeGoesThroughTheVolumeControl()
{
    QFETCH(QString, requested);
    QFETCH(int, level);
    QFETCH(QString, reported);
    startIn(QStringLiteral("playing"));
    QVERIFY(playerctl({QStringLiteral("volume"), requested}));
    QCOMPARE(player->volume(), level);
    QString text;
    QVERIFY(playerctl({QStringLiteral("volume")}, &text));
    QCOMPARE(text, reported);
    // The announced Volume is the level divided by 100, here compared against 30 / 100.0 and the
    // like.
    QTRY_COMPARE(announced(QStringLiteral("org.mpris.MediaPlayer2.Player")).value(QStringLiteral("Volume")).toDouble(),
                 level / 100.0);
}

void TestMprisService::propertiesChangedFollowThePlayer()
{
    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    startIn(QStringLiteral("playing"));
    // Polled because signals reach the observer connection asynchronously.
    QTRY_COMPARE(announced(playerInterface).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
    QVariantMap changes = announced(playerInterface);
    // The Metadata map announced with the start names the first song.
    QCOMPARE(changes.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("Alpha"));
    QCOMPARE(changes.value(QStringLiteral("CanPause")).toBool(), true);
    QCOMPARE(changes.value(QStringLiteral("CanSeek")).toBool(), true);

    // The playlist restarts the paused song from its beginning: the status and the jump back both
    // reach the desktop.
    QTRY_VERIFY(player->position() >= 1);
    player->pause();
    QTRY_COMPARE(announced(playerInterface).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));
    player->playFromPlaylist(queue[0]);
    // playFromPlaylist on the paused current song restarts it, which shows as Playing and as a
    // Seeked to 0.
    QTRY_COMPARE(announced(playerInterface).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
    QTRY_COMPARE(seeks, QList<qlonglong>{0});

    actions[Next]->setEnabled(false);
    // Disabling the action is announced as CanGoNext false, so the service follows the action's
    // enabled state.
    QTRY_COMPARE(announced(playerInterface).value(QStringLiteral("CanGoNext")), QVariant(false));

    // Cleared so that the stop's announcements are examined on their own.
    propertyChanges.clear();
    player->stop();
    QTRY_COMPARE(announced(playerInterface).value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
    changes = announced(playerInterface);
    QCOMPARE(changes.value(QStringLiteral("CanPause")).toBool(), false);
    QCOMPARE(changes.value(QStringLiteral("CanSeek")).toBool(), false);
    const QVariantMap metadata = changes.value(QStringLiteral("Metadata")).toMap();
    QVERIFY(!metadata.contains(QStringLiteral("xesam:title")));
    QString title;
    // With no title, playerctl may fail or print nothing; either result passes.
    QVERIFY(!playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}, &title) || title.isEmpty());
}

// A song started again (listed twice in the playlist) keeps its track id: the desktop hears of
// the jump back to its start, and of a cover that has appeared since it last played.
void TestMprisService::startingTheSameSongAgainIsAnnounced()
{
    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    const QString loose = queue[2];
    const QString cover = QFileInfo(loose).absolutePath() + QStringLiteral("/folder.png");
    // The scope guard removes the cover even when a check fails, so later tests still find "loose"
    // without one.
    const auto removeCover = qScopeGuard([&cover] { QFile::remove(cover); });
    player->playFromPlaylist(loose);
    QTRY_VERIFY(player->position() >= 2);
    // The first play has no cover to announce.
    QVERIFY(
        !announced(playerInterface).value(QStringLiteral("Metadata")).toMap().contains(QStringLiteral("mpris:artUrl")));

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    // The cover is created while the song plays, so only a second start can pick it up.
    QVERIFY(image.save(cover));
    propertyChanges.clear();
    player->playFromPlaylist(loose);
    // Starting the same song again must announce the jump back to 0.
    QTRY_COMPARE(seeks, QList<qlonglong>{0});
    QTRY_COMPARE(announced(playerInterface)
                     .value(QStringLiteral("Metadata"))
                     .toMap()
                     .value(QStringLiteral("mpris:artUrl"))
                     .toString(),
                 QString::fromLatin1(QUrl::fromLocalFile(cover).toEncoded()));
}

void TestMprisService::raiseAndQuitTriggerTheirActions()
{
    const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    QCOMPARE(callService(rootInterface, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(triggered[Raise]->count(), 1);
    // Quit is answered but only triggers the test's own action, so the process keeps running.
    QCOMPARE(callService(rootInterface, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(triggered[Quit]->count(), 1);

    // Without the window's actions the desktop is told it cannot raise or quit.
    mprisService::Actions withoutWindow = allActions();
    withoutWindow.raise = nullptr;
    withoutWindow.quit = nullptr;
    // Replacing the actions is announced on the root interface.
    service->setActions(withoutWindow);
    QTRY_COMPARE(announced(rootInterface).value(QStringLiteral("CanQuit")), QVariant(false));
    QCOMPARE(announced(rootInterface).value(QStringLiteral("CanRaise")), QVariant(false));
    // Quit is still answered, but with no action behind it nothing is triggered, so the count
    // stays at 1.
    QCOMPARE(callService(rootInterface, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(triggered[Quit]->count(), 1);
    // Restores every action, because the same service and actions serve all the later tests.
    service->setActions(allActions());
}

QTEST_MAIN(TestMprisService)
#include "test_mprisservice.moc"
