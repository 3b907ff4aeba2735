/*
 * Drives the playback controller on real files made once in initTestCase(), and checks what it
 * reports through a SignalRecorder connected before any action. Table rows spell actions and
 * expected events with the letters of the named table: perform() turns actions such as
 * "playlist:A" into controller calls, and expand() turns expected events such as "accepted:A" into
 * the texts the recorder writes. The QTRY waits poll until the controller's timer has caught up.
 * Each test builds its own controller. cleanup() clears the stored settings after each one, so a
 * volume set in one test does not reach the next.
 */
#include "audiofixtures.h"
#include "common/database.h"
#include "common/settingskeys.h"
#include "playback/nowplaying.h"
#include "signalrecorder.h"
#include "testenvironment.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>

// The controller on the real engine (null output, fast clock) with real files made here. A tick
// is 10 ms of real time, so the waits below are for ticks, never for a duration of sound.
class TestNowPlaying : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test. Everything it makes lives in the test environment's directory,
    // so file() and named are only usable after it.
    void initTestCase();
    // Runs after every test function, so a stored volume level starts each test unset.
    void cleanup();

    void registryWithoutPlugins();
    void stateTable_data();
    void stateTable();
    void replayingThePausedSongStartsFromZero();
    void lengthIsTruncated_data();
    void lengthIsTruncated();
    void endIsReportedOncePerStart();
    void endedStreamIsReleasedByTheNextStart();
    void noEndWithoutAStart_data();
    void noEndWithoutAStart();
    void draggingHoldsTheEndReport();
    void seekIsClamped_data();
    void seekIsClamped();
    void volumeReachesTheStream_data();
    void volumeReachesTheStream();
    void volumeCarriesToTheNextStream();

private:
    // Path of a file in the test environment's directory; it needs env, so it only works once
    // initTestCase() has run.
    QString file(const QString &name) const { return env->path(name); }
    // "accepted:A" -> "accepted:<path of A>"; the letters name the files of initTestCase().
    QStringList expand(const QStringList &events) const;
    // Understands "playlist:X", "interface:X", "pause", "stop", "seek:N" and "startTimeout". Any
    // other text fails the test.
    void perform(nowPlaying &controller, const QStringList &actions) const;

    std::unique_ptr<TestEnvironment> env;
    // Single letters to file paths, filled by initTestCase(); "M" names a file that is never
    // created.
    QHash<QString, QString> named;
};

void TestNowPlaying::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    QVERIFY(database::openDefault());

    // Long enough that nothing ends while a row of the state table runs, even on the fast clock.
    QVERIFY(audioFixtures::makeTone(file(QStringLiteral("a.wav")), 600, 440, 8000, 1));
    // A byte copy, so B starts exactly like A (length 600) and rows tell the two apart only by
    // path.
    QVERIFY(QFile::copy(file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))));
    // Two seconds, short enough for the end-of-song tests to reach its end.
    QVERIFY(audioFixtures::makeTone(file(QStringLiteral("short.wav")), 2, 440, 8000, 1));

    // 4096 bytes of arithmetic pattern with an audio extension, for a row where the controller
    // must decline a file that is not a real stream.
    QFile junk(file(QStringLiteral("junk.mp3")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        junk.putChar(char((i * 7919 + 13) % 251));
    junk.close();
    // A directory named like an audio file, for the "directory named .mp3" row.
    QVERIFY(QDir(env->workDir()).mkdir(QStringLiteral("folder.mp3")));
    // A WAV header that announces no samples, and none after it.
    QFile empty(file(QStringLiteral("empty.wav")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    QDataStream header(&empty);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("RIFF", 4);
    // RIFF size is everything after this field: 4 ("WAVE") + 24 (fmt chunk with its header) + 8
    // (data chunk header) = 36.
    header << quint32(36);
    header.writeRawData("WAVEfmt ", 8);
    // fmt chunk of 16 bytes: PCM (1), mono, 8000 Hz, 16000 bytes per second (8000 × 2), block
    // align 2, 16 bits per sample.
    header << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    header.writeRawData("data", 4);
    // Data size zero, and nothing is written after it.
    header << quint32(0);
    empty.close();

    named = {{QStringLiteral("A"), file(QStringLiteral("a.wav"))},
             {QStringLiteral("B"), file(QStringLiteral("b.wav"))},
             {QStringLiteral("M"), file(QStringLiteral("missing.wav"))},
             {QStringLiteral("J"), file(QStringLiteral("junk.mp3"))},
             {QStringLiteral("D"), file(QStringLiteral("folder.mp3"))},
             {QStringLiteral("E"), file(QStringLiteral("empty.wav"))}};
}

void TestNowPlaying::cleanup()
{
    TestEnvironment::clearSettings();
}

// section(':', 1) takes everything after the first colon. Only a key of named is replaced, so
// "declined:M" becomes "declined:<dir>/missing.wav", while "length:600" and "stopped:2" pass
// through because 600 and 2 are not keys.
QStringList TestNowPlaying::expand(const QStringList &events) const
{
    QStringList result;
    for (const QString &event : events) {
        const QString name = event.section(QLatin1Char(':'), 1);
        result << (named.contains(name) ? event.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':') + named.value(name)
                                        : event);
    }
    return result;
}

void TestNowPlaying::perform(nowPlaying &controller, const QStringList &actions) const
{
    for (const QString &action : actions) {
        // Looked up for every action; for "pause", "stop" and "seek:N" it is empty or unused.
        const QString path = named.value(action.section(QLatin1Char(':'), 1));
        if (action.startsWith(QLatin1String("playlist:")))
            controller.playFromPlaylist(path);
        else if (action.startsWith(QLatin1String("interface:")))
            controller.playFromInterface(path);
        else if (action == QLatin1String("pause"))
            controller.pause();
        else if (action == QLatin1String("stop"))
            controller.stop();
        else if (action.startsWith(QLatin1String("seek:")))
            controller.setSourcePosition(action.section(QLatin1Char(':'), 1).toInt());
        else if (action == QLatin1String("startTimeout"))
            controller.startTimeout();
        else
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }
}

// The same four built-in formats that the format-registry test expects when ext/ is missing.
void TestNowPlaying::registryWithoutPlugins()
{
    // No ext/ beside this test program: the four built-in formats and nothing else.
    QVERIFY(!QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/ext")).exists());
    nowPlaying controller;
    controller.loadPlugins();
    const QHash<QString, QStringList> expected = {
        {QStringLiteral("MPEG Audio Layers"), {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mp1")}},
        {QStringLiteral("WAV"), {QStringLiteral("wav")}},
        {QStringLiteral("OGG Vorbis"), {QStringLiteral("ogg")}},
        {QStringLiteral("AIFF"), {QStringLiteral("aiff")}}};
    QCOMPARE(controller.supportedFormats(), expected);
}

void TestNowPlaying::stateTable_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("source");

    // What every successful start reports, in this order: the accepted path, its length in whole
    // seconds, then played.
    const QStringList startA = {QStringLiteral("accepted:A"), QStringLiteral("length:600"), QStringLiteral("played")};
    const QStringList startB = {QStringLiteral("accepted:B"), QStringLiteral("length:600"), QStringLiteral("played")};
    // Reason 2 is what stop() and switching songs report; reason 1 is what the end-of-song tests
    // below wait for.
    const QString byUser = QStringLiteral("stopped:2");
    const QString paused = QStringLiteral("paused");
    const QString played = QStringLiteral("played");

    QTest::newRow("start by interface") << QStringList{QStringLiteral("interface:A")} << startA
                                        << uint(BASS_ACTIVE_PLAYING) << QStringLiteral("A");
    // A second interface call while playing only pauses, whatever its path, so B never loads and
    // the source stays A.
    QTest::newRow("interface pauses, path ignored")
        << QStringList{QStringLiteral("interface:A"), QStringLiteral("interface:B")} << startA + QStringList{paused}
        << uint(BASS_ACTIVE_PAUSED) << QStringLiteral("A");
    QTest::newRow("interface resumes, path ignored")
        << QStringList{QStringLiteral("interface:A"), QStringLiteral("interface:A"), QStringLiteral("interface:B")}
        << startA + QStringList{paused, played} << uint(BASS_ACTIVE_PLAYING) << QStringLiteral("A");
    QTest::newRow("playlist restarts the paused song")
        << QStringList{QStringLiteral("playlist:A"), QStringLiteral("pause"), QStringLiteral("playlist:A")}
        << startA + QStringList{paused, played} << uint(BASS_ACTIVE_PLAYING) << QStringLiteral("A");
    // While paused, a new playlist song first reports a user stop of A, then starts B.
    QTest::newRow("another song while paused")
        << QStringList{QStringLiteral("playlist:A"), QStringLiteral("pause"), QStringLiteral("playlist:B")}
        << startA + QStringList{paused, byUser} + startB << uint(BASS_ACTIVE_PLAYING) << QStringLiteral("B");
    QTest::newRow("another song while playing")
        << QStringList{QStringLiteral("playlist:A"), QStringLiteral("playlist:B")}
        << startA + QStringList{byUser} + startB << uint(BASS_ACTIVE_PLAYING) << QStringLiteral("B");
    QTest::newRow("same song while playing")
        << QStringList{QStringLiteral("playlist:A"), QStringLiteral("playlist:A")}
        << startA + QStringList{byUser} + startA << uint(BASS_ACTIVE_PLAYING) << QStringLiteral("A");
    // The user stop of A comes before M is declined; the state is stopped but the source still
    // reads A.
    QTest::newRow("failed start while playing")
        << QStringList{QStringLiteral("playlist:A"), QStringLiteral("playlist:M")}
        << startA + QStringList{byUser, QStringLiteral("declined:M")} << uint(BASS_ACTIVE_STOPPED)
        << QStringLiteral("A");
    QTest::newRow("stop") << QStringList{QStringLiteral("playlist:A"), QStringLiteral("stop")}
                          << startA + QStringList{byUser} << uint(BASS_ACTIVE_STOPPED) << QStringLiteral("A");
    // stop() reports a user stop even with no stream, and the source stays an empty string.
    QTest::newRow("stop with nothing loaded")
        << QStringList{QStringLiteral("stop")} << QStringList{byUser} << uint(BASS_ACTIVE_STOPPED) << QString();
    // pause() with no stream still reports paused, yet the state stays stopped.
    QTest::newRow("pause with nothing loaded")
        << QStringList{QStringLiteral("pause")} << QStringList{paused} << uint(BASS_ACTIVE_STOPPED) << QString();
    QTest::newRow("missing file") << QStringList{QStringLiteral("playlist:M")}
                                  << QStringList{QStringLiteral("declined:M")} << uint(BASS_ACTIVE_STOPPED)
                                  << QString();
    QTest::newRow("random bytes named .mp3")
        << QStringList{QStringLiteral("interface:J")} << QStringList{QStringLiteral("declined:J")}
        << uint(BASS_ACTIVE_STOPPED) << QString();
    QTest::newRow("file without a sample")
        << QStringList{QStringLiteral("playlist:E")} << QStringList{QStringLiteral("declined:E")}
        << uint(BASS_ACTIVE_STOPPED) << QString();
    QTest::newRow("directory named .mp3")
        << QStringList{QStringLiteral("playlist:D")} << QStringList{QStringLiteral("declined:D")}
        << uint(BASS_ACTIVE_STOPPED) << QString();
}

// The recorder is connected before perform(), so no signal from the actions is missed. An empty
// source column gives an empty QString, because named has no key "".
void TestNowPlaying::stateTable()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, events);
    QFETCH(uint, state);
    QFETCH(QString, source);

    nowPlaying controller;
    SignalRecorder recorder(&controller);
    perform(controller, actions);
    QCOMPARE(recorder.events, expand(events));
    QCOMPARE(controller.state(), DWORD(state));
    QCOMPARE(controller.source(), named.value(source));
}

// Seeks while paused so the position stays at 300 and does not keep advancing.
void TestNowPlaying::replayingThePausedSongStartsFromZero()
{
    nowPlaying controller;
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    controller.pause();
    controller.setSourcePosition(300);
    QTRY_COMPARE(controller.position(), 300);

    // The same path from the playlist restarts rather than resuming ("playlist restarts the paused
    // song" in the state table).
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    controller.pause();
    // Resuming would leave it at 300 or beyond.
    QTRY_VERIFY(controller.position() < 300);
}

void TestNowPlaying::lengthIsTruncated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("length");

    // 239.9 s reports 239, not 240: the length is truncated, not rounded.
    QTest::newRow("3:59.9 WAV") << QStringLiteral("t239.wav") << 239.9 << 8000 << 239;
    QTest::newRow("2.9 s MP3") << QStringLiteral("t2.mp3") << 2.9 << 44100 << 2;
    // A whole 30 s stays 30, with no loss of a second at an exact boundary.
    QTest::newRow("exactly 30 s WAV") << QStringLiteral("t30.wav") << 30.0 << 8000 << 30;
}

void TestNowPlaying::lengthIsTruncated()
{
    QFETCH(QString, name);
    QFETCH(double, seconds);
    QFETCH(int, rate);
    QFETCH(int, length);

    QVERIFY(audioFixtures::makeTone(file(name), seconds, 440, rate, 1));
    nowPlaying controller;
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(file(name));
    // Index 1 is the length report that follows "accepted:<path>".
    QCOMPARE(recorder.events.value(1), QStringLiteral("length:%1").arg(length));
    QCOMPARE(controller.length(), length);
}

void TestNowPlaying::endIsReportedOncePerStart()
{
    nowPlaying controller;
    SignalRecorder recorder(&controller);
    const QString end = QStringLiteral("stopped:1");

    controller.playFromPlaylist(file(QStringLiteral("short.wav")));
    // Up to 30 s of polling for the two-second file's end; the end arrives as "stopped:1".
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(end), 1, 30000);
    // The final position reported equals the whole length of short.wav.
    QCOMPARE(recorder.positions.last(), 2);

    // Nobody answers the end, so the timer keeps finding the same ended stream.
    QTest::qWait(200);
    QCOMPARE(recorder.count(end), 1);

    // The ended song is not playing: the next start reports no stop, and its end is new.
    recorder.events.clear();
    controller.playFromPlaylist(file(QStringLiteral("short.wav")));
    QCOMPARE(recorder.events, QStringList({QStringLiteral("accepted:") + file(QStringLiteral("short.wav")),
                                           QStringLiteral("length:2"), QStringLiteral("played")}));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(end), 1, 30000);
    // In this test the end shows up only as "stopped:1", never as a reachedEnd event.
    QCOMPARE(recorder.count(QStringLiteral("reachedEnd")), 0);
}

// How many of this process's open files are the given one.
static int openCount(const QString &path)
{
    // Counts entries of /proc/self/fd whose link target is the file's canonical path. This needs
    // Linux's /proc, and a missing file yields an empty target.
    int count = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files);
    for (const QFileInfo &descriptor : descriptors)
        count += descriptor.symLinkTarget() == target;
    return count;
}

void TestNowPlaying::endedStreamIsReleasedByTheNextStart()
{
    const QString ending = file(QStringLiteral("short.wav"));
    nowPlaying controller;
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(ending);
    // Waits for the end so the stream is ended but not yet replaced when its open files are
    // counted.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(QStringLiteral("stopped:1")), 1, 30000);
    // The ended stream still holds its file...
    QCOMPARE(openCount(ending), 1);
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    // ...until the next song takes its place.
    QCOMPARE(openCount(ending), 0);
    QCOMPARE(openCount(named.value(QStringLiteral("A"))), 1);
}

// Each row leaves the timer running over a stream that never began or was stopped by the user.
void TestNowPlaying::noEndWithoutAStart_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("timer started before any song") << QStringList{QStringLiteral("startTimeout")};
    QTest::newRow("seek after stop") << QStringList{QStringLiteral("playlist:A"), QStringLiteral("stop"),
                                                    QStringLiteral("seek:10")};
    QTest::newRow("failed start after stop")
        << QStringList{QStringLiteral("playlist:A"), QStringLiteral("stop"), QStringLiteral("startTimeout"),
                       QStringLiteral("playlist:M")};
}

void TestNowPlaying::noEndWithoutAStart()
{
    QFETCH(QStringList, actions);
    nowPlaying controller;
    SignalRecorder recorder(&controller);
    perform(controller, actions);
    // Twenty ticks: a stream that was never started, or stopped by the user, did not end by itself.
    QTest::qWait(200);
    QCOMPARE(recorder.count(QStringLiteral("stopped:1")), 0);
}

// With the timer stopped, the song runs out unobserved: no end report and no positions until the
// timer starts again, then exactly one end.
void TestNowPlaying::draggingHoldsTheEndReport()
{
    nowPlaying controller;
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(file(QStringLiteral("short.wav")));
    // Stopped straight after the start, before any tick could report a position.
    controller.stopTimeout();
    QTRY_COMPARE_WITH_TIMEOUT(controller.state(), DWORD(BASS_ACTIVE_STOPPED), 30000);
    QCOMPARE(recorder.count(QStringLiteral("stopped:1")), 0);
    QVERIFY(recorder.positions.isEmpty());

    controller.startTimeout();
    QTRY_COMPARE(recorder.count(QStringLiteral("stopped:1")), 1);
}

// The target is clamped to the range 0 to 600, a.wav's length: -5 gives 0 and 608 gives 600, while
// 600 itself is kept.
void TestNowPlaying::seekIsClamped_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("position");
    QTest::newRow("before the start") << -5 << 0;
    QTest::newRow("inside") << 100 << 100;
    QTest::newRow("the last whole second") << 600 << 600;
    QTest::newRow("past the end") << 608 << 600;
}

void TestNowPlaying::seekIsClamped()
{
    QFETCH(int, target);
    QFETCH(int, position);

    nowPlaying controller;
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    controller.pause();
    // Moving to 50 first ensures a later match, such as 0 for "before the start", comes from the
    // second seek and not from the starting position.
    controller.setSourcePosition(50);
    QTRY_COMPARE(controller.position(), 50);
    controller.setSourcePosition(target);
    QTRY_COMPARE(controller.position(), position);
}

void TestNowPlaying::volumeReachesTheStream_data()
{
    QTest::addColumn<int>("volume");
    QTest::newRow("silent") << 0;
    QTest::newRow("30") << 30;
    // 0.53f and 0.59f times 100 fall just below the whole number.
    QTest::newRow("53") << 53;
    QTest::newRow("59") << 59;
    QTest::newRow("full") << 100;
}

void TestNowPlaying::volumeReachesTheStream()
{
    QFETCH(int, volume);
    nowPlaying controller;
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    // With no stored level (cleanup() cleared it), a new stream plays at the default of 50.
    QCOMPARE(controller.volume(), 50);
    controller.setVolume(volume);
    QCOMPARE(controller.volume(), volume);
}

void TestNowPlaying::volumeCarriesToTheNextStream()
{
    // Stored before construction, so the controller reads 70 at once, even with no stream loaded.
    QSettings().setValue(settingsKeys::mediavolumeVolume, 70);
    nowPlaying controller;
    QCOMPARE(controller.volume(), 70);
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    QCOMPARE(controller.volume(), 70);

    // The level is set while no stream plays; the next start must apply it.
    controller.stop();
    controller.setVolume(20);
    QCOMPARE(controller.volume(), 20);
    // volume() reads the engine while a stream exists, so an unapplied level would read 100.
    controller.playFromPlaylist(named.value(QStringLiteral("B")));
    QCOMPARE(controller.volume(), 20);
    controller.playFromPlaylist(named.value(QStringLiteral("A")));
    QCOMPARE(controller.volume(), 20);

    // A stored level that does not read as a number starts at the default, not silent.
    QSettings().setValue(settingsKeys::mediavolumeVolume, QStringLiteral("abc"));
    // A fresh controller reads the stored level again at construction.
    nowPlaying unreadable;
    QCOMPARE(unreadable.volume(), 50);
}

QTEST_MAIN(TestNowPlaying)
#include "test_nowplaying.moc"
