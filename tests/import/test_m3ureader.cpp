/*
 * Checks m3uReader::read, which turns a playlist file into a list of paths. Each data row writes
 * its bytes into a temporary playlist under a "lists" directory and compares the result with the
 * expected paths. The placeholders "@" and "@UP" are replaced by that directory and its parent
 * only after the file is written. Further slots check that a null or missing path, a named pipe
 * and an oversized file each give an empty list.
 */
#include "import/m3ureader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

class TestM3uReader : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected"); // "@" stands for the playlist's directory

        // Relative entries are resolved against the playlist's directory, so "music/a.mp3" becomes
        // "<dir>/lists/music/a.mp3". The #EXTM3U line, the #EXTINF line and the blank line produce
        // nothing.
        QTest::newRow("extended header, info, blank, relative and absolute")
            << QByteArray("#EXTM3U\n#EXTINF:123,Artist - Title\nmusic/a.mp3\n\n/abs/b.ogg\n")
            << QStringList{QStringLiteral("@/music/a.mp3"), QStringLiteral("/abs/b.ogg")};
        // Entries are neither trimmed nor deduplicated: the two spaces after 1.mp3 stay in the
        // path, and /x/2.mp3 appears twice in file order. The last line has no newline and is
        // still read.
        QTest::newRow("order, duplicates and trailing blanks kept")
            << QByteArray("/x/2.mp3\n/x/1.mp3  \n/x/2.mp3")
            << QStringList{QStringLiteral("/x/2.mp3"), QStringLiteral("/x/1.mp3  "), QStringLiteral("/x/2.mp3")};
        // The leading space makes the first line a relative entry, which resolves to "<dir>/ #not
        // a comment".
        QTest::newRow("only a line starting with # is a comment")
            << QByteArray(" #not a comment\n# comment\n") << QStringList{QStringLiteral("@/ #not a comment")};
        // The expected output shows the byte-order mark and the carriage returns stripped, and the
        // CRLF-only line counted as blank.
        QTest::newRow("CRLF line ends and a byte-order mark")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n/x/a.mp3\r\n\r\nrel.mp3\r\n")
            << QStringList{QStringLiteral("/x/a.mp3"), QStringLiteral("@/rel.mp3")};
        // "../up.mp3" resolves to the parent of "lists", which is the temporary directory itself;
        // "./" is dropped.
        QTest::newRow("parent directory resolved")
            << QByteArray("../up.mp3\n./here.mp3\n")
            << QStringList{QStringLiteral("@UP/up.mp3"), QStringLiteral("@/here.mp3")};
        // The second line is not valid UTF-8, and the expectation shows it read as Latin-1 while
        // the first line is read as UTF-8, so the choice is made line by line.
        QTest::newRow("UTF-8 and a Latin-1 line")
            << QByteArray("/m/\xC3\x84rger.mp3\n/m/caf\xE9.mp3\n")
            << QStringList{QStringLiteral("/m/Ärger.mp3"), QStringLiteral("/m/café.mp3")};
        QTest::newRow("file URL") << QByteArray("file:///m/a%20b.mp3\n") << QStringList{QStringLiteral("/m/a b.mp3")};
        // Two lines are dropped: one holds a raw zero byte and the other a percent-encoded zero in
        // a file URL. Only /m/c.mp3 survives.
        QTest::newRow("a line with a zero byte is skipped")
            << QByteArray("/m/a.mp3") + '\0' + QByteArray("junk.mp3\nfile:///m/b.mp3%00x\n/m/c.mp3\n")
            << QStringList{QStringLiteral("/m/c.mp3")};
        // Percent-encoded line feed and carriage return inside a URL are kept in the name, while
        // raw ones end a line.
        QTest::newRow("file URL of a name with a line break")
            << QByteArray("file:///m/a%0Ab%0D.mp3\n") << QStringList{QStringLiteral("/m/a\nb\r.mp3")};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("lists"));
        QVERIFY(QDir().mkpath(base));
        const QString path = base + QStringLiteral("/list.m3u");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        // "@UP" must be replaced first, or its "@" would become base and leave "UP" behind.
        for (QString &entry : expected) {
            entry.replace(QLatin1String("@UP"), dir.path());
            entry.replace(QLatin1Char('@'), base);
        }
        QCOMPARE(m3uReader::read(path), expected);
    }

    void unreadableGivesNothing()
    {
        QCOMPARE(m3uReader::read(QString()), QStringList());
        QCOMPARE(m3uReader::read(QStringLiteral("/no/such/list.m3u")), QStringList());
    }

    // The list is read on the window's thread: a named pipe must not block it, and a file far too
    // large to be a playlist is not read into memory.
    void onlyARegularFileOfSensibleSizeIsRead()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe.m3u"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Reading runs on another thread, so a blocking open shows up as a time-out instead of
        // hanging the run.
        auto reading = std::async(std::launch::async, [&pipe] { return m3uReader::read(pipe); });
        const bool returned = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!returned) // a writer that comes and goes releases the blocked open
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY));
        QVERIFY(returned);
        QCOMPARE(reading.get(), QStringList());

        const QString huge = dir.filePath(QStringLiteral("huge.m3u"));
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/music/a.mp3\n");
        // resize extends the file with zeros to 65 MiB, so its valid first line must still yield
        // nothing.
        QVERIFY(file.resize(65 * 1024 * 1024));
        file.close();
        QCOMPARE(m3uReader::read(huge), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestM3uReader)
#include "test_m3ureader.moc"
