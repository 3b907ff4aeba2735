// Plug-in loading and the real plug-ins: formats reported, lengths and seeks of the files they
// decode, errors for files that are no plug-in, and the order in which decoders are tried.

#include "enginefixtures.h"
#include "testenvironment.h"

#include "engine/decoderprobe.h"
#include "engine/engine.h"
#include "engine/pluginloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <memory>
#include <vector>

class testEnginePlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formatsAreReported();
    void ffmpegLoadsOnlyForItsOwnFiles();
    void realPluginsGiveExactLengths_data();
    void realPluginsGiveExactLengths();
    void realPluginsSeekToTheFrame_data();
    void realPluginsSeekToTheFrame();
    void longFilesSeekWithoutDecodingFromTheStart_data();
    void longFilesSeekWithoutDecodingFromTheStart();
    // Before the test plug-ins, which take any file, stay loaded.
    void streamThatChangesChannelsPartWay_data();
    void streamThatChangesChannelsPartWay();
    void loadErrors_data();
    void loadErrors();
    void decodersAreTriedInOrder();

private:
    QString file(const QString &name) const { return dir.filePath(name); }
    HSTREAM open(const QString &path)
    {
        return BASS_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, 0);
    }
    QString makeRaw(const QString &name, quint32 rate, quint32 channels, int frames);
    QString joinedFlac(const QString &name, bool lengthInHeader);

    std::unique_ptr<TestEnvironment> environment;
    QTemporaryDir dir;
    HPLUGIN flac = 0;
    HPLUGIN opus = 0;
    HPLUGIN ffmpeg = 0;
};

void testEnginePlugins::initTestCase()
{
    environment = std::make_unique<TestEnvironment>();
    // The working directory is a fresh temporary one: "ext/..." must be found beside the program.
    QVERIFY(!QDir(QStringLiteral("ext")).exists());
    QVERIFY(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/ext")).exists());
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    ffmpeg = BASS_PluginLoad("ext/ruvoffmpeg.so", 0);
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
    flac = BASS_PluginLoad("ext/ruvoflac.so", 0);
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
    opus = BASS_PluginLoad("ext/ruvoopus.so", 0);
    QCOMPARE(BASS_ErrorGetCode(), BASS_OK);
    QVERIFY(flac && opus && ffmpeg);
}

void testEnginePlugins::cleanupTestCase()
{
    BASS_Free();
}

namespace {

bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
}

} // namespace

void testEnginePlugins::ffmpegLoadsOnlyForItsOwnFiles()
{
    // FFmpeg's libraries are heavy: loading the plug-in, and opening files of other formats
    // (offered to every plug-in in turn), must not bring them in; the first M4A does.
    QVERIFY(!ffmpegMapped());
    const QString flacFile = file(QStringLiteral("first.flac"));
    QVERIFY(engineFixtures::makeTone(flacFile, 0.5));
    const HSTREAM flacStream = open(flacFile);
    QVERIFY(flacStream);
    BASS_StreamFree(flacStream);
    QFile junk(file(QStringLiteral("junk.bin")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QCOMPARE(open(junk.fileName()), HSTREAM(0));
    QVERIFY(!ffmpegMapped());

    const QString m4a = file(QStringLiteral("first.m4a"));
    QVERIFY(engineFixtures::makeTone(m4a, 0.5));
    const HSTREAM stream = open(m4a);
    QVERIFY(stream);
    QVERIFY(ffmpegMapped());
    BASS_StreamFree(stream);
}

QString testEnginePlugins::makeRaw(const QString &name, quint32 rate, quint32 channels, int frames)
{
    QFile out(file(name));
    out.open(QIODevice::WriteOnly);
    out.write("RUVORAW1");
    out.write(reinterpret_cast<const char *>(&rate), 4);
    out.write(reinterpret_cast<const char *>(&channels), 4);
    out.write(QByteArray(int(frames * channels * 2), '\x01'));
    return out.fileName();
}

void testEnginePlugins::formatsAreReported()
{
    const BASS_PLUGININFO *info = BASS_PluginGetInfo(ffmpeg);
    QVERIFY(info);
    QCOMPARE(info->formatc, DWORD(4));
    QCOMPARE(QByteArray(info->formats[0].name), QByteArray("MPEG-4 Audio"));
    QCOMPARE(QByteArray(info->formats[0].exts), QByteArray("*.m4a;*.mp4;*.aac"));
    QCOMPARE(QByteArray(BASS_PluginGetInfo(flac)->formats[0].exts), QByteArray("*.flac;*.fla"));
    QCOMPARE(QByteArray(BASS_PluginGetInfo(opus)->formats[0].name), QByteArray("Opus"));

    // Test plug-ins hand their texts over untouched, a trailing ";" included.
    const HPLUGIN raw = BASS_PluginLoad("testplugins/testraw.so", 0);
    const HPLUGIN half = BASS_PluginLoad("testplugins/testhalf.so", 0);
    QVERIFY(raw && half);
    QCOMPARE(QByteArray(BASS_PluginGetInfo(raw)->formats[0].exts), QByteArray("*.a;*.b"));
    QCOMPARE(QByteArray(BASS_PluginGetInfo(half)->formats[0].exts), QByteArray("*.t;"));
    QCOMPARE(QByteArray(BASS_PluginGetInfo(half)->formats[0].name), QByteArray("Raw test audio"));
    QCOMPARE(BASS_PluginGetInfo(0), nullptr);
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

void testEnginePlugins::realPluginsGiveExactLengths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec"); // for ffmpeg; empty: made by the tone fixture
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");

    QTest::newRow("flac") << "t.flac"
                          << "" << 44100 << 2 << qint64(132300) << qint64(132300);
    QTest::newRow("opus") << "t.opus"
                          << "" << 48000 << 2 << qint64(144000) << qint64(144000);
    QTest::newRow("m4a aac") << "t.m4a"
                             << "" << 44100 << 2 << qint64(132300) << qint64(132300);
    QTest::newRow("m4a alac") << "alac.m4a"
                              << "alac" << 44100 << 2 << qint64(132300) << qint64(132300);
    QTest::newRow("wavpack") << "t.wv"
                             << "wavpack" << 44100 << 2 << qint64(132300) << qint64(132300);
    // Without sample counts in the container the length is what decodes.
    QTest::newRow("wma") << "t.wma"
                         << "wmav2" << 44100 << 2 << qint64(130000) << qint64(134400);
    QTest::newRow("raw aac") << "t.aac"
                             << "aac" << 44100 << 2 << qint64(132300) << qint64(134400);
}

void testEnginePlugins::realPluginsGiveExactLengths()
{
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    const QString path = file(name);
    if (codec.isEmpty()) {
        QVERIFY(engineFixtures::makeTone(path, 3.0));
    } else {
        const QString wav = file(name + QStringLiteral(".wav"));
        QVERIFY(engineFixtures::makeTone(wav, 3.0));
        QVERIFY(engineFixtures::ffmpeg(wav, path, codec));
    }
    streamHolder stream(open(path));
    QVERIFY2(stream != 0, qPrintable(QString::number(BASS_ErrorGetCode())));
    QCOMPARE(BASS_ChannelSeconds2Bytes(stream, 1.0), QWORD(rate * channels * 2));
    const qint64 frames = qint64(BASS_ChannelGetLength(stream, BASS_POS_BYTE)) / (channels * 2);
    QVERIFY2(frames >= minimum && frames <= maximum, qPrintable(QString::number(frames)));
    // It plays to its end on the fast clock.
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTRY_COMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    QVERIFY(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > BASS_ChannelGetLength(stream, BASS_POS_BYTE) * 9 / 10);
}

void testEnginePlugins::realPluginsSeekToTheFrame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tolerance");
    // Lossless formats give the very same samples; lossy decoders may round differently for the
    // first block after a seek, by a few steps (a wrong frame shows as thousands).
    QTest::newRow("flac") << "sweep.flac" << 0;
    QTest::newRow("wavpack") << "sweep.wv" << 0;
    QTest::newRow("wma") << "sweep.wma" << 0;
    QTest::newRow("opus") << "sweep.opus" << 32;
    QTest::newRow("m4a") << "sweep.m4a" << 64;
    QTest::newRow("raw aac") << "sweep.aac" << 64;
}

void testEnginePlugins::realPluginsSeekToTheFrame()
{
    QFETCH(QString, name);
    QFETCH(int, tolerance);
    const QString path = file(name);
    QVERIFY(engineFixtures::makeSweep(path, 4.0));
    pluginLoader loader;
    int error = 0;
    for (const char *plugin : {"ext/ruvoflac.so", "ext/ruvoopus.so", "ext/ruvoffmpeg.so"})
        QVERIFY(loader.load(plugin, error));
    const std::string local = QFile::encodeName(path).toStdString();
    std::unique_ptr<decoder> whole = decoderProbe::open(local, loader, error);
    QVERIFY(whole);
    const int channels = whole->channels();
    std::vector<int16_t> all(whole->length() * channels + 8192 * channels);
    long total = 0;
    long got = 0;
    while ((got = whole->read(all.data() + total * channels, 4096)) > 0)
        total += got;
    QVERIFY(total >= long(whole->length()));

    std::unique_ptr<decoder> seeking = decoderProbe::open(local, loader, error);
    std::vector<int16_t> part(2000 * channels);
    QCOMPARE(seeking->read(part.data(), 2000), 2000L);
    for (const uint64_t target : {uint64_t(100003), uint64_t(7), uint64_t(150001), uint64_t(44100)}) {
        QVERIFY(seeking->seek(target));
        QCOMPARE(seeking->read(part.data(), 2000), 2000L);
        int worst = 0;
        for (int i = 0; i < 2000 * channels; ++i)
            worst = std::max(worst, std::abs(part[i] - all[target * channels + i]));
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("frame %1 differs by %2").arg(target).arg(worst)));
    }
}

namespace {

// Packets that the FFmpeg plug-in's decoding library has decoded so far, in this process.
quint64 ffmpegPacketsDecoded()
{
    const QByteArray core =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/ext/ffmpeg/ruvoffmpegcore.so"));
    void *library = dlopen(core.constData(), RTLD_NOW | RTLD_NOLOAD);
    using counter = uint64_t (*)(void);
    const auto packets = library ? reinterpret_cast<counter>(dlsym(library, "ruvoFfmpegPacketsDecoded")) : nullptr;
    const quint64 count = packets ? packets() : ~quint64(0);
    if (library)
        dlclose(library);
    return count;
}

} // namespace

void testEnginePlugins::longFilesSeekWithoutDecodingFromTheStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("openedWithoutDecoding");
    // Raw AAC is counted from its packets' durations; WMA's millisecond stamps cannot give a
    // length to the sample, so it is still decoded once to count it, but not for each seek.
    QTest::newRow("raw aac") << "long.aac" << true;
    QTest::newRow("wma") << "long.wma" << false;
}

// The stream is opened on the window's thread and seeks under the output's lock: decoding the
// file up to the target there freezes the window for seconds in an hour-long file.
void testEnginePlugins::longFilesSeekWithoutDecodingFromTheStart()
{
    QFETCH(QString, name);
    QFETCH(bool, openedWithoutDecoding);
    const QString path = file(name);
    QVERIFY(engineFixtures::makeSweep(path, 30.0));
    pluginLoader loader;
    int error = 0;
    QVERIFY(loader.load("ext/ruvoffmpeg.so", error));
    const std::string local = QFile::encodeName(path).toStdString();

    // What the whole file takes to decode, read from the start on a decoder of its own.
    std::unique_ptr<decoder> whole = decoderProbe::open(local, loader, error);
    QVERIFY(whole);
    const int channels = whole->channels();
    std::vector<int16_t> buffer(4096 * channels);
    const quint64 beforeReading = ffmpegPacketsDecoded();
    while (whole->read(buffer.data(), 4096) > 0) {
    }
    const quint64 everyPacket = ffmpegPacketsDecoded() - beforeReading;
    QVERIFY2(everyPacket > 200 && everyPacket < 100000, qPrintable(QString::number(everyPacket)));

    const quint64 beforeOpening = ffmpegPacketsDecoded();
    std::unique_ptr<decoder> seeking = decoderProbe::open(local, loader, error);
    QVERIFY(seeking);
    QCOMPARE(seeking->length(), whole->length());
    if (openedWithoutDecoding)
        QVERIFY2(ffmpegPacketsDecoded() - beforeOpening < everyPacket / 10,
                 qPrintable(QString::number(ffmpegPacketsDecoded() - beforeOpening)));

    // Near the end, and back to the middle: each seek decodes a little before its target only.
    for (const uint64_t target : {whole->length() - 3 * 44100, whole->length() / 2}) {
        const quint64 beforeSeeking = ffmpegPacketsDecoded();
        QVERIFY(seeking->seek(target));
        QCOMPARE(seeking->read(buffer.data(), 4096), 4096L);
        const quint64 decoded = ffmpegPacketsDecoded() - beforeSeeking;
        QVERIFY2(decoded < everyPacket / 10, qPrintable(QStringLiteral("%1 of %2").arg(decoded).arg(everyPacket)));
    }
}

void testEnginePlugins::loadErrors_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("error");

    QFile text(file(QStringLiteral("notes.so")));
    text.open(QIODevice::WriteOnly);
    text.write("not a shared library\n");
    text.close();
    QDir(dir.path()).mkdir(QStringLiteral("folder.so"));

    QTest::newRow("text file") << QFile::encodeName(text.fileName()) << BASS_ERROR_FILEFORM;
    QTest::newRow("audio file") << QFile::encodeName(file(QStringLiteral("t.flac"))) << BASS_ERROR_FILEFORM;
    QTest::newRow("library without the entry") << QByteArray("testplugins/testnoentry.so") << BASS_ERROR_FILEFORM;
    QTest::newRow("other interface version") << QByteArray("testplugins/testversion.so") << BASS_ERROR_VERSION;
    QTest::newRow("directory") << QFile::encodeName(file(QStringLiteral("folder.so"))) << BASS_ERROR_FILEOPEN;
    QTest::newRow("missing") << QByteArray("ext/missing.so") << BASS_ERROR_FILEOPEN;
    QTest::newRow("loaded already") << QByteArray("ext/ruvoflac.so") << BASS_ERROR_ALREADY;
    QTest::newRow("loaded already, absolute path")
        << QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/ext/ruvoopus.so"))
        << BASS_ERROR_ALREADY;
    QTest::newRow("empty") << QByteArray() << BASS_ERROR_FILEOPEN;
}

void testEnginePlugins::loadErrors()
{
    QFETCH(QByteArray, path);
    QFETCH(int, error);
    if (path.contains("t.flac"))
        QVERIFY(engineFixtures::makeTone(QString::fromLocal8Bit(path), 1.0));
    QCOMPARE(BASS_PluginLoad(path.constData(), 0), HPLUGIN(0));
    QCOMPARE(BASS_ErrorGetCode(), error);
}

void testEnginePlugins::decodersAreTriedInOrder()
{
    // Start over with no plug-ins: BASS_Free released them all.
    QVERIFY(BASS_Free());
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QCOMPARE(BASS_PluginGetInfo(flac), nullptr);
    const QString raw = makeRaw(QStringLiteral("t.a"), 22050, 1, 22050);
    QCOMPARE(open(raw), HSTREAM(0));
    QCOMPARE(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);

    // The plug-in loaded first wins.
    QVERIFY(BASS_PluginLoad("testplugins/testhalf.so", 0));
    QVERIFY(BASS_PluginLoad("testplugins/testraw.so", 0));
    {
        streamHolder stream(open(raw));
        QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(22050 / 2 * 2));
        QCOMPARE(BASS_ChannelBytes2Seconds(stream, 22050 * 2), 1.0);
    }
    QVERIFY(BASS_Free());
    QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    QVERIFY(BASS_PluginLoad("testplugins/testraw.so", 0));
    QVERIFY(BASS_PluginLoad("testplugins/testhalf.so", 0));
    QVERIFY(BASS_PluginLoad("testplugins/testgreedy.so", 0));
    {
        streamHolder stream(open(raw));
        QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(22050 * 2));
    }

    // Built-in decoders come before every plug-in, even one that takes any file.
    const QString wav = file(QStringLiteral("order.wav"));
    QVERIFY(engineFixtures::makeTone(wav, 1.0));
    streamHolder builtIn(open(wav));
    QCOMPARE(BASS_ChannelGetLength(builtIn, BASS_POS_BYTE), QWORD(44100 * 4));
    QFile junk(file(QStringLiteral("junk.mp3")));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    streamHolder greedy(open(junk.fileName()));
    QCOMPARE(BASS_ChannelGetLength(greedy, BASS_POS_BYTE), QWORD(2));
}

// A stereo FLAC file with the frames of a mono one after its own, as a careless cut-and-join
// makes it; the header counts the stereo and mono frames together, or leaves the length open.
QString testEnginePlugins::joinedFlac(const QString &name, bool lengthInHeader)
{
    const QString stereo = file(QStringLiteral("join-stereo.flac"));
    const QString mono = file(QStringLiteral("join-mono.flac"));
    if (!engineFixtures::makeTone(stereo, 3.0) || !engineFixtures::makeTone(mono, 1.0, 440, 44100, 1))
        return QString();
    auto read = [](const QString &path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    // The frames start after the last metadata block (the one with the high bit in its type).
    auto framesStart = [](const QByteArray &bytes) {
        qsizetype at = 4;
        while (at + 4 <= bytes.size()) {
            const bool last = quint8(bytes[at]) & 0x80;
            at += 4 + ((quint8(bytes[at + 1]) << 16) | (quint8(bytes[at + 2]) << 8) | quint8(bytes[at + 3]));
            if (last)
                return at;
        }
        return qsizetype(-1);
    };
    const QByteArray first = read(stereo), second = read(mono);
    const qsizetype firstFrames = framesStart(first), secondFrames = framesStart(second);
    if (firstFrames < 0 || secondFrames < 0)
        return QString();
    QByteArray joined = first.left(firstFrames);
    // The stream info block's total sample count: the low 36 bits of its bytes 10 to 17.
    const quint64 total = lengthInHeader ? 132300 + 44100 : 0;
    quint64 field = 0;
    for (int i = 0; i < 8; ++i)
        field = (field << 8) | quint8(joined[8 + 10 + i]);
    field = (field & ~((quint64(1) << 36) - 1)) | total;
    for (int i = 7; i >= 0; --i, field >>= 8)
        joined[8 + 10 + i] = char(field & 0xff);
    joined += first.mid(firstFrames) + second.mid(secondFrames);
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(joined) != joined.size())
        return QString();
    return path;
}

void testEnginePlugins::streamThatChangesChannelsPartWay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("raw AAC, stereo then mono") << "aac";
    QTest::newRow("FLAC, stereo then mono") << "flac";
    QTest::newRow("FLAC, stereo then mono, length left open") << "flac, open";
    QTest::newRow("Opus, a stereo link then a mono one") << "opus";
}

// Neither a crash (the converter was set up for the first block's channels only) nor a decoder
// that spins for ever once the mismatch has stopped it, nor a length that counts what cannot be
// played: the file opens or is refused, and what opens plays to its end.
void testEnginePlugins::streamThatChangesChannelsPartWay()
{
    QFETCH(QString, kind);
    QString path;
    if (kind == QLatin1String("aac")) {
        path = file(QStringLiteral("joined.aac"));
        const QString stereo = file(QStringLiteral("stereo.wav")), mono = file(QStringLiteral("mono.wav"));
        const QString stereoAac = file(QStringLiteral("stereo.aac")), monoAac = file(QStringLiteral("mono.aac"));
        QVERIFY(engineFixtures::makeTone(stereo, 2.0) && engineFixtures::makeTone(mono, 2.0, 440, 44100, 1));
        QVERIFY(engineFixtures::ffmpeg(stereo, stereoAac, QStringLiteral("aac")) &&
                engineFixtures::ffmpeg(mono, monoAac, QStringLiteral("aac")));
        QFile joined(path), first(stereoAac), second(monoAac);
        QVERIFY(joined.open(QIODevice::WriteOnly) && first.open(QIODevice::ReadOnly) &&
                second.open(QIODevice::ReadOnly));
        joined.write(first.readAll() + second.readAll());
    } else if (kind == QLatin1String("opus")) {
        path = file(QStringLiteral("chained.opus"));
        const QString stereo = file(QStringLiteral("link-stereo.opus")), mono = file(QStringLiteral("link-mono.opus"));
        QVERIFY(engineFixtures::makeTone(stereo, 3.0) && engineFixtures::makeTone(mono, 1.0, 440, 44100, 1));
        QFile chained(path), first(stereo), second(mono);
        QVERIFY(chained.open(QIODevice::WriteOnly) && first.open(QIODevice::ReadOnly) &&
                second.open(QIODevice::ReadOnly));
        chained.write(first.readAll() + second.readAll());
    } else {
        path = joinedFlac(QStringLiteral("joined.flac"), kind == QLatin1String("flac"));
        QVERIFY(!path.isEmpty());
    }
    streamHolder stream(open(path));
    if (kind != QLatin1String("flac, open"))
        QVERIFY2(stream != 0, qPrintable(QString::number(BASS_ErrorGetCode())));
    if (stream == 0)
        return;
    if (kind == QLatin1String("aac")) {
        // Both parts are there, the mono one in stereo.
        const qint64 frames = qint64(BASS_ChannelGetLength(stream, BASS_POS_BYTE)) / 4;
        QVERIFY2(frames >= 4 * 44100 - 4096 && frames <= 4 * 44100 + 4096, qPrintable(QString::number(frames)));
    }
    if (kind == QLatin1String("opus")) {
        // The stream ends where the mono link begins, and so does the length it reports.
        QCOMPARE(BASS_ChannelGetLength(stream, BASS_POS_BYTE), QWORD(3 * 48000 * 2 * 2));
    }
    QVERIFY(BASS_ChannelPlay(stream, TRUE));
    QTRY_COMPARE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
}

QTEST_GUILESS_MAIN(testEnginePlugins)
#include "test_engineplugins.moc"
