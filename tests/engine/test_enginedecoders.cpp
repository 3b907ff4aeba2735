// Lengths, seeking and bad input of the built-in decoders, through the engine's API and through
// the decoders themselves.

#include "enginefixtures.h"
#include "testenvironment.h"

#include "engine/decoderprobe.h"
#include "engine/engine.h"
#include "engine/pluginloader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Tests the built-in decoders through the BASS-style calls and through decoderProbe: exact lengths
// per format, seeks that must land on the same samples as a straight read, cut and bad files, a
// huge ID3 tag, non-UTF-8 path bytes and a FIFO. Every case that opens a stream wraps it in
// streamHolder, so a failed check still frees it.
class testEngineDecoders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void exactLength_data();
    void exactLength();
    void seekLandsOnTheFrame_data();
    void seekLandsOnTheFrame();
    void damagedButPlayable_data();
    void damagedButPlayable();
    void badInput_data();
    void badInput();
    void hugeTagIsSkipped();
    void pathBytesArePassedThrough();
    void namedPipeIsRefusedAtOnce();

private:
    QString file(const QString &name) const { return dir.filePath(name); }
    // Makes a 440 Hz tone in the temporary directory under the given name; it returns an empty
    // string when the tool fails.
    QString tone(const QString &name, double seconds, int rate = 44100, int channels = 2);

    // Created in initTestCase before the engine starts.
    std::unique_ptr<TestEnvironment> environment;
    // All generated files live here and are removed with it, except names it cannot decode (see
    // pathBytesArePassedThrough).
    QTemporaryDir dir;
};

void testEngineDecoders::initTestCase()
{
    environment = std::make_unique<TestEnvironment>();
    QVERIFY(dir.isValid());
    // Every case here needs a started engine; cleanupTestCase frees it once at the end.
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
}

void testEngineDecoders::cleanupTestCase()
{
    QVERIFY(BASS_Free());
}

QString testEngineDecoders::tone(const QString &name, double seconds, int rate, int channels)
{
    const QString path = file(name);
    // An existing file is reused, so rows or cases that ask for the same name share one file and
    // skip the tool run.
    if (!QFile::exists(path) && !engineFixtures::makeTone(path, seconds, 440, rate, channels))
        return QString();
    return path;
}

void testEngineDecoders::exactLength_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("frames");
    // Encoders without a gapless tag add their delay and padding: up to two MPEG frames more.
    QTest::addColumn<qint64>("slack");

    QTest::newRow("wav") << "wav" << 44100 << 2 << qint64(132300) << qint64(0);
    QTest::newRow("wav mono") << "wav-mono" << 44100 << 1 << qint64(132300) << qint64(0);
    QTest::newRow("wav 48 kHz") << "wav-48k" << 48000 << 2 << qint64(144000) << qint64(0);
    QTest::newRow("wav 8 kHz") << "wav-8k" << 8000 << 2 << qint64(24000) << qint64(0);
    QTest::newRow("wav 6 channels") << "wav-6ch" << 44100 << 6 << qint64(132300) << qint64(0);
    QTest::newRow("aiff") << "aiff" << 44100 << 2 << qint64(132300) << qint64(0);
    QTest::newRow("ogg") << "ogg" << 44100 << 2 << qint64(132300) << qint64(0);
    QTest::newRow("ogg 6 channels") << "ogg-6ch" << 44100 << 6 << qint64(132300) << qint64(0);
    QTest::newRow("mp3 cbr") << "mp3-cbr" << 44100 << 2 << qint64(132300) << qint64(0);
    QTest::newRow("mp3 vbr with xing") << "mp3-vbr" << 44100 << 2 << qint64(1323000) << qint64(0);
    QTest::newRow("mp3 vbr without xing") << "mp3-vbr-noxing" << 44100 << 2 << qint64(1323000) << qint64(3500);
    QTest::newRow("mp3 mono 8 kHz") << "mp3-8k" << 8000 << 1 << qint64(24000) << qint64(0);
    QTest::newRow("mp2") << "mp2" << 48000 << 2 << qint64(144000) << qint64(3500);
}

void testEngineDecoders::exactLength()
{
    QFETCH(QString, kind);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(qint64, slack);

    QString path;
    // For example, 24000 frames at 8000 Hz give a 3-second source.
    const double seconds = double(frames) / rate;
    // The kind picks both the file name and the way it is made. The wav and ogg kinds let makeTone
    // encode by suffix; the MP3 and MP2 kinds first make a WAV and then run an encoder over it.
    if (kind.startsWith(QLatin1String("wav")))
        path = tone(kind + QStringLiteral(".wav"), seconds, rate, channels);
    else if (kind == QLatin1String("aiff"))
        path = tone(QStringLiteral("t.aiff"), seconds, rate, channels);
    else if (kind.startsWith(QLatin1String("ogg")))
        path = tone(kind + QStringLiteral(".ogg"), seconds, rate, channels);
    else if (kind == QLatin1String("mp3-cbr") || kind == QLatin1String("mp3-8k")) {
        path = file(kind + QStringLiteral(".mp3"));
        QVERIFY(engineFixtures::lame(tone(kind + QStringLiteral(".wav"), seconds, rate, channels), path,
                                     {QStringLiteral("-b"), QStringLiteral("128")}));
    } else if (kind.startsWith(QLatin1String("mp3-vbr"))) {
        // Loud noise first, then silence: the first frames have the highest bit rate, so a length
        // estimated from them falls far short of the real one.
        const QString wav = file(kind + QStringLiteral(".wav"));
        // 8 s of white noise plus 22 s of padded silence make 30 s, matching the 1323000 frames of
        // the vbr rows.
        QCOMPARE(engineFixtures::run(QStringLiteral("sox"),
                                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                      QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("8"),
                                      QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.8"),
                                      QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("22")}),
                 0);
        path = file(kind + QStringLiteral(".mp3"));
        QStringList options = {QStringLiteral("-V"), QStringLiteral("2")};
        // With "-t" lame writes no Xing/Info frame, so the decoder has no stored frame count and
        // must find the length on its own; that row allows 3500 frames of slack.
        if (kind.endsWith(QLatin1String("noxing")))
            options << QStringLiteral("-t");
        QVERIFY(engineFixtures::lame(wav, path, options));
    } else if (kind == QLatin1String("mp2")) {
        path = file(QStringLiteral("t.mp2"));
        QVERIFY(engineFixtures::ffmpeg(tone(QStringLiteral("mp2.wav"), seconds, rate, channels), path,
                                       QStringLiteral("mp2")));
    }
    // An empty path means the fixture tool failed, or the kind matched no branch.
    QVERIFY(!path.isEmpty());

    streamHolder stream(BASS_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, 0));
    QVERIFY2(stream != 0, qPrintable(QStringLiteral("error %1").arg(BASS_ErrorGetCode())));
    // A successful create must also leave this thread's error code at BASS_OK.
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
    const QWORD bytes = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    // Streams are 16-bit, so a frame is two bytes per channel: 4 for stereo, 12 for six channels.
    const qint64 frameBytes = 2 * channels;
    // A length that is not a whole number of frames would split a frame between channels.
    QCOMPARE(qint64(bytes) % frameBytes, qint64(0));
    const qint64 got = qint64(bytes) / frameBytes;
    QVERIFY2(got >= frames && got <= frames + slack,
             qPrintable(QStringLiteral("%1 frames, expected %2 (+%3)").arg(got).arg(frames).arg(slack)));
    // Bytes and seconds convert by the stream's own rate and channel count.
    QCOMPARE(BASS_ChannelBytes2Seconds(stream, bytes), double(got) / rate);
    // For example, 44100 Hz stereo gives 44100 * 4 = 176400 bytes per second.
    QCOMPARE(BASS_ChannelSeconds2Bytes(stream, 1.0), QWORD(rate * frameBytes));
    QCOMPARE(BASS_ChannelBytes2Seconds(stream, BASS_ChannelSeconds2Bytes(stream, 2.0)), 2.0);
}

void testEngineDecoders::seekLandsOnTheFrame_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("wav") << "sweep.wav";
    QTest::newRow("vorbis") << "sweep.ogg";
    QTest::newRow("mp3") << "sweep.mp3";
}

void testEngineDecoders::seekLandsOnTheFrame()
{
    QFETCH(QString, name);
    const QString path = file(name);
    // A 4-second sweep at 44100 Hz stereo, i.e. 176400 frames, so the farthest target, 150001 plus
    // 1000 frames, stays inside the buffer.
    QVERIFY(engineFixtures::makeSweep(path, 4.0));
    // Both decoders are opened through decoderProbe with this default-constructed loader.
    pluginLoader noPlugins;
    int error = 0;
    std::unique_ptr<decoder> whole = decoderProbe::open(QFile::encodeName(path).toStdString(), noPlugins, error);
    QVERIFY(whole);
    const int channels = whole->channels();
    // Interleaved samples for the whole file, the reference every seek is compared against.
    std::vector<int16_t> all(whole->length() * channels);
    long total = 0;
    // A read may return fewer frames than asked, so the loop repeats until the reported length is
    // filled. The got > 0 check ends it if the decoder stops early.
    while (total < long(whole->length())) {
        const long got = whole->read(all.data() + total * channels, long(whole->length()) - total);
        QVERIFY(got > 0);
        total += got;
    }

    // Forward, backward and to odd frames, on a decoder that has already read some audio.
    std::unique_ptr<decoder> seeking = decoderProbe::open(QFile::encodeName(path).toStdString(), noPlugins, error);
    std::vector<int16_t> part(1000 * channels);
    // Reading first means each seek starts from a decoder that has already decoded audio, not from
    // a fresh one.
    QVERIFY(seeking->read(part.data(), 1000) == 1000);
    // The order goes forward, far back to frame 7, forward again past the first target, then back,
    // and the targets include odd frame numbers.
    for (const uint64_t target : {uint64_t(100003), uint64_t(7), uint64_t(150001), uint64_t(44100)}) {
        QVERIFY(seeking->seek(target));
        QCOMPARE(seeking->read(part.data(), 1000), 1000L);
        int worst = 0;
        for (int i = 0; i < 1000 * channels; ++i)
            worst = std::max(worst, std::abs(part[i] - all[target * channels + i]));
        // Lossy decoders may round differently after a seek, by a step or two at most.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("frame %1 differs by %2").arg(target).arg(worst)));
    }
}

void testEngineDecoders::damagedButPlayable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    // The first half of a 4-second file: what is there plays, and the length says so.
    QTest::newRow("wav cut in half") << "half.wav" << qint64(88000) << qint64(88300);
    QTest::newRow("mp3 cut in half") << "half.mp3" << qint64(85000) << qint64(91000);
}

void testEngineDecoders::damagedButPlayable()
{
    QFETCH(QString, name);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    const QString path = file(name);
    QVERIFY(engineFixtures::makeSweep(path, 4.0));
    QFile cut(path);
    // Dropping the second half of the bytes leaves headers that still claim the full length.
    QVERIFY(cut.resize(cut.size() / 2));

    streamHolder stream(BASS_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, 0));
    QVERIFY(stream != 0);
    // Dividing by 4 assumes makeSweep's default of stereo 16-bit.
    const qint64 frames = qint64(BASS_ChannelGetLength(stream, BASS_POS_BYTE)) / 4;
    QVERIFY2(frames >= minimum && frames <= maximum, qPrintable(QString::number(frames)));
}

void testEngineDecoders::badInput_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("error");

    const QString base = dir.path();
    // Writes a file under the temporary directory and returns its name in the file-system
    // encoding, the form BASS_StreamCreateFile takes.
    auto write = [&base](const QString &name, const QByteArray &content) {
        QFile out(base + QLatin1Char('/') + name);
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return QFile::encodeName(out.fileName());
    };
    QByteArray noise(64 * 1024, '\0');
    // A fixed seed and a linear congruential step give the same 64 KiB every run; each byte is the
    // top byte of the state.
    quint32 seed = 12345;
    for (char &byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    // A directory with an audio suffix must fail at the open, not at format detection.
    QDir(base).mkdir(QStringLiteral("folder.mp3"));
    const QString mp3 = base + QStringLiteral("/whole.mp3");
    engineFixtures::makeTone(mp3, 1.0);
    QFile whole(mp3);
    whole.open(QIODevice::ReadOnly);
    const QByteArray mp3Data = whole.readAll();
    // An ID3v2 tag whose size runs past the end of the file.
    const QByteArray lyingTag = QByteArray("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10) + mp3Data.left(2000);

    QTest::newRow("zero bytes") << write(QStringLiteral("empty.mp3"), QByteArray()) << BASS_ERROR_FORMAT;
    QTest::newRow("random bytes named mp3") << write(QStringLiteral("noise.mp3"), noise) << BASS_ERROR_FORMAT;
    // A valid container signature in front of noise must still be refused as an unknown format.
    QTest::newRow("random bytes after OggS") << write(QStringLiteral("noise.ogg"), "OggS" + noise) << BASS_ERROR_FORMAT;
    QTest::newRow("random bytes after RIFF") << write(QStringLiteral("noise.wav"), "RIFF" + noise) << BASS_ERROR_FORMAT;
    QTest::newRow("mp3 cut to its first bytes")
        << write(QStringLiteral("cut.mp3"), mp3Data.left(100)) << BASS_ERROR_FORMAT;
    QTest::newRow("tag larger than the file") << write(QStringLiteral("liar.mp3"), lyingTag) << BASS_ERROR_FORMAT;
    // Raw AAC frames look enough like MPEG frames for libmpg123 to play noise from them.
    const QString adts = base + QStringLiteral("/raw.aac");
    engineFixtures::ffmpeg(mp3, adts, QStringLiteral("aac"));
    QTest::newRow("raw AAC, no plug-in loaded") << QFile::encodeName(adts) << BASS_ERROR_FORMAT;
    QTest::newRow("directory named x.mp3")
        << QFile::encodeName(base + QStringLiteral("/folder.mp3")) << BASS_ERROR_FILEOPEN;
    QTest::newRow("missing file") << QFile::encodeName(base + QStringLiteral("/missing.mp3")) << BASS_ERROR_FILEOPEN;
    // Raw bytes that are not UTF-8 are appended after the encoded directory name, so the path is
    // passed on as bytes.
    QTest::newRow("missing, not UTF-8") << QFile::encodeName(base) + "/\xff\xfe.mp3" << BASS_ERROR_FILEOPEN;
}

void testEngineDecoders::badInput()
{
    QFETCH(QByteArray, path);
    QFETCH(int, error);
    // Counting descriptors before and after shows that a failed open closes whatever it opened.
    const int descriptors = engineFixtures::openDescriptors();
    QCOMPARE(BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, 0), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), error);
    QCOMPARE(engineFixtures::openDescriptors(), descriptors);
}

void testEngineDecoders::hugeTagIsSkipped()
{
    // A 16 MiB ID3v2.3 tag (a picture-sized private frame) in front of a 2-second MP3.
    const QString mp3 = file(QStringLiteral("tagless.mp3"));
    QVERIFY(engineFixtures::lame(tone(QStringLiteral("tagless.wav"), 2.0), mp3,
                                 {QStringLiteral("-b"), QStringLiteral("128")}));
    QFile source(mp3);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const int payload = 16 * 1024 * 1024;
    const int frameSize = payload + 2;
    const int tagSize = frameSize + 10;
    // The tag size is written as four 7-bit groups, most significant first, as ID3v2 headers store
    // it. Here tagSize is 16777228, which gives the bytes 8, 0, 0, 12.
    QByteArray tag("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag.append(char((tagSize >> shift) & 0x7f));
    tag.append("PRIV");
    // An ID3v2.3 frame header stores the frame size as a plain 32-bit big-endian number, followed
    // by two flag bytes.
    for (int shift : {24, 16, 8, 0})
        tag.append(char((frameSize >> shift) & 0xff));
    tag.append(QByteArray(2, '\0'));
    // The frame body is a two-byte owner field and the payload, which accounts for frameSize =
    // payload + 2. The 10-byte frame header brings the tag body to tagSize.
    tag.append("x\0", 2);
    tag.append(QByteArray(payload, 'P'));
    const QString tagged = file(QStringLiteral("tagged.mp3"));
    QFile out(tagged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(tag);
    out.write(source.readAll());
    out.close();

    streamHolder stream(BASS_StreamCreateFile(FALSE, QFile::encodeName(tagged).constData(), 0, 0, 0));
    QVERIFY2(stream != 0, qPrintable(QString::number(BASS_ErrorGetCode())));
    // 2 s at 44100 Hz is 88200 frames of 4 bytes, so the tag adds nothing to the length.
    QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(88200 * 4));
}

void testEngineDecoders::pathBytesArePassedThrough()
{
    // A file whose name is not valid UTF-8 opens by its bytes, and the tag reader gets them back.
    const QString wav = tone(QStringLiteral("latin.wav"), 1.0);
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.wav";
    // std::rename takes the bytes as they are, giving a name that QString cannot round-trip.
    QCOMPARE(std::rename(QFile::encodeName(wav).constData(), latin1.constData()), 0);
    // QTemporaryDir cannot remove a name it cannot decode.
    const std::unique_ptr<const char, void (*)(const char *)> removeLater(latin1.constData(),
                                                                          [](const char *name) { std::remove(name); });
    streamHolder stream(BASS_StreamCreateFile(FALSE, latin1.constData(), 0, 0, 0));
    QVERIFY(stream != 0);
    QCOMPARE(QByteArray(RUVO_StreamGetFile(stream)), latin1);
    // Handle 0 yields a null name and sets BASS_ERROR_HANDLE.
    QCOMPARE(RUVO_StreamGetFile(0), nullptr);
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

void testEngineDecoders::namedPipeIsRefusedAtOnce()
{
    // A FIFO named like a song, in a playlist or a file selection: reading it would wait for a
    // writer for ever, holding the import worker and, through the engine's lock, the exit.
    const QByteArray pipe = QFile::encodeName(file(QStringLiteral("pipe.mp3")));
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    std::atomic<bool> returned{false};
    // Starts non-zero, so a call that never assigned it cannot pass the final comparison by
    // accident.
    HSTREAM stream = 1;
    int error = 0;
    std::thread call([&] {
        stream = BASS_StreamCreateFile(FALSE, pipe.constData(), 0, 0, 0);
        error = BASS_ErrorGetCode();
        returned = true;
    });
    // Polls for up to 5 s in 10 ms steps.
    for (int waited = 0; waited < 5000 && !returned; waited += 10)
        QThread::msleep(10);
    // Taken before any writer appears, so the check reflects the call on its own.
    const bool returnedByItself = returned;
    // A writer that comes and goes lets a blocked open go on, so the test ends either way.
    if (!returnedByItself)
        ::close(::open(pipe.constData(), O_WRONLY | O_NONBLOCK));
    // The thread is joined before any check, because a QVERIFY failure returns from the function
    // and destroying a joinable std::thread ends the program.
    call.join();
    QVERIFY(returnedByItself);
    QCOMPARE(stream, HSTREAM(0));
    QCOMPARE(error, BASS_ERROR_FILEOPEN);
}

QTEST_GUILESS_MAIN(testEngineDecoders)
#include "test_enginedecoders.moc"
