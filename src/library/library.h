#pragma once

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSqlQuery;
class QThread;
class QToolButton;
class QVBoxLayout;
class animationLabel;
class pixmapParser;
class scaledSaver;

// The library browser: the songs grouped by artist or by album, one item per name, album items
// with the cover found in the album's directory. A selection becomes a song query for the playlist.
class library : public QWidget
{
    Q_OBJECT

public:
    explicit library(QWidget *parent = nullptr);
    ~library() override;

    void saveSettings();

    // The query behind the items: name (column 0) and one song's source (column 1) per artist or
    // album. column is "artist" or "album"; search, when not empty, filters the songs. Public for
    // the benchmark, which times it bare.
    static void execItemsQuery(QSqlQuery &query, const QString &column, const QString &search);

    // The icon of an album directory in the list: its cover, or the placeholder while it has none
    // (the refresh that showed the album has asked the cover finder for it). Made once per cover
    // and shared by every item that shows it.
    QIcon coverIconOf(const QString &dir) const;

signals:
    void contentDropped();
    // The query is executed and positioned before its first row (columns artist, title, track_no,
    // length, source); it lives only during the emission, so receivers read it to its end there.
    void sendRequested(QSqlQuery *query);
    void addRequested(QSqlQuery *query);

public slots:
    void refresh();

private slots:
    void dropSelectedItems();
    void prepareToRequest();
    void openSearch();
    void addPixmap(const QString &dir, const QImage &image);
    void changeViewModeState();
    void saveScaledToFile();
    void refreshScaled();
    void showProperties();
    void changeRefreshActionState();
    void refreshAlbum(const QString &dir);
    void takeLoadedCovers();

private:
    QString groupingColumn() const;
    QPixmap coverFor(const QString &dir);
    static QString albumDirOf(const QString &source);
    void loadScaledFromFile();
    void preparePictures();
    void applyViewMode(bool icons);
    void appendItems(const QList<QListWidgetItem *> &items);
    void createActions();

    QComboBox *filterCombo = nullptr;
    QLineEdit *searchEdit = nullptr;
    QListWidget *itemList = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QHBoxLayout *topLayout = nullptr;
    QSettings settings;
    animationLabel *preloaderLabel = nullptr;
    QAction *sendAction = nullptr;
    QAction *addToPlaylistAction = nullptr;
    QAction *findAction = nullptr;
    QAction *removeAction = nullptr;
    QAction *refreshCoversAction = nullptr;
    QAction *propertiesAction = nullptr;
    QToolButton *viewModeButton = nullptr;
    QHash<QString, QPixmap> coverCache;
    QPixmap placeholder;
    QIcon placeholderIcon;
    QIcon artistIcon;
    // One icon per cached cover, shared by every item that shows it, so that showing thousands of
    // albums neither makes nor frees an icon per item.
    mutable QHash<QString, QIcon> coverIcons;
    // Reads "albumcovers.th" in the background at start-up; null once its covers are taken.
    QThread *cacheLoader = nullptr;
    QHash<QString, QImage> loadedCovers;
    QSet<QString> forgottenWhileLoading;
    QSet<QString> forgottenWhileSearching;
    bool discardLoadedCovers = false;
    pixmapParser *coverFinder = nullptr;
    scaledSaver *cacheWriter = nullptr;
};
