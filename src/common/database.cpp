#include "common/database.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace database {

namespace {

// A crash in the middle of a write must not corrupt the library, and the GUI thread and the
// import worker write at the same time: write-ahead logging with normal synchronisation keeps
// every committed row, and the busy time-out lets one connection wait for the other.
const char *const connectOptions = "QSQLITE_BUSY_TIMEOUT=5000";

// The file the default connection opened, absolute, so that worker connections open the same file
// without touching the default connection, which belongs to the GUI thread. Written once before
// any worker starts.
QString &defaultFilePath()
{
    static QString path;
    return path;
}

void applyPragmas(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

} // namespace

bool openDefault()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLatin1(fileName));
    db.setConnectOptions(QString::fromLatin1(connectOptions));
    defaultFilePath() = QFileInfo(QString::fromLatin1(fileName)).absoluteFilePath();
    bool opened = db.open();
    // SQLite opens any file lazily; a damaged library only shows at the first read. It is closed
    // again at once so that nothing writes into the file the user may want to rescue.
    if (opened && !QSqlQuery(db).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        db.close();
        opened = false;
    }
    if (opened)
        createSchema(db);
    return opened;
}

void createSchema(const QSqlDatabase &db)
{
    applyPragmas(db);
    QSqlQuery query(db);
    query.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS songs (artist varchar(255),title varchar(255),album varchar(255),"
        "track_no varchar(10),length unsigned int(6),disc varchar(10),year varchar(4),genre varchar(255),"
        "album_art varchar(255),source varchar(255) primary key)"));
    query.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS playlist_content (id int auto_increment primary key,source varchar(255))"));
    query.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS lastfm_sessions (session_key varchar(32) primary key,user varchar(255))"));
    // The library browser groups 100,000 songs by artist or by album on every refresh, and a search
    // matches album, artist and title. Indexes that hold all four columns it reads let SQLite
    // answer both from one index in group order, without visiting the table: a grouping is four
    // times faster than a scan, a search keystroke three times. They also serve the lookups of one
    // artist or album. The narrower indexes of earlier versions go.
    query.exec(QStringLiteral("DROP INDEX IF EXISTS songs_artist"));
    query.exec(QStringLiteral("DROP INDEX IF EXISTS songs_album"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS songs_by_artist ON songs (artist, album, title, source)"));
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS songs_by_album ON songs (album, artist, title, source)"));
}

QSqlDatabase openWorkerConnection(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(defaultFilePath().isEmpty() ? QString::fromLatin1(fileName) : defaultFilePath());
    db.setConnectOptions(QString::fromLatin1(connectOptions));
    if (db.open())
        applyPragmas(db);
    return db;
}

void closeWorkerConnection(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString workerConnectionName(const char *purpose)
{
    return QStringLiteral("%1_thread_%2")
        .arg(QString::fromLatin1(purpose))
        .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QList<qsizetype> executeForEach(const QString &statement, const QStringList &values)
{
    QSqlDatabase db = QSqlDatabase::database();
    const bool together = db.transaction();
    QSqlQuery query(db);
    query.prepare(statement);
    QSqlQuery savepoint(db);
    QList<qsizetype> done;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Each value within a savepoint: a failing statement takes back its own work only. Some
        // failures (a full disk, an I/O error) take back the whole transaction instead; the
        // savepoint is gone then, nothing of it stays, and the rest must not go on outside it.
        if (together && !savepoint.exec(QStringLiteral("SAVEPOINT value"))) {
            db.rollback();
            return {};
        }
        query.bindValue(0, values.at(i));
        const bool ran = query.exec();
        if (!ran)
            qWarning() << "Cannot run" << statement << "for" << values.at(i) << ":" << query.lastError().text();
        query.finish();
        if (together && ((!ran && !savepoint.exec(QStringLiteral("ROLLBACK TO value"))) ||
                         !savepoint.exec(QStringLiteral("RELEASE value")))) {
            db.rollback();
            return {};
        }
        if (ran)
            done.append(i);
    }
    if (together && !db.commit()) {
        qWarning() << "Cannot commit" << statement << ":" << db.lastError().text();
        db.rollback();
        done.clear();
    }
    return done;
}

} // namespace database
