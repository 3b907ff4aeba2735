/*
 * Widget tests for the playlist: how rows are built from library queries and sorted, how the list
 * is saved to and restored from the database, removal from the list and from the library, m3u
 * export, colouring of the playing and declined rows, and how the next row is picked. initTestCase
 * stores six songs, path(0) to path(5), which stay for the whole program, so tests that change the
 * library put it back. init gives every test function a fresh playlist and cleared settings. The
 * Controller struct answers the playlist's start requests inside the emission, as the playback
 * controller does, and counts declines, stops and stack depth.
 */
#include "common/database.h"
#include "common/settingskeys.h"
#include "playlist/mytreewidgetitem.h"
#include "playlist/playlist.h"
#include "filesizelimit.h"
#include "playlistfixture.h"
#include "showntext.h"
#include "testenvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

namespace {

using playlistFixture::Song;

// The where clause is pasted into the SQL as written; results are sorted by source.
QStringList storedSources(const QString &where = QString())
{
    QSqlQuery query(QStringLiteral("SELECT source FROM songs ") + where + QStringLiteral(" ORDER BY source"));
    QStringList sources;
    while (query.next())
        sources << query.value(0).toString();
    return sources;
}

int storedListSize()
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM playlist_content"));
    // -1 when the count query returns no row.
    return query.next() ? query.value(0).toInt() : -1;
}

QString path(int i)
{
    // Five zero-padded digits, so path(3) is "/music/song00003.mp3", and sorting by text matches
    // sorting by number.
    return QStringLiteral("/music/song%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
}

} // namespace

class TestPlaylist : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        QList<Song> songs;
        // Song i gets track number i+1 and a length of 60+i seconds, so path(3) lasts 63 s, shown
        // as "01:03".
        for (int i = 0; i < 6; ++i)
            songs << Song{path(i), QString::number(i + 1), QStringLiteral("Artist %1").arg(i),
                          QStringLiteral("Title %1").arg(i), 60 + i};
        QVERIFY(playlistFixture::store(songs));
    }

    void cleanupTestCase()
    {
        // The connection is closed while the test environment still exists.
        playlistFixture::closeDatabase();
        delete env;
    }

    void init()
    {
        // Clearing the settings drops any playback order a previous test chose.
        TestEnvironment::clearSettings();
        list = new playlist;
    }

    void cleanup()
    {
        delete list;
        list = nullptr;
    }

    void rowShowsTheSongAndItsDuration_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("trackNo");
        QTest::addColumn<QString>("duration");
        // 3599 s is the last length without an hour field; 3600 s is the first with one.
        QTest::newRow("zero") << 0 << QStringLiteral("7") << QStringLiteral("00:00");
        QTest::newRow("last short") << 3599 << QString() << QStringLiteral("59:59");
        QTest::newRow("one hour") << 3600 << QStringLiteral("12") << QStringLiteral("01:00:00");
    }

    void rowShowsTheSongAndItsDuration()
    {
        QFETCH(int, length);
        QFETCH(QString, trackNo);
        QFETCH(QString, duration);
        // The length is part of the path, so each row stores its own library entry.
        const QString source = QStringLiteral("/music/long %1.ogg").arg(length);
        QVERIFY(
            playlistFixture::store({{source, trackNo, QStringLiteral("Ärtist"), QStringLiteral("A title"), length}}));
        const auto query = playlistFixture::query({source});
        list->addFromLibrary(query.get());

        QCOMPARE(list->tree->topLevelItemCount(), 1);
        QTreeWidgetItem *row = list->tree->topLevelItem(0);
        QVERIFY(dynamic_cast<MyTreeWidgetItem *>(row));
        const QStringList texts{source, trackNo, QStringLiteral("Ärtist"), QStringLiteral("A title"), duration};
        for (int column = 0; column < 5; ++column)
            QCOMPARE(row->text(column), texts.at(column));
        // Column 0 holds the path and is hidden, so it is left out of the tool tip checks.
        for (int column = 1; column < 5; ++column)
            QCOMPARE(row->toolTip(column), texts.at(column));
        QCOMPARE(row->textAlignment(1), int(Qt::AlignHCenter));
        QCOMPARE(row->textAlignment(4), int(Qt::AlignRight));
        QVERIFY(list->tree->isColumnHidden(0));
        QVERIFY(!(row->flags() & Qt::ItemIsEditable));
        QVERIFY(!(row->flags() & Qt::ItemIsDropEnabled));
        QVERIFY(row->flags() & Qt::ItemIsDragEnabled);
    }

    // Tag texts and paths are the user's data: markup in them shows as it is, in the tool tips
    // and in the Properties box.
    void markupInTagsShowsLiterally()
    {
        const QString source = QStringLiteral("/music/<b>bold</b>.mp3");
        const QStringList texts{source, QStringLiteral("<i>1</i>"), QStringLiteral("<b>Artist</b>  Two  spaces"),
                                QStringLiteral("<img src=\"/nowhere/cover.png\"> a &lt; b")};
        QVERIFY(playlistFixture::store({{source, texts.at(1), texts.at(2), texts.at(3), 60}}));
        const auto query = playlistFixture::query({source});
        list->addFromLibrary(query.get());
        QTreeWidgetItem *row = list->tree->topLevelItem(0);
        for (int column = 1; column < 4; ++column) {
            QCOMPARE(row->text(column), texts.at(column));
            // shownToolTip gives the text as a user sees it, so markup must come through
            // literally.
            QCOMPARE(shownToolTip(row->toolTip(column)), texts.at(column));
        }

        row->setSelected(true);
        QString shownPath;
        // The zero timer fires inside the modal box's event loop that trigger starts; accepting
        // the box lets trigger return.
        QTimer::singleShot(0, list, [&shownPath] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownPath = shownText(box->text(), box->textFormat());
            box->accept();
        });
        list->propertiesAction->trigger();
        QCOMPARE(shownPath, source);
    }

    void numberColumnSortsAsNumbers_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("less");
        QTest::newRow("numbers") << 1 << QStringLiteral("9") << QStringLiteral("10") << true;
        // In the number column, text that is not a number counts as 0.
        QTest::newRow("not a number is 0") << 1 << QStringLiteral("x") << QStringLiteral("1") << true;
        QTest::newRow("text by character code") << 2 << QStringLiteral("b") << QStringLiteral("a") << false;
        // Text columns compare by character code, so "Z" sorts before "a".
        QTest::newRow("upper case first") << 2 << QStringLiteral("Z") << QStringLiteral("a") << true;
        QTest::newRow("digits as text elsewhere") << 3 << QStringLiteral("9") << QStringLiteral("10") << false;
    }

    void numberColumnSortsAsNumbers()
    {
        QFETCH(int, column);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, less);
        QTreeWidget tree;
        tree.setColumnCount(5);
        auto *a = new MyTreeWidgetItem;
        auto *b = new MyTreeWidgetItem;
        a->setText(column, left);
        b->setText(column, right);
        tree.addTopLevelItems({a, b});
        // Sorting sets the tree's sort column, and the comparison of two items uses that column.
        tree.sortItems(column, Qt::AscendingOrder);
        QCOMPARE(*a < *b, less);
    }

    void sendReplacesAndAddAppends()
    {
        const auto two = playlistFixture::query({path(0), path(1)});
        list->sendFromLibrary(two.get());
        const auto none = playlistFixture::query({});
        // Adding an empty result changes nothing.
        list->addFromLibrary(none.get());
        QCOMPARE(sources(), QStringList({path(0), path(1)}));

        const auto one = playlistFixture::query({path(0)});
        list->addFromLibrary(one.get());
        QCOMPARE(sources(), QStringList({path(0), path(1), path(0)}));

        list->markAsActive(path(1));
        const auto empty = playlistFixture::query({});
        // Sending an empty result clears the list and drops the playing row as well.
        list->sendFromLibrary(empty.get());
        QCOMPARE(list->tree->topLevelItemCount(), 0);
        QCOMPARE(list->activeItem, nullptr);
    }

    void contentSurvivesARestart()
    {
        fill({0, 1, 0, 2, 3});
        list->saveContent();
        QSqlQuery remove;
        // Removing song 2 from the library after the save means restoring skips its row.
        QVERIFY(remove.exec(QStringLiteral("DELETE FROM songs WHERE source = '%1'").arg(path(2))));

        playlist restarted;
        restarted.restoreContent();
        QStringList restored;
        for (int i = 0; i < restarted.tree->topLevelItemCount(); ++i)
            restored << restarted.tree->topLevelItem(i)->text(0);
        // Duplicates and order survive the restore; only the row whose song is gone is missing.
        QCOMPARE(restored, QStringList({path(0), path(1), path(0), path(3)}));
        QCOMPARE(restarted.tree->topLevelItem(3)->text(4), QStringLiteral("01:03"));
        // Puts song 2 back, because later tests expect six library songs.
        QVERIFY(playlistFixture::store(
            {{path(2), QStringLiteral("3"), QStringLiteral("Artist 2"), QStringLiteral("Title 2"), 62}}));
    }

    void failedSaveKeepsThePreviousList()
    {
        fill({0, 1});
        list->saveContent();

        QSqlQuery trigger;
        // The trigger aborts the insert of path(4), so the save of the second list fails part-way.
        QVERIFY(trigger.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON playlist_content WHEN NEW.source = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(path(4))));
        fill({2, 3, 4, 5});
        list->saveContent();
        QVERIFY(trigger.exec(QStringLiteral("DROP TRIGGER refuse")));

        playlist restarted;
        restarted.restoreContent();
        // The restore still shows the first list of two songs, so the failed save changed nothing
        // stored.
        QCOMPARE(restarted.tree->topLevelItemCount(), 2);
        QCOMPARE(restarted.tree->topLevelItem(0)->text(0), path(0));
        QCOMPARE(restarted.tree->topLevelItem(1)->text(0), path(1));

        // The connection is usable again: the next save goes through.
        list->saveContent();
        playlist again;
        again.restoreContent();
        QCOMPARE(again.tree->topLevelItemCount(), 4);
    }

    // A library that could not be opened at start-up is closed again and stays so: closing the
    // window then must not open it after all and save the empty list over the stored one.
    void unopenedLibraryKeepsTheStoredList()
    {
        fill({0, 1});
        list->saveContent();
        // Fetching the connection with open set to false does not reopen it before it is closed.
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        playlist empty;
        empty.saveContent();
        // QSqlDatabase::database() opens the default connection again; the stored two rows below
        // show that the empty playlist's save wrote nothing.
        QVERIFY(QSqlDatabase::database().isOpen());
        playlist restarted;
        restarted.restoreContent();
        QCOMPARE(restarted.tree->topLevelItemCount(), 2);
    }

    // A stored list that cannot be read (a damaged library, a table of another layout) is not
    // saved over on close; once the user changes the list, their list is saved.
    void unreadStoredListIsKeptUntilTheListChanges()
    {
        fill({0, 1, 2});
        list->saveContent();
        QSqlQuery query;
        // With songs renamed, the join has no table to read, so the restore finds nothing.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE songs RENAME TO songs_away")));
        playlist unread;
        unread.restoreContent();
        QCOMPARE(unread.tree->topLevelItemCount(), 0);
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE songs_away RENAME TO songs")));
        // The table is back, but the list was never read, so saving keeps the three stored rows.
        unread.saveContent();
        QCOMPARE(storedListSize(), 3);

        // A change by the user makes the list theirs: the next save stores the one row.
        unread.addRow(path(4), QString(), QString(), QString(), 1);
        unread.saveContent();
        QCOMPARE(storedListSize(), 1);
    }

    void removeFromLibraryDeletesTheSelectedSongs()
    {
        const QStringList dropped{QStringLiteral("/drop/a.mp3"), QStringLiteral("/drop/b.mp3"),
                                  QStringLiteral("/drop/c.mp3")};
        QVERIFY(playlistFixture::store(
            {{dropped.at(0), {}, {}, {}, 1}, {dropped.at(1), {}, {}, {}, 1}, {dropped.at(2), {}, {}, {}, 1}}));
        const auto query = playlistFixture::query({dropped.at(0), path(0), dropped.at(1), dropped.at(2)});
        list->sendFromLibrary(query.get());
        QSignalSpy updated(list, &playlist::libraryUpdated);

        // Nothing is selected, so nothing is deleted and no update is signalled.
        list->removeFromLibraryAction->trigger();
        QCOMPARE(updated.count(), 0);
        QCOMPARE(list->tree->topLevelItemCount(), 4);

        list->markAsActive(dropped.at(2));
        // Rows 0, 2 and 3 are the three /drop songs; row 1 is a library song that must survive.
        for (int row : {0, 2, 3})
            list->tree->topLevelItem(row)->setSelected(true);
        list->removeFromLibraryAction->trigger();

        QCOMPARE(updated.count(), 1);
        QCOMPARE(sources(), QStringList({path(0)}));
        QCOMPARE(storedSources(QStringLiteral("WHERE source LIKE '/drop/%'")), QStringList());
        QCOMPARE(storedSources(QStringLiteral("WHERE source LIKE '/music/song%'")).size(), 6);
        // The playing row was one of the removed songs, so no row is playing afterwards.
        QCOMPARE(list->activeItem, nullptr);
    }

    // A song the library refuses to delete stays in the list, still the playing row and still
    // selected.
    void refusedRemovalKeepsTheRow()
    {
        const QString removed = QStringLiteral("/keep/a.mp3");
        const QString kept = QStringLiteral("/keep/b.mp3");
        QVERIFY(playlistFixture::store({{removed, {}, {}, {}, 1}, {kept, {}, {}, {}, 1}}));
        const auto songs = playlistFixture::query({removed, kept});
        list->sendFromLibrary(songs.get());
        list->markAsActive(kept);
        QSqlQuery query;
        // A temporary trigger lets the library delete one song and refuse the other.
        QVERIFY(query.exec(QStringLiteral("CREATE TEMP TRIGGER keep BEFORE DELETE ON songs WHEN old.source = '%1' "
                                          "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                               .arg(kept)));
        list->tree->selectAll();
        list->removeFromLibraryAction->trigger();
        QVERIFY(query.exec(QStringLiteral("DROP TRIGGER keep")));

        QCOMPARE(sources(), QStringList({kept}));
        QCOMPARE(list->activeItem, list->tree->topLevelItem(0));
        QVERIFY(list->tree->topLevelItem(0)->isSelected());
        QCOMPARE(storedSources(QStringLiteral("WHERE source LIKE '/keep/%'")), QStringList({kept}));
        // Removes both test songs, so the library is back to its six songs.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM songs WHERE source LIKE '/keep/%'")));
    }

    void removeFromPlaylistLeavesTheLibraryAlone()
    {
        fill({0, 1, 2});
        // Row 1, the playing row, is among those removed.
        list->markAsActive(path(1));
        list->tree->topLevelItem(1)->setSelected(true);
        list->tree->topLevelItem(2)->setSelected(true);
        QSignalSpy updated(list, &playlist::libraryUpdated);
        QSignalSpy ended(list, &playlist::playlistEnd);

        list->removeFromPlaylistAction->trigger();

        QCOMPARE(sources(), QStringList({path(0)}));
        QCOMPARE(updated.count(), 0);
        QCOMPARE(storedSources(QStringLiteral("WHERE source LIKE '/music/song%'")).size(), 6);
        // The playing row is gone: "Next" finds no active row.
        list->activeNext();
        QCOMPARE(ended.count(), 1);
    }

    // A scattered selection goes; the rows left keep their order and the playing row.
    void removingScatteredRowsKeepsTheRest()
    {
        QList<int> songs;
        // 300 rows cycle through the six songs; every even row is selected below.
        for (int i = 0; i < 300; ++i)
            songs << i % 6;
        fill(songs);
        list->markAsActive(path(1));
        QTreeWidgetItem *playing = list->activeItem;
        for (int row = 0; row < 300; row += 2)
            list->tree->topLevelItem(row)->setSelected(true);
        // markAsActive marked the first row holding path(1), which is row 1.
        QCOMPARE(playing, list->tree->topLevelItem(1));

        list->removeFromPlaylistAction->trigger();

        QCOMPARE(list->tree->topLevelItemCount(), 150);
        for (int row = 0; row < 150; ++row)
            QCOMPARE(list->tree->topLevelItem(row)->text(0), path((2 * row + 1) % 6));
        QCOMPARE(list->activeItem, playing);
        list->tree->topLevelItem(0)->setSelected(true);
        list->tree->topLevelItem(3)->setSelected(true);
        // With rows 0 and 3 selected, the topmost selected row is returned.
        QCOMPARE(list->firstSelectedRow(), list->tree->topLevelItem(0));
    }

    void savedPlaylistHoldsOnePathPerLine()
    {
        const QString odd = QStringLiteral("/music/Sigur Rós/ágætis byrjun.mp3");
        // A file name may hold a line break; it goes out as a file URL so that it stays one line.
        const QString broken = QStringLiteral("/music/two\nlines\r.mp3");
        QVERIFY(playlistFixture::store({{odd, {}, {}, {}, 1}, {broken, {}, {}, {}, 1}}));
        const auto query = playlistFixture::query({path(0), odd, broken});
        list->sendFromLibrary(query.get());

        const QString file = env->path(QStringLiteral("saved.m3u"));
        QVERIFY(list->writePLS(file));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Plain paths, including non-ASCII ones, go out as UTF-8 text; the path with line breaks
        // goes out as a file URL with them escaped.
        QCOMPARE(saved.readAll(),
                 (path(0) + QLatin1Char('\n') + odd + QStringLiteral("\nfile:///music/two%0Alines%0D.mp3\n")).toUtf8());

        // A cancelled dialog gives an empty name.
        QVERIFY(!list->writePLS(QString()));
        // A directory that does not exist also makes the write fail.
        QVERIFY(!list->writePLS(env->path(QStringLiteral("missing/dir/x.m3u"))));
    }

    // A save that fails half-way (a full disk) reports failure and keeps the old file whole.
    void failedSaveKeepsTheOldPlaylistFile()
    {
        const QString file = env->path(QStringLiteral("kept.m3u"));
        fill({0});
        QVERIFY(list->writePLS(file));
        const auto readFile = [&file] {
            QFile saved(file);
            return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
        };
        const QByteArray old = readFile();
        QVERIFY(!old.isEmpty());
        // Two hundred more rows make the file larger than the old one.
        fillUnplayable(200);
        {
            // The limit exists only inside this block, so the write below fails and the file is
            // read again after the limit is gone.
            const fileSizeLimit limit(1000);
            QVERIFY(!list->writePLS(file));
        }
        QCOMPARE(readFile(), old);
        // Apart from the kept file, nothing matching its name is left in the directory.
        QCOMPARE(QDir(env->workDir()).entryList({QStringLiteral("kept.m3u*")}, QDir::Files),
                 QStringList{QStringLiteral("kept.m3u")});
    }

    void playPicksTheSelectionOrTheFirstRow()
    {
        QSignalSpy requested(list, &playlist::sourceRequested);
        QSignalSpy activated(list, &playlist::sourceActivated);
        // With an empty list, neither signal is emitted.
        list->prepareSource();
        QCOMPARE(requested.count() + activated.count(), 0);

        fill({0, 1, 2, 3});
        list->prepareSource();
        // With no selection, the first row is requested.
        QCOMPARE(requested.takeFirst().at(0).toString(), path(0));

        // Selected bottom-up, the upper row still goes first; a menu action is not the tree.
        list->tree->topLevelItem(3)->setSelected(true);
        list->tree->topLevelItem(2)->setSelected(true);
        QAction play;
        connect(&play, &QAction::triggered, list, &playlist::prepareSource);
        play.trigger();
        // A menu action gives sourceRequested, never sourceActivated.
        QCOMPARE(requested.takeFirst().at(0).toString(), path(2));
        QCOMPARE(activated.count(), 0);
    }

    void doubleClickPlaysTheRowNow()
    {
        fill({0, 1, 2});
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QSignalSpy requested(list, &playlist::sourceRequested);
        QSignalSpy activated(list, &playlist::sourceActivated);

        const QPoint centre = list->tree->visualItemRect(list->tree->topLevelItem(1)).center();
        // The click selects the row and the double click activates it; the test expects one
        // activation and no request.
        QTest::mouseClick(list->tree->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->tree->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(list->tree->viewport(), Qt::LeftButton, {}, centre);

        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), path(1));
        QCOMPARE(requested.count(), 0);
    }

    void playingRowIsColouredAndTitled_data()
    {
        QTest::addColumn<QString>("trackNo");
        QTest::addColumn<QString>("title");
        // With a track number the title reads "number. artist - title".
        QTest::newRow("numbered") << QStringLiteral("3") << QStringLiteral("3. A - T");
        QTest::newRow("no number") << QString() << QStringLiteral("A - T");
    }

    void playingRowIsColouredAndTitled()
    {
        QFETCH(QString, trackNo);
        QFETCH(QString, title);
        QVERIFY(playlistFixture::store(
            {{QStringLiteral("/tmp/t.mp3"), trackNo, QStringLiteral("A"), QStringLiteral("T"), 1}}));
        // The same file in rows 1 and 2, so the test can tell which duplicate gets marked.
        const auto query =
            playlistFixture::query({path(0), QStringLiteral("/tmp/t.mp3"), QStringLiteral("/tmp/t.mp3")});
        list->sendFromLibrary(query.get());
        QSignalSpy titles(list, &playlist::updateWindowTitle);

        list->markAsActive(QStringLiteral("/tmp/t.mp3"));

        QCOMPARE(titles.count(), 1);
        QCOMPARE(titles.at(0).at(0).toString(), title);
        // The first row holding the path is marked, and only that row is coloured.
        QCOMPARE(list->activeItem, list->tree->topLevelItem(1));
        QVERIFY(playlistFixture::rowColoured(list->tree->topLevelItem(1), QColor(200, 220, 235), QColor(3, 14, 31)));
        QVERIFY(!list->tree->topLevelItem(2)->data(0, Qt::BackgroundRole).isValid());
        QVERIFY(!list->tree->topLevelItem(0)->data(0, Qt::ForegroundRole).isValid());

        // An unknown path changes neither the playing row nor the title.
        list->markAsActive(QStringLiteral("/tmp/nowhere.mp3"));
        list->markAsDecline(QStringLiteral("/tmp/nowhere.mp3"));
        QCOMPARE(list->activeItem, list->tree->topLevelItem(1));
        QCOMPARE(titles.count(), 1);

        // Stopping clears the colours and the playing row and sends an empty title.
        list->unmark(nowPlaying::StoppedByUser);
        QVERIFY(playlistFixture::rowColoured(list->tree->topLevelItem(1), Qt::white, Qt::black));
        QCOMPARE(list->activeItem, nullptr);
        QCOMPARE(titles.count(), 2);
        QCOMPARE(titles.at(1).at(0).toString(), QString());
    }

    void continuousOrderWalksTheList()
    {
        QSignalSpy activated(list, &playlist::sourceActivated);
        QSignalSpy ended(list, &playlist::playlistEnd);
        // On an empty list, Next emits nothing, while Prev signals the end.
        list->activeNext();
        QCOMPARE(activated.count() + ended.count(), 0);
        list->activePrev();
        QCOMPARE(ended.count(), 1);

        fill({0, 1, 2});
        // With rows but no playing row, Next signals the end.
        list->activeNext();
        QCOMPARE(ended.count(), 2);

        QSettings().setValue(settingsKeys::playbackSequence, QStringLiteral("continuous"));
        list->markAsActive(path(1));
        // In continuous order, a natural end moves on to the next row and uncolours the old one.
        list->unmark(nowPlaying::EndOfSource);
        QVERIFY(playlistFixture::rowColoured(list->tree->topLevelItem(1), Qt::white, Qt::black));
        QCOMPARE(activated.takeFirst().at(0).toString(), path(2));
        list->markAsActive(path(2));
        list->activeNext();
        QCOMPARE(ended.count(), 3);
        list->activePrev();
        QCOMPARE(activated.takeFirst().at(0).toString(), path(1));
        list->markAsActive(path(0));
        // Prev from the first row ends the list rather than wrapping round.
        list->activePrev();
        QCOMPARE(ended.count(), 4);
        QCOMPARE(activated.count(), 0);
    }

    void randomOrderDrawsAnyRow()
    {
        QSettings().setValue(settingsKeys::playbackSequence, QStringLiteral("random"));
        fill({3});
        QSignalSpy activated(list, &playlist::sourceActivated);
        QSignalSpy ended(list, &playlist::playlistEnd);
        list->markAsActive(path(3));
        // A one-row list in random order picks that row on every end.
        for (int i = 0; i < 3; ++i)
            list->unmark(nowPlaying::EndOfSource);
        QCOMPARE(activated.count(), 3);
        for (const QList<QVariant> &call : activated)
            QCOMPARE(call.at(0).toString(), path(3));

        fill({0, 1, 2, 3, 4, 5});
        list->markAsActive(path(2));
        // With row 2 playing, the test expects Prev to go to the row above in random order too.
        list->activePrev();
        QCOMPARE(activated.last().at(0).toString(), path(1));
        QCOMPARE(ended.count(), 0);
    }

    void declinedRowIsGreyAndSkipped()
    {
        fill({0, 1, 2, 3});
        Controller controller(list, {path(1), path(3)});
        QSignalSpy titles(list, &playlist::updateWindowTitle);

        list->markAsActive(path(0));
        list->unmark(nowPlaying::EndOfSource);
        // From row 0 the pick passes over declined row 1 and plays row 2.
        QTRY_COMPARE(controller.played, QStringList({path(2)}));
        QVERIFY(playlistFixture::rowColoured(list->tree->topLevelItem(1), Qt::white, Qt::gray));
        QCOMPARE(titles.last().at(0).toString(), QStringLiteral("3. Artist 2 - Title 2"));

        // A declined last row: the end of the list stops playback and the row turns white/black.
        list->unmark(nowPlaying::EndOfSource);
        QTRY_COMPARE(controller.stops, 1);
        QVERIFY(playlistFixture::rowColoured(list->tree->topLevelItem(3), Qt::white, Qt::black));
        // Row 1 stays grey after playback stops; only the last declined row goes back to white and
        // black.
        QVERIFY(playlistFixture::rowColoured(list->tree->topLevelItem(1), Qt::white, Qt::gray));
        QCOMPARE(list->activeItem, nullptr);
        QCOMPARE(titles.last().at(0).toString(), QString());
    }

    void tenThousandUnplayableRowsEndWithoutDeepening()
    {
        fillUnplayable(10000);
        Controller controller(list, {}, true);
        list->tree->topLevelItem(0)->setSelected(true);
        // Emitting itemActivated acts as a double click on row 0.
        emit list->tree->itemActivated(list->tree->topLevelItem(0), 0);

        QTRY_VERIFY_WITH_TIMEOUT(controller.stops == 1, 60000);
        QCOMPARE(controller.declined, 10000);
        // Each pick starts from the event loop, so the depth of the stack stays that of one pick.
        QVERIFY2(controller.deepest < 64 * 1024, QByteArray::number(qlonglong(controller.deepest)));
    }

    void randomOrderWithoutPlayableRowStops()
    {
        QSettings().setValue(settingsKeys::playbackSequence, QStringLiteral("random"));
        fillUnplayable(50);
        Controller controller(list, {}, true);
        list->activeNext();
        QTRY_COMPARE(controller.stops, 1);
        QCOMPARE(controller.declined, 50);
        // One round: every row tried once.
        QCOMPARE(QSet<QString>(controller.tried.cbegin(), controller.tried.cend()).size(), 50);
    }

    void randomOrderFindsTheOnePlayableRow()
    {
        QSettings().setValue(settingsKeys::playbackSequence, QStringLiteral("random"));
        fillUnplayable(200);
        const QString playable = list->tree->topLevelItem(137)->text(0);
        Controller controller(list, {}, true, playable);
        // Every round starts from a stop, and each must find row 137 without reaching the end.
        for (int round = 0; round < 5; ++round) {
            controller.played.clear();
            list->unmark(nowPlaying::StoppedByUser);
            list->activeNext();
            QTRY_COMPARE(controller.played, QStringList({playable}));
            QCOMPARE(controller.stops, 0);
        }
    }

    // Rows removed while a random run goes through unplayable rows: the rows it has not tried
    // yet are still tried, and the playable one is found.
    void removingRowsDuringARandomRunKeepsTheUntriedRows()
    {
        QSettings().setValue(settingsKeys::playbackSequence, QStringLiteral("random"));
        fillUnplayable(20);
        const QString playable = list->tree->topLevelItem(19)->text(0);
        Controller controller(list, {}, true, playable);
        int activations = 0;
        // sourceActivated is emitted after Controller connected in its constructor, so this
        // handler runs after Controller's own handler for the same emission.
        const QMetaObject::Connection removing = connect(list, &playlist::sourceActivated, list, [&] {
            // After the second decline, the grey row is removed, as a user tidying up would.
            if (++activations == 2 && list->activeItem) {
                list->tree->clearSelection();
                list->activeItem->setSelected(true);
                // Queued, so the removal runs from the event loop between two picks, not inside
                // the emission.
                QMetaObject::invokeMethod(list->removeFromPlaylistAction, &QAction::trigger, Qt::QueuedConnection);
            }
        });
        list->activeNext();
        // Waits for either outcome, so a failed run does not wait out the whole timeout.
        QTRY_VERIFY(!controller.played.isEmpty() || controller.stops > 0);
        // The handler captures locals by reference and the list outlives this function, so the
        // connection must go first.
        disconnect(removing);
        QCOMPARE(controller.played, QStringList({playable}));
        QCOMPARE(controller.stops, 0);
    }

    void stopDropsThePickAfterADecline()
    {
        fill({0, 1, 2});
        QSignalSpy activated(list, &playlist::sourceActivated);
        list->markAsDecline(path(0));
        // A stop right after a decline cancels the pick that would follow.
        list->unmark(nowPlaying::StoppedByUser);
        QTest::qWait(20);
        QCOMPARE(activated.count(), 0);

        list->markAsDecline(path(0));
        // A row that starts playing after a decline also cancels the pending pick.
        list->markAsActive(path(2));
        QTest::qWait(20);
        QCOMPARE(activated.count(), 0);

        list->markAsDecline(path(1));
        // Left alone, the pick after a decline runs from the event loop and finds the next row.
        QTRY_COMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), path(2));
    }

private:
    // Answers the playlist the way the controller does, inside the emission: a source in
    // `unplayable` (or every source when `declineAll`, except `playable`) is declined, any other
    // one is stopped if something plays, then accepted; playlistEnd() stops.
    struct Controller
    {
        // Handlers run inside the emission, so a decline or start reaches the playlist before emit
        // returns.
        Controller(playlist *list, const QStringList &unplayable, bool declineAll = false,
                   const QString &playable = QString())
        {
            char top;
            // The address of a local in the constructor's frame is the reference point for
            // measuring how deep the handlers run.
            base = &top;
            auto start = [this, list, unplayable, declineAll, playable](const QString &source) {
                char here;
                // The distance between this frame and the constructor's frame grows if picks nest
                // inside one another.
                deepest = qMax(deepest, std::abs(base - &here));
                tried << source;
                // A decline counts and returns without touching the playing state.
                if ((declineAll && source != playable) || unplayable.contains(source)) {
                    ++declined;
                    list->markAsDecline(source);
                    return;
                }
                // As with the controller, a song already playing is stopped before the next one is
                // marked.
                if (playing)
                    list->unmark(nowPlaying::StoppedByUser);
                playing = true;
                played << source;
                list->markAsActive(source);
            };
            connections << QObject::connect(list, &playlist::sourceActivated, start);
            connections << QObject::connect(list, &playlist::sourceRequested, start);
            // The end of the list is treated as a stop by the user.
            connections << QObject::connect(list, &playlist::playlistEnd, [this, list] {
                ++stops;
                playing = false;
                list->unmark(nowPlaying::StoppedByUser);
            });
        }
        // The lambdas capture this, and the playlist outlives the Controller, so the connections
        // are removed here.
        ~Controller()
        {
            for (const QMetaObject::Connection &connection : connections)
                QObject::disconnect(connection);
        }

        QList<QMetaObject::Connection> connections;
        const char *base = nullptr;
        std::ptrdiff_t deepest = 0;
        bool playing = false;
        int declined = 0;
        int stops = 0;
        QStringList played;
        QStringList tried;
    };

    void fill(const QList<int> &songs)
    {
        QStringList paths;
        for (int song : songs)
            paths << path(song);
        const auto query = playlistFixture::query(paths);
        // sendFromLibrary replaces the whole list with these songs.
        list->sendFromLibrary(query.get());
    }

    void fillUnplayable(int count)
    {
        // These paths have no library entry and a length of 0, and they are appended after any
        // rows already in the list.
        for (int i = 0; i < count; ++i)
            list->addRow(QStringLiteral("/nowhere/%1.mp3").arg(i), QString(), QString(), QString(), 0);
    }

    // The paths in column 0, top to bottom.
    QStringList sources() const
    {
        QStringList paths;
        for (int i = 0; i < list->tree->topLevelItemCount(); ++i)
            paths << list->tree->topLevelItem(i)->text(0);
        return paths;
    }

    // Created in initTestCase and deleted in cleanupTestCase, after the database is closed.
    TestEnvironment *env = nullptr;
    // A new playlist for every test function, created in init and deleted in cleanup.
    playlist *list = nullptr;
};

QTEST_MAIN(TestPlaylist)
#include "test_playlist.moc"
