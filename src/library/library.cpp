#include "library/library.h"

#include "common/animationlabel.h"
#include "common/database.h"
#include "common/resourceimages.h"
#include "common/settingskeys.h"
#include "dialogs/albumprop.h"
#include "library/covercachefile.h"
#include "library/libraryitem.h"
#include "library/pixmapparser.h"
#include "library/scaledsaver.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString artistColumn = QStringLiteral("artist");
const QString albumColumn = QStringLiteral("album");

} // namespace

library::library(QWidget *parent)
    : QWidget(parent)
    , coverFinder(new pixmapParser)
    , cacheWriter(new scaledSaver)
{
    preloaderLabel = new animationLabel(QStringLiteral(":images/preloader.gif"));
    preloaderLabel->hide();

    filterCombo = new QComboBox;
    filterCombo->addItem(tr("Artist"), artistColumn);
    filterCombo->addItem(tr("Album"), albumColumn);
    filterCombo->setMinimumWidth(120);
    const int filter = settings.value(settingsKeys::libraryFilter, 0).toInt();
    filterCombo->setCurrentIndex(filter == 1 ? 1 : 0);
    connect(filterCombo, &QComboBox::currentIndexChanged, this, &library::refresh);
    connect(filterCombo, &QComboBox::currentIndexChanged, this, &library::changeRefreshActionState);

    viewModeButton = new QToolButton;
    viewModeButton->setAutoRaise(true);
    viewModeButton->setToolTip(tr("Change view mode"));

    itemList = new QListWidget;
    itemList->setObjectName(QStringLiteral("list"));
    itemList->setUniformItemSizes(true);
    itemList->setResizeMode(QListView::Adjust);
    itemList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    applyViewMode(true);
    connect(itemList, &QListWidget::itemActivated, this, &library::prepareToRequest);
    connect(viewModeButton, &QToolButton::clicked, this, &library::changeViewModeState);

    searchEdit = new QLineEdit;
    searchEdit->setPlaceholderText(tr("Search library..."));
    connect(searchEdit, &QLineEdit::textEdited, this, &library::refresh);

    topLayout = new QHBoxLayout;
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(filterCombo);
    topLayout->addWidget(preloaderLabel);
    topLayout->addStretch();
    topLayout->addWidget(viewModeButton);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(topLayout);
    mainLayout->addWidget(itemList);
    mainLayout->addWidget(searchEdit);
    restoreGeometry(settings.value(settingsKeys::libraryGeometry).toByteArray());

    createActions();

    connect(coverFinder, &pixmapParser::returnPixmaps, this, &library::addPixmap);
    // The label is hidden before the refresh, which may start the next run and show it again.
    connect(coverFinder, &QThread::finished, preloaderLabel, &QLabel::hide);
    // Before the refresh, which searches the forgotten directories again.
    connect(coverFinder, &QThread::finished, this, [this] { forgottenWhileSearching.clear(); });
    connect(coverFinder, &QThread::finished, this, &library::refresh);
    connect(coverFinder, &QThread::finished, this, &library::saveScaledToFile);
    loadScaledFromFile();

    // The list is still empty, so the mode is switched without a refresh; the main window
    // fills the panel once the interface is built.
    if (settings.value(settingsKeys::libraryViewmode, 0).toInt() != 1)
        applyViewMode(false);
}

library::~library()
{
    // The workers hold no pointer to the panel, but a write still going must finish before the
    // process ends (a cover replaced since the last write, a downloaded one, would otherwise be
    // lost: the old file still holds the placeholder for its directory, which is then never
    // searched again), and a search may stop early: what it did not find is searched next time.
    coverFinder->requestInterruption();
    coverFinder->wait();
    cacheWriter->wait();
    if (cacheLoader)
        cacheLoader->wait();
    delete coverFinder;
    delete cacheWriter;
    delete cacheLoader;
}

void library::createActions()
{
    const auto makeAction = [this](const QString &text) {
        auto *action = new QAction(text, itemList);
        itemList->addAction(action);
        return action;
    };
    const auto addSeparator = [this] {
        auto *separator = new QAction(itemList);
        separator->setSeparator(true);
        itemList->addAction(separator);
    };

    sendAction = makeAction(tr("Send to playlist"));
    sendAction->setObjectName(QStringLiteral("send"));
    connect(sendAction, &QAction::triggered, this, &library::prepareToRequest);
    addToPlaylistAction = makeAction(tr("Add to playlist"));
    addToPlaylistAction->setObjectName(QStringLiteral("add"));
    connect(addToPlaylistAction, &QAction::triggered, this, &library::prepareToRequest);
    addSeparator();
    refreshCoversAction = makeAction(tr("Refresh album covers"));
    connect(refreshCoversAction, &QAction::triggered, this, &library::refreshScaled);
    findAction = makeAction(tr("Find"));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAction->setShortcutContext(Qt::WindowShortcut);
    connect(findAction, &QAction::triggered, this, &library::openSearch);
    addSeparator();
    removeAction = makeAction(tr("Remove from library"));
    removeAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    removeAction->setShortcutContext(Qt::WidgetShortcut);
    connect(removeAction, &QAction::triggered, this, &library::dropSelectedItems);
    addSeparator();
    propertiesAction = makeAction(tr("Properties"));
    connect(propertiesAction, &QAction::triggered, this, &library::showProperties);
    itemList->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString library::groupingColumn() const
{
    // Pasted into SQL text, so only ever one of the two fixed names.
    return filterCombo->currentData().toString() == albumColumn ? albumColumn : artistColumn;
}

void library::refresh()
{
    // The cover file can finish loading before the window has opened the database, and a database
    // that could not be opened has nothing to list.
    if (!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen())
        return;
    preparePictures();
    const QString column = groupingColumn();
    const QString text = searchEdit->text();

    QSqlQuery query;
    execItemsQuery(query, column, text);

    itemList->clear();
    const bool albums = column == albumColumn;
    const bool icons = itemList->viewMode() == QListView::IconMode;
    const Qt::Alignment alignment = icons ? Qt::Alignment(Qt::AlignHCenter) : Qt::AlignLeft | Qt::AlignVCenter;
    // With uniform item sizes the first item's size serves every item; in icon mode a first item
    // with an icon smaller than the icon size (a small placeholder) would cut the names off under
    // the full-size covers. Every cell is the grid cell instead.
    const QSize cellSize = icons ? itemList->gridSize() : QSize();
    QList<QListWidgetItem *> items;
    while (query.next()) {
        const QString name = query.value(0).toString();
        QListWidgetItem *item;
        if (albums) {
            const QString dir = albumDirOf(query.value(1).toString());
            if (!coverCache.contains(dir))
                coverFinder->queueDir(dir);
            item = new libraryItem(name, alignment, this, dir);
        } else {
            item = new libraryItem(name, alignment, artistIcon);
        }
        // Complete before it joins the list: changes to an item in a list are announced one by one.
        if (icons)
            item->setSizeHint(cellSize);
        items.append(item);
    }
    appendItems(items);

    // While the cache file is still being read, the directories wait: most of them are in it.
    if (!cacheLoader && coverFinder->hasPendingDirs() && !coverFinder->isRunning()) {
        coverFinder->start();
        preloaderLabel->show();
    }
}

void library::appendItems(const QList<QListWidgetItem *> &items)
{
    // The list's model announces every insertion to the view, the selection and the accessibility
    // layer, which costs more than making the item; with 20,000 albums that was most of a refresh.
    // It stays silent while the items go in, and the view then starts afresh once, as it does when
    // the model says it was reset.
    QAbstractItemModel *model = itemList->model();
    const bool wasBlocked = model->blockSignals(true);
    for (QListWidgetItem *item : items)
        itemList->addItem(item);
    model->blockSignals(wasBlocked);
    itemList->reset();
}

void library::execItemsQuery(QSqlQuery &query, const QString &groupBy, const QString &search)
{
    // The column name is pasted into the statement: only ever one of the two fixed names.
    const QString &column = groupBy == albumColumn ? albumColumn : artistColumn;
    // One row per name however the songs are spread in the table, in case-insensitive order. An
    // album's cover is that of the directory of one of its songs: the source column is left bare,
    // so SQLite takes it from one row of the group instead of comparing every song's path.
    QString sql = QStringLiteral("SELECT ") + column + QStringLiteral(", source FROM songs");
    if (!search.isEmpty())
        sql += QStringLiteral(" WHERE album LIKE ? OR artist LIKE ? OR title LIKE ?");
    sql += QStringLiteral(" GROUP BY ") + column + QStringLiteral(" ORDER BY ") + column +
           QStringLiteral(" COLLATE NOCASE, ") + column;
    query.setForwardOnly(true);
    query.prepare(sql);
    if (!search.isEmpty()) {
        // Not escaped: "%" and "_" typed by the user act as wildcards.
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        for (int i = 0; i < 3; ++i)
            query.addBindValue(pattern);
    }
    query.exec();
}

void library::prepareToRequest()
{
    const QList<QListWidgetItem *> selected = itemList->selectedItems();
    // With nothing selected there is nothing to send: the playlist stays as it is.
    if (selected.isEmpty())
        return;
    // One list of values, not a chain of "column=? OR ...": SQLite nests each OR one level deeper
    // and refuses a statement of 1,000 terms, which a user reaches by selecting every artist of a
    // large library. The names go as one bound JSON array rather than a placeholder each: the
    // driver names every placeholder, and SQLite finds a name by walking all of them, so
    // preparing 20,000 placeholders took seconds.
    QJsonArray names;
    for (const QListWidgetItem *item : selected)
        names.append(item->text());
    // In the order the songs were stored (the order the import met the files in), in whatever
    // order the items were selected. Without the ORDER BY, SQLite reads the rows through the
    // browsing indexes, which sort them by title.
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT artist, title, track_no, length, source FROM songs WHERE ") +
                  groupingColumn() + QStringLiteral(" IN (SELECT value FROM json_each(?)) ORDER BY rowid"));
    query.addBindValue(QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)));
    // A failed look-up hands nothing over: "Send to playlist" would empty the playlist with it.
    if (!query.exec())
        return;

    // Activating an item in the list replaces the playlist, as "Send to playlist" does.
    const QString trigger = sender() ? sender()->objectName() : QString();
    if (trigger == QLatin1String("send") || trigger == QLatin1String("list"))
        emit sendRequested(&query);
    else
        emit addRequested(&query);
}

void library::dropSelectedItems()
{
    const QList<QListWidgetItem *> selected = itemList->selectedItems();
    QStringList names;
    for (const QListWidgetItem *item : selected)
        names.append(item->text());
    // An item whose songs are still in the library stays, so the user sees it was not removed.
    const QList<qsizetype> removed = database::executeForEach(
        QStringLiteral("DELETE FROM songs WHERE ") + groupingColumn() + QStringLiteral("=?"), names);
    for (const qsizetype i : removed)
        delete selected.at(i);
    emit contentDropped();
}

void library::showProperties()
{
    const QList<QListWidgetItem *> selected = itemList->selectedItems();
    if (groupingColumn() != albumColumn || selected.isEmpty())
        return;
    const QString albumName = selected.first()->text();
    // The dialog stores a downloaded cover where this item takes its cover from, and announces
    // that directory in the very form the cover cache knows it by. An album whose songs lie in
    // several directories, or whose paths are written untidily ("//"), would otherwise get its
    // cover in a directory the item does not look in.
    const QString coverDir = static_cast<const libraryItem *>(selected.first())->coverDirectory();

    QSqlQuery query;
    // The first song stored, as the dialog's own list starts with it, not the first one of the
    // browsing index in title order.
    query.prepare(QStringLiteral("SELECT source, album_art FROM songs WHERE album = ? ORDER BY rowid LIMIT 1"));
    query.addBindValue(albumName);
    query.exec();
    // The album may have gone from the table since the list was built.
    if (!query.next())
        return;
    const QString albumArtist = query.value(1).toString();
    // A statement left open keeps its read snapshot for as long as the dialog is up; once the
    // import worker or another program has written since, every write of this connection (the
    // playlist saved on close among them) would fail.
    query.finish();
    const QPixmap cover = coverFor(coverDir);

    auto *dialog = new albumProp(nullptr);
    connect(dialog, &albumProp::albumDownloaded, this, &library::refreshAlbum);
    dialog->setAlbum(albumName, albumArtist, cover);
    dialog->setCoverDirectory(coverDir);
    dialog->exec();
}

void library::applyViewMode(bool icons)
{
    if (icons) {
        itemList->setViewMode(QListView::IconMode);
        itemList->setGridSize(QSize(120, 120));
        itemList->setIconSize(QSize(80, 80));
        viewModeButton->setIcon(resourceIcon(QStringLiteral(":images/list_view.png")));
    } else {
        itemList->setViewMode(QListView::ListMode);
        itemList->setGridSize(QSize());
        itemList->setIconSize(QSize(16, 16));
        itemList->setSpacing(0);
        viewModeButton->setIcon(resourceIcon(QStringLiteral(":images/icon_view.png")));
    }
    // Changing the view mode resets the movement; items are never dragged.
    itemList->setMovement(QListView::Static);
}

void library::changeViewModeState()
{
    applyViewMode(itemList->viewMode() != QListView::IconMode);
    refresh();
}

void library::changeRefreshActionState()
{
    refreshCoversAction->setEnabled(groupingColumn() != artistColumn);
}

void library::openSearch()
{
    searchEdit->setFocus();
}

void library::saveSettings()
{
    settings.beginGroup(settingsKeys::libraryGroup);
    settings.setValue(settingsKeys::geometry, saveGeometry());
    settings.setValue(settingsKeys::show, isVisible());
    settings.setValue(settingsKeys::filter, filterCombo->currentIndex());
    settings.setValue(settingsKeys::viewmode, itemList->viewMode() == QListView::IconMode ? 1 : 0);
    settings.endGroup();
}

// The cover cache: album directory -> scaled cover, or the placeholder when the directory has
// none. Only the GUI thread touches it; the workers get and give QImage.

QString library::albumDirOf(const QString &source)
{
    // Sources are absolute paths; cutting at the last separator spares a QFileInfo per row.
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    if (source.startsWith(QLatin1Char('/')) && slash > 0)
        return source.left(slash);
    return QFileInfo(source).absolutePath();
}

QPixmap library::coverFor(const QString &dir)
{
    preparePictures();
    const auto it = coverCache.constFind(dir);
    if (it != coverCache.constEnd())
        return it.value();
    coverFinder->queueDir(dir);
    return placeholder;
}

QIcon library::coverIconOf(const QString &dir) const
{
    const auto icon = coverIcons.constFind(dir);
    if (icon != coverIcons.constEnd())
        return icon.value();
    const auto cover = coverCache.constFind(dir);
    if (cover == coverCache.constEnd())
        return placeholderIcon;
    const QIcon made = cover->cacheKey() == placeholder.cacheKey() ? placeholderIcon : QIcon(cover.value());
    coverIcons.insert(dir, made);
    return made;
}

void library::addPixmap(const QString &dir, const QImage &image)
{
    // Read before its cover changed: the search that ends this run looks at the new one.
    if (forgottenWhileSearching.contains(dir))
        return;
    preparePictures();
    coverIcons.remove(dir);
    // Most directories get the placeholder: they share one pixmap instead of a copy each.
    if (image.cacheKey() == pixmapParser::placeholder().cacheKey())
        coverCache.insert(dir, placeholder);
    else
        coverCache.insert(dir, QPixmap::fromImage(image));
}

void library::saveScaledToFile()
{
    if (coverCache.isEmpty())
        return;
    QHash<QString, QImage> snapshot;
    snapshot.reserve(coverCache.size());
    for (auto it = coverCache.constBegin(); it != coverCache.constEnd(); ++it)
        snapshot.insert(it.key(), it.value().toImage());
    cacheWriter->setCovers(snapshot);
    cacheWriter->start();
}

// Decoded when the panel first has something to show, not while the window is being built.
void library::preparePictures()
{
    if (!placeholder.isNull())
        return;
    placeholder = QPixmap::fromImage(pixmapParser::placeholder());
    placeholderIcon = QIcon(placeholder);
    artistIcon = resourceIcon(QStringLiteral(":images/artist.png"));
}

void library::loadScaledFromFile()
{
    // A first start, or one after "Refresh album covers", has no file to read.
    if (!QFile::exists(QString::fromLatin1(coverCacheFile::fileName)))
        return;
    // Decoding thousands of covers takes seconds: the file is read off the GUI thread and the
    // panel works with placeholders meanwhile.
    cacheLoader = QThread::create([this] { loadedCovers = coverCacheFile::load(pixmapParser::placeholder()); });
    connect(cacheLoader, &QThread::finished, this, &library::takeLoadedCovers);
    preloaderLabel->show();
    cacheLoader->start();
}

void library::takeLoadedCovers()
{
    cacheLoader->wait();
    delete cacheLoader;
    cacheLoader = nullptr;
    preparePictures();
    const QImage placeholderImage = pixmapParser::placeholder();
    if (!discardLoadedCovers) {
        for (auto it = loadedCovers.begin(); it != loadedCovers.end(); ++it) {
            // What the panel learnt while the file was read is newer than the file.
            if (coverCache.contains(it.key()) || forgottenWhileLoading.contains(it.key()))
                continue;
            coverCache.insert(it.key(),
                              it.value() == placeholderImage ? placeholder : QPixmap::fromImage(std::move(it.value())));
        }
    }
    loadedCovers.clear();
    forgottenWhileLoading.clear();
    discardLoadedCovers = false;
    preloaderLabel->hide();
    // Directories queued meanwhile are mostly cached now; the refresh queues the others again.
    coverFinder->clearPendingDirs();
    refresh();
}

void library::refreshScaled()
{
    coverCache.clear();
    coverIcons.clear();
    discardLoadedCovers = cacheLoader != nullptr;
    QFile::remove(QString::fromLatin1(coverCacheFile::fileName));
    refresh();
}

void library::refreshAlbum(const QString &dir)
{
    coverCache.remove(dir);
    coverIcons.remove(dir);
    if (cacheLoader)
        forgottenWhileLoading.insert(dir);
    // A search running now may have read the old cover already; what it finds for this directory
    // is dropped, and the directory is searched again when the run ends.
    if (coverFinder->isRunning())
        forgottenWhileSearching.insert(dir);
    refresh();
}
