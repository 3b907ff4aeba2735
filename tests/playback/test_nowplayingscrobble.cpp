/*
 * Drives the playback controller against a fake HTTP service that answers every request with an ok
 * status, and checks which Last.fm calls it makes: a now-playing notice at each start, and a
 * scrobble only when a song ends naturally under the rules tested in scrobbleRules. initTestCase
 * builds the tone files, the library rows and a stored session once for the whole program. init
 * then turns scrobbling on, clears the recorded requests and deletes the call log before every
 * test function. Each check compares two views of the same calls: loggedMethods reads the client's
 * log, and requestFor looks at what the fake server received.
 */
#include "audiofixtures.h"
#include "common/database.h"
#include "common/settingskeys.h"
#include "fakehttpserver.h"
#include "playback/nowplaying.h"
#include "signalrecorder.h"
#include "testenvironment.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// The Last.fm side of the controller: the now-playing notice at every start and the scrobble at
// a natural end, against a fake service on 127.0.0.1. The client appends every POST body to
// "log.txt" before it sends, so the log says at once which calls were made; the fake service
// shows what reached the wire.
class TestNowPlayingScrobble : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scrobbleRules_data();
    void scrobbleRules();
    void noticeCarriesTheDatabaseTags_data();
    void noticeCarriesTheDatabaseTags();
    void interruptedSongIsNotScrobbled_data();
    void interruptedSongIsNotScrobbled();
    void songEndingUnseenBeforeTheNextStartIsScrobbled_data();
    void songEndingUnseenBeforeTheNextStartIsScrobbled();
    void scrobblingOffSendsNothing_data();
    void scrobblingOffSendsNothing();

private:
    // Every fixture path, including the client's log.txt, lives in the test environment's
    // directory.
    QString file(const QString &name) const { return env->path(name); }
    // Method names in the order the client logged them; empty when there is no log file.
    QStringList loggedMethods() const;
    // First request received by the fake server with this form method, or null.
    const FakeHttpServer::Request *requestFor(const QString &method) const;
    // Blocks until the recorder has counted one "stopped:1" signal.
    void waitForEnd(const SignalRecorder &recorder) const;

    // Both objects live for the whole test program and are created in initTestCase.
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeHttpServer> server;
    // Stored in lastfm_sessions for user "tester"; every signed request must carry it as "sk".
    const QString sessionKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The two method names the tests expect to see in the log and on the wire.
    const QString notice = QStringLiteral("track.updateNowPlaying");
    const QString scrobble = QStringLiteral("track.scrobble");
};

void TestNowPlayingScrobble::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    server = std::make_unique<FakeHttpServer>();
    // A fixed success reply, so the client never sees an error from the service.
    server->setHandler(
        [](const FakeHttpServer::Request &) { return FakeHttpServer::Response::ok("<lfm status=\"ok\"></lfm>"); });
    // Points the client at the fake server; this must happen before any controller exists, which
    // is why it is done once here.
    qputenv("RUVO_LASTFM_API_URL", server->url(QStringLiteral("/2.0/?")).toUtf8());
    // Later unnamed QSqlQuery objects use this default connection.
    QVERIFY(database::openDefault());

    // The 29 s tone sits one second below the 30 s tone that scrobbles, and untagged30.wav gets no
    // library row.
    for (const auto &[name, seconds] : {std::pair{"song29.wav", 29}, {"song30.wav", 30}, {"untagged30.wav", 30}})
        QVERIFY(audioFixtures::makeTone(file(QLatin1String(name)), seconds, 440, 8000, 1));

    QSqlQuery query;
    QVERIFY(query.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, track_no, length, source) "
                                         "VALUES (?, ?, ?, ?, ?, ?)")));
    // Values are bound in the column order of the INSERT, so each row's strings must follow that
    // order.
    for (const QStringList &row :
         {QStringList{QStringLiteral("Test Artist"), QStringLiteral("Thirty Seconds"), QStringLiteral("Tones & Co"),
                      QStringLiteral("7"), QStringLiteral("30"), file(QStringLiteral("song30.wav"))},
          QStringList{QStringLiteral("Other Artist"), QStringLiteral("Twenty-nine"), QStringLiteral("Short Ones"),
                      QStringLiteral("2"), QStringLiteral("29"), file(QStringLiteral("song29.wav"))}}) {
        for (const QString &value : row)
            query.addBindValue(value);
        // addBindValue appends, and a successful exec lets the next row bind its six values again
        // from the first placeholder.
        QVERIFY(query.exec());
    }
    // The session belongs to "tester", the user name init stores in the settings.
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO lastfm_sessions (session_key, user) VALUES ('%1', 'tester')").arg(sessionKey)));
}

void TestNowPlayingScrobble::init()
{
    // Runs before every test function, so scrobbling is on (status 1) unless a test changes it.
    QSettings settings;
    settings.setValue(settingsKeys::lastfmUser, QStringLiteral("tester"));
    settings.setValue(settingsKeys::lastfmStatus, 1);
    // Requests and log lines from a previous test would otherwise show up in the next comparison.
    server->clearRequests();
    QFile::remove(file(QStringLiteral("log.txt")));
}

void TestNowPlayingScrobble::cleanup()
{
    TestEnvironment::clearSettings();
}

// Each log line is one form-encoded POST body; the value after "method=" is taken from each pair.
// For example "api_key=k&method=track.scrobble&sk=s" yields "track.scrobble".
QStringList TestNowPlayingScrobble::loggedMethods() const
{
    QFile log(file(QStringLiteral("log.txt")));
    QStringList methods;
    // A missing log means the client wrote nothing, which scrobblingOffSendsNothing expects.
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return methods;
    while (!log.atEnd()) {
        const QByteArrayList pairs = log.readLine().trimmed().split('&');
        for (const QByteArray &pair : pairs) {
            if (pair.startsWith("method="))
                methods << QString::fromUtf8(pair.mid(7));
        }
    }
    return methods;
}

const FakeHttpServer::Request *TestNowPlayingScrobble::requestFor(const QString &method) const
{
    for (const FakeHttpServer::Request &request : server->requests()) {
        if (request.formValue(QStringLiteral("method")) == method)
            return &request;
    }
    return nullptr;
}

void TestNowPlayingScrobble::waitForEnd(const SignalRecorder &recorder) const
{
    // Up to 60 s covers a full 30 s song; a count that goes past one also fails the comparison.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(QStringLiteral("stopped:1")), 1, 60000);
}

void TestNowPlayingScrobble::scrobbleRules_data()
{
    QTest::addColumn<QString>("name");
    // What happens while the song is paused at its second second: "seekBack", "seekForward",
    // "switchOff" (scrobbling turned off), or nothing before it resumes ("pauseResume").
    // "none" plays straight through.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("scrobbled");

    // The rows bracket the length limit: 29 s played to the end gives only the notice, 30 s also
    // gives the scrobble.
    QTest::newRow("29 s to the end") << QStringLiteral("song29.wav") << QStringLiteral("none") << false;
    QTest::newRow("30 s to the end") << QStringLiteral("song30.wav") << QStringLiteral("none") << true;
    QTest::newRow("pause and resume") << QStringLiteral("song30.wav") << QStringLiteral("pauseResume") << true;
    QTest::newRow("seek back one second") << QStringLiteral("song30.wav") << QStringLiteral("seekBack") << true;
    // A one-second forward seek skips listening time, so the 30 s song no longer counts, while a
    // backward seek does not stop it from being scrobbled.
    QTest::newRow("seek forward one second") << QStringLiteral("song30.wav") << QStringLiteral("seekForward") << false;
    QTest::newRow("scrobbling off before the end")
        << QStringLiteral("song30.wav") << QStringLiteral("switchOff") << false;
}

void TestNowPlayingScrobble::scrobbleRules()
{
    QFETCH(QString, name);
    QFETCH(QString, action);
    QFETCH(bool, scrobbled);

    // A fresh controller per row, so no play state carries over from the previous row.
    nowPlaying controller;
    SignalRecorder recorder(&controller);
    bool paused = false;
    if (action != QLatin1String("none")) {
        // The recorder is the context object, so the connection goes when the recorder does; the
        // flag makes the pause happen only once, at the first reported second of 2 or later.
        connect(&controller, &nowPlaying::sourceChangePosition, &recorder, [&](int seconds) {
            if (seconds >= 2 && !paused) {
                paused = true;
                controller.pause();
            }
        });
    }

    // Taken before the start, this is the lower bound for the scrobble timestamp.
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    controller.playFromPlaylist(file(name));
    if (action != QLatin1String("none")) {
        QTRY_VERIFY(paused);
        // A few ticks of the paused stream, so that the last reported second is where it stands.
        QTest::qWait(50);
        // The position after the pause is the base for the one-second seeks.
        const int at = controller.position();
        QVERIFY(at >= 2);
        if (action == QLatin1String("seekBack"))
            controller.setSourcePosition(at - 1);
        else if (action == QLatin1String("seekForward"))
            controller.setSourcePosition(at + 1);
        else if (action == QLatin1String("switchOff"))
            QSettings().setValue(settingsKeys::lastfmStatus, 0);
        // Starting the same file through playFromInterface is how the test resumes the paused
        // song, after the seek or the settings change.
        controller.playFromInterface(file(name));
    }
    waitForEnd(recorder);
    // Upper bound for the timestamp; the scrobble must carry a time inside the test's playing
    // window.
    const qint64 ended = QDateTime::currentSecsSinceEpoch();

    // Twenty more ticks find the same ended stream; it is scrobbled once at most.
    QTest::qWait(200);
    const QStringList expected = scrobbled ? QStringList{notice, scrobble} : QStringList{notice};
    QCOMPARE(loggedMethods(), expected);
    // The log is written before sending, so the server's count can lag and is polled.
    QTRY_COMPARE(server->requests().size(), expected.size());
    if (!scrobbled)
        return;

    const FakeHttpServer::Request *request = requestFor(scrobble);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    // The expected values are the library row for song30.wav, not tags read from the WAV file.
    QCOMPARE(request->formValue(QStringLiteral("track")), QStringLiteral("Thirty Seconds"));
    QCOMPARE(request->formValue(QStringLiteral("artist")), QStringLiteral("Test Artist"));
    QCOMPARE(request->formValue(QStringLiteral("album")), QStringLiteral("Tones & Co"));
    QCOMPARE(request->formValue(QStringLiteral("trackNumber")), QStringLiteral("7"));
    QCOMPARE(request->formValue(QStringLiteral("sk")), sessionKey);
    const qint64 timestamp = request->formValue(QStringLiteral("timestamp")).toLongLong();
    QVERIFY2(timestamp >= started && timestamp <= ended, qPrintable(QString::number(timestamp)));
    // Only the length of the signature is checked, not its value.
    QCOMPARE(request->formValue(QStringLiteral("api_sig")).size(), 32);
}

void TestNowPlayingScrobble::noticeCarriesTheDatabaseTags_data()
{
    QTest::addColumn<QString>("name");
    // The five expected values, in the order the test reads them from the request.
    QTest::addColumn<QStringList>("tags"); // track, artist, album, trackNumber, duration

    QTest::newRow("song in the library") << QStringLiteral("song30.wav")
                                         << QStringList{QStringLiteral("Thirty Seconds"), QStringLiteral("Test Artist"),
                                                        QStringLiteral("Tones & Co"), QStringLiteral("7"),
                                                        QStringLiteral("30")};
    QTest::newRow("short song") << QStringLiteral("song29.wav")
                                << QStringList{QStringLiteral("Twenty-nine"), QStringLiteral("Other Artist"),
                                               QStringLiteral("Short Ones"), QStringLiteral("2"), QStringLiteral("29")};
    // With no library row the text tags go out empty, while the duration still comes out as 30.
    QTest::newRow("song missing from the library")
        << QStringLiteral("untagged30.wav")
        << QStringList{QString(), QString(), QString(), QString(), QStringLiteral("30")};
}

void TestNowPlayingScrobble::noticeCarriesTheDatabaseTags()
{
    QFETCH(QString, name);
    QFETCH(QStringList, tags);

    nowPlaying controller;
    controller.playFromPlaylist(file(name));
    // Only the notice is expected at the start, so the first request is the one to inspect.
    QTRY_COMPARE(server->requests().size(), 1);
    const FakeHttpServer::Request &request = server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.formValue(QStringLiteral("method")), notice);
    const QStringList sent = {request.formValue(QStringLiteral("track")), request.formValue(QStringLiteral("artist")),
                              request.formValue(QStringLiteral("album")),
                              request.formValue(QStringLiteral("trackNumber")),
                              request.formValue(QStringLiteral("duration"))};
    QCOMPARE(sent, tags);
    QCOMPARE(request.formValue(QStringLiteral("sk")), sessionKey);
    QVERIFY(!request.formValue(QStringLiteral("api_key")).isEmpty());
    // Stops the song instead of letting it run on after the checks.
    controller.stop();
}

void TestNowPlayingScrobble::interruptedSongIsNotScrobbled_data()
{
    QTest::addColumn<bool>("replaced"); // by another song, or by Stop
    QTest::newRow("stop") << false;
    QTest::newRow("another song") << true;
}

void TestNowPlayingScrobble::interruptedSongIsNotScrobbled()
{
    QFETCH(bool, replaced);

    nowPlaying controller;
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(file(QStringLiteral("song30.wav")));
    // Playback must be under way, at least at second 2, before it is interrupted.
    QTRY_VERIFY(!recorder.positions.isEmpty() && recorder.positions.last() >= 2);
    if (replaced) {
        // The song that replaces it is too short to be scrobbled itself.
        controller.playFromPlaylist(file(QStringLiteral("song29.wav")));
        waitForEnd(recorder);
    } else {
        // Stop gives no natural end, so the recorder's "stopped:1" count stays at 0.
        controller.stop();
        // A seek restarts the timer, which must find nothing to report for the stopped song.
        controller.setSourcePosition(0);
        QTest::qWait(200);
    }
    // Neither branch may log a scrobble for the interrupted 30 s song.
    const QStringList expected = replaced ? QStringList{notice, notice} : QStringList{notice};
    QCOMPARE(loggedMethods(), expected);
    QCOMPARE(recorder.count(QStringLiteral("stopped:1")), replaced ? 1 : 0);
}

void TestNowPlayingScrobble::songEndingUnseenBeforeTheNextStartIsScrobbled_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("methods");
    // A missing file is declined, so no end follows and the ticks report nothing.
    QTest::addColumn<int>("ends"); // reported by the ticks after the next start

    // The first song's scrobble must come before the next song's notice.
    QTest::newRow("next song plays") << QStringLiteral("song29.wav") << QStringList{notice, scrobble, notice} << 1;
    // The ended song's end is not reported a second time through the declined one.
    QTest::newRow("next song declined") << QStringLiteral("missing.wav") << QStringList{notice, scrobble} << 0;
}

// The song runs out between two ticks and the next one starts before a tick sees the end.
void TestNowPlayingScrobble::songEndingUnseenBeforeTheNextStartIsScrobbled()
{
    QFETCH(QString, next);
    QFETCH(QStringList, methods);
    QFETCH(int, ends);

    nowPlaying controller;
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(file(QStringLiteral("song30.wav")));
    // No tick runs until the next start, as while the seek bar is held.
    controller.stopTimeout();
    // The stream's own state is polled instead, until BASS reports it stopped.
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), DWORD(BASS_ACTIVE_STOPPED), 60000);
    controller.playFromPlaylist(file(next));
    // Only now do ticks run again, with the next song already started.
    controller.startTimeout();
    if (ends > 0)
        waitForEnd(recorder);
    // Extra ticks give a duplicate scrobble or end a chance to show up.
    QTest::qWait(200);

    QCOMPARE(loggedMethods(), methods);
    QTRY_COMPARE(server->requests().size(), methods.size());
    // The scrobble names the first song, not the one started after it.
    const FakeHttpServer::Request *request = requestFor(scrobble);
    QVERIFY(request);
    QCOMPARE(request->formValue(QStringLiteral("track")), QStringLiteral("Thirty Seconds"));
    QCOMPARE(recorder.count(QStringLiteral("stopped:1")), ends);
}

void TestNowPlayingScrobble::scrobblingOffSendsNothing_data()
{
    QTest::addColumn<QVariant>("status");
    // Only status 1, which init sets, turns scrobbling on; these rows cover a removed key, 0 and
    // 2.
    QTest::newRow("absent") << QVariant();
    QTest::newRow("0") << QVariant(0);
    QTest::newRow("2") << QVariant(2);
}

void TestNowPlayingScrobble::scrobblingOffSendsNothing()
{
    QFETCH(QVariant, status);
    QSettings settings;
    if (status.isValid())
        settings.setValue(settingsKeys::lastfmStatus, status);
    else
        settings.remove(settingsKeys::lastfmStatus);

    nowPlaying controller;
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(file(QStringLiteral("song30.wav")));
    waitForEnd(recorder);
    QVERIFY(loggedMethods().isEmpty());
    // The log file does not even exist, so with scrobbling off the client wrote no body at all.
    QVERIFY(!QFile::exists(file(QStringLiteral("log.txt"))));
    QVERIFY(server->requests().isEmpty());
}

QTEST_MAIN(TestNowPlayingScrobble)
#include "test_nowplayingscrobble.moc"
