// The whole road of the real program, driven from outside as a user drives it: add a directory
// through the "Add directory" dialog, find the album in the library, send it to the playlist,
// play it through the sound server and hear its songs in order, skip with a media key and with
// MPRIS, seek, change volume, order and panels, close, start again and find all of it restored;
// a second launch only brings the first window forward.

#include "audiofixtures.h"
#include "desktopdriver.h"
#include "e2edatabase.h"
#include "ruvoinstance.h"
#include "tonerecorder.h"

#include <QDir>
#include <QSettings>
#include <QElapsedTimer>
#include <QProcess>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace desktopDriver;

namespace {

// Four songs of 30 seconds, each a sine tone of its own frequency, so that the recording tells
// which one sounded.
const QString artist = QStringLiteral("E2E Tones");
const QString album = QStringLiteral("Tone Album");
const QHash<QString, int> toneOfTitle{{QStringLiteral("Low"), 500},
                                      {QStringLiteral("Middle"), 700},
                                      {QStringLiteral("High"), 1100},
                                      {QStringLiteral("Top"), 1300}};
// A playing song's window title: "track. artist - title".
const QString playingTitle = QStringLiteral("^(\\d+)\\. E2E Tones - (\\w+)$");

bool sox(const QStringList &arguments)
{
    return audioFixtures::run(QStringLiteral("sox"), arguments) == 0;
}

// The title of the song in the window's name, or an empty text when none plays.
QString songIn(const QString &windowName)
{
    return QRegularExpression(playingTitle).match(windowName).captured(2);
}

} // namespace

class TestRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
            qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the X server, session bus and sound server that scripts/test starts");
        QVERIFY(work.isValid() && config.isValid() && music.isValid());
        makeAlbum();
    }

    void cleanupTestCase() { delete player; }

    void recorderTellsTonesApart()
    {
        // The analysis itself, on generated samples: a tone, silence and a mixture.
        QList<float> samples(2205);
        const QList<int> tones{500, 700};
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * float(std::sin(2 * M_PI * 700 * i / 44100.0));
        QCOMPARE(ToneRecorder::classify(samples.constData(), samples.size(), tones, 44100), 700);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] += 0.3f * float(std::sin(2 * M_PI * 500 * i / 44100.0));
        QCOMPARE(ToneRecorder::classify(samples.constData(), samples.size(), tones, 44100), -1);
        samples.fill(0.001f);
        QCOMPARE(ToneRecorder::classify(samples.constData(), samples.size(), tones, 44100), 0);
    }

    void addDirectoryThroughTheDialog()
    {
        player = new RuvoInstance(work.path(), config.path());
        // Albums are browsed by album name.
        QSettings preset(player->settingsFile(), QSettings::IniFormat);
        preset.setValue(QStringLiteral("library/filter"), 1);
        preset.sync();

        QVERIFY(player->start());
        window = player->waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(player->describe()));
        QString failure;
        QVERIFY2(player->addDirectory(music.path(), &failure), qPrintable(failure));

        // The import fills the library in the background.
        QTRY_COMPARE_WITH_TIMEOUT(songCount(), 4, 30000);
    }

    void playTheAlbumAndHearItInOrder()
    {
        QVERIFY(!window.isEmpty());
        player->sendFromLibrary(album);
        // The library hands the album's songs over in the order they were stored.
        const QStringList order = e2eDatabase::strings(
            work.path(), QStringLiteral("SELECT title FROM songs WHERE album = 'Tone Album' ORDER BY rowid"));
        QCOMPARE(order.size(), 4);

        ToneRecorder recorder(toneOfTitle.values());
        QVERIFY(recorder.start());
        // The first moments of a recording can be lost; start playing after a second of it.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.seconds() > 1.0, 10000);

        // Media key Play: nothing is selected, so the first row plays.
        keys({QStringLiteral("XF86AudioPlay")});
        QCOMPARE(nextSong(QString()), order[0]);
        QTest::qWait(1000);
        // Media key Next.
        keys({QStringLiteral("XF86AudioNext")});
        QCOMPARE(nextSong(order[0]), order[1]);
        QVERIFY(waitForPlayerctl({QStringLiteral("status")}, QStringLiteral("^Playing$")));
        QVERIFY(waitForPlayerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")},
                                 QLatin1Char('^') + order[1] + QLatin1Char('$')));
        QTest::qWait(1000);
        // MPRIS Next.
        playerctl({QStringLiteral("next")});
        QCOMPARE(nextSong(order[1]), order[2]);
        QTest::qWait(1000);
        // A seek to three seconds before the end: the song ends and the next one follows by itself.
        playerctl({QStringLiteral("position"), QStringLiteral("27")});
        QCOMPARE(nextSong(order[2]), order[3]);
        QTest::qWait(1000);
        playerctl({QStringLiteral("position"), QStringLiteral("28")});
        // The last song ends, and with it the playlist.
        QCOMPARE(nextSong(order[3]), QString());
        QTest::qWait(300);
        recorder.stop();

        const QList<ToneRecorder::Segment> heard = recorder.segments();
        const QByteArray description = ToneRecorder::describe(heard).toUtf8();
        QList<int> expected;
        for (const QString &title : order)
            expected.append(toneOfTitle.value(title));
        QVERIFY2(recorder.toneOrder() == expected, description.constData());
        for (const ToneRecorder::Segment &segment : heard) {
            // Every song was left well before its 30 seconds: by a skip, or by its end after a
            // seek. The third plays a second, then the three seconds after the seek.
            QVERIFY2(segment.length < 8, description.constData());
            if (segment.frequency == expected[2])
                QVERIFY2(segment.length > 3, description.constData());
        }
    }

    void changeVolumeOrderAndPanelsThenClose()
    {
        QVERIFY(!window.isEmpty());
        playerctl({QStringLiteral("volume"), QStringLiteral("0.4")});
        QVERIFY(waitForPlayerctl({QStringLiteral("volume")}, QStringLiteral("^0\\.4")));

        QVERIFY(focus(window));
        // Playback > Order > Random: Order is the sixth entry (separators are skipped).
        player->openMenuItem(1, 5);
        keys({QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
        // View > Library: the library panel is hidden.
        player->openMenuItem(2, 1);
        keys({QStringLiteral("Return")});

        closeThroughTheMenu();
        QSettings stored(player->settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("playback/sequence")).toString(), QStringLiteral("random"));
        QCOMPARE(stored.value(QStringLiteral("library/show")).toBool(), false);
        QCOMPARE(stored.value(QStringLiteral("library/filter")).toInt(), 1);
        QCOMPARE(stored.value(QStringLiteral("mediavolume/volume")).toInt(), 40);
        QCOMPARE(playlistTitles(),
                 e2eDatabase::strings(
                     work.path(), QStringLiteral("SELECT title FROM songs WHERE album = 'Tone Album' ORDER BY rowid")));
    }

    void restartFindsEverythingRestored()
    {
        QVERIFY(player && !player->isRunning());
        QVERIFY(player->start());
        window = player->waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(player->describe()));
        QVERIFY(waitForPlayerctl({QStringLiteral("volume")}, QStringLiteral("^0\\.4")));

        // The playlist came back: Play with nothing selected starts its first row.
        const QStringList saved = playlistTitles();
        QCOMPARE(saved.size(), 4);
        keys({QStringLiteral("XF86AudioPlay")});
        QCOMPARE(nextSong(QString()), saved.first());
        keys({QStringLiteral("XF86AudioStop")});
        QCOMPARE(nextSong(saved.first()), QString());

        // A second launch hands over to this one and ends at once, and this window comes up
        // from under another one.
        QProcess cover;
        cover.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-geometry"), QStringLiteral("1280x1024+0+0"), QStringLiteral("cover")});
        QVERIFY(!waitForWindow(QStringLiteral("^xmessage$")).isEmpty());
        QVERIFY(isAbove(waitForWindow(QStringLiteral("^xmessage$")), window));
        RuvoInstance second(work.path(), config.path());
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(15000));
        QVERIFY(!second.crashed());
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(isAbove(window, findWindow(QStringLiteral("^xmessage$"))), 10000);
        cover.kill();
        cover.waitForFinished();
        QVERIFY(player->isRunning());

        // Closing again stores what was restored: nothing was lost on the way.
        closeThroughTheMenu();
        QSettings stored(player->settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("playback/sequence")).toString(), QStringLiteral("random"));
        QCOMPARE(stored.value(QStringLiteral("library/show")).toBool(), false);
        QCOMPARE(stored.value(QStringLiteral("mediavolume/volume")).toInt(), 40);
        QCOMPARE(playlistTitles().size(), 4);
    }

private:
    void makeAlbum()
    {
        const QString wav = music.filePath(QStringLiteral("tone.wav"));
        const QString dir = music.filePath(QStringLiteral("E2E Tones/Tone Album"));
        QVERIFY(QDir().mkpath(dir));
        const auto path = [&dir](const char *name) { return QDir(dir).filePath(QLatin1String(name)); };
        const auto tone = [&wav](const QString &title) {
            return sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                        QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                        QStringLiteral("30"), QStringLiteral("sine"), QString::number(toneOfTitle.value(title)),
                        QStringLiteral("vol"), QStringLiteral("0.5")});
        };

        // Built-in decoders (MP3, Ogg Vorbis) and a plug-in (FLAC), each with its own tags.
        QVERIFY(tone(QStringLiteral("Low")));
        QCOMPARE(audioFixtures::run(QStringLiteral("lame"),
                                    {QStringLiteral("--quiet"), QStringLiteral("--tt"), QStringLiteral("Low"),
                                     QStringLiteral("--ta"), artist, QStringLiteral("--tl"), album,
                                     QStringLiteral("--tn"), QStringLiteral("1"), wav, path("01 low.mp3")}),
                 0);
        QVERIFY(tone(QStringLiteral("Middle")));
        QCOMPARE(audioFixtures::run(QStringLiteral("oggenc"),
                                    {QStringLiteral("--quiet"), QStringLiteral("-t"), QStringLiteral("Middle"),
                                     QStringLiteral("-a"), artist, QStringLiteral("-l"), album, QStringLiteral("-N"),
                                     QStringLiteral("2"), QStringLiteral("-o"), path("02 middle.ogg"), wav}),
                 0);
        QVERIFY(tone(QStringLiteral("High")));
        QCOMPARE(audioFixtures::run(QStringLiteral("flac"),
                                    {QStringLiteral("--silent"), QStringLiteral("-T"), QStringLiteral("TITLE=High"),
                                     QStringLiteral("-T"), QStringLiteral("ARTIST=") + artist, QStringLiteral("-T"),
                                     QStringLiteral("ALBUM=") + album, QStringLiteral("-T"),
                                     QStringLiteral("TRACKNUMBER=3"), QStringLiteral("-o"), path("03 high.flac"), wav}),
                 0);
        QVERIFY(tone(QStringLiteral("Top")));
        QCOMPARE(audioFixtures::run(QStringLiteral("lame"),
                                    {QStringLiteral("--quiet"), QStringLiteral("--tt"), QStringLiteral("Top"),
                                     QStringLiteral("--ta"), artist, QStringLiteral("--tl"), album,
                                     QStringLiteral("--tn"), QStringLiteral("4"), wav, path("04 top.mp3")}),
                 0);
        QVERIFY(QFile::remove(wav));
    }

    // Waits for the window's name to leave `current` (a song title, or empty for none) and
    // returns the song it names then (empty when playback ended).
    QString nextSong(const QString &current)
    {
        QString name;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            name = windowName(window);
            const QString song = songIn(name);
            if (song != current && (!song.isEmpty() || name == QLatin1String("Ruvo")))
                return song;
            QTest::qWait(50);
        }
        return QStringLiteral("(still \"%1\" after 15 s)").arg(name);
    }

    // Whether the first window is stacked above the second (xwininfo lists the top first).
    static bool isAbove(const QString &upper, const QString &lower)
    {
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        const auto at = [&tree](const QString &window) {
            return tree.indexOf(QStringLiteral("0x%1 ").arg(window.toULongLong(), 0, 16));
        };
        return at(upper) >= 0 && at(lower) >= 0 && at(upper) < at(lower);
    }

    void closeThroughTheMenu()
    {
        QString failure;
        QVERIFY2(player->closeThroughMenu(&failure), qPrintable(failure));
    }

    int songCount() { return e2eDatabase::strings(work.path(), QStringLiteral("SELECT source FROM songs")).size(); }

    QStringList playlistTitles()
    {
        return e2eDatabase::strings(
            work.path(),
            QStringLiteral(
                "SELECT songs.title FROM playlist_content JOIN songs ON songs.source = playlist_content.source "
                "ORDER BY playlist_content.rowid"));
    }

    QTemporaryDir work;
    QTemporaryDir config;
    QTemporaryDir music;
    RuvoInstance *player = nullptr;
    QString window;
};

QTEST_GUILESS_MAIN(TestRoad)
#include "test_road.moc"
