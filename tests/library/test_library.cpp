/*
 * Exercises the library panel against a songs table that is refilled before every test. The panel
 * lists artists or albums, narrows them as text is typed, hands the selected songs over as live
 * queries through its send and add signals, removes albums, switches view modes, saves its
 * settings, and finds, caches and refreshes album covers. Each test builds a fresh panel and
 * drives it through its combo box, line edit, tool button and the list's actions, found by their
 * text. It then checks the items, the rows caught by listen, the database or the cover cache file.
 * Tests that open the properties dialog arm closeDialogWhenShown first, because the dialog runs
 * modally.
 */
#include "cachebytes.h"
#include "common/database.h"
#include "dialogs/albumprop.h"
#include "library/library.h"
#include "testenvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// One fixture row: dir is relative to the test's music directory, and file is joined to it to form
// the song's source path.
struct Song
{
    const char *artist;
    const char *title;
    const char *album;
    const char *dir;
    const char *file;
};

// Alpha's songs are not neighbours in the table, and the album "Mixed" has two artists.
const Song songs[] = {
    {"Alpha", "One", "First", "alpha1", "01.mp3"},   {"beta", "Two", "Second", "beta", "01.mp3"},
    {"Alpha", "Three", "Third", "alpha2", "01.mp3"}, {"Gamma", "Gee", "Mixed", "mixed", "01.mp3"},
    {"Alpha", "Xylo", "Mixed", "mixed", "02.mp3"},   {"beta", "Twin", "Second", "beta", "02.mp3"},
};

// Collects the item texts in row order, so a comparison also checks how the panel sorted them.
QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->item(i)->text());
    return result;
}

// Returns the first item whose text matches name exactly, or null when none does; select
// dereferences the result unchecked.
QListWidgetItem *itemNamed(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// What an item shows: "placeholder", or the size of its cover as "WxH".
QString iconOf(QListWidget *list, const QString &name)
{
    QListWidgetItem *item = itemNamed(list, name);
    // "none" covers both a missing item and an item with no icon at all.
    if (!item || item->icon().availableSizes().isEmpty())
        return QStringLiteral("none");
    // The first available size is the size the panel gave the icon, e.g. 120x60 for a 500x250
    // cover.
    const QSize size = item->icon().availableSizes().first();
    const QImage shown = item->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    // Both images are converted to ARGB32 so that only their pixels, not their formats, decide
    // whether the placeholder is shown.
    if (shown == QImage(QStringLiteral(":images/album.png")).convertToFormat(QImage::Format_ARGB32))
        return QStringLiteral("placeholder");
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Looks among the list widget's own actions by visible text; tests call trigger on the result
// directly.
QAction *actionNamed(QListWidget *list, const QString &text)
{
    for (QAction *action : list->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The selection is cleared first, so only the named items end up selected, whatever an earlier
// step selected.
void select(QListWidget *list, const QStringList &names)
{
    list->clearSelection();
    for (const QString &name : names)
        itemNamed(list, name)->setSelected(true);
}

// The file format follows the suffix of path; a failed QVERIFY here marks the test failed but
// returns only from this helper.
void writeImage(const QString &path, const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

} // namespace

// Qt Test runs each private slot as a test function in declaration order, calls init before each
// one and each data row, and uses a *_data slot to supply rows for the function of the same name.
class TestLibrary : public QObject
{
    Q_OBJECT

private slots:
    // The environment and the database stay open for the whole run; every QSqlQuery below that is
    // built without a connection name uses the default connection.
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
    }

    void init()
    {
        // Clearing settings and removing the cover cache and the music tree makes every panel
        // start in artist grouping, with its covers still to be found.
        TestEnvironment::clearSettings();
        QFile::remove(env->path(QStringLiteral("albumcovers.th")));
        QDir(env->path(QStringLiteral("music"))).removeRecursively();
        QSqlQuery query;
        // Emptying the table also removes rows a previous test added, such as the 1500 extra
        // artists.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM songs")));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, track_no, length, disc, "
                                             "album_art, source) VALUES (?,?,?,?,?,?,?,?)")));
        // Track numbers run from 1 to 6 across all songs in array order and are bound as text.
        int track = 0;
        for (const Song &song : songs) {
            // Each song's directory is created so that tests can drop cover images into it;
            // "mixed" and "beta" each hold two songs.
            const QString dir = musicDir(QLatin1String(song.dir));
            QVERIFY(QDir().mkpath(dir));
            // Values are bound in the column order of the INSERT: album_art gets the artist's
            // name, and source gets the full path, e.g. <music>/beta/02.mp3 for Twin.
            for (const QVariant &value :
                 {QVariant(QLatin1String(song.artist)), QVariant(QLatin1String(song.title)),
                  QVariant(QLatin1String(song.album)), QVariant(QString::number(++track)), QVariant(180),
                  QVariant(QStringLiteral("1")), QVariant(QLatin1String(song.artist)),
                  QVariant(dir + QLatin1Char('/') + QLatin1String(song.file))})
                query.addBindValue(value);
            // Rows are stored in array order, which the tests on sending order and on the album
            // artist rely on.
            QVERIFY(query.exec());
        }
    }

    // Deleted once, after the last test function.
    void cleanupTestCase() { delete env; }

    // With cleared settings the panel starts in artist grouping and list mode with 16x16 icons.
    void freshSettingsShowArtistsInListMode()
    {
        library panel;
        panel.refresh();
        QListWidget *list = listOf(panel);
        QCOMPARE(list->viewMode(), QListView::ListMode);
        QCOMPARE(list->iconSize(), QSize(16, 16));
        // Each artist once, in case-insensitive order, however its songs are spread.
        QCOMPARE(texts(list), (QStringList{"Alpha", "beta", "Gamma"}));
        // In list mode the tooltip repeats the item's text.
        QCOMPARE(list->item(1)->toolTip(), QStringLiteral("beta"));
        // List mode aligns text left; icon mode centres it, as viewModesAndSettings checks.
        QCOMPARE(list->item(1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        // The artist grouping restored at start-up leaves the cover action enabled until the
        // grouping changes.
        QVERIFY(actionNamed(list, QStringLiteral("Refresh album covers"))->isEnabled());
    }

    // The items go into the list without the model announcing each one: the view must still lay
    // them out and take a click on the last one, also when the list already had items.
    void refreshedItemsAreLaidOutAndTakeClicks()
    {
        library panel;
        // The panel must be shown and exposed; otherwise items get no visual rectangle and the
        // click has no target.
        panel.resize(400, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QListWidget *list = listOf(panel);
        // Album grouping fills the list before refresh, so the refresh replaces items that are
        // already there.
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        panel.refresh();
        // In album grouping the last item is "Third", after First, Mixed and Second.
        QListWidgetItem *last = list->item(list->count() - 1);
        QCOMPARE(last->text(), QStringLiteral("Third"));
        // QTRY waits until layout has given the item a valid rectangle.
        QTRY_VERIFY(list->visualItemRect(last).isValid());
        const QPoint centre = list->visualItemRect(last).center();
        // Confirms that the point maps back to "Third" before clicking on it.
        QCOMPARE(list->indexAt(centre).data().toString(), QStringLiteral("Third"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        // The click must select exactly that item and nothing else.
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{last});
    }

    void groupingByAlbum()
    {
        library panel;
        panel.refresh();
        QListWidget *list = listOf(panel);
        QAction *refreshCovers = actionNamed(list, QStringLiteral("Refresh album covers"));
        auto *combo = panel.findChild<QComboBox *>();
        // Index 1 carries "album" as data; index 0 is the artist grouping the panel starts in.
        QCOMPARE(combo->itemData(1).toString(), QStringLiteral("album"));

        combo->setCurrentIndex(1);
        QCOMPARE(texts(list), (QStringList{"First", "Mixed", "Second", "Third"}));
        // Switching the grouping to albums enables the cover action, and going back to artists
        // disables it.
        QVERIFY(refreshCovers->isEnabled());
        combo->setCurrentIndex(0);
        QCOMPARE(texts(list), (QStringList{"Alpha", "beta", "Gamma"}));
        QVERIFY(!refreshCovers->isEnabled());
    }

    // Typed text is matched against titles, albums and artists in any case, and the expected list
    // holds the groups with a match. For example, "ee" occurs in "Gee" (Gamma, album Mixed) and
    // "Three" (Alpha, album Third), and "se" occurs only in the album "Second", whose artist is
    // beta.
    void search_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("title, by artist") << 0 << "ee" << QStringList{"Alpha", "Gamma"};
        QTest::newRow("title, by album") << 1 << "ee" << QStringList{"Mixed", "Third"};
        QTest::newRow("album, by artist") << 0 << "se" << QStringList{"beta"};
        QTest::newRow("artist, any case") << 1 << "GAM" << QStringList{"Mixed"};
        QTest::newRow("nothing matches") << 0 << "zz" << QStringList{};
    }

    void search()
    {
        QFETCH(int, grouping);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(grouping);
        QListWidget *list = listOf(panel);
        // The spy is created after the grouping change, so it counts only the rebuilds caused by
        // typing.
        QSignalSpy rebuilt(list->model(), &QAbstractItemModel::modelReset);
        QTest::keyClicks(panel.findChild<QLineEdit *>(), typed);
        QCOMPARE(rebuilt.size(), typed.size()); // every keystroke refreshes
        QCOMPARE(texts(list), expected);
    }

    void activatingAnItemSendsItsSongs()
    {
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        // Listeners must be connected before the key press, because a handed query can only be
        // read during the emission.
        Received sent = listen(panel, &library::sendRequested);
        Received added = listen(panel, &library::addRequested);
        list->setCurrentItem(itemNamed(list, QStringLiteral("Second")));
        // Return activates the current item, which must send rather than add.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(sent->size(), 1);
        QCOMPARE(added->size(), 0);
        // listen sorts the rows, so "Twin" comes before "Two" whatever order the query gives.
        QCOMPARE(sent->first(), (QStringList{"beta/Twin", "beta/Two"}));
    }

    void addWithTwoAlbumsAppendsBoth()
    {
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        Received sent = listen(panel, &library::sendRequested);
        Received added = listen(panel, &library::addRequested);
        select(list, {QStringLiteral("First"), QStringLiteral("Mixed")});
        actionNamed(list, QStringLiteral("Add to playlist"))->trigger();
        QCOMPARE(sent->size(), 0);
        QCOMPARE(added->size(), 1);
        // Mixed brings the songs of both its artists, Alpha and Gamma.
        QCOMPARE(added->first(), (QStringList{"Alpha/One", "Alpha/Xylo", "Gamma/Gee"}));
    }

    // Songs go in the order they were stored, whatever the selection's order and the titles.
    void sentSongsKeepTheStoredOrder()
    {
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        QStringList sources;
        // Unlike listen, the query is read unsorted; column 4 is source, and section(-2) keeps the
        // last two path parts, e.g. "<music>/beta/01.mp3" becomes "beta/01.mp3".
        connect(&panel, &library::sendRequested, this, [&sources](QSqlQuery *query) {
            while (query->next())
                sources.append(query->value(4).toString().section(QLatin1Char('/'), -2));
        });
        // Second is selected before Mixed, yet rows 2, 4, 5 and 6 must come out in their stored
        // order: beta/01, mixed/01, mixed/02, beta/02.
        select(list, {QStringLiteral("Second"), QStringLiteral("Mixed")});
        actionNamed(list, QStringLiteral("Send to playlist"))->trigger();
        QCOMPARE(sources, (QStringList{"beta/01.mp3", "mixed/01.mp3", "mixed/02.mp3", "beta/02.mp3"}));
    }

    void nothingSelectedRequestsNothing()
    {
        library panel;
        panel.refresh();
        QListWidget *list = listOf(panel);
        Received sent = listen(panel, &library::sendRequested);
        Received added = listen(panel, &library::addRequested);
        actionNamed(list, QStringLiteral("Send to playlist"))->trigger();
        actionNamed(list, QStringLiteral("Add to playlist"))->trigger();
        // With no item selected, neither action may emit.
        QCOMPARE(sent->size() + added->size(), 0);
    }

    // A look-up that fails hands nothing over: sending it would empty the playlist.
    void failedLookUpRequestsNothing()
    {
        library panel;
        panel.refresh();
        QListWidget *list = listOf(panel);
        Received sent = listen(panel, &library::sendRequested);
        select(list, {QStringLiteral("Alpha")});
        QSqlQuery query;
        // Renaming the table makes the panel's look-up fail while the action runs.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE songs RENAME TO songs_away")));
        actionNamed(list, QStringLiteral("Send to playlist"))->trigger();
        // The table is renamed back before the comparison, so a failing comparison does not leave
        // later tests without it.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE songs_away RENAME TO songs")));
        QCOMPARE(sent->size(), 0);
    }

    // Every artist of a large library selected at once: all their songs go, however many.
    void everyArtistOfALargeLibraryIsSent()
    {
        // Each added row is its own artist, so the list grows from 3 to 1503 items.
        constexpr int added = 1500;
        QSqlDatabase db = QSqlDatabase::database();
        // One transaction keeps 1500 inserts quick; the columns left out take their defaults.
        QVERIFY(db.transaction());
        QSqlQuery query;
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO songs (artist, title, source) VALUES (?,?,?)")));
        for (int i = 0; i < added; ++i) {
            query.addBindValue(QStringLiteral("Artist %1").arg(i));
            query.addBindValue(QStringLiteral("Song"));
            query.addBindValue(musicDir(QStringLiteral("many/%1.mp3").arg(i)));
            QVERIFY(query.exec());
        }
        QVERIFY(db.commit());
        library panel;
        panel.refresh();
        QListWidget *list = listOf(panel);
        QCOMPARE(list->count(), added + 3);
        list->selectAll();
        Received sent = listen(panel, &library::sendRequested);
        actionNamed(list, QStringLiteral("Send to playlist"))->trigger();
        QCOMPARE(sent->size(), 1);
        // All 1500 added songs plus the six fixture songs arrive in a single emission.
        QCOMPARE(sent->first().size(), added + int(std::size(songs)));
    }

    void artistFoundBySearchSendsAllItsSongs()
    {
        library panel;
        QListWidget *list = listOf(panel);
        // "xy" matches only the title "Xylo", which leaves Alpha as the only item.
        QTest::keyClicks(panel.findChild<QLineEdit *>(), QStringLiteral("xy"));
        QCOMPARE(texts(list), QStringList{"Alpha"});
        Received sent = listen(panel, &library::sendRequested);
        select(list, {QStringLiteral("Alpha")});
        actionNamed(list, QStringLiteral("Send to playlist"))->trigger();
        QCOMPARE(sent->size(), 1);
        // Sending the searched artist sends all three of Alpha's songs, not just the one that
        // matched.
        QCOMPARE(sent->first(), (QStringList{"Alpha/One", "Alpha/Three", "Alpha/Xylo"}));
    }

    void removingAnAlbumDeletesEveryRowOfIt()
    {
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        // The panel must announce the removal exactly once.
        QSignalSpy dropped(&panel, &library::contentDropped);
        select(list, {QStringLiteral("Mixed")});
        actionNamed(list, QStringLiteral("Remove from library"))->trigger();
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(texts(list), (QStringList{"First", "Second", "Third"}));
        // SUM(album = 'Mixed') counts the rows left in Mixed; six rows minus Mixed's two leaves
        // four.
        QSqlQuery query(QStringLiteral("SELECT COUNT(*), SUM(album = 'Mixed') FROM songs"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 4);
        QCOMPARE(query.value(1).toInt(), 0);
    }

    // An album whose rows the library refuses to delete stays listed; the others still go.
    void refusedRemovalKeepsTheAlbum()
    {
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        QSqlQuery query;
        // The TEMP trigger aborts any delete of a Mixed row, so removing Mixed fails while First
        // can still go.
        QVERIFY(query.exec(QStringLiteral("CREATE TEMP TRIGGER keep BEFORE DELETE ON songs WHEN old.album = 'Mixed' "
                                          "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        select(list, {QStringLiteral("First"), QStringLiteral("Mixed")});
        actionNamed(list, QStringLiteral("Remove from library"))->trigger();
        // The trigger is dropped before the comparisons, so a failure does not carry it into later
        // tests.
        QVERIFY(query.exec(QStringLiteral("DROP TRIGGER keep")));
        QCOMPARE(texts(list), (QStringList{"Mixed", "Second", "Third"}));
        // First's row is gone from the table, not just from the list.
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM songs WHERE album = 'First'")) && query.next());
        QCOMPARE(query.value(0).toInt(), 0);
    }

    void propertiesOnlyInAlbumGrouping()
    {
        library panel;
        panel.refresh();
        QListWidget *list = listOf(panel);
        QAction *properties = actionNamed(list, QStringLiteral("Properties"));
        select(list, {QStringLiteral("Alpha")});
        properties->trigger(); // artist grouping: returns without a dialog
        QVERIFY(!findDialog());

        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        select(list, {QStringLiteral("Mixed")});
        // A QPointer becomes null once the dialog is deleted, which is how the last check sees the
        // deletion.
        QPointer<albumProp> seen;
        QString title;
        QString artist;
        closeDialogWhenShown([&](albumProp *dialog) {
            seen = dialog;
            // The text of the first QLabel found in the dialog is taken as the album name it
            // shows.
            title = dialog->findChild<QLabel *>()->text();
            artist = dialog->albumArtist();
        });
        properties->trigger();
        QCOMPARE(title, QStringLiteral("Mixed"));
        // The album artist of the first song stored (Gamma's), not of the first in title order.
        QCOMPARE(artist, QStringLiteral("Gamma"));
        QVERIFY(!seen); // deleted when it closed
    }

    void viewModesAndSettings()
    {
        {
            library panel;
            panel.findChild<QComboBox *>()->setCurrentIndex(1);
            QTest::keyClicks(panel.findChild<QLineEdit *>(), QStringLiteral("ee"));
            QListWidget *list = listOf(panel);
            // The tool button toggles between list and icon mode.
            panel.findChild<QToolButton *>()->click();
            QCOMPARE(list->viewMode(), QListView::IconMode);
            QCOMPARE(list->gridSize(), QSize(120, 120));
            QCOMPARE(list->iconSize(), QSize(80, 80));
            QCOMPARE(list->movement(), QListView::Static);
            // The grouping and search survive the mode switch, and icon mode centres the text.
            QCOMPARE(texts(list), (QStringList{"Mixed", "Third"})); // grouping and search kept
            QCOMPARE(list->item(0)->textAlignment(), int(Qt::AlignHCenter));
            panel.saveSettings();
        }
        QSettings settings;
        // filter 1 is the album grouping and viewmode 1 is icon mode; the panel was never shown,
        // so library/show reads false.
        QCOMPARE(settings.value(QStringLiteral("library/filter")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("library/viewmode")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("library/show")).toBool(), false);
        QVERIFY(settings.contains(QStringLiteral("library/geometry")));

        library restored;
        restored.refresh();
        QListWidget *list = listOf(restored);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        // The search "ee" is not among the restored settings: all four albums are listed again.
        QCOMPARE(texts(list), (QStringList{"First", "Mixed", "Second", "Third"}));
        restored.findChild<QToolButton *>()->click();
        QCOMPARE(list->viewMode(), QListView::ListMode);
        // Going back to list mode clears the grid size and restores 16x16 icons.
        QCOMPARE(list->gridSize(), QSize());
        QCOMPARE(list->iconSize(), QSize(16, 16));
    }

    void coversAreFoundCachedAndRefreshed()
    {
        // First's 500x250 cover shows as 120x60 and Second's 60x60 cover as 120x120, so covers are
        // scaled into a 120 box, keeping their shape, up as well as down.
        writeImage(musicDir(QStringLiteral("alpha1/folder.jpg")), QSize(500, 250), Qt::red);
        writeImage(musicDir(QStringLiteral("beta/cover.png")), QSize(60, 60), Qt::green);
        const QString cacheFile = env->path(QStringLiteral("albumcovers.th"));
        {
            library panel;
            panel.findChild<QComboBox *>()->setCurrentIndex(1);
            QListWidget *list = listOf(panel);
            // Before the search reaches it, an album shows the placeholder.
            QCOMPARE(iconOf(list, QStringLiteral("First")), QStringLiteral("placeholder")); // while searching
            // The finder hands the covers over one directory at a time.
            QTRY_COMPARE(iconOf(list, QStringLiteral("First")), QStringLiteral("120x60"));
            QTRY_COMPARE(iconOf(list, QStringLiteral("Second")), QStringLiteral("120x120"));
            // Mixed has no image in its directory, so it keeps the placeholder.
            QCOMPARE(iconOf(list, QStringLiteral("Mixed")), QStringLiteral("placeholder"));
            QTRY_VERIFY(QFile::exists(cacheFile));
        }
        // Every song directory becomes a key, including alpha2 and mixed, which have no cover;
        // storedKeys sorts them.
        QCOMPARE(storedKeys(),
                 (QStringList{musicDir("alpha1"), musicDir("alpha2"), musicDir("beta"), musicDir("mixed")}));

        // The next start takes the covers from the file, not from the directories.
        QVERIFY(QFile::remove(musicDir(QStringLiteral("alpha1/folder.jpg"))));
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        // First's image file is gone, so the 120x60 icon can only have come from the cache file.
        QTRY_COMPARE(iconOf(list, QStringLiteral("First")), QStringLiteral("120x60"));

        actionNamed(list, QStringLiteral("Refresh album covers"))->trigger();
        // Refreshing deletes the cache file at once; a new search writes it again.
        QVERIFY(!QFile::exists(cacheFile));
        QTRY_VERIFY(QFile::exists(cacheFile));
        // After the refresh, First's removed cover is no longer shown, while Second's file still
        // gives its icon.
        QTRY_COMPARE(iconOf(list, QStringLiteral("First")), QStringLiteral("placeholder"));
        QCOMPARE(iconOf(list, QStringLiteral("Second")), QStringLiteral("120x120"));
        QCOMPARE(storedKeys().size(), 4);
    }

    void downloadedCoverReplacesTheIcon()
    {
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        // Waiting for the cache file means the first search has finished before a cover is added.
        QTRY_VERIFY(QFile::exists(env->path(QStringLiteral("albumcovers.th"))));
        QCOMPARE(iconOf(list, QStringLiteral("Third")), QStringLiteral("placeholder"));

        // What the dialog does after storing a cover: announce the album's directory.
        writeImage(musicDir(QStringLiteral("alpha2/folder.jpg")), QSize(240, 120), Qt::blue);
        select(list, {QStringLiteral("Third")});
        // The dialog is modal and trigger returns only after it closes, so the closer must be
        // armed before the trigger.
        closeDialogWhenShown([this](albumProp *dialog) { emit dialog->albumDownloaded(musicDir("alpha2")); });
        actionNamed(list, QStringLiteral("Properties"))->trigger();
        // The new 240x120 cover scales to 120x60.
        QTRY_COMPARE(iconOf(list, QStringLiteral("Third")), QStringLiteral("120x60"));
    }

    // A cover downloaded while a search is reading the album's old one: the old one must not come
    // back and be cached. The old cover is a large photo-like image, which takes the search a few
    // hundred milliseconds to decode; the new one comes while it does.
    void coverChangedDuringASearchIsSearchedAgain()
    {
        // The pixel formula only needs to vary from pixel to pixel, so the saved JPEG is large and
        // slow to decode.
        QImage large(5000, 5000, QImage::Format_RGB32);
        for (int y = 0; y < large.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(large.scanLine(y));
            for (int x = 0; x < large.width(); ++x)
                line[x] = qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256);
        }
        QVERIFY(large.save(musicDir(QStringLiteral("alpha2/folder.jpg"))));
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        QTest::qWait(100); // the albums before it have no cover: the search is on this one now
        // The old cover is replaced by one of a different name while the search is still reading
        // it.
        QFile::remove(musicDir(QStringLiteral("alpha2/folder.jpg")));
        writeImage(musicDir(QStringLiteral("alpha2/folder.png")), QSize(240, 120), Qt::blue);
        select(list, {QStringLiteral("Third")});
        closeDialogWhenShown([this](albumProp *dialog) { emit dialog->albumDownloaded(musicDir("alpha2")); });
        actionNamed(list, QStringLiteral("Properties"))->trigger();
        // Long timeouts leave room for decoding the 5000x5000 image.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(env->path(QStringLiteral("albumcovers.th"))), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(iconOf(list, QStringLiteral("Third")), QStringLiteral("120x60"), 20000);
        // After a further wait the icon must still be the new cover, so a late result from the old
        // read would be caught here.
        QTest::qWait(300);
        QCOMPARE(iconOf(list, QStringLiteral("Third")), QStringLiteral("120x60"));
    }

    // The dialog stores a cover where the album's item looks for it, and announces that directory
    // as the cache knows it: here the album's songs lie in two directories, written with "//".
    void propertiesStoreTheCoverWhereTheItemLooks()
    {
        QSqlQuery query;
        // Two and Twin are moved to music//beta and music//beta2, so the album Second now spans
        // two directories written with a doubled slash.
        QVERIFY(query.exec(QStringLiteral("UPDATE songs SET source = '%1' WHERE title = 'Two'")
                               .arg(env->path(QStringLiteral("music//beta/01.mp3")))));
        QVERIFY(query.exec(QStringLiteral("UPDATE songs SET source = '%1' WHERE title = 'Twin'")
                               .arg(env->path(QStringLiteral("music//beta2/02.mp3")))));
        // beta already exists from init; only beta2 has to be created.
        QVERIFY(QDir().mkpath(musicDir(QStringLiteral("beta2"))));
        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        QTRY_VERIFY(QFile::exists(env->path(QStringLiteral("albumcovers.th"))));
        QCOMPARE(iconOf(list, QStringLiteral("Second")), QStringLiteral("placeholder"));

        select(list, {QStringLiteral("Second")});
        closeDialogWhenShown([](albumProp *dialog) {
            // The cover is written in the dialog's target directory, and that same directory is
            // announced, as a real download would.
            writeImage(dialog->targetDirectory() + QStringLiteral("/folder.jpg"), QSize(240, 120), Qt::blue);
            emit dialog->albumDownloaded(dialog->targetDirectory());
        });
        actionNamed(list, QStringLiteral("Properties"))->trigger();
        QTRY_COMPARE(iconOf(list, QStringLiteral("Second")), QStringLiteral("120x60"));
    }

    // Every query of a refresh is answered from one index, without reading the table.
    void browsingQueriesReadOnlyAnIndex_data()
    {
        // column is the grouping column; search is the typed text, empty for a plain refresh.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("search");
        QTest::newRow("artists") << "artist"
                                 << "";
        QTest::newRow("albums") << "album"
                                << "";
        QTest::newRow("artists, searched") << "artist"
                                           << "ee";
        QTest::newRow("albums, searched") << "album"
                                          << "ee";
    }

    void browsingQueriesReadOnlyAnIndex()
    {
        QFETCH(QString, column);
        QFETCH(QString, search);
        QSqlQuery items;
        // The static query function is the one the panel runs for a refresh, so its exact text and
        // bindings can be inspected here.
        library::execItemsQuery(items, column, search);
        QVERIFY(items.isActive());
        QSqlQuery plan;
        // EXPLAIN QUERY PLAN is prefixed to the very text that was run, and the same values are
        // rebound in order.
        QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + items.lastQuery()));
        for (const QVariant &value : items.boundValues())
            plan.addBindValue(value);
        QVERIFY(plan.exec());
        QStringList steps;
        while (plan.next())
            steps.append(plan.value(3).toString());
        // Only the first step must be a covering-index scan; on failure, all the steps joined by
        // '|' are printed.
        QVERIFY2(steps.first().startsWith(QLatin1String("SCAN songs USING COVERING INDEX")),
                 qPrintable(steps.join('|')));
    }

    void cacheFileWrittenByHand_data()
    {
        QTest::addColumn<bool>("truncated");
        QTest::newRow("whole") << false;
        QTest::newRow("truncated") << true;
    }

    void cacheFileWrittenByHand()
    {
        QFETCH(bool, truncated);
        QImage wide(120, 60, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        // The file holds one entry, the mixed directory with a 120x60 blue image, built in the
        // same format the panel reads.
        QByteArray data = cacheBytes::compose({{musicDir(QStringLiteral("mixed")), wide}});
        // Chopping 30 bytes off the end leaves a file that no longer holds a whole entry.
        if (truncated)
            data.chop(30);
        // The file is written before the panel exists, so the panel finds it when it starts.
        QFile file(env->path(QStringLiteral("albumcovers.th")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();

        library panel;
        panel.findChild<QComboBox *>()->setCurrentIndex(1);
        QListWidget *list = listOf(panel);
        if (truncated) {
            // Nothing of a damaged file is used: the directory, which has no cover, is searched.
            QTRY_COMPARE(storedKeys().size(), 4);
            QCOMPARE(iconOf(list, QStringLiteral("Mixed")), QStringLiteral("placeholder"));
        } else {
            QTRY_COMPARE(iconOf(list, QStringLiteral("Mixed")), QStringLiteral("120x60"));
            const QImage shown = itemNamed(list, QStringLiteral("Mixed"))->icon().pixmap(QSize(120, 60)).toImage();
            // The centre pixel is blue, so the hand-written image itself is shown and not one
            // found in the directory.
            QCOMPARE(QColor(shown.pixel(60, 30)), QColor(Qt::blue));
        }
    }

private:
    using Received = std::shared_ptr<QList<QStringList>>;

    // Reads each handed query during the emission, as the playlist does: "artist/title" per row.
    template<typename Signal> Received listen(library &panel, Signal signal)
    {
        // The list is shared between the lambda and the test, so it stays alive as long as either
        // one holds it.
        auto received = std::make_shared<QList<QStringList>>();
        // The connection ends when the panel is destroyed at the end of the test.
        connect(&panel, signal, this, [received](QSqlQuery *query) {
            const QSqlRecord record = query->record();
            // A failing QCOMPARE only returns from the lambda, but it still marks the test failed;
            // the five columns must come in this order.
            QCOMPARE(record.count(), 5);
            for (int i = 0; i < 5; ++i)
                QCOMPARE(record.fieldName(i), QStringList({"artist", "title", "track_no", "length", "source"})[i]);
            QStringList rows;
            // The rows are read while the signal is being emitted; the handed query is not kept.
            while (query->next())
                rows.append(query->value(0).toString() + QLatin1Char('/') + query->value(1).toString());
            // Sorting makes the comparisons independent of the query's row order.
            rows.sort();
            received->append(rows);
        });
        return received;
    }

    // Finds the panel's list by its object name "list".
    QListWidget *listOf(library &panel) { return panel.findChild<QListWidget *>(QStringLiteral("list")); }

    // Builds a path under the environment's music directory, e.g. musicDir("beta") is the
    // directory init made for beta's songs.
    QString musicDir(const QString &name) const { return env->path(QStringLiteral("music/") + name); }

    // Returns the first albumProp among the top-level widgets, or null when there is none.
    static albumProp *findDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<albumProp *>(widget))
                return dialog;
        return nullptr;
    }

    // The library runs the dialog modally: act on it once it is up, then close it.
    void closeDialogWhenShown(const std::function<void(albumProp *)> &action)
    {
        // Parented to the test object, the timer polls every 10 ms while the modal dialog's event
        // loop runs.
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, action] {
            albumProp *dialog = findDialog();
            // The timer keeps polling until the dialog exists and is visible.
            if (!dialog || !dialog->isVisible())
                return;
            // The timer is scheduled for deletion before the action runs, so it stops polling once
            // the event loop deletes it.
            poll->deleteLater();
            action(dialog);
            // Closing the dialog ends its modal run and lets the triggered action return.
            dialog->close();
        });
        poll->start(10);
    }

    // Returns the cache file's keys sorted; the list is empty when the file is missing or cannot
    // be parsed.
    QStringList storedKeys() const
    {
        QFile file(env->path(QStringLiteral("albumcovers.th")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<cacheBytes::Entry> entries;
        if (!cacheBytes::parse(file.readAll(), entries))
            return {};
        QStringList keys;
        for (const cacheBytes::Entry &entry : entries)
            keys.append(entry.key);
        keys.sort();
        return keys;
    }

    // Created in initTestCase and deleted in cleanupTestCase; every path helper goes through it.
    TestEnvironment *env = nullptr;
};

// Creates the application object and runs every test function of TestLibrary.
QTEST_MAIN(TestLibrary)
#include "test_library.moc"
