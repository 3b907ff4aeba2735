/*
 * Reads and writes the program's database file from the test process. Each function goes through
 * withDatabase, which opens a connection under its own name, runs a callback and closes and
 * removes the connection again. Writes run in a transaction, so a failed statement leaves no
 * partial change committed.
 */
#include "e2edatabase.h"

#include "common/database.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

namespace e2eDatabase {

namespace {

const QString connectionName = QStringLiteral("e2e");

// The handle lives in an inner block so that no copy of it remains when removeDatabase runs. The
// result is false when the file cannot be opened.
bool withDatabase(const QString &workDir, const std::function<bool(QSqlDatabase &)> &use)
{
    bool result = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QDir(workDir).filePath(QLatin1String(database::fileName)));
        // Waits up to 5 s for locks held by the program instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open())
            result = use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return result;
}

bool writePlaylist(QSqlDatabase &db, const QStringList &playlist)
{
    QSqlQuery query(db);
    // The old playlist is deleted and the new one inserted in order, so its rowids follow the
    // given order, which playlist() reads back.
    if (!query.exec(QStringLiteral("DELETE FROM playlist_content")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO playlist_content (source) VALUES (?)"));
    for (const QString &source : playlist) {
        query.addBindValue(source);
        if (!query.exec())
            return false;
    }
    return true;
}

} // namespace

bool create(const QString &workDir, const QList<Song> &songs, const QStringList &playlist)
{
    return withDatabase(workDir, [&](QSqlDatabase &db) {
        // The schema comes from the program's own code. The songs then get fixed values: disc '1',
        // year and genre '?' and an empty album_art.
        database::createSchema(db);
        if (!db.transaction())
            return false;
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO songs (artist, title, album, track_no, length, disc, "
                                      "year, genre, album_art, source) VALUES (?, ?, ?, ?, ?, '1', '?', '?', '', ?)"));
        for (const Song &song : songs) {
            insert.addBindValue(song.artist);
            insert.addBindValue(song.title);
            insert.addBindValue(song.album);
            insert.addBindValue(song.trackNo);
            insert.addBindValue(song.length);
            insert.addBindValue(song.source);
            if (!insert.exec())
                return false;
        }
        // On any failure the transaction is never committed, and SQLite rolls it back when the
        // connection closes.
        return writePlaylist(db, playlist) && db.commit();
    });
}

bool setPlaylist(const QString &workDir, const QStringList &playlist)
{
    return withDatabase(
        workDir, [&](QSqlDatabase &db) { return db.transaction() && writePlaylist(db, playlist) && db.commit(); });
}

QStringList strings(const QString &workDir, const QString &sql)
{
    QStringList values;
    // The callback's result is ignored, so a failed query gives the rows read so far, or none.
    withDatabase(workDir, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            return false;
        while (query.next())
            values.append(query.value(0).toString());
        return true;
    });
    return values;
}

QStringList playlist(const QString &workDir)
{
    return strings(workDir, QStringLiteral("SELECT source FROM playlist_content ORDER BY rowid"));
}

QString integrity(const QString &workDir)
{
    // Several result rows are joined one per line.
    return strings(workDir, QStringLiteral("PRAGMA integrity_check")).join(QLatin1Char('\n'));
}

} // namespace e2eDatabase
