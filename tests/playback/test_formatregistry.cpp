#include "audiofixtures.h"
#include "playback/nowplaying.h"
#include "signalrecorder.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// The registry of playable formats: the built-in four, then what the plug-ins in ext/ beside the
// program report. This program lives in a directory of its own, so each case lays out that ext/
// as it needs, from the small plug-ins built beside it (REGISTRY_PLUGIN_DIR) or the real ones.
class TestFormatRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pluginsJoinTheRegistry_data();
    void pluginsJoinTheRegistry();
    void realPluginsMakeTheirFormatsPlayable();

private:
    static QString extDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/ext"); }

    std::unique_ptr<TestEnvironment> env;
};

void TestFormatRegistry::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    cleanup();
}

void TestFormatRegistry::cleanup()
{
    QFile::remove(extDir()); // the symbolic link of the real plug-ins
    QDir(extDir()).removeRecursively();
}

void TestFormatRegistry::pluginsJoinTheRegistry_data()
{
    // Each file is "<what>:<name in ext/>"; <what> is a plug-in built beside this program, "text"
    // (a file that is no plug-in) or "dir" (a directory). "-" leaves ext/ out altogether.
    QTest::addColumn<QStringList>("files");
    // What the registry holds beyond the built-in formats, as "name=ext,ext".
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("no ext directory") << QStringList{QStringLiteral("-")} << QStringList();
    QTest::newRow("empty ext directory") << QStringList() << QStringList();
    QTest::newRow("two patterns") << QStringList{QStringLiteral("registry_pair:pair.so")}
                                  << QStringList{QStringLiteral("Made-up Pair=ab,cd")};
    QTest::newRow("trailing separator") << QStringList{QStringLiteral("registry_trailing:trailing.so")}
                                        << QStringList{QStringLiteral("Made-up Trailing=tr,")};
    QTest::newRow("patterns kept as given")
        << QStringList{QStringLiteral("registry_mixed:mixed.so")}
        << QStringList{QStringLiteral("Made-up Left=L,x.l"), QStringLiteral("Made-up Right=r,,rr")};
    // Ignoring case "alpha" sorts before "Beta"; by code unit it would sort after.
    QTest::newRow("later file name wins, ignoring case")
        << QStringList{QStringLiteral("registry_twinsecond:alpha.so"), QStringLiteral("registry_twinfirst:Beta.so")}
        << QStringList{QStringLiteral("Made-up Twin=one")};
    QTest::newRow("plug-in replaces a built-in") << QStringList{QStringLiteral("registry_vorbis:vorbis.so")}
                                                 << QStringList{QStringLiteral("OGG Vorbis=ogg,oga")};
    QTest::newRow("nothing usable") << QStringList{QStringLiteral("text:notes.so"), QStringLiteral("dir:folder.so"),
                                                   QStringLiteral("registry_pair:pair.so.off"),
                                                   QStringLiteral("registry_none:none.so")}
                                    << QStringList();
    QTest::newRow("a bad file does not stop the rest")
        << QStringList{QStringLiteral("text:a.so"), QStringLiteral("registry_pair:b.so")}
        << QStringList{QStringLiteral("Made-up Pair=ab,cd")};
}

void TestFormatRegistry::pluginsJoinTheRegistry()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, changes);

    if (files != QStringList{QStringLiteral("-")}) {
        QVERIFY(QDir().mkpath(extDir()));
        for (const QString &entry : files) {
            const QString what = entry.section(QLatin1Char(':'), 0, 0);
            const QString target = extDir() + QLatin1Char('/') + entry.section(QLatin1Char(':'), 1);
            if (what == QLatin1String("dir")) {
                QVERIFY(QDir().mkpath(target));
            } else if (what == QLatin1String("text")) {
                QFile text(target);
                QVERIFY(text.open(QIODevice::WriteOnly));
                text.write("not a library\n");
            } else {
                // Copies, not links: each name must be a library of its own for the loader.
                QVERIFY(QFile::copy(QStringLiteral(REGISTRY_PLUGIN_DIR "/") + what + QStringLiteral(".so"), target));
            }
        }
    }

    QHash<QString, QStringList> expected = {
        {QStringLiteral("MPEG Audio Layers"), {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mp1")}},
        {QStringLiteral("WAV"), {QStringLiteral("wav")}},
        {QStringLiteral("OGG Vorbis"), {QStringLiteral("ogg")}},
        {QStringLiteral("AIFF"), {QStringLiteral("aiff")}}};
    for (const QString &change : changes)
        expected.insert(change.section(QLatin1Char('='), 0, 0),
                        change.section(QLatin1Char('='), 1).split(QLatin1Char(',')));

    nowPlaying controller;
    controller.loadPlugins();
    QCOMPARE(controller.supportedFormats(), expected);
}

void TestFormatRegistry::realPluginsMakeTheirFormatsPlayable()
{
    QVERIFY(QFile::link(QStringLiteral(RUVO_EXT_DIR), extDir()));
    nowPlaying controller;
    controller.loadPlugins();
    const QHash<QString, QStringList> formats = controller.supportedFormats();
    QCOMPARE(formats.value(QStringLiteral("FLAC")), QStringList({QStringLiteral("flac"), QStringLiteral("fla")}));
    QCOMPARE(formats.value(QStringLiteral("Opus")), QStringList{QStringLiteral("opus")});
    QCOMPARE(formats.value(QStringLiteral("MPEG-4 Audio")),
             QStringList({QStringLiteral("m4a"), QStringLiteral("mp4"), QStringLiteral("aac")}));
    QCOMPARE(formats.value(QStringLiteral("MPEG Audio Layers")).size(), 3);

    const QString flac = env->path(QStringLiteral("tone.flac"));
    QVERIFY(audioFixtures::makeTone(flac, 3, 440, 8000, 1));
    SignalRecorder recorder(&controller);
    controller.playFromPlaylist(flac);
    QCOMPARE(recorder.events,
             QStringList({QStringLiteral("accepted:") + flac, QStringLiteral("length:3"), QStringLiteral("played")}));
}

QTEST_MAIN(TestFormatRegistry)
#include "test_formatregistry.moc"
