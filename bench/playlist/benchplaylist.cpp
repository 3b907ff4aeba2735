// Playlist benchmark on a large queue: the stored list restored at start-up, the whole library
// sent from the browser, the list saved on close, and removing a block and a scattered half of
// the rows. Each step is timed once, on a panel that is shown, as the user meets it; prints
// milliseconds.
//
//   bench_playlist [songs]

#include "common/database.h"
#include "playlist/playlist.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <functional>

namespace {

// Each song goes into songs and into playlist_content with id i and the same source, so the stored
// queue holds the whole library in order. Both tables are filled in one transaction.
void fillLibrary(int songs)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, track_no, length, source) "
                                  "VALUES (?,?,?,?,?,?)"));
    QSqlQuery queued;
    queued.prepare(QStringLiteral("INSERT INTO playlist_content (id, source) VALUES (?, ?)"));
    for (int i = 0; i < songs; ++i) {
        // Artists repeat every 5,000 songs and albums every 20,000. The trailing i keeps every
        // source distinct.
        const QString source = QStringLiteral("/music/Artist %1/Album %2/%3.mp3").arg(i % 5000).arg(i % 20000).arg(i);
        insert.addBindValue(QStringLiteral("Artist %1").arg(i % 5000));
        insert.addBindValue(QStringLiteral("Title %1").arg(i));
        insert.addBindValue(QStringLiteral("Album %1").arg(i % 20000));
        insert.addBindValue(QString::number(i % 12 + 1));
        insert.addBindValue(180 + i % 200);
        insert.addBindValue(source);
        insert.exec();
        queued.addBindValue(i);
        queued.addBindValue(source);
        queued.exec();
    }
    db.commit();
}

double timedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Events the step posted are processed inside the timing, so follow-up work such as repaints
    // counts toward the step.
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

QAction *actionNamed(QWidget *widget, const QString &text)
{
    // Matches on the visible text and returns the first action attached to the widget itself.
    for (QAction *action : widget->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int songs = args.size() > 1 ? args[1].toInt() : 100000;

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    if (!database::openDefault())
        return 1;
    fillLibrary(songs);

    playlist panel;
    panel.resize(800, 600);
    // The panel is shown and pending events are handled before any timing, so the first show and
    // layout stay out of the numbers.
    panel.show();
    QCoreApplication::processEvents();
    auto *tree = panel.findChild<QTreeWidget *>(QStringLiteral("list"));

    QTextStream out(stdout);
    out << "queue of " << songs << " songs, each step timed once (ms)\n";
    // The stored list's join read through on its own, as a floor for the restore time below.
    out << "the stored list's query alone, read through: " << timedMs([] {
        QSqlQuery query;
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT artist, title, track_no, length, songs.source FROM playlist_content "
                                  "INNER JOIN songs ON songs.source = playlist_content.source"));
        while (query.next())
            for (int column = 0; column < 5; ++column)
                query.value(column);
    }) << "\n";
    out << "stored list restored: " << timedMs([&] { panel.restoreContent(); }) << " (" << tree->topLevelItemCount()
        << " rows)\n";
    out << "list saved: " << timedMs([&] { panel.saveContent(); }) << "\n";
    QSqlQuery all;
    // Forward-only: the rows are read once, in order, as the library browser would send them.
    all.setForwardOnly(true);
    all.exec(QStringLiteral("SELECT artist, title, track_no, length, source FROM songs"));
    out << "whole library sent: " << timedMs([&] { panel.sendFromLibrary(&all); }) << "\n";

    QAction *remove = actionNamed(tree, QStringLiteral("Remove from playlist"));
    // Counted after the restore and the send, so the removals work on the grown list.
    const int rows = tree->topLevelItemCount();
    tree->clearSelection();
    // A contiguous block of rows / 10 rows starting at rows / 4. With 200,000 rows, that is rows
    // 50,000 to 69,999.
    tree->selectionModel()->select(
        QItemSelection(tree->model()->index(rows / 4, 0), tree->model()->index(rows / 4 + rows / 10 - 1, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    out << "a block of " << rows / 10 << " rows removed: " << timedMs([&] { remove->trigger(); }) << "\n";

    // Capped at 10,000 single-row ranges on the even indexes. With 180,000 rows left, rows 0, 2, …
    // 19,998 are selected.
    const int scattered = std::min(tree->topLevelItemCount() / 2, 10000);
    tree->clearSelection();
    {
        // Out of scope before the removal: its ranges hold indexes that every removal would update.
        QItemSelection every;
        for (int i = 0; i < scattered; ++i)
            every.select(tree->model()->index(2 * i, 0), tree->model()->index(2 * i, 0));
        tree->selectionModel()->select(every, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    out << "every other row of the first " << 2 * scattered << " removed: " << timedMs([&] { remove->trigger(); })
        << "\n";
    out.flush();
    return 0;
}
