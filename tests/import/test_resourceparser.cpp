/*
 * Exercises resourceParser, a QThread that imports audio files into the songs table, either from a
 * list or by walking a directory filtered by extensions. A shared importFixture opens the library
 * and holds two tone templates made once in initTestCase. Each test copies these templates with
 * tags through tagWriter, runs an import to its end with the import helper, and inspects rows
 * through row and importFixture::sources, while messageCapture collects the parser's debug lines.
 * init empties the songs table before every test. The later slots cover stopping before start,
 * concurrent GUI-thread queries, a locked library, shutting down the audio engine mid-file and
 * killing a child import process.
 */
#include "audiofixtures.h"
#include "import/resourceparser.h"
#include "importfixture.h"
#include "messagecapture.h"
#include "tagwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using Tags = QMap<QString, QString>;

namespace {

// The walk lower-cases each file's suffix before comparing, so these must be lower case: X.MP3 is
// found, while a list holding "MP3" matches nothing.
const QStringList builtInExtensions{QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mp1"),
                                    QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("aiff")};

// Runs one import to its end on the worker thread.
void import(const QStringList &files, const QString &directory = QString(),
            const QStringList &extensions = builtInExtensions)
{
    // The parser lives on this stack frame, so it has to finish before the function returns.
    resourceParser parser(nullptr);
    parser.setFiles(files);
    parser.setDirectory(directory);
    parser.setExtensions(extensions);
    parser.start();
    // The wait is capped at 60 s. On failure, QVERIFY records it and returns from this helper
    // only, so the caller's own checks still run.
    QVERIFY(parser.wait(60000));
}

// artist|title|album|track_no|length|disc|album_art of the row (NULL for a null value), or ""
// when there is none.
QString row(const QString &source)
{
    // Uses the default connection opened by the fixture. The empty string for a missing row cannot
    // be mistaken for a found row, because seven joined values always contain six separators.
    QSqlQuery query;
    query.prepare(
        QStringLiteral("SELECT artist, title, album, track_no, length, disc, album_art FROM songs WHERE source = ?"));
    query.addBindValue(source);
    if (!query.exec() || !query.next())
        return QString();
    QStringList values;
    for (int i = 0; i < 7; ++i)
        values.append(query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
    return values.join(QLatin1Char('|'));
}

void clearSongs()
{
    // The statement runs at construction and its result is not checked.
    QSqlQuery(QStringLiteral("DELETE FROM songs"));
}

} // namespace

class TestResourceParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Created once for the whole run and deleted in cleanupTestCase; opened reports whether
        // the library could be opened.
        env = new importFixture;
        QVERIFY(env->opened);
        mp3 = env->path(QStringLiteral("template.mp3"));
        ogg = env->path(QStringLiteral("template.ogg"));
        // Tones of 2.5 s and 1.5 s. The expected length column shows them stored as 2 and 1, so
        // the length is truncated to whole seconds.
        QVERIFY(audioFixtures::makeTone(mp3, 2.5));
        QVERIFY(audioFixtures::makeTone(ogg, 1.5));
    }

    void cleanupTestCase() { delete env; }

    // Each test starts from an empty table, so sources() lists only its own rows.
    void init() { clearSongs(); }

    void fieldsAndDefaults_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<Tags>("tags");
        QTest::addColumn<QString>("expected"); // artist|title|album|track_no|length|disc|album_art

        // Every row shares the album, disc "2/3" and an album artist with extra blanks. Disc is
        // stored as given, and the album artist lands in album_art with its blanks simplified.
        const auto tags = [](const QString &track, const QString &artist, const QString &title) {
            return Tags{{QStringLiteral("TRACKNUMBER"), track},
                        {QStringLiteral("ARTIST"), artist},
                        {QStringLiteral("TITLE"), title},
                        {QStringLiteral("ALBUM"), QStringLiteral("Album")},
                        {QStringLiteral("DISCNUMBER"), QStringLiteral("2/3")},
                        {QStringLiteral("ALBUMARTIST"), QStringLiteral("  Various   Artists ")}};
        };
        // Only the part before "/" is kept, so "7/15" gives 7.
        QTest::newRow("track with total")
            << "a.mp3" << tags(QStringLiteral("7/15"), QStringLiteral("A"), QStringLiteral("T"))
            << "A|T|Album|7|2|2/3|Various Artists";
        // The track is kept as text, so "07" is not turned into 7.
        QTest::newRow("leading zero stays")
            << "a.mp3" << tags(QStringLiteral("07"), QStringLiteral("A"), QStringLiteral("T"))
            << "A|T|Album|07|2|2/3|Various Artists";
        // Only the last suffix is dropped: "Song.live.mp3" gives "Song.live".
        QTest::newRow("missing title gives base name")
            << "Song.live.mp3" << tags(QStringLiteral("1"), QStringLiteral("A"), QString())
            << "A|Song.live|Album|1|2|2/3|Various Artists";
        // A title of blanks counts as missing, just like an absent one.
        QTest::newRow("blank title gives base name")
            << "Blank.mp3" << tags(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("   "))
            << "A|Blank|Album|1|2|2/3|Various Artists";
        // The literal "undefined" counts as missing: artist becomes "?" and title the base name.
        // The empty track is stored as an empty string, not NULL, and the ogg template gives
        // length 1.
        QTest::newRow("undefined artist and title")
            << "Undef.ogg" << tags(QString(), QStringLiteral("undefined"), QStringLiteral("undefined"))
            << "?|Undef|Album||1|2/3|Various Artists";
        QTest::newRow("artist blanks simplified, unicode kept")
            << "b.mp3" << tags(QStringLiteral("3"), QStringLiteral("  Ünï   Cöde\t"), QStringLiteral(" Tïtle "))
            << "Ünï Cöde|Tïtle|Album|3|2|2/3|Various Artists";
        // Artist and title are simplified but the track is not: " 4 /9" keeps " 4 " with its
        // spaces.
        QTest::newRow("track is not simplified")
            << "c.mp3" << tags(QStringLiteral(" 4 /9"), QStringLiteral("A"), QStringLiteral("T"))
            << "A|T|Album| 4 |2|2/3|Various Artists";
        // Without tags, artist, album, disc and album_art default to "?", the track is empty and
        // the title is the file name without its suffix.
        QTest::newRow("no tags at all") << "Plain Song.mp3" << Tags() << "?|Plain Song|?||2|?|?";
    }

    void fieldsAndDefaults()
    {
        QFETCH(QString, fileName);
        QFETCH(Tags, tags);
        QFETCH(QString, expected);
        const QString path = env->path(QStringLiteral("rows/") + fileName);
        // ".ogg" names get the ogg template so that the container matches the suffix.
        QVERIFY(tagWriter::taggedCopy(fileName.endsWith(QLatin1String(".ogg")) ? ogg : mp3, path, tags));
        import({path});
        QCOMPARE(row(path), expected);
    }

    void reimportReplacesTheWholeRow()
    {
        const QString path = env->path(QStringLiteral("again/song.mp3"));
        QVERIFY(tagWriter::taggedCopy(mp3, path, {{QStringLiteral("TITLE"), QStringLiteral("First")}}));
        import({path});
        // year and genre are set by hand on the stored row. Because re-importing replaces the
        // whole row, both come back NULL.
        QSqlQuery(QStringLiteral("UPDATE songs SET year = '1999', genre = 'Pop'"));
        QVERIFY(tagWriter::write(path, {{QStringLiteral("TITLE"), QStringLiteral("Second")}}));
        import({path, path});

        // The same path listed twice in one import still leaves a single row, which the failing
        // second next() confirms.
        QSqlQuery query(QStringLiteral("SELECT title, year, genre FROM songs"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Second"));
        QVERIFY(query.value(1).isNull());
        QVERIFY(query.value(2).isNull());
        QVERIFY(!query.next());
    }

    void filesTheEngineCannotOpenAreLogged()
    {
        const QString good = env->path(QStringLiteral("list/good.mp3"));
        QVERIFY(tagWriter::taggedCopy(mp3, good, {}));
        const QString missing = env->path(QStringLiteral("list/missing.mp3"));
        const QString empty = env->path(QStringLiteral("list/empty.mp3"));
        // Opening for writing creates a zero-length file.
        QFile(empty).open(QIODevice::WriteOnly);

        // A name with a zero byte would open good.mp3 and store it a second time under that name.
        const QString zeroByte = good + QChar(0) + QStringLiteral("junk.mp3");

        // The five entries are the missing file, good, the empty file, a directory and the
        // zero-byte name; only good becomes a row.
        messageCapture capture;
        import({missing, good, empty, env->path(QStringLiteral("list")), zeroByte});
        const QStringList lines = capture.take();

        QCOMPARE(importFixture::sources(), QStringList{good});
        // There is one line per rejected entry, in list order: three lines of the form code at
        // "path", then a "not a file name:" line for the zero-byte name.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(3).startsWith(QLatin1String("not a file name:")), qPrintable(lines.at(3)));
        // The code may be negative, hence the optional minus sign; the capture group must hold the
        // path exactly.
        const QRegularExpression line(QStringLiteral("^-?\\d+ at \"(.*)\"$"));
        const QStringList expectedPaths{missing, empty, env->path(QStringLiteral("list"))};
        for (int i = 0; i < 3; ++i) {
            const QRegularExpressionMatch match = line.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(match.captured(1), expectedPaths.at(i));
        }
    }

    // Each row gives the extension list, the paths relative to the root expected from sources(),
    // and how many debug lines the walk logs.
    void directoryWalk_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QStringList>("imported"); // relative to the root
        QTest::addColumn<int>("logged");

        // The tree: a.mp3, X.MP3, sub/deep/b.ogg, notes.txt, noext, dir.mp3/ (a directory),
        // sub/loop -> root (a symbolic link), .hidden.mp3
        QTest::newRow("built-in formats, suffix lower-cased")
            << builtInExtensions
            << QStringList{QStringLiteral("X.MP3"), QStringLiteral("a.mp3"), QStringLiteral("sub/deep/b.ogg")}
            << 1; // dir.mp3
        // Nothing is compared in upper case, so neither X.MP3 nor a.mp3 matches, and dir.mp3 is
        // not tried either, which leaves no log line.
        QTest::newRow("capitalised extension never matches")
            << QStringList{QStringLiteral("MP3")} << QStringList() << 0;
        // Entries without a suffix are tried, directories included; none of them opens.
        QTest::newRow("empty extension") << QStringList{QStringLiteral("ogg"), QString()}
                                         << QStringList{QStringLiteral("sub/deep/b.ogg")}
                                         << 5; // noext, sub, deep, loop, empty
    }

    void directoryWalk()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QStringList, imported);
        QFETCH(int, logged);

        const QString root = env->path(QStringLiteral("tree"));
        // The tree is built once and reused by every data row, since init clears only the table,
        // not the files.
        if (!QDir(root).exists()) {
            QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/a.mp3"), {}));
            QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/X.MP3"), {}));
            QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/.hidden.mp3"), {}));
            QVERIFY(tagWriter::taggedCopy(ogg, root + QStringLiteral("/sub/deep/b.ogg"), {}));
            QVERIFY(QDir(root).mkpath(QStringLiteral("dir.mp3")));
            QVERIFY(QDir(root).mkpath(QStringLiteral("empty")));
            QFile(root + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
            QFile(root + QStringLiteral("/noext")).open(QIODevice::WriteOnly);
            // sub/loop points back at the root. The expected lists hold no path through it, so the
            // walk must not descend into it.
            QVERIFY(QFile::link(root, root + QStringLiteral("/sub/loop")));
        }

        messageCapture capture;
        import({}, root, extensions);
        QStringList expected;
        for (const QString &name : std::as_const(imported))
            expected.append(root + QLatin1Char('/') + name);
        QCOMPARE(importFixture::sources(), expected);
        QCOMPARE(capture.take().size(), logged);
    }

    // Damaged and odd files: the walk finishes, and every entry it tries ends as a row or as a
    // debug line, never silently.
    void damagedTree()
    {
        const QString root = env->path(QStringLiteral("damaged"));
        QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/good.mp3"),
                                      {{QStringLiteral("TITLE"), QStringLiteral("Good")}}));
        // A 50 MiB comment tag; the song must still be stored with its title, which is checked
        // below as the second field.
        QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/bigtag.mp3"),
                                      {{QStringLiteral("TITLE"), QStringLiteral("Big")},
                                       {QStringLiteral("COMMENT"), QString(50 * 1024 * 1024, QLatin1Char('x'))}}));
        QFile random(root + QStringLiteral("/random.mp3"));
        QVERIFY(random.open(QIODevice::WriteOnly));
        // 64 KiB of bytes derived from the index, so the file is the same on every run.
        for (int i = 0; i < 64 * 1024; ++i)
            random.putChar(char((i * 2654435761u) >> 13));
        random.close();
        QFile whole(mp3);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile truncated(root + QStringLiteral("/truncated.mp3"));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        // The first third of the template, cut off mid-stream.
        truncated.write(whole.read(whole.size() / 3));
        truncated.close();
        QFile(root + QStringLiteral("/zero.mp3")).open(QIODevice::WriteOnly);
        // A name that is not valid UTF-8 cannot be carried as text (a song is known by its path as
        // text); the directory listing leaves it out.
        const QByteArray badName = QFile::encodeName(root) + "/bad\xff\xfename.mp3";
        // The copy is made under a valid name and then renamed with raw bytes through the C API,
        // because no QString can hold the bad name.
        QVERIFY(QFile::copy(mp3, QFile::decodeName(QFile::encodeName(root) + "/tmp.mp3")));
        QCOMPARE(::rename(QFile::encodeName(root + QStringLiteral("/tmp.mp3")).constData(), badName.constData()), 0);

        // Opening a FIFO would block the worker for ever: the walk must not try it.
        QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.mp3")).constData(), 0600), 0);

        messageCapture capture;
        import({}, root);
        const QStringList lines = capture.take();
        const QStringList rows = importFixture::sources();

        QVERIFY(rows.contains(root + QStringLiteral("/good.mp3")));
        QVERIFY(rows.contains(root + QStringLiteral("/bigtag.mp3")));
        QCOMPARE(row(root + QStringLiteral("/bigtag.mp3")).section(QLatin1Char('|'), 1, 1), QStringLiteral("Big"));
        // QDir::Files without QDir::System skips the FIFO, so together with the unlisted bad name
        // the listing holds the five regular files.
        QDirIterator it(root, QDir::Files);
        int entries = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            ++entries;
            const bool logged = lines.contains(
                QRegularExpression(QStringLiteral("^-?\\d+ at \"%1\"$").arg(QRegularExpression::escape(path))));
            // Each listed file must be either a row or a logged line, never both and never
            // neither.
            QVERIFY2(rows.contains(path) != logged, qPrintable(path));
        }
        QCOMPARE(entries, 5);
        // Rows plus lines equal the five files, so nothing else was stored or logged.
        QCOMPARE(rows.size() + lines.size(), entries);
        // The raw name is removed through its bytes for the same reason it was created that way.
        QCOMPARE(::unlink(badName.constData()), 0);
    }

    void emptyListFinishes()
    {
        import({});
        QCOMPARE(importFixture::sources(), QStringList());
    }

    void stopBeforeTheFirstFileImportsNothing()
    {
        const QString path = env->path(QStringLiteral("stop/a.mp3"));
        QVERIFY(tagWriter::taggedCopy(mp3, path, {}));
        resourceParser parser(nullptr);
        parser.setFiles({path});
        // stopAndClose is called before start, so the stop request must carry into the run and end
        // it before the first file.
        parser.stopAndClose();
        parser.start();
        QVERIFY(parser.wait(60000));
        QCOMPARE(importFixture::sources(), QStringList());
    }

    // The worker writes through a connection of its own: the GUI thread's queries on the default
    // connection keep working while it runs, and every row arrives.
    void guiThreadQueriesDuringImport()
    {
        QStringList files;
        // 150 files keep the worker busy long enough for the loop below to run many queries beside
        // it.
        for (int i = 0; i < 150; ++i) {
            const QString path = env->path(QStringLiteral("many/%1.ogg").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(tagWriter::taggedCopy(ogg, path, {{QStringLiteral("TITLE"), QString::number(i)}}));
            files.append(path);
        }
        resourceParser parser(nullptr);
        parser.setFiles(files);
        QSignalSpy finished(&parser, &QThread::finished);
        parser.start();
        int queries = 0, failures = 0;
        // Reads and writes on the default connection alternate until the worker ends, and any
        // failed statement, such as a lock error, is counted.
        while (!parser.isFinished()) {
            {
                QSqlQuery query;
                if (!query.exec(QStringLiteral("SELECT count(*) FROM songs")) || !query.next())
                    ++failures;
            }
            QSqlQuery write;
            // INSERT OR REPLACE over ten sources keeps the GUI rows at ten at most, and their
            // /gui/ prefix keeps them out of the count below.
            write.prepare(QStringLiteral("INSERT OR REPLACE INTO songs (source, title) VALUES (?, 'gui')"));
            write.addBindValue(QStringLiteral("/gui/%1").arg(queries % 10));
            if (!write.exec()) {
                qWarning() << write.lastError().text();
                ++failures;
            }
            ++queries;
        }
        QVERIFY(parser.wait());
        QCOMPARE(failures, 0);
        QSqlQuery count(QStringLiteral("SELECT count(*) FROM songs WHERE source NOT LIKE '/gui/%'"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 150);
        QCOMPARE(finished.count(), 1);
        // The worker's own connection must be gone once it ends, leaving only the default one.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QString::fromLatin1(QSqlDatabase::defaultConnection)});
    }

    // Another program holds the library longer than the busy time-out: the import waits for it
    // and every song arrives.
    void libraryHeldByAnotherProgramLosesNoSong()
    {
        QStringList files;
        for (int i = 0; i < 10; ++i) {
            files.append(env->path(QStringLiteral("held/%1.ogg").arg(i)));
            QVERIFY(tagWriter::taggedCopy(ogg, files.last(), {{QStringLiteral("TITLE"), QString::number(i)}}));
        }
        const QString name = QStringLiteral("other_program");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(QSqlDatabase::database().databaseName());
            QVERIFY(other.open());
            QSqlQuery hold(other);
            // BEGIN EXCLUSIVE on a second connection locks the library against every other writer
            // until COMMIT.
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            resourceParser parser(nullptr);
            parser.setFiles(files);
            parser.start();
            QTest::qWait(6500); // longer than the busy time-out of five seconds
            QVERIFY(hold.exec(QStringLiteral("COMMIT")));
            // All ten sources must be present afterwards, so writes that waited past the time-out
            // are still made.
            QVERIFY(parser.wait(60000));
        }
        // removeDatabase comes after the block, so the QSqlDatabase and the query using that
        // connection are already destroyed.
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(importFixture::sources(), files);
    }

    // The engine shut down while the worker is in the middle of a file, as when the window closes
    // during an import: the half-read song writes nothing, so its good row from before stays whole.
    void engineShutDownMidFileSpoilsNoRow()
    {
        QStringList files;
        for (int i = 0; i < 20; ++i) {
            files.append(env->path(QStringLiteral("shutdown/%1.ogg").arg(i)));
            QVERIFY(tagWriter::taggedCopy(ogg, files.last(),
                                          {{QStringLiteral("TITLE"), QStringLiteral("Title %1").arg(i)},
                                           {QStringLiteral("ARTIST"), QStringLiteral("Artist")}}));
        }
        import(files);
        // 200 rounds of the 20 files make each parser run long enough for the shutdown to land
        // while it works.
        QStringList again;
        for (int round = 0; round < 200; ++round)
            again += files;
        // The moment is the clock's: many tries make it land inside a file. A later try could mend
        // a spoiled row, so each is checked on its own.
        int spoiledRows = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            resourceParser parser(nullptr);
            parser.setFiles(again);
            parser.start();
            // The delay grows by 397 µs per attempt, from 5 ms up to 5000 + 49 × 397 = 24453 µs,
            // so the shutdown lands at a different point each time.
            QThread::usleep(5000 + attempt * 397);
            // BASS_Free shuts the audio engine down under the running worker, and BASS_Init starts
            // it again before the next attempt.
            QVERIFY(BASS_Free());
            parser.stopAndClose();
            QVERIFY(parser.wait(60000));
            QVERIFY(BASS_Init(-1, 44100, 0, nullptr, nullptr));
            // A spoiled row is one whose artist, title or length differs from what the first,
            // undisturbed import stored.
            QSqlQuery spoiled(QStringLiteral(
                "SELECT count(*) FROM songs WHERE artist <> 'Artist' OR title NOT LIKE 'Title %' OR length = 0"));
            QVERIFY(spoiled.next());
            spoiledRows += spoiled.value(0).toInt();
        }
        QCOMPARE(spoiledRows, 0);
        // Re-imports replace rows, so there is still one row per file.
        QCOMPARE(importFixture::sources().size(), files.size());
    }

    // Every row is committed on its own in WAL mode: a process killed in the middle of an import
    // leaves an intact database whose rows are all complete, and the next import goes on.
    void killedImportLeavesCompleteRows()
    {
        const QString work = env->path(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(work));
        QStringList distinct;
        // Title and artist carry each song's index, so every row can be checked against its own
        // file.
        for (int i = 0; i < 40; ++i) {
            distinct.append(work + QStringLiteral("/song %1.ogg").arg(i));
            QVERIFY(tagWriter::taggedCopy(ogg, distinct.last(),
                                          {{QStringLiteral("TITLE"), QStringLiteral("Title %1").arg(i)},
                                           {QStringLiteral("ARTIST"), QStringLiteral("Artist %1").arg(i)}}));
        }
        // The same files over and over, so that the kill lands among replacements of existing rows.
        QFile list(work + QStringLiteral("/list.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // 400 rounds of 40 paths give 16 000 lines, so the kill lands among replacements of rows
        // that already exist.
        for (int round = 0; round < 400; ++round)
            list.write(distinct.join(QLatin1Char('\n')).toUtf8() + '\n');
        list.close();

        QProcess child;
        // IMPORT_CHILD is defined at build time, and the child receives the work directory and the
        // list file.
        child.start(QStringLiteral(IMPORT_CHILD), {work, list.fileName()});
        QVERIFY(child.waitForStarted());
        const QString name = QStringLiteral("killed_check");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(work + QStringLiteral("/rurediriru"));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            int count = 0;
            // Polls every 20 ms until all 40 songs have a row. The open is retried until the child
            // has created the database file.
            while (count < distinct.size() && child.state() == QProcess::Running) {
                QTest::qWait(20);
                if (!QFile::exists(db.databaseName()) || !(db.isOpen() || db.open()))
                    continue;
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("SELECT count(*) FROM songs")) && query.next())
                    count = query.value(0).toInt();
            }
            // Another 100 ms lets replacements begin before the kill, and the child must still be
            // running for the kill to land mid-import.
            QTest::qWait(100);
            QCOMPARE(child.state(), QProcess::Running); // the kill must land in the middle
            child.kill();
            QVERIFY(child.waitForFinished());

            QSqlQuery query(db);
            // integrity_check returns the single row "ok" when the file is sound.
            QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(query.exec(QStringLiteral("SELECT source, title, artist, album, track_no, length, disc, album_art "
                                              "FROM songs ORDER BY source")));
            int rows = 0;
            while (query.next()) {
                const int i = distinct.indexOf(query.value(0).toString());
                QVERIFY(i >= 0);
                QCOMPARE(query.value(1).toString(), QStringLiteral("Title %1").arg(i));
                QCOMPARE(query.value(2).toString(), QStringLiteral("Artist %1").arg(i));
                // No album tag was written, so album is "?". Column 5, length, is 1, as for the
                // 1.5 s ogg template, and columns 4, 6 and 7 (track_no, disc, album_art) must not
                // be NULL.
                QCOMPARE(query.value(3).toString(), QStringLiteral("?"));
                QCOMPARE(query.value(5).toInt(), 1);
                for (int column : {4, 6, 7})
                    QVERIFY(!query.value(column).isNull());
                ++rows;
            }
            // Exactly one complete row for each distinct song.
            QCOMPARE(rows, distinct.size());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    // Created in initTestCase and deleted in cleanupTestCase.
    importFixture *env = nullptr;
    QString mp3, ogg;
};

QTEST_GUILESS_MAIN(TestResourceParser)
#include "test_resourceparser.moc"
