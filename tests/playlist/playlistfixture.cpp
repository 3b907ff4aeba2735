/*
 * Helpers that write songs into the library's songs table and build the executed query the
 * playlist reads from the library. store writes all songs in one transaction. query returns rows
 * in the order of the paths it is given, keeping duplicates. rowColoured checks the colours of a
 * row's five cells.
 */
#include "playlistfixture.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidgetItem>

namespace playlistFixture {

bool store(const QList<Song> &songs)
{
    QSqlDatabase db = QSqlDatabase::database();
    // One transaction for the batch, so a failed insert leaves none of the rows behind.
    db.transaction();
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT OR REPLACE INTO songs (artist, title, track_no, length, source) "
                                  "VALUES (?, ?, ?, ?, ?)"));
    for (const Song &song : songs) {
        insert.bindValue(0, song.artist);
        insert.bindValue(1, song.title);
        insert.bindValue(2, song.trackNo);
        insert.bindValue(3, song.length);
        insert.bindValue(4, song.source);
        if (!insert.exec()) {
            qWarning() << "insert failed:" << insert.lastError().text();
            // The first failing song rolls back the whole batch.
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

std::unique_ptr<QSqlQuery> query(const QStringList &sources)
{
    // The wanted order goes into a temporary table, so that duplicates and order survive the join.
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery setup;
    // A temporary table belongs to the connection, so it is created once and emptied on each call.
    setup.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS wanted (pos int, source varchar(255))"));
    db.transaction();
    setup.exec(QStringLiteral("DELETE FROM wanted"));
    setup.prepare(QStringLiteral("INSERT INTO wanted (pos, source) VALUES (?, ?)"));
    // The list index becomes pos, so a path listed twice gets two rows, and ORDER BY pos restores
    // the given order.
    for (int i = 0; i < sources.size(); ++i) {
        setup.bindValue(0, i);
        setup.bindValue(1, sources.at(i));
        setup.exec();
    }
    db.commit();
    auto result = std::make_unique<QSqlQuery>();
    // Paths with no library row drop out of the join; on failure the caller still gets the query
    // object, only a warning is printed.
    if (!result->exec(QStringLiteral("SELECT artist, title, track_no, length, songs.source FROM wanted "
                                     "JOIN songs ON songs.source = wanted.source ORDER BY wanted.pos")))
        qWarning() << "song query failed:" << result->lastError().text();
    return result;
}

void closeDatabase()
{
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}

bool rowColoured(const QTreeWidgetItem *row, const QColor &background, const QColor &text)
{
    // The playlist rows have five columns; the first cell that differs is printed before returning
    // false.
    for (int column = 0; column < 5; ++column) {
        if (row->background(column) != QBrush(background) ||
            row->data(column, Qt::ForegroundRole).value<QColor>() != text) {
            qWarning() << "column" << column << "has" << row->background(column)
                       << row->data(column, Qt::ForegroundRole);
            return false;
        }
    }
    return true;
}

} // namespace playlistFixture
