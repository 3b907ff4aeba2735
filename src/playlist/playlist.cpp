#include "playlist/playlist.h"

#include "common/database.h"
#include "common/filedialogs.h"
#include "common/plaintooltip.h"
#include "common/savefile.h"
#include "common/durationtext.h"
#include "common/settingskeys.h"
#include "playlist/mytreewidgetitem.h"

#include <QAction>
#include <QColor>
#include <QFile>
#include <QHeaderView>
#include <QItemSelection>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QTime>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

enum Column { SourceColumn = 0, NumberColumn, ArtistColumn, TitleColumn, DurationColumn, ColumnCount };

const QColor playingBackground(200, 220, 235);
const QColor playingText(3, 14, 31);

// Random order reseeds with the millisecond of the time of day before every draw.
int drawRow(int rowCount)
{
    QRandomGenerator generator(quint32(QTime::currentTime().msec()));
    return int(generator.generate() % quint32(rowCount));
}

} // namespace

playlist::playlist(QWidget *parent)
    : QWidget(parent)
{
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("list"));
    tree->setColumnCount(ColumnCount);
    tree->setHeaderLabels({QStringLiteral("Source"), tr("No."), tr("Artist"), tr("Title"), tr("Duration")});
    tree->setColumnHidden(SourceColumn, true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(NumberColumn, QHeaderView::Interactive);
    tree->header()->setSectionResizeMode(ArtistColumn, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(DurationColumn, QHeaderView::Interactive);
    tree->setColumnWidth(NumberColumn, 40);
    tree->setColumnWidth(DurationColumn, 60);
    tree->setUniformRowHeights(true);
    tree->setRootIsDecorated(false);
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setDragDropMode(QAbstractItemView::InternalMove);
    tree->setSortingEnabled(false);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);

    removeFromLibraryAction = new QAction(tr("Remove from library"), tree);
    removeFromLibraryAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    removeFromPlaylistAction = new QAction(tr("Remove from playlist"), tree);
    removeFromPlaylistAction->setShortcut(QKeySequence::Delete);
    propertiesAction = new QAction(tr("Properties"), tree);
    propertiesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    separatorSource = new QMenu;
    for (QAction *action : {removeFromLibraryAction, removeFromPlaylistAction, propertiesAction})
        action->setShortcutContext(Qt::WidgetShortcut);
    tree->addAction(propertiesAction);
    tree->addAction(separatorSource->addSeparator());
    tree->addAction(removeFromPlaylistAction);
    tree->addAction(removeFromLibraryAction);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(propertiesAction, &QAction::triggered, this, &playlist::showProperties);
    connect(removeFromPlaylistAction, &QAction::triggered, this, &playlist::softDrop);
    connect(removeFromLibraryAction, &QAction::triggered, this, &playlist::hardDrop);
    connect(tree, &QTreeWidget::itemActivated, this, &playlist::prepareSource);
    // Any change the user makes to the list is theirs to keep, whatever was read at start-up.
    const auto listChanged = [this] { storedListUnread = false; };
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this, listChanged);
    connect(tree->model(), &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(tree->model(), &QAbstractItemModel::rowsMoved, this, listChanged);
    connect(tree->model(), &QAbstractItemModel::layoutChanged, this, listChanged);
    connect(tree->model(), &QAbstractItemModel::modelReset, this, listChanged);
}

playlist::~playlist()
{
    // The list's rows are freed after this destructor, with the tree; their removal must not reach
    // a playlist that is no longer one.
    disconnect(tree->model(), nullptr, this, nullptr);
    delete separatorSource;
}

void playlist::addRow(const QString &source, const QString &trackNo, const QString &artist, const QString &title,
                      int length)
{
    tree->addTopLevelItem(makeRow(source, trackNo, artist, title, length));
}

QTreeWidgetItem *playlist::makeRow(const QString &source, const QString &trackNo, const QString &artist,
                                   const QString &title, int length)
{
    auto *row = new MyTreeWidgetItem;
    const QString duration = durationText(length);
    row->setText(SourceColumn, source);
    row->setText(NumberColumn, trackNo);
    row->setToolTip(NumberColumn, plainToolTip(trackNo));
    row->setTextAlignment(NumberColumn, Qt::AlignHCenter);
    row->setText(ArtistColumn, artist);
    row->setToolTip(ArtistColumn, plainToolTip(artist));
    row->setText(TitleColumn, title);
    row->setToolTip(TitleColumn, plainToolTip(title));
    row->setText(DurationColumn, duration);
    row->setToolTip(DurationColumn, duration);
    row->setTextAlignment(DurationColumn, Qt::AlignRight);
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    return row;
}

void playlist::readQuery(QSqlQuery *query)
{
    if (!query)
        return;
    // The rows go in as one insertion: appended one by one, each row is a change of the whole
    // list that the view and its selection follow, which made a large queue slow to arrive.
    QList<QTreeWidgetItem *> rows;
    while (query->next()) {
        const int length = query->value(3).toInt();
        const QString title = query->value(1).toString();
        const QString artist = query->value(0).toString();
        const QString trackNo = query->value(2).toString();
        const QString source = query->value(4).toString();
        rows.append(makeRow(source, trackNo, artist, title, length));
    }
    tree->addTopLevelItems(rows);
}

void playlist::clearRows()
{
    activeItem = nullptr;
    endDeclineRun();
    tree->clear();
}

void playlist::addFromLibrary(QSqlQuery *query)
{
    readQuery(query);
}

void playlist::sendFromLibrary(QSqlQuery *query)
{
    clearRows();
    readQuery(query);
}

void playlist::saveContent()
{
    // One transaction: if a statement fails half-way the list saved last time stays as it was,
    // instead of being lost with the DELETE.
    // Not opened again here: a library that could not be opened at start-up stays untouched, and
    // the list saved last time with it, even if the file has become usable since.
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    if (!db.isOpen() || storedListUnread || !db.transaction())
        return;
    bool ok;
    {
        QSqlQuery query(db);
        ok = query.exec(QStringLiteral("DELETE FROM playlist_content"));
        ok = ok && query.prepare(QStringLiteral("INSERT INTO playlist_content (id, source) VALUES(?, ?)"));
        for (int i = 0; ok && i < tree->topLevelItemCount(); ++i) {
            query.bindValue(0, i);
            query.bindValue(1, tree->topLevelItem(i)->text(SourceColumn));
            ok = query.exec();
        }
    }
    if (!ok || !db.commit())
        db.rollback();
}

void playlist::restoreContent()
{
    // The join yields the rows in the order they were inserted, which is the list order; a path
    // no longer in the library has no partner and drops out.
    QSqlQuery query;
    query.setForwardOnly(true);
    const bool started =
        query.exec(QStringLiteral("SELECT artist, title, track_no, length, songs.source FROM playlist_content "
                                  "INNER JOIN songs ON songs.source = playlist_content.source"));
    readQuery(&query);
    // Set after the rows went in, which counts as a change. A step that fails part-way ends the
    // reading like the last row, and leaves its error behind.
    storedListUnread = !started || query.lastError().isValid();
}

void playlist::savePLS()
{
    const QString fileName =
        fileDialogs::saveFileName(this, tr("Save playlist..."), QString(), QStringLiteral("M3U (*.m3u)"));
    writePLS(fileName);
}

bool playlist::writePLS(const QString &fileName) const
{
    // Written beside the old file and put in its place only when whole: a write that fails half-way
    // (a full disk) keeps the old playlist instead of leaving it cut off.
    QSaveFile file(fileName);
    // A file the user may write in a folder they may not (where no file can be put beside it) is
    // written in place, as before.
    file.setDirectWriteFallback(true);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QString source = tree->topLevelItem(i)->text(SourceColumn);
        // A line break in a file name would split it into two lines, the second read back as a
        // path of its own beside the playlist file. Such a name goes out as a file URL, which
        // readers of the format decode.
        const bool breaksLine = source.contains(QLatin1Char('\n')) || source.contains(QLatin1Char('\r'));
        stream << (breaksLine ? QString::fromLatin1(QUrl::fromLocalFile(source).toEncoded()) : source) << '\n';
    }
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return commitWhole(file);
}

void playlist::softDrop()
{
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    if (selected.isEmpty())
        return;
    dropRows(QSet<QTreeWidgetItem *>(selected.cbegin(), selected.cend()));
}

void playlist::dropRows(const QSet<QTreeWidgetItem *> &dropped)
{
    if (dropped.isEmpty())
        return;
    if (dropped.contains(activeItem))
        activeItem = nullptr;
    // Rows deleted one by one are a change of the whole list each: a block of 50,000 rows took
    // seconds. Each run of neighbouring rows goes in one change instead, from the bottom up so
    // that the rows above keep their places; the other rows stay as they are (with the indexes
    // that point at them, such as the rows a random pick has not tried yet).
    QList<std::pair<int, int>> runs; // first row, count
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (!dropped.contains(tree->topLevelItem(row)))
            continue;
        if (!runs.isEmpty() && runs.last().first + runs.last().second == row)
            ++runs.last().second;
        else
            runs.append({row, 1});
    }
    // The selection keeps two persistent indexes per selected range, and every removal walks all
    // of them: with every other row selected that made removing 10,000 rows take seconds. The
    // dropped rows leave the selection first; rows that stay (a song the library kept) are selected
    // again afterwards.
    QSet<QTreeWidgetItem *> keptSelected;
    for (QTreeWidgetItem *row : tree->selectedItems())
        if (!dropped.contains(row))
            keptSelected.insert(row);
    tree->clearSelection();
    for (auto run = runs.crbegin(); run != runs.crend(); ++run)
        tree->model()->removeRows(run->first, run->second);
    if (keptSelected.isEmpty())
        return;
    // In one selection: selected one by one, each row is merged into the selection so far, which
    // took seconds for a few thousand rows the library refused to delete.
    QItemSelection kept;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        if (keptSelected.contains(tree->topLevelItem(row))) {
            const QModelIndex index = tree->model()->index(row, 0);
            kept.select(index, index);
        }
    }
    tree->selectionModel()->select(kept, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void playlist::hardDrop()
{
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    if (selected.isEmpty())
        return;
    QStringList sources;
    for (const QTreeWidgetItem *row : selected)
        sources.append(row->text(SourceColumn));
    // A song the library still holds stays in the list, so the user sees it was not removed.
    const QList<qsizetype> deleted =
        database::executeForEach(QStringLiteral("DELETE FROM songs WHERE source = ?"), sources);
    QSet<QTreeWidgetItem *> removed;
    for (const qsizetype i : deleted)
        removed.insert(selected.at(i));
    dropRows(removed);
    emit libraryUpdated();
}

void playlist::showProperties()
{
    QTreeWidgetItem *row = firstSelectedRow();
    if (!row)
        return;
    // A path is shown as it is, never read as markup.
    QMessageBox box(QMessageBox::Information, tr("Properties"), row->text(SourceColumn), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QTreeWidgetItem *playlist::firstSelectedRow() const
{
    // In list order, whatever order the rows were selected in. Read from the selection's indexes:
    // finding each selected item's place in the list is a search of the list each.
    int first = -1;
    const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first < 0 ? nullptr : tree->topLevelItem(first);
}

QTreeWidgetItem *playlist::rowOf(const QString &source) const
{
    if (requestedRow.isValid() && requestedRow.data().toString() == source)
        return tree->topLevelItem(requestedRow.row());
    // Otherwise the first row with the path.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        if (row->text(SourceColumn) == source)
            return row;
    }
    return nullptr;
}

void playlist::requestRow(QTreeWidgetItem *row, bool playNow)
{
    // Set before the signal: the controller may answer inside it.
    requestedRow = QPersistentModelIndex(tree->model()->index(tree->indexOfTopLevelItem(row), SourceColumn));
    if (playNow)
        emit sourceActivated(row->text(SourceColumn));
    else
        emit sourceRequested(row->text(SourceColumn));
}

void playlist::colorRow(QTreeWidgetItem *row, const QColor &background, const QColor &text)
{
    for (int column = 0; column < ColumnCount; ++column) {
        row->setBackground(column, QBrush(background));
        row->setData(column, Qt::ForegroundRole, text);
    }
}

bool playlist::randomOrder()
{
    return settings.value(settingsKeys::playbackSequence).toString() == QLatin1String("random");
}

void playlist::prepareSource()
{
    QTreeWidgetItem *row = firstSelectedRow();
    if (!row) {
        if (tree->topLevelItemCount() > 0)
            requestRow(tree->topLevelItem(0), false);
        return;
    }
    // The tree's own activation (double click, Return) plays the row now; every other caller
    // (button, menu, media key) goes through the play/pause toggle.
    requestRow(row, sender() && sender()->objectName() == QLatin1String("list"));
}

void playlist::activeNext()
{
    const int count = tree->topLevelItemCount();
    if (count == 0)
        return;
    if (randomOrder()) {
        requestRow(tree->topLevelItem(drawRow(count)), true);
        return;
    }
    QTreeWidgetItem *below = activeItem ? tree->topLevelItem(tree->indexOfTopLevelItem(activeItem) + 1) : nullptr;
    if (below)
        requestRow(below, true);
    else
        emit playlistEnd();
}

void playlist::activePrev()
{
    const int index = activeItem ? tree->indexOfTopLevelItem(activeItem) : -1;
    if (index > 0)
        requestRow(tree->topLevelItem(index - 1), true);
    else
        emit playlistEnd();
}

void playlist::markAsActive(const QString &source)
{
    QTreeWidgetItem *row = rowOf(source);
    if (!row)
        return;
    endDeclineRun();
    unpaintStalePlayingRow(row);
    activeItem = row;
    tree->scrollToItem(row, QAbstractItemView::EnsureVisible);
    colorRow(row, playingBackground, playingText);
    const QString number = row->text(NumberColumn);
    const QString song = row->text(ArtistColumn) + QStringLiteral(" - ") + row->text(TitleColumn);
    emit updateWindowTitle(number.isEmpty() ? song : number + QStringLiteral(". ") + song);
}

// A song that ran out just as the next one was asked for is never reported as stopped: its row
// must not stay painted as playing once another row is marked. A grey declined row stays grey.
void playlist::unpaintStalePlayingRow(const QTreeWidgetItem *marked)
{
    if (activeItem && activeItem != marked && activeItem->background(0) == QBrush(playingBackground))
        colorRow(activeItem, Qt::white, Qt::black);
}

void playlist::markAsDecline(const QString &source)
{
    QTreeWidgetItem *row = rowOf(source);
    if (!row)
        return;
    unpaintStalePlayingRow(row);
    activeItem = row;
    colorRow(row, Qt::white, Qt::gray);
    const quint64 generation = ++pickGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == pickGeneration)
                pickAfterDecline();
        },
        Qt::QueuedConnection);
}

void playlist::pickAfterDecline()
{
    if (!randomOrder()) {
        activeNext();
        return;
    }
    // Each draw takes a row out of the untried ones, so the run ends after at most one round
    // even though draws within one millisecond share their seed.
    if (!untriedReady) {
        untriedReady = true;
        untriedRows.clear();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = tree->topLevelItem(i);
            if (row != activeItem)
                untriedRows.append(QPersistentModelIndex(tree->model()->index(i, SourceColumn)));
        }
    }
    while (!untriedRows.isEmpty()) {
        const int drawn = drawRow(int(untriedRows.size()));
        const QPersistentModelIndex row = untriedRows.at(drawn);
        untriedRows.swapItemsAt(drawn, untriedRows.size() - 1);
        untriedRows.removeLast();
        if (row.isValid()) {
            requestRow(tree->topLevelItem(row.row()), true);
            return;
        }
    }
    emit playlistEnd();
}

void playlist::endDeclineRun()
{
    ++pickGeneration;
    untriedReady = false;
    untriedRows.clear();
}

void playlist::unmark(nowPlaying::StoppedReason reason)
{
    if (activeItem)
        colorRow(activeItem, Qt::white, Qt::black);
    endDeclineRun();
    if (reason == nowPlaying::StoppedByUser) {
        activeItem = nullptr;
        emit updateWindowTitle(QString());
        return;
    }
    activeNext();
}
