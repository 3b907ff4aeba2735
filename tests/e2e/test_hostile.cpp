// Damaged and hostile input given to the real program: a damaged database file, a damaged
// cover cache, a directory of damaged audio files and a damaged M3U playlist. Each must end with
// a clear outcome (a message, a skipped file) and nothing lost or crashed.

#include "audiofixtures.h"
#include "desktopdriver.h"
#include "e2edatabase.h"
#include "ruvoinstance.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace desktopDriver;

namespace {

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server that scripts/test starts");
        QVERIFY(music.isValid());
        good = music.filePath(QStringLiteral("good.mp3"));
        QVERIFY(audioFixtures::makeTone(good, 2, 440));
    }

    void init()
    {
        work.reset(new QTemporaryDir);
        config.reset(new QTemporaryDir);
        QVERIFY(work->isValid() && config->isValid());
        player.reset(new RuvoInstance(work->path(), config->path()));
    }

    void cleanup() { player.reset(); }

    void damagedDatabaseIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("random bytes") << randomBytes(64 * 1024, 1);
        QTest::newRow("header only") << QByteArray("SQLite format 3\0", 16) + randomBytes(4080, 2);
        QTest::newRow("text file") << QByteArray("this is not a database\n");
    }

    void damagedDatabaseIsKept()
    {
        // The user's library file is damaged: the program says so once, works without it and
        // leaves the file as it is for the user to rescue.
        QFETCH(QByteArray, bytes);
        const QString file = work->filePath(QStringLiteral("rurediriru"));
        QVERIFY(writeFile(file, bytes));
        QVERIFY(player->start());
        const QString message = waitForWindow(QStringLiteral("^Error$"), 10000);
        if (!message.isEmpty()) {
            QVERIFY(focus(message));
            keys({QStringLiteral("Return")});
        }
        QVERIFY2(!player->waitForMainWindow().isEmpty(), qPrintable(player->describe()));
        QTest::qWait(500);
        QVERIFY(findWindow(QStringLiteral("^Error$")).isEmpty());
        stopBySignal();
        QCOMPARE(readFile(file), bytes);
        QVERIFY2(!message.isEmpty(), "no message about the database");
    }

    void damagedCoverCacheIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("random bytes") << randomBytes(4096, 3);
        QTest::newRow("huge count") << QByteArray("\xff\xff\xff\xff", 4);
        QTest::newRow("huge key length") << QByteArray("\0\0\0\1\x7f\xff\xff\xfe", 8);
        QTest::newRow("truncated image") << QByteArray("\0\0\0\1\0\0\0\2\0/\0\0\0\1\x89PNG\r\n", 20);
    }

    void damagedCoverCacheIsReplaced()
    {
        // A damaged cache only costs the covers' scaling again: the program starts, shows the
        // album with its cover from the album's directory, and writes a sound cache.
        QFETCH(QByteArray, bytes);
        const QString album = music.filePath(QStringLiteral("album"));
        QVERIFY(QDir().mkpath(album));
        const QString song = album + QStringLiteral("/song.mp3");
        QVERIFY(QFile::exists(song) || QFile::copy(good, song));
        QImage cover(200, 200, QImage::Format_RGB32);
        cover.fill(Qt::red);
        QVERIFY(cover.save(album + QStringLiteral("/folder.png")));
        QVERIFY(e2eDatabase::create(
            work->path(),
            {{QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("Covered"), QStringLiteral("1"), 2, song}}, {}));
        const QString cache = work->filePath(QStringLiteral("albumcovers.th"));
        QVERIFY(writeFile(cache, bytes));
        {
            QDir().mkpath(QFileInfo(player->settingsFile()).path());
            QFile settings(player->settingsFile());
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("[library]\nfilter=1\n");
        }

        QVERIFY(player->start());
        QVERIFY2(!player->waitForMainWindow().isEmpty(), qPrintable(player->describe()));
        // The cover search runs in the background and saves the cache when it is done.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(cache) != bytes, 20000);
        stopBySignal();
        const QByteArray written = readFile(cache);
        // One album: count 1, then its directory as a UTF-16 key.
        QVERIFY2(written.startsWith(QByteArray("\0\0\0\1", 4)), written.left(16).toHex().constData());
        QByteArray key;
        for (const QChar c : album)
            key += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xff));
        QVERIFY(written.mid(8).startsWith(key));
    }

    void damagedFilesAndPlaylistImport()
    {
        // A directory of damaged files and a playlist of bad lines: the import goes through,
        // keeps the one good song, and the program stays usable.
        const QString dir = music.filePath(QStringLiteral("damaged"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::copy(good, dir + QStringLiteral("/good.mp3")));
        QVERIFY(writeFile(dir + QStringLiteral("/empty.mp3"), QByteArray()));
        QVERIFY(writeFile(dir + QStringLiteral("/noise.mp3"), randomBytes(100000, 4)));
        QVERIFY(writeFile(dir + QStringLiteral("/noise.ogg"), randomBytes(100000, 5)));
        QVERIFY(writeFile(dir + QStringLiteral("/noise.flac"), "fLaC" + randomBytes(100000, 6)));
        const QByteArray goodBytes = readFile(good);
        QVERIFY(writeFile(dir + QStringLiteral("/truncated.mp3"), goodBytes.left(goodBytes.size() / 3)));
        QVERIFY(writeFile(dir + QStringLiteral("/header.wav"), QByteArray("RIFF\xff\xff\xff\x7fWAVEfmt ", 16)));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/folder.mp3")));
        QVERIFY(QFile::link(dir, dir + QStringLiteral("/loop")));
        QVERIFY(writeFile(QFile::decodeName(QFile::encodeName(dir) + "/bad-\xff\xfe-name.mp3"), goodBytes));

        const QString list = music.filePath(QStringLiteral("bad.m3u"));
        QVERIFY(writeFile(list, "#EXTM3U\n" + randomBytes(300, 7).replace('\n', ' ') + "\n" + QByteArray(20000, 'a') +
                                    "\n../../../../../../etc/passwd\n/dev/zero\ndamaged/good.mp3\nfile:\n"
                                    "file://host/x.mp3\n\0\0\0\n"));

        QVERIFY(player->start());
        QVERIFY2(!player->waitForMainWindow().isEmpty(), qPrintable(player->describe()));
        QString failure;
        QVERIFY2(player->addDirectory(dir, &failure), qPrintable(failure));
        QTRY_VERIFY_WITH_TIMEOUT(sources().contains(dir + QStringLiteral("/good.mp3")), 30000);
        // The add actions come back when the import has ended: the playlist dialog opens.
        QVERIFY(focus(player->mainWindow()));
        QTRY_VERIFY_WITH_TIMEOUT(openPlaylistDialog(), 30000);
        type(list);
        keys({QStringLiteral("Return")});
        QVERIFY(waitForNoWindow(QStringLiteral("^Open playlist")));
        QVERIFY(focus(player->mainWindow()));
        QTRY_VERIFY_WITH_TIMEOUT(openPlaylistDialog(), 60000);
        keys({QStringLiteral("Escape")});

        const QStringList imported = sources();
        QVERIFY2(!imported.contains(QStringLiteral("/etc/passwd")), qPrintable(imported.join(QLatin1Char('\n'))));
        QVERIFY(!imported.contains(QStringLiteral("/dev/zero")));
        for (const QString &name :
             {QStringLiteral("empty.mp3"), QStringLiteral("noise.mp3"), QStringLiteral("noise.ogg"),
              QStringLiteral("noise.flac"), QStringLiteral("folder.mp3")})
            QVERIFY2(!imported.contains(dir + QLatin1Char('/') + name), qPrintable(name));
        QVERIFY(player->isRunning());
        stopBySignal();
    }

private:
    bool openPlaylistDialog()
    {
        if (!findWindow(QStringLiteral("^Open playlist")).isEmpty())
            return true;
        focus(player->mainWindow());
        player->openMenuItem(0, 2);
        keys({QStringLiteral("Return")});
        const QString dialog = waitForWindow(QStringLiteral("^Open playlist\\.\\.\\.$"), 3000);
        if (dialog.isEmpty()) {
            // The entry is greyed while an import runs: the menu stays open on it.
            keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
            return false;
        }
        return focus(dialog);
    }

    QStringList sources() const
    {
        return e2eDatabase::strings(work->path(), QStringLiteral("SELECT source FROM songs"));
    }

    void stopBySignal()
    {
        QString failure;
        QVERIFY2(player->terminate(&failure), qPrintable(failure));
    }

    QTemporaryDir music;
    QString good;
    QScopedPointer<QTemporaryDir> work;
    QScopedPointer<QTemporaryDir> config;
    QScopedPointer<RuvoInstance> player;
};

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
