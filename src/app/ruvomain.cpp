#include "app/ruvomain.h"

#include "app/singleinstance.h"
#include "common/database.h"
#include "common/plaintooltip.h"
#include "common/preferredfont.h"
#include "common/resourceimages.h"
#include "common/settingskeys.h"
#include "controls/mediabuttons.h"
#include "controls/mediaseeker.h"
#include "controls/mediavolume.h"
#include "import/filesloader.h"
#include "lastfm/lastfmwidget.h"
#include "library/library.h"
#include "lyrics/lyrics.h"
#include "mpris/mprisservice.h"
#include "playback/nowplaying.h"
#include "playlist/playlist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int servicesLatestStartMs = 100;

} // namespace

ruvoMain::ruvoMain(QWidget *parent)
    : QMainWindow(parent)
{
    // A socket name left behind by a crashed first instance would make listen() fail; this
    // process is the first instance (it made the lock, or nobody answered on the name), so any
    // old name is stale.
    instanceServer = new QLocalServer(this);
    QLocalServer::removeServer(singleInstance::serverPath());
    instanceServer->listen(singleInstance::serverPath());

    buildInterface();

    // A first start opens at a size where both panels are usable; a stored geometry replaces it.
    resize(900, 600);
    restoreGeometry(settings.value(settingsKeys::mainwindowGeometry).toByteArray());
    restoreState(settings.value(settingsKeys::mainwindowState).toByteArray(), 0);

    createActions();
    createMenus();

    connect(instanceServer, &QLocalServer::newConnection, this, &ruvoMain::answerKnocks);
    connect(loader, &filesLoader::loadingStarted, this, &ruvoMain::disableAddActions);
    connect(loader, &filesLoader::loadingFinished, this, &ruvoMain::enableAddActions);

    tryMinimalMode();

    // Normally the services start once the window is on screen (see showEvent); a window that is
    // never shown or never exposed gets them all the same.
    QTimer::singleShot(servicesLatestStartMs, this, &ruvoMain::startServices);
}

ruvoMain::~ruvoMain()
{
    // An import still running reads its files through the engine: it is stopped and waited for
    // before the controller frees the engine and, with it, the import's open stream.
    delete loader;
    // The controller and the tray menu have no parent. Releasing the controller here stops the
    // sound output before the process tears down its libraries.
    delete player;
    delete trayMenu;
}

void ruvoMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!servicesStarted && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool ruvoMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        watched->removeEventFilter(this);
        // Queued: handling this event paints the window, which then goes to the screen before the
        // services start.
        QMetaObject::invokeMethod(this, &ruvoMain::startServices, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

// What the window does not need to come on screen: its icon, the decoder plug-ins, the songs of
// the library and of the playlist (the database), the tray icon, the media keys and the desktop
// media controls. The window appears first, with its panels empty for the moment this takes.
void ruvoMain::startServices()
{
    if (servicesStarted)
        return;
    servicesStarted = true;
    // The icon for the window manager and the task bar: the window system gets every size of it,
    // converted pixel by pixel (twice when it is set before the window is made), which the first
    // frame does not need.
    QApplication::setWindowIcon(resourceIcon(QStringLiteral(":images/ruvo.ico")));
    player->loadPlugins();
    loader->setFormats(player->supportedFormats());
    openDatabase();
    createTrayIcon();
    libraryPanel->refresh();
    playlistPanel->restoreContent();
    createHotKeys();
    createDesktopService();
}

// Making the tray icon opens the connection to the session bus to ask for a status notifier.
void ruvoMain::createTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(resourceIcon(QStringLiteral(":images/ruvo.ico")));
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(plainToolTip(titleLabel->text()));
    connect(trayIcon, &QSystemTrayIcon::activated, this, &ruvoMain::onIconActivated);
    trayIcon->setVisible(true);
}

void ruvoMain::openDatabase()
{
    if (!database::openDefault()) {
        QMessageBox::critical(this, tr("Error"), tr("Cant connect database"), QMessageBox::Ok);
    }
    database = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
}

void ruvoMain::buildInterface()
{
    setWindowTitle(QApplication::applicationName());

    centralArea = new QWidget(this);
    mainLayout = new QVBoxLayout;
    panelsRow = new QHBoxLayout;
    controlsRow = new QHBoxLayout;
    infoRow = new QHBoxLayout;

    player = new nowPlaying;

    seeker = new mediaSeeker;
    connect(player, qOverload<int>(&nowPlaying::sourceAccepted), seeker, &mediaSeeker::setSliderMax);
    connect(player, &nowPlaying::sourceStopped, seeker, &mediaSeeker::reset);
    connect(player, &nowPlaying::sourceChangePosition, seeker, &mediaSeeker::setValue);
    connect(seeker, &mediaSeeker::changedByUser, player, &nowPlaying::setSourcePosition);
    connect(seeker, &mediaSeeker::sliderDragged, player, &nowPlaying::stopTimeout);

    buttons = new mediaButtons;
    volume = new mediaVolume;
    scrobbleSwitch = new lastfmWidget(nullptr);
    connect(volume, &mediaVolume::valueChanged, player, &nowPlaying::setVolume);

    titleLabel = new QLabel;
    // The title is the song's tag text, shown as it is: a tag that looks like markup must not
    // load images or change the row's size.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = preferredFont(QStringLiteral("Tahoma"));
    titleFont.setWeight(QFont::Bold);
    titleFont.setItalic(false);
    titleLabel->setFont(titleFont);
    titleLabel->setScaledContents(true);
    // As wide as its text where the row has room, but never wider than the row: a title's width
    // was the window's minimum, so a long one pushed the window past the screen's edge and kept
    // it there. A title longer than the row is cut at the row's end; the window title holds it all.
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    titleLabel->setMinimumWidth(1);

    playlistPanel = new playlist;
    playlistPanel->restoreGeometry(settings.value(settingsKeys::playlistGeometry).toByteArray());
    connect(playlistPanel, &playlist::sourceActivated, player, &nowPlaying::playFromPlaylist);
    connect(playlistPanel, &playlist::sourceRequested, player, &nowPlaying::playFromInterface);
    connect(player, qOverload<QString>(&nowPlaying::sourceAccepted), playlistPanel, &playlist::markAsActive);
    connect(player, &nowPlaying::sourceDeclined, playlistPanel, &playlist::markAsDecline);
    connect(player, &nowPlaying::sourceStopped, playlistPanel, &playlist::unmark);
    connect(playlistPanel, &playlist::updateWindowTitle, this, &ruvoMain::updateWindowTitle);
    connect(playlistPanel, &playlist::playlistEnd, player, &nowPlaying::stop);

    connect(buttons, &mediaButtons::prevRequested, playlistPanel, &playlist::activePrev);
    connect(buttons, &mediaButtons::playRequested, playlistPanel, &playlist::prepareSource);
    connect(buttons, &mediaButtons::pauseRequested, player, &nowPlaying::pause);
    connect(buttons, &mediaButtons::stopRequested, player, &nowPlaying::stop);
    connect(buttons, &mediaButtons::nextRequested, playlistPanel, &playlist::activeNext);
    connect(player, &nowPlaying::sourcePlayed, buttons, &mediaButtons::makePauseAction);
    connect(player, &nowPlaying::sourcePaused, buttons, &mediaButtons::makePlayAction);
    connect(player, &nowPlaying::sourceStopped, buttons, &mediaButtons::makeStopAction);

    libraryPanel = new library;
    connect(playlistPanel, &playlist::libraryUpdated, libraryPanel, &library::refresh);
    connect(libraryPanel, &library::addRequested, playlistPanel, &playlist::addFromLibrary);
    connect(libraryPanel, &library::sendRequested, playlistPanel, &playlist::sendFromLibrary);

    lyricsPanel = new lyrics;
    connect(player, qOverload<QString>(&nowPlaying::sourceAccepted), lyricsPanel, &lyrics::getLyric);

    loader = new filesLoader(nullptr);
    loader->hide();
    connect(loader, &filesLoader::loadingFinished, libraryPanel, &library::refresh);

    infoRow->addWidget(titleLabel);
    infoRow->addStretch();
    infoRow->addWidget(scrobbleSwitch);
    controlsRow->addWidget(buttons);
    controlsRow->addWidget(seeker);
    controlsRow->addWidget(volume);

    splitter = new QSplitter;
    splitter->addWidget(libraryPanel);
    splitter->addWidget(lyricsPanel);
    splitter->addWidget(playlistPanel);
    splitter->setOrientation(Qt::Horizontal);
    panelsRow->addWidget(splitter);

    mainLayout->addWidget(loader);
    mainLayout->addLayout(panelsRow);
    mainLayout->addLayout(infoRow);
    mainLayout->addLayout(controlsRow);
    centralArea->setLayout(mainLayout);
    setCentralWidget(centralArea);
}

QString ruvoMain::titleText() const
{
    return titleLabel->text();
}

void ruvoMain::onIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isVisible())
        hide();
    else
        showWindow();
}

// Each knock is taken from the server's queue and closed. Left there, they would fill the queue
// after some thirty second launches: later knocks would get no answer, and a launch that gets none
// takes the running window for a crashed one and starts a second player on the same library.
void ruvoMain::answerKnocks()
{
    while (QLocalSocket *knock = instanceServer->nextPendingConnection()) {
        knock->disconnectFromServer();
        knock->deleteLater();
    }
    showAction->trigger();
}

void ruvoMain::showWindow()
{
    // Only when no control had it: focus on the window itself took it from the list the user was
    // in, and keys then did nothing until they clicked or pressed Tab.
    if (!focusWidget())
        setFocus();
    show();
    raise();
    activateWindow();
}

void ruvoMain::updateWindowTitle(const QString &title)
{
    if (title.isEmpty()) {
        setWindowTitle(QApplication::applicationName());
        titleLabel->clear();
        if (trayIcon)
            trayIcon->setToolTip(QString());
        return;
    }
    titleLabel->setText(title);
    setWindowTitle(title);
    if (trayIcon)
        trayIcon->setToolTip(plainToolTip(title));
}

void ruvoMain::closeEvent(QCloseEvent *event)
{
    storeState();
    event->accept();
    // Closing a window that is hidden to the tray does not count as the last window closing, but
    // Close always ends the program.
    if (!isVisible())
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void ruvoMain::storeState()
{
    // Closing before the services started must not save an empty playlist over the stored one.
    startServices();
    playlistPanel->saveContent();
    settings.beginGroup(settingsKeys::mainwindowGroup);
    settings.setValue(settingsKeys::state, saveState(0));
    // In minimal mode the key already holds the window as it was before the panels went: the
    // small window stored over it was also the size to return to at the next start, so the user's
    // window size was lost for good.
    if (!splitter->isHidden())
        settings.setValue(settingsKeys::geometry, saveGeometry());
    settings.endGroup();
    settings.setValue(settingsKeys::playlistGeometry, playlistPanel->saveGeometry());
    settings.setValue(settingsKeys::playlistShow, playlistPanel->isVisible());
    libraryPanel->saveSettings();
}
