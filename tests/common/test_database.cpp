/*
 * Exercises the song database helpers in a working directory set up by TestEnvironment. Opening
 * the default connection creates the file and the schema in WAL mode, and schema creation can be
 * repeated. A worker thread's own connection can write while the main thread reads, executeForEach
 * reports only the statements whose effects survived, and a file that is not a usable database is
 * refused and left untouched. The slots share the default connection and run in order, so later
 * ones rely on the tables the first one created.
 */
#include "common/database.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = new TestEnvironment; }

    void cleanupTestCase()
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        delete env;
    }

    void firstStartCreatesTheThreeTables()
    {
        QVERIFY(database::openDefault());
        QVERIFY(QFile::exists(env->path(QStringLiteral("rurediriru"))));
        const QStringList tables = QSqlDatabase::database().tables();
        for (const char *name : {"songs", "playlist_content", "lastfm_sessions"})
            QVERIFY2(tables.contains(QLatin1String(name)), name);

        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));

        // playlist_content.id is not a row-id alias: the writer supplies it.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO playlist_content (source) VALUES ('a')")));
        QVERIFY(query.exec(QStringLiteral("SELECT id FROM playlist_content")));
        QVERIFY(query.next());
        // An INTEGER PRIMARY KEY column would have been filled with the row id, so a NULL here
        // shows the column is declared otherwise.
        QVERIFY(query.value(0).isNull());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM playlist_content")));
    }

    void schemaCreationLeavesExistingTablesAlone()
    {
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS extra (x)")));
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE songs ADD COLUMN rating int")));
        // Running the schema step again over a database that already has its tables must keep the
        // table and the column added above.
        database::createSchema(QSqlDatabase::database());
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM songs")));
        QVERIFY(query.record().contains(QStringLiteral("rating")));
    }

    void workerConnectionWritesBesideTheDefaultOne()
    {
        QThread *worker = QThread::create([] {
            const QString name = database::workerConnectionName("test");
            {
                // The handle and the query live in an inner scope so that neither outlives the
                // block when closeWorkerConnection is called with the connection's name.
                QSqlDatabase db = database::openWorkerConnection(name);
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral("INSERT OR REPLACE INTO songs (source, title) VALUES (?, ?)"));
                for (int i = 0; i < 200; ++i) {
                    insert.addBindValue(QStringLiteral("/music/%1.mp3").arg(i));
                    insert.addBindValue(QStringLiteral("song %1").arg(i));
                    insert.exec();
                }
            }
            database::closeWorkerConnection(name);
        });
        worker->start();
        QSqlQuery reader;
        // The main thread keeps querying the same table on the default connection for as long as
        // the worker runs, and each query must succeed rather than fail on a lock.
        while (!worker->isFinished())
            QVERIFY(reader.exec(QStringLiteral("SELECT count(*) FROM songs")));
        worker->wait();
        delete worker;
        QVERIFY(reader.exec(QStringLiteral("SELECT count(*) FROM songs")));
        QVERIFY(reader.next());
        QCOMPARE(reader.value(0).toInt(), 200);
    }

    // What the helper reports as done is exactly what the database holds afterwards: a value whose
    // statement fails alone is left out; a failure that takes back the whole transaction (as a
    // full disk does, here a trigger) leaves nothing done and nothing reported.
    void executeForEachReportsWhatTheDatabaseHolds_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QList<qsizetype>>("done");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("statement refused") << "ABORT" << QList<qsizetype>{0, 2} << QStringList{"/each/b"};
        QTest::newRow("transaction taken back")
            << "ROLLBACK" << QList<qsizetype>{} << QStringList{"/each/a", "/each/b", "/each/c"};
    }

    void executeForEachReportsWhatTheDatabaseHolds()
    {
        QFETCH(QString, failure);
        QFETCH(QList<qsizetype>, done);
        QFETCH(QStringList, left);
        const QStringList sources{QStringLiteral("/each/a"), QStringLiteral("/each/b"), QStringLiteral("/each/c")};
        QSqlQuery query;
        for (const QString &source : sources)
            QVERIFY(query.exec(QStringLiteral("INSERT OR REPLACE INTO songs (source) VALUES ('%1')").arg(source)));
        // The trigger is TEMP, so it exists only on this connection, and it fires only for the
        // /each/b row; the RAISE kind taken from the data row decides whether one statement or the
        // whole transaction is undone.
        QVERIFY(query.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON songs WHEN old.source = "
                                          "'/each/b' BEGIN SELECT RAISE(%1, 'refused'); END")
                               .arg(failure)));

        // The reported values are positions in sources, so {0, 2} means the deletes of /each/a and
        // /each/c took effect.
        QCOMPARE(database::executeForEach(QStringLiteral("DELETE FROM songs WHERE source = ?"), sources), done);

        QVERIFY(query.exec(QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY(query.exec(QStringLiteral("SELECT source FROM songs WHERE source LIKE '/each/%' ORDER BY source")));
        QStringList stored;
        while (query.next())
            stored << query.value(0).toString();
        QCOMPARE(stored, left);
        QVERIFY(query.exec(QStringLiteral("DELETE FROM songs WHERE source LIKE '/each/%'")));
    }

    void damagedFileIsReportedAndLeftAlone()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // Switching the working directory makes openDefault look for its file in the temporary
        // directory, away from the environment's database.
        QDir::setCurrent(dir.path());
        // The file begins with the 16-byte SQLite header string followed by filler, so it looks
        // like a database but cannot be opened as one.
        const QByteArray damaged = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5a');
        {
            QFile file(QStringLiteral("rurediriru"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);

        QVERIFY(!database::openDefault());
        QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
        QFile file(QStringLiteral("rurediriru"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte-for-byte equality shows the failed open neither repaired, truncated nor replaced
        // the file.
        QCOMPARE(file.readAll(), damaged);
        QDir::setCurrent(previous);
    }

private:
    TestEnvironment *env = nullptr;
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
