// A file dialog that lists the working directory must not release SQLite's locks on the song
// database: closing any descriptor of a file drops all of the process's POSIX locks on it.

#include "common/database.h"
#include "common/filedialogs.h"
#include "testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The POSIX locks this process holds on the song database's files, as /proc/locks lists them.
// Locks on other files (a settings file being written, say) come and go on their own.
int databaseLocksHeld(const QString &directory)
{
    QSet<QByteArray> inodes;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        struct stat status = {};
        const QString path = directory + QLatin1Char('/') + QLatin1String(database::fileName) + QLatin1String(suffix);
        if (::stat(QFile::encodeName(path).constData(), &status) == 0)
            inodes.insert(QByteArray::number(static_cast<qulonglong>(status.st_ino)));
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pid = QByteArray::number(::getpid());
    int held = 0;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 fe:01:5308687 128 128"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields.at(1) == "POSIX" && fields.at(4) == pid &&
            inodes.contains(fields.at(5).split(':').value(2)))
            ++held;
    }
    return held;
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("INSERT INTO songs (source) VALUES ('/music/a.mp3')")));
        // A reader keeps its snapshot, and with it a lock, while the dialog lists the directory.
        reader = new QSqlQuery;
        QVERIFY(reader->exec(QStringLiteral("SELECT source FROM songs")));
        QVERIFY(reader->next());
    }

    void cleanupTestCase()
    {
        delete reader;
        delete env;
    }

    void listingTheDatabaseDirectoryKeepsItsLocks()
    {
        const int before = databaseLocksHeld(env->workDir());
        QVERIFY2(before > 0, "the open database should hold locks");

        int during = -1;
        QTimer::singleShot(0, this, [this, &during] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *model = dialog->findChild<QFileSystemModel *>();
            QVERIFY(model);
            // Give the dialog time to list the directory and ask for every file's type and icon.
            QTRY_VERIFY(model->rowCount(model->index(dialog->directory().absolutePath())) >= 3);
            const QModelIndex parent = model->index(dialog->directory().absolutePath());
            for (int row = 0; row < model->rowCount(parent); ++row) {
                model->data(model->index(row, 0, parent), Qt::DecorationRole);
                model->data(model->index(row, 2, parent), Qt::DisplayRole);
            }
            QTest::qWait(500);
            during = databaseLocksHeld(env->workDir());
            dialog->reject();
        });
        fileDialogs::openFileNames(nullptr, QStringLiteral("Open files..."), env->workDir(),
                                   QStringLiteral("All files (*)"));
        QCOMPARE(during, before);
        QCOMPARE(databaseLocksHeld(env->workDir()), before);
    }

private:
    TestEnvironment *env = nullptr;
    QSqlQuery *reader = nullptr;
};

QTEST_MAIN(TestFileDialogs)
#include "test_filedialogs.moc"
