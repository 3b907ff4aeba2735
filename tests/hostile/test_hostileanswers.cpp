// Answers a hostile or broken web service could give, to the lyrics panel and the Last.fm
// client: entity expansion ("billion laughs"), an external entity naming a local file, a body of
// 100 MB, and XML broken after the useful part. Each must end with a clear outcome, bounded in
// size, with nothing read from the machine and no lyric file that does not match what is shown.

#include "common/database.h"
#include "common/settingskeys.h"
#include "fakehttpserver.h"
#include "lastfm/lastfm.h"
#include "lastfm/lastfmreply.h"
#include "lyrics/lyrics.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>
#include <QTextEdit>

namespace {

// Nine levels of ten references each: 10^9 "lol"s if every entity were expanded.
QByteArray billionLaughs(const QByteArray &use)
{
    // lol0 is three bytes and each level holds ten references to the one below, so lol9 would
    // expand to 3 * 10^9 bytes.
    QByteArray dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&lol" + QByteArray::number(level - 1) + ';';
        dtd += "\">\n";
    }
    // The use text follows the closed DTD, so it can refer to any entity declared above.
    return dtd + "]>\n" + use;
}

QByteArray externalEntity(const QByteArray &use)
{
    // The tests' check for "root:" looks for this file's contents reaching the answer.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n" + use;
}

QByteArray lyricAnswer(const QByteArray &song, const QByteArray &artist, const QByteArray &lyric)
{
    // Song, artist and lyric are inserted unescaped, so a row can put entity references or broken
    // markup into any of the three elements.
    return "<GetLyricResult xmlns=\"http://api.chartlyrics.com/\"><LyricSong>" + song + "</LyricSong><LyricArtist>" +
           artist + "</LyricArtist><Lyric>" + lyric + "</Lyric></GetLyricResult>";
}

// 104,857,600 bytes.
const qsizetype hugeSize = 100 * 1024 * 1024;

} // namespace

class TestHostileAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        server = new FakeHttpServer;
        // Both services are pointed at the fake server before any panel or client is made in these
        // tests.
        qputenv("RUVO_LYRICS_URL", server->baseUrl().toUtf8());
        qputenv("RUVO_LASTFM_API_URL", server->url(QStringLiteral("/2.0/?")).toUtf8());
        songDir = env->path(QStringLiteral("music/album"));
        QVERIFY(QDir().mkpath(songDir));
        QSqlQuery insert;
        // Artist A and title T match the names in several lyric answers below, and the song's path
        // in songDir is the one getLyric is given.
        insert.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, source) VALUES ('A', 'T', 'L', ?)"));
        insert.addBindValue(QString(songDir + QStringLiteral("/song.mp3")));
        QVERIFY(insert.exec());
        QVERIFY(
            QSqlQuery().exec(QStringLiteral("INSERT INTO lastfm_sessions (session_key, user) VALUES ('k', 'joe')")));
        QSettings().setValue(settingsKeys::lastfmUser, QStringLiteral("joe"));
    }

    void cleanupTestCase()
    {
        delete server;
        delete env;
    }

    void init()
    {
        // Hidden files are removed too, so a dot file stored by an earlier row cannot be taken for
        // this row's.
        for (const QString &name : QDir(songDir).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(songDir + QLatin1Char('/') + name);
        // Cleared so each row's check for exactly one request starts from zero.
        server->clearRequests();
    }

    void lyricAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("entity expansion") << billionLaughs(lyricAnswer("T", "A", "&lol9;"));
        QTest::newRow("entity expansion in the names") << billionLaughs(lyricAnswer("&lol9;", "&lol9;", "words"));
        QTest::newRow("external entity") << externalEntity(lyricAnswer("T", "A", "&xxe;"));
        QTest::newRow("100 MB of text") << QByteArray(hugeSize, 'x');
        QTest::newRow("100 MB lyric") << lyricAnswer("T", "A", QByteArray(hugeSize, 'w'));
        // chopped(20) cuts into the 25 closing bytes, leaving "words</Lyr" before the broken tail.
        QTest::newRow("broken after the lyric") << lyricAnswer("T", "A", "words").chopped(20) + "<<&";
        // &#0; is the character reference for a NUL, mixed here with dots and a slash that could
        // lead out of the directory.
        QTest::newRow("names of NUL bytes and dots") << lyricAnswer("&#0;..", "..&#0;/..", "words");
        QTest::newRow("names of 1000 characters") << lyricAnswer(QByteArray(1000, 's'), QByteArray(1000, 'a'), "words");
    }

    void lyricAnswers()
    {
        QFETCH(QByteArray, body);
        server->enqueue(FakeHttpServer::Response::ok(body));
        lyrics panel;
        auto *view = panel.findChild<QTextEdit *>();
        QVERIFY(view);
        panel.getLyric(songDir + QStringLiteral("/song.mp3"));
        // Waits up to ten seconds for the one request the panel makes.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), 1, 10000);
        // The answer is read to its end: the panel leaves "Searching...".
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText() != QStringLiteral("Searching..."), 60000);
        const QString shown = view->toPlainText();
        QVERIFY2(!shown.contains(QLatin1String("root:")), "a local file was read into the lyric");
        // Three "lol"s in a row would mean entities were expanded.
        QVERIFY(!shown.contains(QLatin1String("lollollol")));

        // Whatever was stored lies in the song's directory and is what the panel shows.
        const QStringList files = QDir(songDir).entryList(QDir::Files | QDir::Hidden);
        // A name that left songDir would land in its parent or in the work directory; both must
        // stay free of such files.
        QVERIFY(QDir(env->path(QStringLiteral("music"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(QDir(env->workDir()).entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden).isEmpty());
        for (const QString &name : files) {
            QFile file(songDir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Each stored file must hold exactly the text the panel shows.
            QCOMPARE(QString::fromUtf8(file.readAll()), shown);
        }
    }

    void lastfmAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("entity expansion") << billionLaughs("<lfm status=\"ok\"><token>&lol9;</token></lfm>");
        QTest::newRow("external entity") << externalEntity("<lfm status=\"ok\"><token>&xxe;</token></lfm>");
        QTest::newRow("100 MB of text") << QByteArray(hugeSize, 'x');
        QTest::newRow("100 MB token") << "<lfm status=\"ok\"><token>" + QByteArray(hugeSize, 't') + "</token></lfm>";
    }

    void lastfmAnswers()
    {
        QFETCH(QByteArray, body);
        server->enqueue(FakeHttpServer::Response::ok(body));
        lastfm client;
        int answers = 0;
        QString token;
        // The handler counts finished signals and keeps the token of the last reply.
        connect(&client, &lastfm::finished, this, [&](lastfmReply *reply) {
            ++answers;
            token = reply->value(QStringLiteral("token"));
        });
        client.callRequest(QStringLiteral("auth.getToken"));
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 60000);
        QVERIFY(!token.contains(QLatin1String("root:")));
        QVERIFY(!token.contains(QLatin1String("lollollol")));
        // After a short wait the count must still be one, so a second finished signal for the same
        // request fails the row.
        QTest::qWait(100);
        QCOMPARE(answers, 1);
    }

private:
    TestEnvironment *env = nullptr;
    FakeHttpServer *server = nullptr;
    QString songDir;
};

QTEST_MAIN(TestHostileAnswers)
#include "test_hostileanswers.moc"
