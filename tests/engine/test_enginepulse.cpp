// Real sound through the sound server: scripts/test runs a private PulseAudio daemon with a null
// sink "ci_sink"; what the engine plays is recorded from its monitor and measured.

#include "enginefixtures.h"
#include "testenvironment.h"

#include "engine/engine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

namespace {

constexpr int recordRate = 44100;
constexpr int window = 441; // 10 ms

// What the null sink's monitor heard, as mono windows of 10 ms.
class recording
{
public:
    explicit recording(const QString &file)
        : path(file)
    {}

    bool start()
    {
        if (!parec.start(QStringLiteral("parec"),
                         {QStringLiteral("-d"), QStringLiteral("ci_sink.monitor"), QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                          QStringLiteral("--latency-msec=10")},
                         path))
            return false;
        // A new recording takes a second or more before its data flows; playing before that
        // loses the start. Wait until a few hundred milliseconds have arrived.
        QElapsedTimer waited;
        waited.start();
        while (QFile(path).size() < recordRate * 4 / 3 && waited.elapsed() < 10000)
            QTest::qWait(20);
        return QFile(path).size() > 0;
    }

    void stop()
    {
        QTest::qWait(300);
        parec.stop();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray data = file.readAll();
        const auto *samples = reinterpret_cast<const int16_t *>(data.constData());
        const int frames = data.size() / 4;
        for (int start = 0; start + window <= frames; start += window) {
            double energy = 0.0;
            int crossings = 0;
            double previous = 0.0;
            for (int i = start; i < start + window; ++i) {
                const double value = (samples[2 * i] + samples[2 * i + 1]) / 2.0;
                mono.push_back(value);
                energy += value * value;
                if (i > start && ((previous < 0.0) != (value < 0.0)))
                    ++crossings;
                previous = value;
            }
            rms.push_back(std::sqrt(energy / window));
            frequency.push_back(crossings * 100.0 / 2.0);
        }
    }

    // Stretches of sound (windows louder than the threshold), as [first, last] window indexes.
    std::vector<std::pair<int, int>> sounds(double threshold = 1000.0) const
    {
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < int(rms.size()); ++i) {
            if (rms[i] < threshold)
                continue;
            // A dropout of a few windows on a busy machine does not split a sound.
            if (!found.empty() && found.back().second >= i - 6)
                found.back().second = i;
            else
                found.push_back({i, i});
        }
        return found;
    }

    // Level and frequency over the middle of a stretch, away from its edges.
    double level(std::pair<int, int> span) const { return middleMean(rms, span); }
    // How long a stretch was heard: its loud windows, a dropout not counted.
    double seconds(std::pair<int, int> span, double threshold = 1000.0) const
    {
        int loud = 0;
        for (int i = span.first; i <= span.second; ++i)
            loud += rms[i] >= threshold;
        return loud / 100.0;
    }
    // The median over blocks of 100 ms, so that a dropout on a loaded machine does not pull it.
    double pitch(std::pair<int, int> span) const
    {
        std::vector<double> blocks;
        for (int first = (span.first + 5) * window; first + 10 * window <= (span.second - 5) * window;
             first += 10 * window) {
            int crossings = 0;
            for (int i = first + 1; i < first + 10 * window; ++i)
                crossings += (mono[i - 1] < 0.0) != (mono[i] < 0.0);
            blocks.push_back(crossings / 2.0 * 10.0);
        }
        if (blocks.empty())
            return 0.0;
        std::nth_element(blocks.begin(), blocks.begin() + long(blocks.size() / 2), blocks.end());
        return blocks[blocks.size() / 2];
    }

    std::vector<double> mono;
    std::vector<double> rms;
    std::vector<double> frequency;

private:
    static double middleMean(const std::vector<double> &values, std::pair<int, int> span)
    {
        double sum = 0.0;
        int count = 0;
        for (int i = span.first + 5; i <= span.second - 5; ++i, ++count)
            sum += values[i];
        return count ? sum / count : 0.0;
    }

    QString path;
    engineFixtures::childProgram parec;
};

QString describe(const std::vector<std::pair<int, int>> &spans)
{
    QString text;
    for (const auto &span : spans)
        text += QStringLiteral("[%1 s .. %2 s] ").arg(span.first / 100.0).arg(span.second / 100.0);
    return text;
}

// A sound server of a test's own, with a null sink of the given name, listening on the socket
// "native" in the runtime directory.
bool startServer(engineFixtures::childProgram &server, const QString &runtime, const QString &sink)
{
    const QString socket = runtime + QStringLiteral("/native");
    const QByteArray home = QFile::encodeName(runtime);
    return server.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=0"),
         QStringLiteral("--load=module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
         QStringLiteral("--load=module-null-sink sink_name=%1").arg(sink)},
        // Off the session bus: the server scripts/test runs holds the sound server's bus name,
        // and a second server that cannot take it refuses to start.
        QString(), {{"XDG_RUNTIME_DIR", home}, {"HOME", home}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
}

} // namespace

class testEnginePulse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void toneAndVolume();
    void pauseIsSilentAndPositionIsWhatWasHeard();
    void volumeSetWhilePausedHoldsFromTheResume_data();
    void volumeSetWhilePausedHoldsFromTheResume();
    void mutingWhilePlayingIsHeardAtOnce();
    void seekLandsWhereAsked();
    void serverGoingAwayIsSurvived();
    void serverThatNeverAnswersHoldsNothingBack();
    void serverThatStartsLateIsHeard();

private:
    HSTREAM open(const QString &path)
    {
        return BASS_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, 0);
    }
    void waitForEnd(HSTREAM stream)
    {
        QTRY_COMPARE_WITH_TIMEOUT(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED), 15000);
    }

    std::unique_ptr<TestEnvironment> environment;
    QTemporaryDir dir;
};

void testEnginePulse::initTestCase()
{
    environment = std::make_unique<TestEnvironment>();
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QSKIP("needs the private sound server that scripts/test starts (PULSE_SERVER)");
    QCOMPARE(engineFixtures::run(QStringLiteral("pactl"), {QStringLiteral("info")}), 0);
    // Real output, not the fast silent clock the other tests use.
    qunsetenv("RUVO_AUDIO");
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void testEnginePulse::cleanupTestCase()
{
    BASS_Free();
}

void testEnginePulse::toneAndVolume()
{
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 1.0)); // 440 Hz at half of full scale
    recording heard(dir.filePath(QStringLiteral("tone.raw")));
    QVERIFY(heard.start());
    for (const float volume : {1.0f, 0.5f}) {
        streamHolder stream(open(tone));
        QVERIFY(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, volume));
        QVERIFY(BASS_ChannelPlay(stream, TRUE));
        QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
        waitForEnd(stream);
        QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
        QTest::qWait(400);
    }
    heard.stop();

    const auto spans = heard.sounds();
    QVERIFY2(spans.size() == 2, qPrintable(describe(spans)));
    for (const auto &span : spans) {
        QVERIFY2(std::abs(heard.seconds(span) - 1.0) < 0.06, qPrintable(describe(spans)));
        QVERIFY2(std::abs(heard.pitch(span) - 440.0) < 6.0, qPrintable(QString::number(heard.pitch(span))));
    }
    // A sine at half of full scale has an RMS of 16384 / sqrt(2); volume 0.5 halves it.
    QVERIFY2(std::abs(heard.level(spans[0]) - 11585.0) < 600.0, qPrintable(QString::number(heard.level(spans[0]))));
    const double ratio = heard.level(spans[1]) / heard.level(spans[0]);
    QVERIFY2(std::abs(ratio - 0.5) < 0.03, qPrintable(QString::number(ratio)));
}

void testEnginePulse::pauseIsSilentAndPositionIsWhatWasHeard()
{
    const QString tone = dir.filePath(QStringLiteral("long.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 2.0));
    recording heard(dir.filePath(QStringLiteral("pause.raw")));
    QVERIFY(heard.start());
    streamHolder stream(open(tone));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTest::qWait(700);
    QVERIFY(BASS_ChannelPause(stream));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
    const double pausedAt = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    QTest::qWait(1000);
    QCOMPARE(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)), pausedAt);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
    waitForEnd(stream);
    heard.stop();

    const auto spans = heard.sounds();
    QVERIFY2(spans.size() == 2, qPrintable(describe(spans)));
    // Silence within 50 ms of the pause: the gap is no shorter than the second of waiting less that.
    const double gap = (spans[1].first - spans[0].second - 1) / 100.0;
    QVERIFY2(gap >= 0.95, qPrintable(describe(spans)));
    // The position at the pause is what had been heard, and nothing is lost or played twice.
    QVERIFY2(std::abs(heard.seconds(spans[0]) - pausedAt) < 0.05,
             qPrintable(QStringLiteral("position %1, heard %2").arg(pausedAt).arg(heard.seconds(spans[0]))));
    QVERIFY2(std::abs(heard.seconds(spans[0]) + heard.seconds(spans[1]) - 2.0) < 0.06, qPrintable(describe(spans)));
}

void testEnginePulse::volumeSetWhilePausedHoldsFromTheResume_data()
{
    QTest::addColumn<float>("volume");
    QTest::newRow("muted") << 0.0f;
    QTest::newRow("half") << 0.5f;
}

void testEnginePulse::volumeSetWhilePausedHoldsFromTheResume()
{
    QFETCH(float, volume);
    const QString tone = dir.filePath(QStringLiteral("paused.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 2.0));
    recording heard(dir.filePath(QStringLiteral("volume-%1.raw").arg(QLatin1String(QTest::currentDataTag()))));
    QVERIFY(heard.start());
    streamHolder stream(open(tone));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTest::qWait(700);
    QVERIFY(BASS_ChannelPause(stream));
    QTest::qWait(300);
    QVERIFY(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, volume));
    QTest::qWait(300);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    waitForEnd(stream);
    heard.stop();

    // Nothing after the resume is louder than the new volume allows, its first moment included.
    const auto spans = heard.sounds();
    QVERIFY2(spans.size() == (volume > 0.0f ? 2u : 1u), qPrintable(describe(spans)));
    const double before = heard.level(spans[0]);
    const double loudest = *std::max_element(heard.rms.begin() + spans[0].second + 1, heard.rms.end());
    QVERIFY2(loudest < before * volume + 500.0,
             qPrintable(QStringLiteral("%1 before the pause, %2 after it").arg(before).arg(loudest)));
    if (volume > 0.0f) {
        const double ratio = heard.level(spans[1]) / before;
        QVERIFY2(std::abs(ratio - volume) < 0.03, qPrintable(QString::number(ratio)));
        // The song goes on from where it was paused, nothing lost or played twice.
        QVERIFY2(std::abs(heard.seconds(spans[0]) + heard.seconds(spans[1]) - 2.0) < 0.06, qPrintable(describe(spans)));
    }
}

void testEnginePulse::mutingWhilePlayingIsHeardAtOnce()
{
    const QString tone = dir.filePath(QStringLiteral("muted.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 2.0));
    recording heard(dir.filePath(QStringLiteral("muted.raw")));
    QVERIFY(heard.start());
    streamHolder stream(open(tone));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTest::qWait(700);
    const double mutedAt = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    QVERIFY(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 0.0f));
    waitForEnd(stream);
    heard.stop();

    // Silence within 50 ms of the mute, not once the samples already written have been played.
    const auto spans = heard.sounds();
    QVERIFY2(spans.size() == 1, qPrintable(describe(spans)));
    QVERIFY2(std::abs(heard.seconds(spans[0]) - mutedAt) < 0.05,
             qPrintable(QStringLiteral("position %1, heard %2").arg(mutedAt).arg(heard.seconds(spans[0]))));
}

void testEnginePulse::seekLandsWhereAsked()
{
    // Two seconds at 440 Hz, then two at 880 Hz; the seek goes to the middle of the second half.
    const QString low = dir.filePath(QStringLiteral("low.wav"));
    const QString high = dir.filePath(QStringLiteral("high.wav"));
    const QString both = dir.filePath(QStringLiteral("both.wav"));
    QVERIFY(engineFixtures::makeTone(low, 2.0, 440));
    QVERIFY(engineFixtures::makeTone(high, 2.0, 880));
    QCOMPARE(engineFixtures::run(QStringLiteral("sox"), {low, high, both}), 0);
    recording heard(dir.filePath(QStringLiteral("seek.raw")));
    QVERIFY(heard.start());
    streamHolder stream(open(both));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTest::qWait(500);
    QVERIFY(BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 3.0), BASS_POS_BYTE));
    const double after = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    QVERIFY2(after >= 3.0 && after < 3.06, qPrintable(QString::number(after)));
    waitForEnd(stream);
    heard.stop();

    const auto spans = heard.sounds();
    QVERIFY2(!spans.empty(), "nothing was heard");
    // Windows at 880 Hz from the seek to the end: one second, since the seek landed at 3.0 s.
    int lowWindows = 0;
    int highWindows = 0;
    for (int i = spans.front().first; i <= spans.back().second; ++i) {
        if (heard.rms[i] < 1000.0)
            continue;
        if (std::abs(heard.frequency[i] - 880.0) < 60.0)
            ++highWindows;
        else if (std::abs(heard.frequency[i] - 440.0) < 60.0)
            ++lowWindows;
    }
    QVERIFY2(std::abs(highWindows - 100) <= 5, qPrintable(QString::number(highWindows)));
    // The 440 Hz part stopped within 50 ms of the seek call, half a second into the song.
    QVERIFY2(lowWindows >= 45 && lowWindows <= 60, qPrintable(QString::number(lowWindows)));
}

void testEnginePulse::serverGoingAwayIsSurvived()
{
    // A sound server of this test's own, killed in the middle of a song.
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("native"));
    engineFixtures::childProgram server;
    QVERIFY(startServer(server, runtime.path(), QStringLiteral("doomed")));
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
    QTest::qWait(300);

    BASS_Free();
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const QString tone = dir.filePath(QStringLiteral("doomed.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 2.0));
    streamHolder stream(open(tone));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTest::qWait(500);
    server.stop(SIGKILL);
    const QWORD before = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);

    // The song goes on silently to its end; pause and seek still work meanwhile.
    QTRY_VERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > before);
    QVERIFY(BASS_ChannelPause(stream));
    QVERIFY(BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 1.5), BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelSeconds2Bytes(stream, 1.5));
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    waitForEnd(stream);
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    // A new song plays too, on the silent clock.
    streamHolder next(open(tone));
    QVERIFY(BASS_ChannelPlay(next, TRUE));
    QVERIFY(BASS_ChannelSetPosition(next, BASS_ChannelSeconds2Bytes(next, 1.8), BASS_POS_BYTE));
    waitForEnd(next);

    qputenv("PULSE_SERVER", previous);
}

void testEnginePulse::serverThatNeverAnswersHoldsNothingBack()
{
    // A socket that takes the connection and never says a word, as a hung sound server does.
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("native"));
    QLocalServer silent;
    QVERIFY(silent.listen(socket));
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));

    // Starting does not wait for the server (the program's window waits on it); the bound is the
    // connect time-out of two seconds, not a speed.
    BASS_Free();
    QElapsedTimer started;
    started.start();
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QVERIFY2(started.elapsed() < 1000, qPrintable(QString::number(started.elapsed())));

    // The first song waits for the connection, gives up at the time-out and plays on the silent
    // clock to its end.
    const QString tone = dir.filePath(QStringLiteral("unheard.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 0.5));
    {
        streamHolder stream(open(tone));
        QVERIFY(BASS_ChannelPlay(stream, TRUE));
        waitForEnd(stream);
        QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    }

    // Later songs, started at once and after more than the retry pause of three seconds, do not
    // wait for that connection again; as above, the bound is the time-out, not a speed.
    for (const int pause : {0, 3500}) {
        QTest::qWait(pause);
        streamHolder stream(open(tone));
        started.restart();
        QVERIFY(BASS_ChannelPlay(stream, TRUE));
        QVERIFY2(started.elapsed() < 1000,
                 qPrintable(
                     QStringLiteral("after a pause of %1 ms the start took %2 ms").arg(pause).arg(started.elapsed())));
        waitForEnd(stream);
        QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    }

    qputenv("PULSE_SERVER", previous);
    BASS_Free();
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void testEnginePulse::serverThatStartsLateIsHeard()
{
    // The player starts before the sound server, as it may at a login.
    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("native"));
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    BASS_Free();
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));

    // With no server the first song plays on the silent clock to its end.
    const QString tone = dir.filePath(QStringLiteral("early.wav"));
    QVERIFY(engineFixtures::makeTone(tone, 1.0));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    {
        streamHolder stream(open(tone));
        QVERIFY(BASS_ChannelPlay(stream, TRUE));
        waitForEnd(stream);
        QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    }

    // The server comes; a song started after the retry pause of three seconds is heard through it
    // (its null sink takes the name the recording listens to).
    engineFixtures::childProgram server;
    QVERIFY(startServer(server, runtime.path(), QStringLiteral("ci_sink")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
    recording heard(dir.filePath(QStringLiteral("late.raw")));
    QVERIFY(heard.start());
    QTest::qWait(int(std::max<qint64>(0, 3500 - sinceFirst.elapsed())));
    {
        streamHolder stream(open(tone));
        QVERIFY(BASS_ChannelPlay(stream, TRUE));
        waitForEnd(stream);
    }
    heard.stop();
    const auto spans = heard.sounds();
    QVERIFY2(spans.size() == 1 && std::abs(heard.seconds(spans[0]) - 1.0) < 0.06, qPrintable(describe(spans)));

    BASS_Free();
    server.stop();
    qputenv("PULSE_SERVER", previous);
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

QTEST_GUILESS_MAIN(testEnginePulse)
#include "test_enginepulse.moc"
