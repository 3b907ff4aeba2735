#pragma once

#include "playback/nowplaying.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSettings>
#include <QWidget>

class QAction;
class QColor;
class QMenu;
class QSqlQuery;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The play queue: the rows the user sent or added from the library, kept across restarts in
// playlist_content. It decides which row the controller plays next and marks the playing one;
// it talks to the controller only through signals.
class playlist : public QWidget
{
    Q_OBJECT

public:
    explicit playlist(QWidget *parent = nullptr);
    ~playlist() override;

    // Writes every row's path, one per line, in list order, as UTF-8. Returns false when the file
    // cannot be opened (an empty name included); nothing is written then.
    bool writePLS(const QString &fileName) const;

signals:
    void sourceActivated(const QString &source);
    void sourceRequested(const QString &source);
    void updateWindowTitle(const QString &title);
    void playlistEnd();
    void libraryUpdated();

public slots:
    void addFromLibrary(QSqlQuery *query);
    void sendFromLibrary(QSqlQuery *query);
    void savePLS();
    void markAsActive(const QString &source);
    void markAsDecline(const QString &source);
    void unmark(nowPlaying::StoppedReason reason);
    void prepareSource();
    void activeNext();
    void activePrev();
    void saveContent();
    void restoreContent();

private slots:
    void showProperties();
    void softDrop();
    void hardDrop();

private:
    friend class TestPlaylist;

    void addRow(const QString &source, const QString &trackNo, const QString &artist, const QString &title, int length);
    QTreeWidgetItem *makeRow(const QString &source, const QString &trackNo, const QString &artist, const QString &title,
                             int length);
    void readQuery(QSqlQuery *query);
    void clearRows();
    void dropRows(const QSet<QTreeWidgetItem *> &dropped);
    void colorRow(QTreeWidgetItem *row, const QColor &background, const QColor &text);
    QTreeWidgetItem *rowOf(const QString &source) const;
    void requestRow(QTreeWidgetItem *row, bool playNow);
    QTreeWidgetItem *firstSelectedRow() const;
    bool randomOrder();
    void pickAfterDecline();
    void endDeclineRun();
    void unpaintStalePlayingRow(const QTreeWidgetItem *marked);

    QTreeWidget *tree;
    QVBoxLayout *layout;
    QTreeWidgetItem *activeItem = nullptr;
    // The row the controller was last asked to play. Its answer names only the path, and a path
    // may be in the list twice: this tells which row was meant, so that continuous order goes on
    // below the copy that was tried instead of going back to the first one for ever.
    QPersistentModelIndex requestedRow;
    QSettings settings;
    // Set when the stored list could not be read to its end (a damaged library, a table of another
    // layout) and nothing in the list has changed since: saving would then write the part that
    // was read over the whole stored list.
    bool storedListUnread = false;
    QAction *removeFromLibraryAction;
    QAction *removeFromPlaylistAction;
    QAction *propertiesAction;
    QMenu *separatorSource;

    // A declined row is followed by the next pick through the event loop rather than inside the
    // controller's signal, so a long run of unplayable rows cannot grow the stack. A pick that is
    // still queued when a row starts playing, playback stops or the rows are replaced is dropped:
    // every such event bumps the generation.
    quint64 pickGeneration = 0;
    // In random order the rows not yet tried since the last accepted song; the run ends when none
    // is left, so a list without a playable row stops instead of drawing for ever.
    bool untriedReady = false;
    QList<QPersistentModelIndex> untriedRows;
};
