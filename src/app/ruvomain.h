/*
 * Declares the main window, which keeps its player controller, panels, actions, tray icon, media
 * keys and desktop-media service as raw pointers filled in stages. buildInterface makes the
 * widgets and their connections, then createActions and createMenus make the commands that use
 * them. startServices, run once on the first expose or after a timer and guarded by
 * servicesStarted, adds the tray icon, the database, the hot keys and the desktop service. Until
 * then trayIcon, mpris and the hot-key members stay null, which is why updateWindowTitle checks
 * trayIcon.
 */
#pragma once

#include <QMainWindow>
#include <QSettings>
#include <QSqlDatabase>
#include <QSystemTrayIcon>

class QAction;
class QActionGroup;
class QHBoxLayout;
class QLabel;
class QLocalServer;
class QMenu;
class QSplitter;
class QVBoxLayout;
class QxtGlobalShortcut;
class filesLoader;
class lastfmWidget;
class library;
class lyrics;
class mediaButtons;
class mediaSeeker;
class mediaVolume;
class mprisService;
class nowPlaying;
class playlist;

// The main window and the one place where the program is assembled: it creates every component,
// lays them out and makes every connection between them.
class ruvoMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit ruvoMain(QWidget *parent = nullptr);
    ~ruvoMain() override;

    // The title row's text, for the tests.
    QString titleText() const;

public slots:
    void onIconActivated(QSystemTrayIcon::ActivationReason reason);
    void showWindow();
    void setPlaybackcontinuous();
    void setPlaybackRandom();
    void changeViewState();
    void hideAllPanels();
    // Enters minimal mode only when every splitter panel is hidden; otherwise it returns at once.
    void tryMinimalMode();
    void makeWindowResizable();
    // An empty title restores the application name and clears the label and the tray tooltip.
    void updateWindowTitle(const QString &title = QString());
    void disableAddActions();
    void enableAddActions();
    // Saves what closing saves: the playlist content, the window and panel state, the library
    // panel's settings. Also run when the desktop session asks the program to save its data.
    void storeState();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startServices();
    void answerKnocks();
    void createTrayIcon();
    void openDatabase();
    void buildInterface();
    void createActions();
    // Makes a checkable View action that keeps panel in a dynamic property; it is checked from
    // key, or from defaultShown when the key is missing, and it hides the panel when unchecked.
    // hideAllPanels finds it only if objectName starts with menuViewPanel.
    QAction *createPanelSwitch(const QString &text, QWidget *panel, const char *objectName, QLatin1StringView key,
                               bool defaultShown);
    void createMenus();
    void createHotKeys();
    void createDesktopService();

    // Parentless: the destructor deletes it after loader, because an import reads its files
    // through the engine.
    nowPlaying *player = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *playbackMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QAction *closeAction = nullptr;
    QAction *playAction = nullptr;
    QAction *addFilesAction = nullptr;
    QAction *addDirAction = nullptr;
    QAction *addPlaylistAction = nullptr;
    QAction *savePlaylistAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *pauseAction = nullptr;
    QAction *nextAction = nullptr;
    QAction *prevAction = nullptr;
    QAction *randomAction = nullptr;
    QAction *continuousAction = nullptr;
    QAction *viewPlaylistAction = nullptr;
    QAction *viewLibraryAction = nullptr;
    QAction *viewLyricsAction = nullptr;
    QAction *hideAllAction = nullptr;
    QMenu *orderMenu = nullptr;
    QActionGroup *orderGroup = nullptr;
    QWidget *centralArea = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QHBoxLayout *controlsRow = nullptr;
    QHBoxLayout *panelsRow = nullptr;
    QHBoxLayout *infoRow = nullptr;
    mediaSeeker *seeker = nullptr;
    mediaButtons *buttons = nullptr;
    mediaVolume *volume = nullptr;
    QLabel *titleLabel = nullptr;
    lastfmWidget *scrobbleSwitch = nullptr;
    library *libraryPanel = nullptr;
    playlist *playlistPanel = nullptr;
    lyrics *lyricsPanel = nullptr;
    // Parentless and hidden until an import shows it; it is deleted first in the destructor.
    filesLoader *loader = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    // Parentless, so the destructor deletes it; startServices hands it to the tray icon.
    QMenu *trayMenu = nullptr;
    QAction *showAction = nullptr;
    // Uses the organization and application names that main sets before the window is built.
    QSettings settings;
    // The default connection, fetched without opening it, after database::openDefault has run.
    QSqlDatabase database;
    QSplitter *splitter = nullptr;
    // Listens on singleInstance::serverPath(); every connection from a later launch shows this
    // window.
    QLocalServer *instanceServer = nullptr;
    QxtGlobalShortcut *playHotKey = nullptr;
    QxtGlobalShortcut *stopHotKey = nullptr;
    QxtGlobalShortcut *pauseHotKey = nullptr;
    QxtGlobalShortcut *nextHotKey = nullptr;
    QxtGlobalShortcut *prevHotKey = nullptr;
    mprisService *mpris = nullptr;
    // Set by the first startServices call; showEvent watches the window handle only while this is
    // false.
    bool servicesStarted = false;
};
