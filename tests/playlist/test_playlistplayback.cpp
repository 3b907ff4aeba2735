/*
 * Runs the playlist, the playback controller and the media buttons together, connected by signals,
 * and checks what happens during playback. initTestCase writes tone files, a text file posing as
 * audio and a path that never exists, and stores them all with playlistFixture::store. init builds
 * a fresh playlist, controller and button set for each test and attaches spies to the controller's
 * accepted and declined signals and the playlist's end and title signals. Each test fills the tree
 * through fill(), starts playback by activating a row, clicking a button or calling activeNext,
 * and usually waits for playlistEnd. It then compares the recorded paths, titles and row colours.
 */
#include "audiofixtures.h"
#include "common/database.h"
#include "common/settingskeys.h"
#include "controls/mediabuttons.h"
#include "playback/nowplaying.h"
#include "playlist/playlist.h"
#include "playlistfixture.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

// The playlist driving the real controller on the fast null output, wired as the main window
// wires them.
class TestPlaylistPlayback : public QObject
{
    Q_OBJECT

private slots:
    // Three 2-second tones are created, each at 220 Hz times its index, so song2.wav is 440 Hz.
    // Their track numbers are "1" to "3", which produce titles like "2. Artist - Song 2". In every
    // entry the last Song field matches the tone's length in seconds.
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        QList<playlistFixture::Song> songs;
        for (int i = 1; i <= 3; ++i) {
            const QString file = env->path(QStringLiteral("song%1.wav").arg(i));
            QVERIFY(audioFixtures::makeTone(file, 2.0, 220 * i));
            songs << playlistFixture::Song{file, QString::number(i), QStringLiteral("Artist"),
                                           QStringLiteral("Song %1").arg(i), 2};
        }
        // The fast null output plays a 2-second song in 20 ms; the play/pause test needs songs that
        // last long enough for its clicks to land while they play.
        for (int i = 1; i <= 2; ++i) {
            const QString file = env->path(QStringLiteral("long%1.wav").arg(i));
            QVERIFY(audioFixtures::makeTone(file, 60.0, 330, 22050, 1));
            songs << playlistFixture::Song{file, QString(), QStringLiteral("Artist"), QStringLiteral("Long %1").arg(i),
                                           60};
        }
        // The broken file exists but holds plain text, so the controller declines it.
        broken = env->path(QStringLiteral("broken.wav"));
        QFile text(broken);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a sound file\n");
        text.close();
        // Nothing is ever written at this path, so the controller declines it too.
        missing = env->path(QStringLiteral("gone.wav"));
        songs << playlistFixture::Song{broken, QString(), QStringLiteral("Artist"), QStringLiteral("Broken"), 2}
              << playlistFixture::Song{missing, QString(), QStringLiteral("Artist"), QStringLiteral("Gone"), 2};
        QVERIFY(playlistFixture::store(songs));
    }

    void cleanupTestCase()
    {
        playlistFixture::closeDatabase();
        delete env;
    }

    // Settings are cleared first so that the random playback sequence set by
    // randomOrderWithOnlyUnplayableRowsStops does not carry over into later tests.
    void init()
    {
        TestEnvironment::clearSettings();
        player = new nowPlaying;
        list = new playlist;
        buttons = new mediaButtons;
        tree = list->findChild<QTreeWidget *>(QStringLiteral("list"));
        QVERIFY(tree);

        // A row the user activates goes to playFromPlaylist, while a row the playlist asks for
        // itself goes to playFromInterface. The controller's accepted, declined and stopped
        // answers then mark, grey or unmark the row. The media buttons drive the playlist for
        // prev, play and next, and drive the controller for pause and stop. The controller's state
        // in turn switches which action the play button shows.
        connect(list, &playlist::sourceActivated, player, &nowPlaying::playFromPlaylist);
        connect(list, &playlist::sourceRequested, player, &nowPlaying::playFromInterface);
        connect(player, qOverload<QString>(&nowPlaying::sourceAccepted), list, &playlist::markAsActive);
        connect(player, &nowPlaying::sourceDeclined, list, &playlist::markAsDecline);
        connect(player, &nowPlaying::sourceStopped, list, &playlist::unmark);
        connect(list, &playlist::playlistEnd, player, &nowPlaying::stop);
        connect(buttons, &mediaButtons::prevRequested, list, &playlist::activePrev);
        connect(buttons, &mediaButtons::playRequested, list, &playlist::prepareSource);
        connect(buttons, &mediaButtons::pauseRequested, player, &nowPlaying::pause);
        connect(buttons, &mediaButtons::stopRequested, player, &nowPlaying::stop);
        connect(buttons, &mediaButtons::nextRequested, list, &playlist::activeNext);
        connect(player, &nowPlaying::sourcePlayed, buttons, &mediaButtons::makePauseAction);
        connect(player, &nowPlaying::sourcePaused, buttons, &mediaButtons::makePlayAction);
        connect(player, &nowPlaying::sourceStopped, buttons, &mediaButtons::makeStopAction);

        // Every spy watches a signal whose first argument is the path or title. spied() reads that
        // argument from each emission.
        accepted = new QSignalSpy(player, qOverload<QString>(&nowPlaying::sourceAccepted));
        declined = new QSignalSpy(player, &nowPlaying::sourceDeclined);
        ended = new QSignalSpy(list, &playlist::playlistEnd);
        titles = new QSignalSpy(list, &playlist::updateWindowTitle);
    }

    // The spies are deleted before the objects they watch.
    void cleanup()
    {
        delete accepted;
        delete declined;
        delete ended;
        delete titles;
        delete buttons;
        delete list;
        delete player;
    }

    // Row 0 plays song1. When it ends, row 1 (broken) is declined and skipped, then song2 and
    // song3 play. After the last row the playlist emits playlistEnd once and the title update with
    // an empty string.
    void songsFollowEachOtherToTheEnd()
    {
        fill({song(1), broken, song(2), song(3)});
        tree->topLevelItem(0)->setSelected(true);
        emit tree->itemActivated(tree->topLevelItem(0), 1);

        // The 30-second limit is generous: each 2-second song finishes in about 20 ms on the null
        // output.
        QVERIFY(ended->wait(30000));
        QCOMPARE(spied(accepted), QStringList({song(1), song(2), song(3)}));
        QCOMPARE(spied(declined), QStringList({broken}));
        // The title moves from song to song and clears only when the list has ended.
        QCOMPARE(spied(titles), QStringList({QStringLiteral("1. Artist - Song 1"), QStringLiteral("2. Artist - Song 2"),
                                             QStringLiteral("3. Artist - Song 3"), QString()}));
        // The skipped row stays grey; the others were played and are white and black again.
        for (int row = 0; row < 4; ++row) {
            const QColor text = row == 1 ? Qt::gray : Qt::black;
            QVERIFY(playlistFixture::rowColoured(tree->topLevelItem(row), Qt::white, text));
        }
        QCOMPARE(ended->count(), 1);
        QCOMPARE(player->state(), DWORD(BASS_ACTIVE_STOPPED));
    }

    // A declined row at the end of the list finishes white on black, not grey as in the middle-row
    // case above, and the title is cleared.
    void declinedLastRowEndsWhiteAndBlack()
    {
        fill({song(1), missing});
        emit tree->itemActivated(tree->topLevelItem(0), 1);
        QVERIFY(ended->wait(30000));
        QCOMPARE(spied(declined), QStringList({missing}));
        QVERIFY(playlistFixture::rowColoured(tree->topLevelItem(1), Qt::white, Qt::black));
        QCOMPARE(titles->last().at(0).toString(), QString());
    }

    // A path in the list twice: the answer for the second copy must not send the order back to
    // the first one, or continuous order never ends.
    void samePathTwiceStillEnds_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<int>("declines");
        QTest::newRow("playable") << QStringList{song(1), song(2), song(1)} << QStringList{song(1), song(2), song(1)}
                                  << 0;
        QTest::newRow("unplayable") << QStringList{missing, missing} << QStringList() << 2;
    }

    // Order follows rows, not paths. Rows song1, song2, song1 play in that order, and two missing
    // rows give two declines with nothing accepted. The single playlistEnd shows that the order
    // does not loop.
    void samePathTwiceStillEnds()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, played);
        QFETCH(int, declines);
        fill(rows);
        emit tree->itemActivated(tree->topLevelItem(0), 1);
        QVERIFY(ended->wait(30000));
        QCOMPARE(spied(accepted), played);
        QCOMPARE(declined->count(), declines);
        QCOMPARE(ended->count(), 1);
    }

    // Next pressed in the moment between a song running out and its end being reported: the song
    // is never reported as stopped, and its row must not stay painted as playing, whether the next
    // row plays or is declined.
    void nextRightAfterAnEndLeavesOneRowPlaying_data()
    {
        QTest::addColumn<bool>("nextDeclined");
        QTest::newRow("next row plays") << false;
        QTest::newRow("next row declined") << true;
    }

    // The busy wait sleeps without running the event loop, so song1 stops but its end is never
    // reported. activeNext then runs while row 0 is still marked active, and row 0 must already be
    // unpainted right after the call. In the declined case only song1 has been accepted at that
    // point.
    void nextRightAfterAnEndLeavesOneRowPlaying()
    {
        QFETCH(bool, nextDeclined);
        fill({song(1), nextDeclined ? broken : song(2), song(3)});
        emit tree->itemActivated(tree->topLevelItem(0), 1);
        QCOMPARE(accepted->count(), 1);
        // Without the event loop the controller's timer cannot report the end.
        QElapsedTimer waited;
        waited.start();
        // The wait is bounded at 10 seconds so a stuck stream fails the comparison below instead
        // of hanging.
        while (player->state() != DWORD(BASS_ACTIVE_STOPPED) && waited.elapsed() < 10000)
            QThread::msleep(1);
        QCOMPARE(player->state(), DWORD(BASS_ACTIVE_STOPPED));
        list->activeNext();
        QCOMPARE(spied(accepted), nextDeclined ? QStringList({song(1)}) : QStringList({song(1), song(2)}));
        QVERIFY(playlistFixture::rowColoured(tree->topLevelItem(0), Qt::white, Qt::black));
        QVERIFY(ended->wait(30000));
        for (int row = 0; row < 3; ++row) {
            const QColor text = nextDeclined && row == 1 ? Qt::gray : Qt::black;
            QVERIFY(playlistFixture::rowColoured(tree->topLevelItem(row), Qt::white, text));
        }
    }

    // The second QToolButton child is taken as play/pause. With no active row the first click
    // starts row 0, the second pauses, and the third resumes the same song without a new accept.
    // On the fast output the 60-second tone runs out soon, so long2 is accepted while the button
    // still shows pause.
    void playButtonTogglesFromRowZero()
    {
        const QString long1 = env->path(QStringLiteral("long1.wav"));
        const QString long2 = env->path(QStringLiteral("long2.wav"));
        fill({long1, long2});
        QToolButton *playPause = buttons->findChildren<QToolButton *>().at(1);
        QSignalSpy paused(player, &nowPlaying::sourcePaused);
        buttons->show();
        QVERIFY(QTest::qWaitForWindowExposed(buttons));

        QTest::mouseClick(playPause, Qt::LeftButton);
        QCOMPARE(spied(accepted), QStringList({long1}));
        QTest::mouseClick(playPause, Qt::LeftButton);
        QCOMPARE(paused.count(), 1);
        QCOMPARE(player->state(), DWORD(BASS_ACTIVE_PAUSED));
        QTest::mouseClick(playPause, Qt::LeftButton);
        QCOMPARE(player->state(), DWORD(BASS_ACTIVE_PLAYING));
        QCOMPARE(accepted->count(), 1);

        // From one song to the next the button keeps pause: a click then pauses the second song.
        QTRY_COMPARE_WITH_TIMEOUT(accepted->count(), 2, 30000);
        QTest::mouseClick(playPause, Qt::LeftButton);
        QCOMPARE(paused.count(), 2);
    }

    // With no active row, activeNext ends the list at once. The controller reports one stop, with
    // reason StoppedByUser, and plays nothing.
    void nextWithoutActiveRowEnds()
    {
        fill({song(1), song(2)});
        QSignalSpy stopped(player, &nowPlaying::sourceStopped);
        list->activeNext();
        QCOMPARE(ended->count(), 1);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).value<nowPlaying::StoppedReason>(), nowPlaying::StoppedByUser);
        QCOMPARE(accepted->count(), 0);
    }

    // 10000 unique paths under a missing directory are stored and listed. Each is declined in turn
    // before the single end, and the wait allows 120 seconds for the whole chain.
    void tenThousandUnplayableRowsEnd()
    {
        QStringList paths;
        QList<playlistFixture::Song> songs;
        for (int i = 0; i < 10000; ++i) {
            paths << env->path(QStringLiteral("missing/%1.wav").arg(i));
            songs << playlistFixture::Song{paths.last(), QString(), QString(), QString(), 1};
        }
        QVERIFY(playlistFixture::store(songs));
        fill(paths);
        emit tree->itemActivated(tree->topLevelItem(0), 1);
        QVERIFY(ended->wait(120000));
        QCOMPARE(declined->count(), 10000);
        QCOMPARE(accepted->count(), 0);
    }

    // In random order with only unplayable rows, playback still stops. Each of the three rows is
    // declined once, including the duplicate missing path, and the list ends once.
    void randomOrderWithOnlyUnplayableRowsStops()
    {
        QSettings().setValue(settingsKeys::playbackSequence, QStringLiteral("random"));
        fill({missing, broken, missing});
        list->activeNext();
        QVERIFY(ended->wait(30000));
        QCOMPARE(declined->count(), 3);
        QCOMPARE(ended->count(), 1);
    }

private:
    // Rebuilds the path of a tone written in initTestCase, so song(2) is song2.wav in the
    // environment.
    QString song(int i) const { return env->path(QStringLiteral("song%1.wav").arg(i)); }

    // Loads the paths as the library would, through a fixture query whose owner is kept alive for
    // the call. The row count must equal the path count, duplicates included.
    void fill(const QStringList &sources)
    {
        const auto query = playlistFixture::query(sources);
        list->sendFromLibrary(query.get());
        QCOMPARE(tree->topLevelItemCount(), sources.size());
    }

    // Collects the first argument of each recorded emission as a string, in emission order.
    static QStringList spied(const QSignalSpy *spy)
    {
        QStringList values;
        for (const QList<QVariant> &call : *spy)
            values << call.at(0).toString();
        return values;
    }

    TestEnvironment *env = nullptr;
    // broken and missing are set once in initTestCase and shared by every test. The objects and
    // spies below are recreated in init.
    QString broken;
    QString missing;
    nowPlaying *player = nullptr;
    playlist *list = nullptr;
    mediaButtons *buttons = nullptr;
    QTreeWidget *tree = nullptr;
    QSignalSpy *accepted = nullptr;
    QSignalSpy *declined = nullptr;
    QSignalSpy *ended = nullptr;
    QSignalSpy *titles = nullptr;
};

QTEST_MAIN(TestPlaylistPlayback)
#include "test_playlistplayback.moc"
