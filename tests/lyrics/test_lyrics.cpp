/*
 * Drives the lyrics panel against a fake HTTP server, a test database and a temporary music
 * directory, and checks three outputs: what the panel's text view shows, what requests reach the
 * server, and which .txt files appear beside the songs. Each test inserts a song row, sometimes
 * lays down a stored lyric file, queues canned server responses, calls getLyric with the song's
 * source path, and then compares the view, the recorded requests and the directory listings.
 * initTestCase points the panel at the fake server through an environment variable before any
 * panel exists. init empties the songs table, removes .txt files from the song directory and its
 * two parents, and builds a fresh hidden panel, so no test sees another's files, requests or
 * pending look-up.
 */
#include "common/database.h"
#include "fakehttpserver.h"
#include "filesizelimit.h"
#include "lyrics/lyrics.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QTextEdit>

namespace {

// An answer shaped like the service's SearchLyricDirect result.
QByteArray answer(const QString &song, const QString &artist, const QString &lyric)
{
    // Song, artist and lyric are HTML-escaped so that names such as "Simon & Garfunkel" still form
    // valid XML. The ids, URL and rank are fixed, so only the three arguments vary between tests.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<GetLyricResult xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                          "xmlns=\"http://api.chartlyrics.com/\">\n"
                          "  <TrackId>0</TrackId><LyricId>42</LyricId>\n"
                          "  <LyricSong>%1</LyricSong>\n  <LyricArtist>%2</LyricArtist>\n"
                          "  <LyricUrl>http://www.chartlyrics.com/x.aspx</LyricUrl>\n"
                          "  <LyricRank>9</LyricRank>\n  <Lyric>%3</Lyric>\n</GetLyricResult>\n")
        .arg(song.toHtmlEscaped(), artist.toHtmlEscaped(), lyric.toHtmlEscaped())
        .toUtf8();
}

// Returns a marker, not an empty array, when the file cannot be opened, so comparing against
// expected content fails visibly instead of quietly matching empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only if the file opened and every byte was written; a short write counts as failure, so
// QVERIFY catches a fixture that was not laid down whole.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLyrics : public QObject
{
    Q_OBJECT

private:
    TestEnvironment *env = nullptr;
    FakeHttpServer *server = nullptr;
    QString songDir; // <work>/music/album: the songs' directory
    // Created in init and deleted in cleanup, so every test function and every data row starts
    // with a panel that has no request in flight.
    lyrics *panel = nullptr;
    // The view is found by type among the panel's children; the tests read the panel's result only
    // through its plain text and wrap mode.
    QTextEdit *view = nullptr;

    // A song row; returns its source.
    QString addSong(const QString &artist, const QString &title, const QString &fileName)
    {
        // The source is a path inside songDir, so lyric files are looked for and stored next to
        // it. The audio file itself is never created; only the database row exists.
        const QString source = songDir + QLatin1Char('/') + fileName;
        QSqlQuery insert;
        insert.prepare(QStringLiteral("INSERT INTO songs (artist, title, source) VALUES (?, ?, ?)"));
        insert.addBindValue(artist);
        insert.addBindValue(title);
        insert.addBindValue(source);
        insert.exec();
        return source;
    }

    QStringList lyricFiles(const QString &directory) const
    {
        // Hidden files are included so that a name starting with a dot would still be caught.
        // Sorting by name keeps comparisons against a QStringList independent of directory order.
        return QDir(directory).entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        server = new FakeHttpServer;
        // Set before any panel is constructed, so every lyrics request in these tests goes to the
        // fake server instead of the network.
        qputenv("RUVO_LYRICS_URL", server->baseUrl().toUtf8());
        songDir = env->path(QStringLiteral("music/album"));
        // The tests also inspect music and the work directory above this one, to prove that no
        // returned name writes outside it.
        QVERIFY(QDir().mkpath(songDir));
    }

    void cleanupTestCase()
    {
        // The server is deleted before the environment whose directories it may refer to.
        delete server;
        delete env;
    }

    void init()
    {
        QSqlQuery().exec(QStringLiteral("DELETE FROM songs"));
        // Three directories are swept: the song directory and the two above it, which are where a
        // name like "../../x" in an answer could reach.
        for (const QString &dir : {songDir, env->path(QStringLiteral("music")), env->workDir()}) {
            for (const QString &name : lyricFiles(dir))
                QFile::remove(dir + QLatin1Char('/') + name);
        }
        // Both requests and handler are reset, so requests() counts only the current test's
        // traffic and only responses queued by that test are served.
        server->clearRequests();
        server->setHandler(nullptr);
        // Never shown: the look-up must not depend on the panel being visible.
        panel = new lyrics;
        view = panel->findChild<QTextEdit *>();
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        // The panel is never shown, so every result below must come without the widget being
        // visible.
        QVERIFY(!panel->isVisible());
    }

    void cleanup() { delete panel; }

    void storedFileIsShownWithoutRequest_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");

        // The file holds UTF-8 bytes that must be decoded as UTF-8, not as Latin-1. Its name is
        // built from the row's non-ASCII artist and title exactly as stored.
        QTest::newRow("UTF-8 text") << "Ärtist"
                                    << "Титул"
                                    << "Ärtist - Титул.txt" << QByteArray("Zeile \xc3\xbc\n\xe6\x97\xa5\xe6\x9c\xac")
                                    << "Zeile ü\n日本";
        // The explicit length of 21 keeps the zero byte and the "garbage" after it in the array;
        // the panel must show only the text before the zero.
        QTest::newRow("text ends at a zero byte")
            << "A"
            << "T"
            << "A - T.txt" << QByteArray("first\nsecond\0garbage", 21) << "first\nsecond";
        // A "/" in a tag becomes "_" in the file name while dots are kept, so "AC/DC" and "T.N.T."
        // give "AC_DC - T.N.T..txt".
        QTest::newRow("separator in a tag") << "AC/DC"
                                            << "T.N.T."
                                            << "AC_DC - T.N.T..txt" << QByteArray("Oi") << "Oi";
        // Laid out whole, a line this long froze the window for seconds at every play.
        QTest::newRow("larger than any lyric: its beginning")
            << "A"
            << "T"
            << "A - T.txt" << QByteArray(300 * 1024, 'a') << QString(64 * 1024, QLatin1Char('a'));
        // As in the 300 KiB row, the view is capped at 64 * 1024 characters. Here 65535 "a"s are
        // followed by the two-byte "ä", which straddles the cap, so the whole character is dropped
        // rather than half-decoded, and exactly 65535 "a"s remain.
        QTest::newRow("a character the limit cuts is left out")
            << "A"
            << "T"
            << "A - T.txt" << QByteArray(64 * 1024 - 1, 'a') + QByteArray("\xc3\xa4 tail")
            << QString(64 * 1024 - 1, QLatin1Char('a'));
    }

    // A text with a run of characters no song has as one word is broken anywhere, which the view
    // lays out at once; a lyric keeps its words whole.
    void endlessWordsAreBrokenAnywhere()
    {
        // 5000 "a"s with no space form one word longer than any song has. The short song is read
        // second, so the test also proves the wrap mode is reset rather than left at WrapAnywhere.
        QVERIFY(writeFile(songDir + QStringLiteral("/A - Long.txt"), QByteArray(5000, 'a')));
        QVERIFY(writeFile(songDir + QStringLiteral("/A - Short.txt"), QByteArray("la la la\nla")));
        panel->getLyric(addSong(QStringLiteral("A"), QStringLiteral("Long"), QStringLiteral("long.mp3")));
        QCOMPARE(view->wordWrapMode(), QTextOption::WrapAnywhere);
        panel->getLyric(addSong(QStringLiteral("A"), QStringLiteral("Short"), QStringLiteral("short.mp3")));
        QCOMPARE(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(view->toPlainText(), QStringLiteral("la la la\nla"));
    }

    void storedFileIsShownWithoutRequest()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        QVERIFY(writeFile(songDir + QLatin1Char('/') + fileName, content));

        // The audio file is a.mp3 while the lyric file is named after the tags, so the look-up
        // goes by the row's artist and title, not by the audio file's name.
        panel->getLyric(addSong(artist, title, QStringLiteral("a.mp3")));
        // Compared with no wait: a stored file is shown inside the getLyric call itself.
        QCOMPARE(view->toPlainText(), shown);
        // The 200 ms pause gives an asynchronously sent request time to arrive before the test
        // asserts that none did.
        QTest::qWait(200);
        QVERIFY(server->requests().isEmpty());
    }

    void requestCarriesNamesWhole_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("inDatabase");
        QTest::addColumn<QByteArray>("query");

        QTest::newRow("plain") << "Queen"
                               << "Bohemian" << true << QByteArray("artist=Queen&song=Bohemian");
        // Characters with a meaning in a query must be percent-encoded so the values arrive whole:
        // "&" as %26, "#" as %23 and a space as %20.
        QTest::newRow("ampersand and hash")
            << "Simon & Garfunkel"
            << "#1 Crush" << true << QByteArray("artist=Simon%20%26%20Garfunkel&song=%231%20Crush");
        // "+" must be sent as %2B, or the server would read it as a space. "=" becomes %3D, and
        // "ö" goes out as its UTF-8 bytes, %C3%B6.
        QTest::newRow("plus, equals and non-ASCII") << "Björk+1"
                                                    << "a=b" << true << QByteArray("artist=Bj%C3%B6rk%2B1&song=a%3Db");
        // A source with no row still sends a request, with both names empty.
        QTest::newRow("song not in the database") << ""
                                                  << "" << false << QByteArray("artist=&song=");
    }

    void requestCarriesNamesWhole()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(bool, inDatabase);
        QFETCH(QByteArray, query);
        const QString source =
            inDatabase ? addSong(artist, title, QStringLiteral("b.mp3")) : songDir + QStringLiteral("/unknown.mp3");
        // A hanging response keeps the request open, so the panel stays on its searching text
        // while the request is inspected.
        server->enqueue(FakeHttpServer::Response::hanging());

        panel->getLyric(source);
        // The placeholder text is set synchronously, before any answer could arrive.
        QCOMPARE(view->toPlainText(), QStringLiteral("Searching..."));
        QTRY_COMPARE(server->requests().size(), 1);

        const FakeHttpServer::Request &request = server->requests().at(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/apiv1.asmx/SearchLyricDirect"));
        QCOMPARE(request.query, query);
        // queryValue decodes the percent-encoding again, so these lines check that the exact names
        // round-trip, not just the raw bytes.
        QCOMPARE(request.queryValue(QStringLiteral("artist")), artist);
        QCOMPARE(request.queryValue(QStringLiteral("song")), title);
    }

    void answerIsShownAndStoredUnderTheServiceNames()
    {
        // The row's tags are lower case while the answer has capitalised names, and the stored
        // file must take the answer's spelling.
        const QString source =
            addSong(QStringLiteral("the beatles"), QStringLiteral("let it be"), QStringLiteral("c.mp3"));
        const QString lyric = QStringLiteral("When I find myself — Привет, 日本\nline two");
        server->enqueue(
            FakeHttpServer::Response::ok(answer(QStringLiteral("Let It Be"), QStringLiteral("The Beatles"), lyric)));
        panel->getLyric(source);
        QTRY_COMPARE(view->toPlainText(), lyric);

        QCOMPARE(lyricFiles(songDir), QStringList{QStringLiteral("The Beatles - Let It Be.txt")});
        // The file holds exactly the lyric's UTF-8 bytes, with nothing added before or after.
        QCOMPARE(readFile(songDir + QStringLiteral("/The Beatles - Let It Be.txt")), lyric.toUtf8());

        // The database's names differ in case, so the same song asks again...
        server->enqueue(FakeHttpServer::Response::hanging());
        // The row's lower-case names do not match the file stored under the answer's names, so a
        // second request goes out.
        panel->getLyric(source);
        QTRY_COMPARE(server->requests().size(), 2);

        // ...while a song tagged like the service's answer reads the stored file back whole.
        panel->getLyric(addSong(QStringLiteral("The Beatles"), QStringLiteral("Let It Be"), QStringLiteral("d.mp3")));
        // Shown at once, read back from the stored file, and the count of two requests still holds
        // after 200 ms.
        QCOMPARE(view->toPlainText(), lyric);
        QTest::qWait(200);
        QCOMPARE(server->requests().size(), 2);
    }

    void returnedNamesCannotLeaveTheDirectory_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("fileName");
        // Separators become "_" first, and then leading dots are stripped: "../../x" turns into
        // ".._.._x" and then into "_.._x", so the name can neither climb out of the directory nor
        // become hidden.
        QTest::newRow("parent path") << "../../x"
                                     << "a/b"
                                     << "_.._x - a_b.txt";
        // An absolute path loses its root the same way: "/tmp/x" becomes "_tmp_x".
        QTest::newRow("absolute path") << "/tmp/x"
                                       << "T"
                                       << "_tmp_x - T.txt";
        QTest::newRow("leading dots") << "..hidden"
                                      << "T"
                                      << "hidden - T.txt";
        // A backslash is treated as a separator as well.
        QTest::newRow("backslash") << "a\\b"
                                   << "T"
                                   << "a_b - T.txt";
    }

    void returnedNamesCannotLeaveTheDirectory()
    {
        QFETCH(QString, artist);
        QFETCH(QString, song);
        QFETCH(QString, fileName);
        // The answer's names differ from the row's "A" and "T", so the file name comes only from
        // what the server returned.
        server->enqueue(FakeHttpServer::Response::ok(answer(song, artist, QStringLiteral("words"))));

        panel->getLyric(addSong(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("e.mp3")));
        QTRY_COMPARE(view->toPlainText(), QStringLiteral("words"));

        QCOMPARE(lyricFiles(songDir), QStringList{fileName});
        // Besides the expected name, the parent directory, the work directory and /tmp are all
        // checked for the file a raw path would have produced.
        QVERIFY(lyricFiles(env->path(QStringLiteral("music"))).isEmpty());
        QVERIFY(lyricFiles(env->workDir()).isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/x - T.txt")));
    }

    // A write that fails part-way (a full disk; here a file size limit) leaves the lyric stored
    // before under the service's names whole, not cut off.
    void failedWriteKeepsTheStoredLyric()
    {
        const QString stored = songDir + QStringLiteral("/A - T.txt");
        QVERIFY(writeFile(stored, "old words"));
        // 4000 bytes of lyric, far over the 1000-byte limit set below, so the new write cannot
        // complete.
        const QString lyric(4000, QLatin1Char('x'));
        server->enqueue(FakeHttpServer::Response::ok(answer(QStringLiteral("T"), QStringLiteral("A"), lyric)));
        {
            // The limit is scoped to this block, so the reads below and later tests write
            // normally.
            const fileSizeLimit limit(1000);
            // The database's names differ in case from the service's, so the song is looked up.
            panel->getLyric(addSong(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("h.mp3")));
            // The lyric is still shown even though storing it fails.
            QTRY_COMPARE(view->toPlainText(), lyric);
            // Gives the write time to run and fail while the limit still holds.
            QTest::qWait(100);
        }
        QCOMPARE(readFile(stored), QByteArray("old words"));
        // No second .txt file is left beside the old one.
        QCOMPARE(lyricFiles(songDir), QStringList{QStringLiteral("A - T.txt")});
    }

    void nothingFoundOrFailedStoresNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lyric");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QString>("shown");
        // An empty Lyric element counts as "nothing found".
        QTest::newRow("empty lyric") << 200 << "" << 0 << "Sorry, nothing found.";
        // An HTTP error leaves the searching text in place, without a not-found message.
        QTest::newRow("HTTP error") << 500 << "words" << 0 << "Searching...";
        // This answer is 1 KiB over the 64 * 1024 characters a stored file is cut to, and it is
        // reported as not found instead of being cut.
        QTest::newRow("larger than any lyric")
            << 200 << QString(65 * 1024, QLatin1Char('a')) << 0 << "Sorry, nothing found.";
        // White space after the answer: an answer this large is dropped before it is read whole.
        QTest::newRow("answer too large to read") << 200 << "words" << 600 * 1024 << "Sorry, nothing found.";
    }

    void nothingFoundOrFailedStoresNothing()
    {
        QFETCH(int, status);
        QFETCH(QString, lyric);
        QFETCH(int, padding);
        QFETCH(QString, shown);
        FakeHttpServer::Response response = FakeHttpServer::Response::ok(
            answer(QStringLiteral("T"), QStringLiteral("A"), lyric) + QByteArray(padding, ' '));
        // The status is set after the body is built, so one body serves the 200 rows and the 500
        // row alike.
        response.status = status;
        server->enqueue(response);

        panel->getLyric(addSong(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("f.mp3")));
        // The test waits for the request first, then for the text, then 200 ms more, so a late
        // change of text or a late file write would still be caught.
        QTRY_COMPARE(server->requests().size(), 1);
        QTRY_COMPARE(view->toPlainText(), shown);
        QTest::qWait(200);
        QCOMPARE(view->toPlainText(), shown);
        QVERIFY(lyricFiles(songDir).isEmpty());
    }

    void unansweredRequestEndsLikeAnError()
    {
        // The variable is set only around this getLyric call, giving this request a one-second
        // timeout while later tests keep the default.
        qputenv("RUVO_NETWORK_TIMEOUT_MS", "1000");
        server->enqueue(FakeHttpServer::Response::hanging());
        panel->getLyric(addSong(QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("g.mp3")));
        qunsetenv("RUVO_NETWORK_TIMEOUT_MS");
        QTRY_COMPARE(server->requests().size(), 1);

        // The panel gives up: the connection closes, and an answer now reaches nobody.
        QVERIFY(server->isHeld(0));
        // Up to 10 s is allowed for the panel to drop the connection after its one-second timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!server->isHeld(0), 10000);
        // The answer goes out after the panel has dropped the connection, so it must neither
        // change the view nor be stored.
        server->answerHeld(
            0, FakeHttpServer::Response::ok(answer(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("late"))));
        QTest::qWait(200);
        QCOMPARE(view->toPlainText(), QStringLiteral("Searching..."));
        QVERIFY(lyricFiles(songDir).isEmpty());
    }

    void lateAnswerOfAnEarlierSongIsStoredButNotShown()
    {
        // The first request hangs; the second is answered at once.
        server->enqueue(FakeHttpServer::Response::hanging());
        server->enqueue(FakeHttpServer::Response::ok(
            answer(QStringLiteral("Second"), QStringLiteral("B"), QStringLiteral("second words"))));
        panel->getLyric(addSong(QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("h.mp3")));
        QTRY_COMPARE(server->requests().size(), 1);
        // The second song is requested while the first request is still pending.
        panel->getLyric(addSong(QStringLiteral("B"), QStringLiteral("Second"), QStringLiteral("i.mp3")));
        QTRY_COMPARE(view->toPlainText(), QStringLiteral("second words"));

        // answerHeld succeeding shows the first connection is still open, so switching songs did
        // not abandon the earlier request.
        QVERIFY(server->answerHeld(0, FakeHttpServer::Response::ok(answer(QStringLiteral("First"), QStringLiteral("A"),
                                                                          QStringLiteral("first words")))));
        // The late answer is stored under its own names even though another song is now shown.
        QTRY_VERIFY(QFile::exists(songDir + QStringLiteral("/A - First.txt")));
        QCOMPARE(view->toPlainText(), QStringLiteral("second words"));
        QCOMPARE(readFile(songDir + QStringLiteral("/A - First.txt")), QByteArray("first words"));
    }
};

// QTEST_MAIN creates the application object that the panel's widgets need.
QTEST_MAIN(TestLyrics)
#include "test_lyrics.moc"
