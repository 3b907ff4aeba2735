// The main window as a whole: its panels, menus, order choice, minimal mode, tray behaviour and
// what closing stores. Runs on the offscreen platform with the null audio output.

#include "app/ruvomain.h"
#include "app/singleinstance.h"
#include "import/filesloader.h"
#include "playlist/playlist.h"
#include "showntext.h"
#include "testenvironment.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLocalSocket>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Scans every QAction below the window and returns the first whose text equals the given text, or
// null when none does; the tests find menu entries by their shown text, so renaming one in the
// menus breaks the lookups here.
QAction *actionNamed(const QWidget *window, const QString &text)
{
    const auto actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// findChild searches recursively and returns the first QSplitter it meets; the tests read its
// visibility to tell minimal mode (hidden) from a window showing panels.
QSplitter *splitterOf(const QWidget *window)
{
    return window->findChild<QSplitter *>();
}

} // namespace

// Each test builds its own ruvoMain on the stack, so its destructor runs before the next test; the
// TestEnvironment is made once for the whole case and supplies the directory the database and test
// files live in.
class TestRuvoMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = new TestEnvironment; }

    // Runs before every test function, so panel, order and geometry settings written by one test
    // never decide how the next one starts.
    void init() { TestEnvironment::clearSettings(); }

    void cleanupTestCase() { delete env; }

    void freshStartShowsDefaultPanelsAndTitle()
    {
        ruvoMain window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Ruvo"));
        // The database file appears only after the window is on screen, so this waits for it
        // instead of checking at once.
        QTRY_VERIFY(QFile::exists(env->path(QStringLiteral("rurediriru"))));
        QVERIFY(actionNamed(&window, QStringLiteral("Playlist"))->isChecked());
        QVERIFY(actionNamed(&window, QStringLiteral("Library"))->isChecked());
        QVERIFY(!actionNamed(&window, QStringLiteral("Lyrics"))->isChecked());
        QVERIFY(actionNamed(&window, QStringLiteral("Continuous"))->isChecked());
        QVERIFY(splitterOf(&window)->isVisible());

        QCOMPARE(actionNamed(&window, QStringLiteral("Playlist"))->objectName(),
                 QStringLiteral("menuViewPanelPlaylist"));
        QVERIFY(actionNamed(&window, QStringLiteral("Lyrics"))->property("panel").isValid());
    }

    void orderChoiceIsStoredAndRestored()
    {
        {
            ruvoMain window;
            // Triggering Random unchecks Continuous, so the order choices behave as one exclusive
            // group, and the choice is written to settings right away, not only on close.
            actionNamed(&window, QStringLiteral("Random"))->trigger();
            QVERIFY(!actionNamed(&window, QStringLiteral("Continuous"))->isChecked());
            QCOMPARE(QSettings().value(QStringLiteral("playback/sequence")).toString(), QStringLiteral("random"));
        }
        {
            ruvoMain window;
            QVERIFY(actionNamed(&window, QStringLiteral("Random"))->isChecked());
        }
        // A stored value the window does not know, such as "shuffled", falls back to Continuous.
        QSettings().setValue(QStringLiteral("playback/sequence"), QStringLiteral("shuffled"));
        ruvoMain window;
        QVERIFY(actionNamed(&window, QStringLiteral("Continuous"))->isChecked());
    }

    void allPanelsOffStartsInMinimalMode()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("playlist/show"), false);
        settings.setValue(QStringLiteral("library/show"), false);
        ruvoMain window;
        window.show();
        QVERIFY(splitterOf(&window)->isHidden());
        // Right after show the layout is still fixed-size; the switch to SetMinAndMaxSize comes
        // later through the event loop, hence the QTRY below.
        QCOMPARE(window.layout()->sizeConstraint(), QLayout::SetFixedSize);
        QTRY_COMPARE(window.layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);

        // Turning one panel on leaves minimal mode, but only that panel is shown: the playlist,
        // stored as off, stays hidden.
        actionNamed(&window, QStringLiteral("Lyrics"))->trigger();
        QVERIFY(splitterOf(&window)->isVisible());
        QVERIFY(!window.findChild<playlist *>()->isVisible());
    }

    void hideAllEndsInMinimalModeAndOneSwitchRestoresGeometry()
    {
        ruvoMain window;
        window.show();
        window.setGeometry(100, 100, 900, 600);
        // The short wait lets the window manager apply the geometry before it is read back as the
        // size to restore.
        QTest::qWait(20);
        const QRect before = window.geometry();

        actionNamed(&window, QStringLiteral("Hide all"))->trigger();
        QVERIFY(splitterOf(&window)->isHidden());
        QVERIFY(!actionNamed(&window, QStringLiteral("Playlist"))->isChecked());
        QVERIFY(!actionNamed(&window, QStringLiteral("Library"))->isChecked());
        // Hide all stores the full-size geometry before shrinking, which is what a later switch
        // restores from.
        QVERIFY(QSettings().contains(QStringLiteral("mainwindow/geometry")));
        QTRY_COMPARE(window.layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);

        actionNamed(&window, QStringLiteral("Library"))->trigger();
        QVERIFY(splitterOf(&window)->isVisible());
        QTRY_COMPARE(window.geometry().size(), before.size());
    }

    // Closed in minimal mode and started again: one switch still brings back the window's size.
    void closingInMinimalModeKeepsTheWindowsSize()
    {
        // Captured inside the first scope so the size survives the first window's destruction and
        // can be compared after the restart.
        QSize before;
        {
            ruvoMain window;
            window.show();
            window.setGeometry(100, 100, 900, 600);
            QTest::qWait(20);
            before = window.geometry().size();
            actionNamed(&window, QStringLiteral("Hide all"))->trigger();
            QTRY_COMPARE(window.layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);
            // The window must really have shrunk, otherwise the restored size below would prove
            // nothing.
            QVERIFY(window.width() < before.width());
            window.close();
        }
        // The restarted window reads only settings: it starts in minimal mode, and one switch
        // brings back the size stored before Hide all, not the smaller minimal one.
        ruvoMain restarted;
        restarted.show();
        QVERIFY(splitterOf(&restarted)->isHidden());
        QTRY_COMPARE(restarted.layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);
        actionNamed(&restarted, QStringLiteral("Playlist"))->trigger();
        QTRY_COMPARE(restarted.geometry().size(), before);
    }

    void trayTriggerTogglesTheWindow()
    {
        ruvoMain window;
        window.show();
        // Trace: visible, DoubleClick leaves it visible, Context leaves it visible, Trigger hides
        // it, MiddleClick leaves it hidden, Trigger shows it again; only Trigger toggles.
        window.onIconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window.isVisible());
        window.onIconActivated(QSystemTrayIcon::Context);
        QVERIFY(window.isVisible());
        window.onIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!window.isVisible());
        window.onIconActivated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!window.isVisible());
        window.onIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
    }

    // Brought back, the window keeps the control the user was in.
    void showingTheWindowKeepsTheFocusedControl()
    {
        ruvoMain window;
        window.show();
        // The window must be active before focus is set, so the focus widget checked below belongs
        // to a real active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *list = window.findChild<playlist *>()->findChild<QTreeWidget *>();
        list->setFocus();
        QCOMPARE(window.focusWidget(), list);
        window.hide();
        // showWindow brings the window back; the check below requires it to return focus to the
        // same tree widget rather than to a default control.
        window.showWindow();
        QCOMPARE(window.focusWidget(), list);
    }

    // Every second launch brings the hidden window back, however many came before.
    void everyKnockShowsTheWindow()
    {
        ruvoMain window;
        // Forty rounds catch a channel that answers only the first few knocks; the message carries
        // the round number so a failure shows which knock went unanswered.
        for (int launch = 0; launch < 40; ++launch) {
            window.hide();
            QLocalSocket knock;
            // A bare connection to the single-instance server counts as a launch; the socket is
            // destroyed at the end of each round, disconnecting it.
            knock.connectToServer(singleInstance::serverPath());
            QVERIFY(knock.waitForConnected(1000));
            QTRY_VERIFY2(window.isVisible(), qPrintable(QString::number(launch)));
        }
    }

    void titleFollowsThePlayingSong()
    {
        ruvoMain window;
        // With a text, updateWindowTitle sets both the window title and the title row; called with
        // no argument it restores "Ruvo" and empties the row.
        window.updateWindowTitle(QStringLiteral("3. A - T"));
        QCOMPARE(window.windowTitle(), QStringLiteral("3. A - T"));
        QCOMPARE(window.titleText(), QStringLiteral("3. A - T"));
        // Bold, in Tahoma where it is installed; the test machine has none, so the application's
        // family, not a name the font search has to stand in for.
        const auto labels = window.findChildren<QLabel *>();
        const auto title = std::find_if(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->text() == QStringLiteral("3. A - T");
        });
        QVERIFY(title != labels.cend());
        // Guards the premise of the font check: without Tahoma installed, the label's family must
        // be the application font's family.
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Tahoma")));
        QCOMPARE((*title)->font().weight(), QFont::Bold);
        QCOMPARE((*title)->font().family(), QGuiApplication::font().family());
        window.updateWindowTitle();
        QCOMPARE(window.windowTitle(), QStringLiteral("Ruvo"));
        QVERIFY(window.titleText().isEmpty());
    }

    // Tag texts are shown as they are: markup in a title must neither change what the title row
    // and the tray say nor load a file (an image the size of the screen widened the window).
    void titleTextIsShownLiterally_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("bold") << QStringLiteral("<b>1. A - T</b>");
        QTest::newRow("entity") << QStringLiteral("<i>x</i> a &lt; b");
        const QString wideImage = env->path(QStringLiteral("wide.png"));
        // A 4000 by 8 image in the test directory; if the img markup were rendered, loading it
        // would widen the label far past the 2000 checked below.
        QImage(4000, 8, QImage::Format_RGB32).save(wideImage);
        QTest::newRow("image") << QStringLiteral("<img src=\"%1\">").arg(wideImage);
    }

    void titleTextIsShownLiterally()
    {
        QFETCH(QString, title);
        ruvoMain window;
        window.show();
        // Waits until the tray icon exists, since its tooltip is checked too.
        QTRY_COMPARE(window.findChildren<QSystemTrayIcon *>().size(), 1);
        window.updateWindowTitle(title);
        const auto labels = window.findChildren<QLabel *>();
        const auto label = std::find_if(labels.cbegin(), labels.cend(),
                                        [&title](const QLabel *shown) { return shown->text() == title; });
        QVERIFY(label != labels.cend());
        // The label's shown text must be the raw title, markup characters and all.
        QCOMPARE(shownText(*label), title);
        QVERIFY((*label)->sizeHint().width() < 2000);
        QCOMPARE(shownToolTip(window.findChild<QSystemTrayIcon *>()->toolTip()), title);
    }

    // A long title is cut at the row's end instead of widening the window past the screen; a short
    // one is shown whole.
    void longTitleKeepsTheWindowsWidth()
    {
        ruvoMain window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The title is 18 characters plus 300 w's, far wider than 600 pixels.
        window.updateWindowTitle(QStringLiteral("1. An Orchestra - ") + QString(300, QLatin1Char('w')));
        // Gives the layout time to react to the new text before the width is read.
        QTest::qWait(50);
        QCOMPARE(window.width(), 600);
        // The layout must not ask for more than the current width, or the window manager could
        // still widen the window.
        QVERIFY(window.minimumSizeHint().width() < 600);
        // Minimal mode takes the rows' own size: still within the screen.
        actionNamed(&window, QStringLiteral("Hide all"))->trigger();
        QTRY_COMPARE(window.layout()->sizeConstraint(), QLayout::SetMinAndMaxSize);
        // In minimal mode the window takes the rows' own size, which must still fit in the
        // screen's available width.
        QVERIFY(window.width() <= window.screen()->availableGeometry().width());
        actionNamed(&window, QStringLiteral("Playlist"))->trigger();

        const QString shortTitle = QStringLiteral("2. A - T");
        window.updateWindowTitle(shortTitle);
        QTest::qWait(50);
        const auto labels = window.findChildren<QLabel *>();
        const auto label = std::find_if(labels.cbegin(), labels.cend(),
                                        [&shortTitle](const QLabel *shown) { return shown->text() == shortTitle; });
        QVERIFY(label != labels.cend());
        // A short title gets at least its full text advance, so it is not cut.
        QVERIFY((*label)->width() >= (*label)->fontMetrics().horizontalAdvance(shortTitle));
    }

    void addActionsAreGreyedDuringAnImport()
    {
        ruvoMain window;
        auto *loader = window.findChild<filesLoader *>();
        QVERIFY(loader);
        // The loader's signals are emitted directly, so no real import is needed: loadingStarted
        // greys the three Add actions and loadingFinished enables them again.
        emit loader->loadingStarted();
        for (const char *text : {"Add files", "Add directory", "Add playlist"})
            QVERIFY(!actionNamed(&window, QLatin1String(text))->isEnabled());
        emit loader->loadingFinished();
        for (const char *text : {"Add files", "Add directory", "Add playlist"})
            QVERIFY(actionNamed(&window, QLatin1String(text))->isEnabled());
    }

    void closeStoresTheWindowAndPanelState()
    {
        {
            // The query lives in its own scope so it is finished and destroyed before the window
            // opens the library.
            QSqlQuery query;
            query.exec(QStringLiteral("INSERT OR REPLACE INTO songs (artist, title, track_no, length, source) "
                                      "VALUES ('A', 'T', '1', 10, '/music/a.mp3')"));
        }
        ruvoMain window;
        window.show();
        // Turning the library off before close makes library/show false while playlist/show stays
        // true, so the stored values are seen to follow the panels.
        actionNamed(&window, QStringLiteral("Library"))->trigger(); // library off
        window.close();

        QSettings settings;
        for (const char *key : {"mainwindow/state", "mainwindow/geometry", "playlist/geometry", "playlist/show",
                                "library/geometry", "library/show", "library/filter", "library/viewmode"})
            QVERIFY2(settings.contains(QLatin1String(key)), key);
        QCOMPARE(settings.value(QStringLiteral("playlist/show")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("library/show")).toBool(), false);
    }

    // The library and the playlist are read once the window is on screen; a close that comes
    // sooner (a session ending at once) must still keep the stored playlist.
    void closeBeforeTheListIsReadKeepsTheStoredPlaylist()
    {
        {
            QSqlQuery query;
            QVERIFY(query.exec(QStringLiteral("INSERT OR REPLACE INTO songs (artist, title, track_no, length, source) "
                                              "VALUES ('A', 'T', '1', 10, '/music/kept.mp3')")));
            // The playlist table is emptied first so the single row inserted below, id 0 pointing
            // to kept.mp3, is the whole stored playlist.
            QVERIFY(query.exec(QStringLiteral("DELETE FROM playlist_content")));
            QVERIFY(
                query.exec(QStringLiteral("INSERT INTO playlist_content (id, source) VALUES (0, '/music/kept.mp3')")));
        }
        {
            ruvoMain window;
            window.show();
            // Closing right after show comes before the list is read; the close must not overwrite
            // the stored playlist with the empty list on screen.
            window.close();
        }
        QSqlQuery query(QStringLiteral("SELECT source FROM playlist_content"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("/music/kept.mp3"));
        {
            ruvoMain window;
            window.show();
            auto *list = window.findChild<playlist *>()->findChild<QTreeWidget *>();
            // A new window reads the stored playlist back as exactly one item.
            QTRY_COMPARE(list->topLevelItemCount(), 1);
        }
    }

    void closeWhileHiddenStoresPanelsAsOff()
    {
        ruvoMain window;
        window.show();
        // Trigger hides the window, so the Close that follows stores both panels as off even
        // though both were on.
        window.onIconActivated(QSystemTrayIcon::Trigger);
        actionNamed(&window, QStringLiteral("Close"))->trigger();
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("playlist/show")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("library/show")).toBool(), false);
    }

    void unopenableDatabaseIsReportedOnceAndTheWindowStillComes()
    {
        // A directory where the database file should be cannot be opened, even by root.
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The current directory becomes a fresh temporary directory, where a directory takes the
        // database file's name.
        QDir::setCurrent(dir.path());
        QDir().mkdir(QStringLiteral("rurediriru"));
        QSqlDatabase::database().close();
        // Dropping the default connection makes the window open the database again, this time
        // meeting the directory.
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);

        QStringList messages;
        QTimer dismisser;
        // Polls every 20 ms for a modal message box, records its title and text and accepts it, so
        // a modal box cannot block the window's start.
        connect(&dismisser, &QTimer::timeout, this, [&messages] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                messages << box->windowTitle() + QLatin1Char('/') + box->text();
                box->accept();
            }
        });
        dismisser.start(20);
        {
            ruvoMain window;
            window.show();
            QVERIFY(window.isVisible());
            QTRY_COMPARE(messages, QStringList{QStringLiteral("Error/Cant connect database")});
            // Extra time in which a second report would appear; the comparison after the scope
            // then shows there was exactly one.
            QTest::qWait(100);
        }
        dismisser.stop();
        // Restores the working directory so later tests find their own database file.
        QDir::setCurrent(previous);
        QCOMPARE(messages, QStringList{QStringLiteral("Error/Cant connect database")});
    }

private:
    TestEnvironment *env = nullptr;
};

// QTEST_MAIN makes the application object and runs each private slot, with init before every test
// function.
QTEST_MAIN(TestRuvoMain)
#include "test_ruvomain.moc"
