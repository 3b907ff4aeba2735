// Library browser benchmark: refresh() on a library of 100,000 songs in 20,000 albums, in artist
// and in album grouping (every cover cached) and for one search keystroke, each next to the bare
// SQL query it runs, timed in the same process. Also the panel's construction, which reads the
// cover cache file, and sending every album to the playlist. Prints medians in milliseconds; the
// goal is each refresh within 50 ms and within twice its bare query.
//
//   bench_library [songs] [albums]

#include "common/database.h"
#include "library/covercachefile.h"
#include "library/library.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

double medianMs(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void bareQuery(const QString &column, const QString &search)
{
    QSqlQuery query;
    library::execItemsQuery(query, column, search);
    while (query.next()) {
        query.value(0).toString();
        query.value(1).toString();
    }
}

void fillLibrary(int songs, int albums)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, track_no, length, disc, album_art, "
                                  "source) VALUES (?,?,?,?,?,?,?,?)"));
    const int artists = std::max(1, albums / 4);
    for (int i = 0; i < songs; ++i) {
        // Songs of one album are spread over the table, as repeated imports leave them.
        const int album = (i * 7919) % albums;
        const QString artist = QStringLiteral("Artist %1").arg(album % artists);
        insert.addBindValue(artist);
        insert.addBindValue(QStringLiteral("Title %1").arg(i));
        insert.addBindValue(QStringLiteral("Album %1").arg(album));
        insert.addBindValue(QString::number(i % 12 + 1));
        insert.addBindValue(180 + i % 200);
        insert.addBindValue(QStringLiteral("1"));
        insert.addBindValue(artist);
        insert.addBindValue(QStringLiteral("/music/%1/album %2/%3.mp3").arg(artist).arg(album).arg(i));
        insert.exec();
    }
    db.commit();
}

void writeCoverCache(int songs, int albums)
{
    // One distinct 120 x 120 cover per album directory.
    QHash<QString, QImage> covers;
    const int artists = std::max(1, albums / 4);
    for (int album = 0; album < albums; ++album) {
        QImage cover(120, 120, QImage::Format_RGB32);
        cover.fill(QColor::fromHsv(album % 360, 200, 100 + album % 150));
        covers.insert(QStringLiteral("/music/Artist %1/album %2").arg(album % artists).arg(album), cover);
    }
    Q_UNUSED(songs);
    coverCacheFile::save(covers);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int songs = args.size() > 1 ? args[1].toInt() : 100000;
    const int albums = args.size() > 2 ? args[2].toInt() : 20000;
    const int runs = 15;

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    if (!database::openDefault())
        return 1;
    fillLibrary(songs, albums);
    writeCoverCache(songs, albums);

    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    auto *panel = new library;
    const double constructionMs = timer.nsecsElapsed() / 1e6;
    auto *combo = panel->findChild<QComboBox *>();
    auto *search = panel->findChild<QLineEdit *>();

    // The cover cache is read in the background; the covers are in once the first album shows
    // its own cover instead of the placeholder.
    timer.restart();
    combo->setCurrentIndex(1);
    auto *list = panel->findChild<QListWidget *>(QStringLiteral("list"));
    // The first item is "Album 0", whose cover is a plain colour.
    const QRgb firstCover = QColor::fromHsv(0, 200, 100).rgb();
    const auto coverShown = [list, firstCover] {
        return list->count() > 0 && list->item(0)->icon().pixmap(QSize(120, 120)).toImage().pixel(60, 60) == firstCover;
    };
    while (!coverShown())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double coversMs = timer.nsecsElapsed() / 1e6;

    out << "library of " << songs << " songs, " << albums << " albums; median of " << runs << " runs\n";
    out << "construction: " << constructionMs << " ms; covers read from the cache file and shown after " << coversMs
        << " ms more\n";
    const auto report = [&out](const char *what, double refreshMs, double bareMs) {
        out << what << ": refresh " << refreshMs << " ms, bare query " << bareMs << " ms, ratio " << refreshMs / bareMs
            << "\n";
    };

    combo->setCurrentIndex(0);
    report("artist grouping", medianMs(runs, [&] { panel->refresh(); }),
           medianMs(runs, [] { bareQuery(QStringLiteral("artist"), QString()); }));
    combo->setCurrentIndex(1);
    report("album grouping, covers cached", medianMs(runs, [&] { panel->refresh(); }),
           medianMs(runs, [] { bareQuery(QStringLiteral("album"), QString()); }));
    search->setText(QStringLiteral("9"));
    report("search keystroke \"9\", album grouping", medianMs(runs, [&] { panel->refresh(); }),
           medianMs(runs, [] { bareQuery(QStringLiteral("album"), QStringLiteral("9")); }));

    // Every album selected and sent to the playlist: the look-up of all their songs, read through.
    search->clear();
    panel->refresh();
    list->selectAll();
    QAction *send = nullptr;
    for (QAction *action : list->actions())
        if (action->objectName() == QLatin1String("send"))
            send = action;
    qsizetype sentRows = 0;
    QObject::connect(panel, &library::sendRequested, panel, [&sentRows](QSqlQuery *query) {
        sentRows = 0;
        while (query->next())
            ++sentRows;
    });
    const double sendMs = medianMs(3, [send] { send->trigger(); });
    out << "every album sent to the playlist (" << list->selectedItems().size() << " albums, " << sentRows
        << " songs read): " << sendMs << " ms\n";
    out.flush();
    delete panel;
    return 0;
}
