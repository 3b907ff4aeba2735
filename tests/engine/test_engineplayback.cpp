// Transport, position, volume, error codes and threads on the silent output, whose clock runs
// fast under RUVO_AUDIO=null:fast (set for every test).

#include "enginefixtures.h"
#include "testenvironment.h"

#include "engine/engine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

// Tests transport, position, volume, error codes, per-thread errors and concurrent streams against
// the running engine, using three files made once in initTestCase.
class testEnginePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void playPauseResumeEnd();
    void seekLandsExactly();
    void restartAndStop();
    void misuseIsReported();
    void volumeRoundTrip_data();
    void volumeRoundTrip();
    void errorsArePerThread();
    void workerStreamsWhileOnePlays();
    void freeReleasesEverything();

private:
    // Opens a file-backed stream, passing FALSE for the first argument, which misuseIsReported
    // shows is required.
    HSTREAM open(const QString &path);

    std::unique_ptr<TestEnvironment> environment;
    QTemporaryDir dir;
    // 3 s at 44100 Hz stereo.
    QString shortWav;
    // 30 s, long enough that playback is still running while pause and resume are checked.
    QString longMp3;
    // 2 s at 48000 Hz mono, so each frame is 2 bytes and seek offsets can split a frame.
    QString ogg;
};

void testEnginePlayback::initTestCase()
{
    environment = std::make_unique<TestEnvironment>();
    // The cases' timing depends on the fast silent clock, so a missing setting stops the run here
    // instead of letting waits time out later.
    QCOMPARE(qgetenv("RUVO_AUDIO"), QByteArray("null:fast"));
    shortWav = dir.filePath(QStringLiteral("short.wav"));
    longMp3 = dir.filePath(QStringLiteral("long.mp3"));
    ogg = dir.filePath(QStringLiteral("t.ogg"));
    // Streams need a started engine.
    QCOMPARE(BASS_StreamCreateFile(FALSE, QFile::encodeName(longMp3).constData(), 0, 0, 0), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // A second Init without a Free fails with BASS_ERROR_ALREADY.
    QVERIFY(!BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    QVERIFY(engineFixtures::makeTone(shortWav, 3.0));
    QVERIFY(engineFixtures::makeTone(longMp3, 30.0));
    QVERIFY(engineFixtures::makeTone(ogg, 2.0, 440, 48000, 1));
}

void testEnginePlayback::cleanupTestCase()
{
    QVERIFY(BASS_Free());
}

HSTREAM testEnginePlayback::open(const QString &path)
{
    return BASS_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, 0);
}

void testEnginePlayback::playPauseResumeEnd()
{
    streamHolder stream(open(longMp3));
    QVERIFY(stream != 0);
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
    // Polling waits until the clock has moved at least once.
    QTRY_VERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > 0);

    QVERIFY(BASS_ChannelPause(stream));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
    const QWORD paused = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    QTest::qWait(50); // five seconds of the fast clock
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), paused);

    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
    QTRY_VERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > paused);
    // The 30-second file has not ended, so the position stays below the length.
    QVERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) < BASS_ChannelGetLength(stream, BASS_POS_BYTE));

    // At the end: stopped, with the position on the last frame, and it stays that way.
    QTRY_COMPARE_WITH_TIMEOUT(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED), 20000);
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    // Staying stopped after a wait shows that the end neither loops nor restarts.
    QTest::qWait(20);
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
}

void testEnginePlayback::seekLandsExactly()
{
    streamHolder stream(open(ogg));
    QVERIFY(stream != 0);
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // 2 s * 48000 Hz * 2 bytes per mono frame = 192000 bytes.
    QCOMPARE(length, QWORD(2 * 48000 * 2));

    // Before playing, while paused, and at the very end.
    const QWORD second = BASS_ChannelSeconds2Bytes(stream, 1.0);
    QVERIFY(BASS_ChannelSetPosition(stream, second, BASS_POS_BYTE));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), second);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(BASS_ChannelPause(stream));
    // Byte 24690 is the start of mono frame 12345.
    const QWORD odd = 12345 * 2;
    // Byte 24691 falls inside that frame, so the position reads back as 24690.
    QVERIFY(BASS_ChannelSetPosition(stream, odd + 1, BASS_POS_BYTE)); // a split frame goes to its start
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), odd);
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QTRY_VERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > odd);

    // One frame past the end is refused, while the exact end is accepted below and stops the
    // stream.
    QVERIFY(!BASS_ChannelSetPosition(stream, length + 2, BASS_POS_BYTE));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    QVERIFY(BASS_ChannelSetPosition(stream, length, BASS_POS_BYTE));
    QTRY_COMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), length);
}

void testEnginePlayback::restartAndStop()
{
    streamHolder stream(open(shortWav));
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    // On the fast clock the 3-second file ends within the default QTRY timeout.
    QTRY_COMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), length);

    // Restart plays the ended stream again from the beginning.
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
    QVERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) < length);
    QVERIFY(BASS_ChannelPause(stream));
    const QWORD where = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    // Restart from a pause starts over too; resuming does not.
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QVERIFY(BASS_ChannelPause(stream));
    // Restart went back to the start, so the position after pausing cannot be past the earlier
    // one.
    QVERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) <= where);

    QVERIFY(BASS_ChannelStop(stream));
    QCOMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    const QWORD stopped = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    QTest::qWait(20);
    // A stopped stream's clock no longer advances.
    QCOMPARE(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), stopped);
}

void testEnginePlayback::misuseIsReported()
{
    QCOMPARE(BASS_ChannelIsActive(0), DWORD(BASS_ACTIVE_STOPPED));
    // An unknown handle is reported as stopped and sets BASS_ERROR_HANDLE, the same as handle 0.
    QCOMPARE(BASS_ChannelIsActive(0xdeadbeef), DWORD(BASS_ACTIVE_STOPPED));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    QVERIFY(!BASS_ChannelPlay(0, TRUE));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    // Calls that return a length or a time signal failure with QWORD(-1) or -1.0.
    QCOMPARE(BASS_ChannelGetLength(0, BASS_POS_BYTE), QWORD(-1));
    QCOMPARE(BASS_ChannelBytes2Seconds(0, 100), -1.0);

    streamHolder stream(open(shortWav));
    // A stream that was never played cannot be paused.
    QVERIFY(!BASS_ChannelPause(stream));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    QVERIFY(BASS_ChannelPlay(stream, FALSE));
    QVERIFY(BASS_ChannelPause(stream));
    QVERIFY(!BASS_ChannelPause(stream));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    // Position mode 1 is refused with BASS_ERROR_NOTAVAIL.
    QCOMPARE(BASS_ChannelGetLength(stream, 1), QWORD(-1));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    QCOMPARE(BASS_ChannelSeconds2Bytes(stream, -1.0), QWORD(-1));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);

    const QByteArray path = QFile::encodeName(shortWav);
    // TRUE as the first argument is refused with BASS_ERROR_NOTAVAIL.
    QCOMPARE(BASS_StreamCreateFile(TRUE, path.constData(), 0, 0, 0), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
    QCOMPARE(BASS_StreamCreateFile(FALSE, nullptr, 0, 0, 0), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

    const HSTREAM freed = open(shortWav);
    QVERIFY(BASS_StreamFree(freed));
    // A handle that has been freed is invalid from then on.
    QVERIFY(!BASS_StreamFree(freed));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    QVERIFY(BASS_ChannelGetLength(stream, BASS_POS_BYTE) != QWORD(-1));
    // A successful call resets this thread's error code to BASS_OK.
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
}

void testEnginePlayback::volumeRoundTrip_data()
{
    QTest::addColumn<float>("set");
    QTest::addColumn<float>("read");
    QTest::newRow("silent") << 0.0f << 0.0f;
    QTest::newRow("0.29") << 0.29f << 0.29f;
    QTest::newRow("half") << 0.5f << 0.5f;
    QTest::newRow("full") << 1.0f << 1.0f;
    // Values are clamped to the range 0 to 1, so 1.5 reads back as 1 and -0.5 as 0.
    QTest::newRow("above full") << 1.5f << 1.0f;
    QTest::newRow("below silent") << -0.5f << 0.0f;
}

void testEnginePlayback::volumeRoundTrip()
{
    QFETCH(float, set);
    QFETCH(float, read);
    streamHolder stream(open(shortWav));
    float value = -1.0f;
    QVERIFY(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &value));
    // A new stream starts at full volume.
    QCOMPARE(value, 1.0f);
    QVERIFY(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, set));
    QVERIFY(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &value));
    QCOMPARE(value, read);
    // The attribute after BASS_ATTRIB_VOL is refused with BASS_ERROR_ILLTYPE.
    QVERIFY(!BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL + 1, set));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
}

void testEnginePlayback::errorsArePerThread()
{
    QCOMPARE(open(dir.filePath(QStringLiteral("missing.wav"))), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    int fresh = -1;
    int workerFailure = -1;
    int workerSuccess = -1;
    std::thread worker([&] {
        // A new thread starts at BASS_OK, even though the main thread's last error is
        // BASS_ERROR_FILEOPEN.
        fresh = BASS_ErrorGetCode();
        BASS_ChannelPlay(0, FALSE);
        workerFailure = BASS_ErrorGetCode();
        const HSTREAM own = BASS_StreamCreateFile(FALSE, QFile::encodeName(shortWav).constData(), 0, 0, 0);
        workerSuccess = BASS_ErrorGetCode();
        BASS_StreamFree(own);
    });
    worker.join();
    QCOMPARE(fresh, BASS_OK);
    QCOMPARE(workerFailure, BASS_ERROR_HANDLE);
    QCOMPARE(workerSuccess, BASS_OK);
    // The worker's failure and success leave the main thread's code untouched.
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

void testEnginePlayback::workerStreamsWhileOnePlays()
{
    // The import worker opens, measures and frees streams of its own while the GUI thread plays,
    // pauses and seeks another.
    streamHolder playing(open(longMp3));
    QVERIFY(BASS_ChannelPlay(playing, TRUE));
    const QByteArray files[] = {QFile::encodeName(shortWav), QFile::encodeName(ogg), QFile::encodeName(longMp3)};
    // The expected byte lengths: 3 * 44100 * 4 = 529200 for the WAV, 192000 for the Ogg file, and
    // the long MP3 measured through the playing stream.
    const QWORD lengths[] = {3 * 44100 * 4, 2 * 48000 * 2, BASS_ChannelGetLength(playing, BASS_POS_BYTE)};
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // There are 60 rounds over the three files, 20 opens of each. A wrong length, a leftover
        // error code, a wrong stored name or a failed free each count as a miss.
        for (int i = 0; i < 60; ++i) {
            const HSTREAM own = BASS_StreamCreateFile(FALSE, files[i % 3].constData(), 0, 0, 0);
            if (!own || BASS_ChannelGetLength(own, BASS_POS_BYTE) != lengths[i % 3] || BASS_ErrorGetCode() != BASS_OK ||
                QByteArray(RUVO_StreamGetFile(own)) != files[i % 3] || !BASS_StreamFree(own))
                ++wrong;
        }
        done = true;
    });
    int round = 0;
    while (!done) {
        // The file may end on the fast clock before the worker finishes, so it is restarted to
        // keep playing.
        if (BASS_ChannelIsActive(playing) == BASS_ACTIVE_STOPPED)
            QVERIFY(BASS_ChannelPlay(playing, TRUE));
        if (++round % 3 == 0) {
            BASS_ChannelPause(playing);
            // Every third round seeks to round % 25 seconds, 0 to 24, which is always inside the
            // 30-second file.
            BASS_ChannelSetPosition(playing, BASS_ChannelSeconds2Bytes(playing, round % 25), BASS_POS_BYTE);
            BASS_ChannelPlay(playing, FALSE);
        }
        // The position never passes the length while seeks and playback run at the same time.
        QVERIFY(BASS_ChannelGetPosition(playing, BASS_POS_BYTE) <= lengths[2]);
        std::this_thread::yield();
    }
    worker.join();
    QCOMPARE(wrong.load(), 0);
}

void testEnginePlayback::freeReleasesEverything()
{
    // These handles are not wrapped in streamHolder, because BASS_Free releases them and a later
    // free would only fail.
    const HSTREAM playing = open(shortWav);
    const HSTREAM idle = open(ogg);
    QVERIFY(BASS_ChannelPlay(playing, TRUE));
    const int descriptors = engineFixtures::openDescriptors();
    QVERIFY(BASS_Free());
    // Free closes the files held by the open streams.
    QVERIFY(engineFixtures::openDescriptors() < descriptors);
    // A second Free without an Init fails with BASS_ERROR_INIT.
    QVERIFY(!BASS_Free());
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // The handles are gone for good, also once the engine runs again.
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QCOMPARE(BASS_ChannelIsActive(playing), DWORD(BASS_ACTIVE_STOPPED));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    QVERIFY(!BASS_StreamFree(idle));
    streamHolder again(open(shortWav));
    // New handles do not reuse the values of freed ones, so a stale handle cannot reach a new
    // stream.
    QVERIFY(again != playing && again != idle);
    QVERIFY(BASS_ChannelPlay(again, TRUE));
    QTRY_COMPARE(BASS_ChannelIsActive(again), DWORD(BASS_ACTIVE_STOPPED));
}

QTEST_GUILESS_MAIN(testEnginePlayback)
#include "test_engineplayback.moc"
