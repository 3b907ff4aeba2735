// The main window's commands: actions, menus, the tray menu, panel switches with the minimal
// mode, the playback order and the system-wide media keys.

#include "app/ruvomain.h"

#include "common/settingskeys.h"
#include "controls/mediavolume.h"
#include "hotkeys/qxtglobalshortcut.h"
#include "import/filesloader.h"
#include "library/library.h"
#include "lyrics/lyrics.h"
#include "mpris/mprisservice.h"
#include "playback/nowplaying.h"
#include "playlist/playlist.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Name of the dynamic property in which each panel switch keeps its panel as a void pointer for
// changeViewState to read back.
const char panelProperty[] = "panel";

} // namespace

// Uses loader, playlistPanel and player, so it must run after buildInterface; createMenus and
// startServices need the actions made here.
void ruvoMain::createActions()
{
    closeAction = new QAction(tr("Close"), this);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addFilesAction = new QAction(tr("Add files"), this);
    connect(addFilesAction, &QAction::triggered, loader, &filesLoader::loadFromFiles);
    addDirAction = new QAction(tr("Add directory"), this);
    connect(addDirAction, &QAction::triggered, loader, &filesLoader::loadFromDir);
    addPlaylistAction = new QAction(tr("Add playlist"), this);
    connect(addPlaylistAction, &QAction::triggered, loader, &filesLoader::loadFromPLS);
    savePlaylistAction = new QAction(tr("Save playlist"), this);
    connect(savePlaylistAction, &QAction::triggered, playlistPanel, &playlist::savePLS);
    playAction = new QAction(tr("Play"), this);
    connect(playAction, &QAction::triggered, playlistPanel, &playlist::prepareSource);
    stopAction = new QAction(tr("Stop"), this);
    connect(stopAction, &QAction::triggered, player, &nowPlaying::stop);
    pauseAction = new QAction(tr("Pause"), this);
    connect(pauseAction, &QAction::triggered, player, &nowPlaying::pause);
    nextAction = new QAction(tr("Next"), this);
    connect(nextAction, &QAction::triggered, playlistPanel, &playlist::activeNext);
    prevAction = new QAction(tr("Previous"), this);
    connect(prevAction, &QAction::triggered, playlistPanel, &playlist::activePrev);

    randomAction = new QAction(tr("Random"), this);
    randomAction->setCheckable(true);
    connect(randomAction, &QAction::triggered, this, &ruvoMain::setPlaybackRandom);
    continuousAction = new QAction(tr("Continuous"), this);
    continuousAction->setCheckable(true);
    connect(continuousAction, &QAction::triggered, this, &ruvoMain::setPlaybackcontinuous);
    orderGroup = new QActionGroup(this);
    orderGroup->setExclusive(true);
    orderGroup->addAction(continuousAction);
    orderGroup->addAction(randomAction);
    // Any stored value other than "random", or no value at all, selects continuous order.
    if (settings.value(settingsKeys::playbackSequence).toString() == QLatin1String("random"))
        randomAction->setChecked(true);
    else
        continuousAction->setChecked(true);

    // Playlist and library start shown on a first run and lyrics hidden; panels are hidden here,
    // before the constructor's tryMinimalMode looks at the splitter.
    viewPlaylistAction = createPanelSwitch(tr("Playlist", "View"), playlistPanel, "menuViewPanelPlaylist",
                                           settingsKeys::playlistShow, true);
    viewLibraryAction =
        createPanelSwitch(tr("Library"), libraryPanel, "menuViewPanelLibrary", settingsKeys::libraryShow, true);
    viewLyricsAction =
        createPanelSwitch(tr("Lyrics"), lyricsPanel, "menuViewPanelLyrics", settingsKeys::lyricsShow, false);

    hideAllAction = new QAction(tr("Hide all"), this);
    connect(hideAllAction, &QAction::triggered, this, &ruvoMain::hideAllPanels);
    // Triggered from the tray menu, by answerKnocks and by the desktop service.
    showAction = new QAction(tr("Show"), this);
    connect(showAction, &QAction::triggered, this, &ruvoMain::showWindow);
}

QAction *ruvoMain::createPanelSwitch(const QString &text, QWidget *panel, const char *objectName, QLatin1StringView key,
                                     bool defaultShown)
{
    auto *action = new QAction(text, this);
    // The panel is read back as a raw pointer, so it has to live as long as the action.
    action->setProperty(panelProperty, QVariant::fromValue(static_cast<void *>(panel)));
    action->setObjectName(QLatin1String(objectName));
    action->setCheckable(true);
    action->setChecked(settings.value(key, defaultShown).toBool());
    connect(action, &QAction::triggered, this, &ruvoMain::changeViewState);
    if (!action->isChecked())
        panel->hide();
    return action;
}

void ruvoMain::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("File"));
    fileMenu->addAction(addFilesAction);
    fileMenu->addAction(addDirAction);
    fileMenu->addAction(addPlaylistAction);
    fileMenu->addSeparator();
    fileMenu->addAction(savePlaylistAction);
    fileMenu->addSeparator();
    fileMenu->addAction(closeAction);

    playbackMenu = menuBar()->addMenu(tr("Playback"));
    playbackMenu->addAction(playAction);
    playbackMenu->addAction(pauseAction);
    playbackMenu->addAction(stopAction);
    playbackMenu->addAction(nextAction);
    playbackMenu->addAction(prevAction);
    playbackMenu->addSeparator();
    orderMenu = playbackMenu->addMenu(tr("Order"));
    orderMenu->addAction(continuousAction);
    orderMenu->addAction(randomAction);

    viewMenu = menuBar()->addMenu(tr("View"));
    viewMenu->addAction(viewPlaylistAction);
    viewMenu->addAction(viewLibraryAction);
    viewMenu->addAction(viewLyricsAction);
    viewMenu->addSeparator();
    viewMenu->addAction(hideAllAction);

    // Parentless; the Playback menu is added as a submenu, so the same actions and order choice
    // appear in the window menu and the tray.
    trayMenu = new QMenu;
    trayMenu->addAction(showAction);
    trayMenu->addSeparator();
    trayMenu->addMenu(playbackMenu);
    trayMenu->addSeparator();
    trayMenu->addAction(closeAction);
}

void ruvoMain::createHotKeys()
{
    // Each row fills one hot-key member and sends its key to the matching action, so a media key
    // behaves like the Playback menu entry.
    const struct
    {
        Qt::Key key;
        QxtGlobalShortcut **member;
        QAction *action;
    } hotKeys[] = {
        {Qt::Key_MediaPlay, &playHotKey, playAction}, {Qt::Key_MediaPrevious, &prevHotKey, prevAction},
        {Qt::Key_MediaStop, &stopHotKey, stopAction}, {Qt::Key_MediaPause, &pauseHotKey, pauseAction},
        {Qt::Key_MediaNext, &nextHotKey, nextAction},
    };
    for (const auto &hotKey : hotKeys) {
        *hotKey.member = new QxtGlobalShortcut(QKeySequence(hotKey.key), this);
        connect(*hotKey.member, &QxtGlobalShortcut::activated, hotKey.action, &QAction::trigger);
    }
}

void ruvoMain::createDesktopService()
{
    // Desktop media controls act through the same actions as the Playback menu, so they follow
    // the playlist's rules; the volume goes through the volume control so that the slider, the
    // stored level and the controller stay one.
    mpris = new mprisService(player, this);
    mpris->setActions({playAction, pauseAction, stopAction, nextAction, prevAction, showAction, closeAction});
    // Seeds the service with the current level; the connection below carries later changes.
    mpris->setVolumeLevel(volume->value());
    connect(volume, &mediaVolume::valueChanged, mpris, &mprisService::setVolumeLevel);
    // A level asked for from the desktop goes to the volume control rather than straight to the
    // player.
    connect(mpris, &mprisService::volumeRequested, volume, &mediaVolume::setValue);
}

void ruvoMain::setPlaybackcontinuous()
{
    // Only the stored order changes here; nothing else is notified.
    settings.setValue(settingsKeys::playbackSequence, QStringLiteral("continuous"));
}

void ruvoMain::setPlaybackRandom()
{
    settings.setValue(settingsKeys::playbackSequence, QStringLiteral("random"));
}

void ruvoMain::changeViewState()
{
    // sender() is null when this is called directly rather than through a signal, and then nothing
    // happens.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // Null when the action has no panel property; both branches below allow for that.
    auto *panel = static_cast<QWidget *>(action->property(panelProperty).value<void *>());
    if (action->isChecked()) {
        if (splitter->isHidden()) {
            // While the splitter is hidden the layout caps the window's size at the two small
            // rows; the cap must be lifted before the stored geometry is applied.
            splitter->show();
            layout()->activate();
            // Brings back the geometry that tryMinimalMode stored before it hid the splitter.
            restoreGeometry(settings.value(settingsKeys::mainwindowGeometry).toByteArray());
        }
        if (panel)
            panel->show();
    } else {
        if (panel)
            panel->hide();
        // Hiding the last visible panel turns on minimal mode; otherwise tryMinimalMode returns at
        // once.
        tryMinimalMode();
    }
}

void ruvoMain::hideAllPanels()
{
    // Direct children named menuViewPanel…: the three switches made by createPanelSwitch.
    const QList<QAction *> switches =
        findChildren<QAction *>(QRegularExpression(QStringLiteral("^menuViewPanel")), Qt::FindDirectChildrenOnly);
    for (QAction *panelSwitch : switches) {
        // trigger() flips the check and runs changeViewState as a click would, so the last switch
        // turned off enters minimal mode.
        if (panelSwitch->isChecked())
            panelSwitch->trigger();
    }
}

void ruvoMain::tryMinimalMode()
{
    // Any visible panel keeps normal mode: with lyrics hidden but the playlist shown, this returns
    // on the playlist.
    for (int i = 0; i < splitter->count(); ++i) {
        if (!splitter->widget(i)->isHidden())
            return;
    }
    // Stored before the window shrinks, so that turning a panel back on can restore this size.
    settings.setValue(settingsKeys::mainwindowGeometry, saveGeometry());
    splitter->hide();
    // The fixed size is the rows' own size, and the title row asks for its whole text: a long
    // title would make the window wider than the screen. For this moment it asks for half the
    // screen at most.
    titleLabel->setMaximumWidth(screen()->availableGeometry().width() / 2);
    // Fixes the window to the layout's size hint, shrinking it to the loader, title and control
    // rows.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Delayed to the next loop pass so that the fixed size is applied before it is lifted again.
    QTimer::singleShot(0, this, &ruvoMain::makeWindowResizable);
}

void ruvoMain::makeWindowResizable()
{
    // Removes the fixed size so the user can resize again; the window keeps the size it has,
    // within the layout's minimum and maximum.
    layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // Lifts the temporary cap from tryMinimalMode so a long title can widen its row again.
    titleLabel->setMaximumWidth(QWIDGETSIZE_MAX);
}

void ruvoMain::disableAddActions()
{
    // Runs on loadingStarted, so the File menu cannot start a second import while one is running.
    addFilesAction->setEnabled(false);
    addDirAction->setEnabled(false);
    addPlaylistAction->setEnabled(false);
}

void ruvoMain::enableAddActions()
{
    // Runs on loadingFinished, which also refreshes the library panel.
    addFilesAction->setEnabled(true);
    addDirAction->setEnabled(true);
    addPlaylistAction->setEnabled(true);
}
