/*
 * Drives the lastfm client against FakeHttpServer, whose address goes into RUVO_LASTFM_API_URL
 * before any client exists. A session row for "joe" is stored once. init then makes a fresh client
 * for each test, stores the user setting, and records every finished reply as an Answer holding
 * its method, error and any token, key, name and image fields. The tests check the exact query or
 * form body, the MD5 signature over names and raw values in byte order of name with the secret
 * appended, and what the client writes to log.txt. They also check how answers are parsed per
 * method, and that a failed or stalled exchange ends in one empty answer.
 */
#include "common/database.h"
#include "common/settingskeys.h"
#include "fakehttpserver.h"
#include "lastfm/lastfm.h"
#include "lastfm/lastfmreply.h"
#include "testenvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>

namespace {

// Fixed values compared against what the client sends; the session key is also stored for joe in
// lastfm_sessions.
const QByteArray apiKey = "5ac6216a84192324b643f25765974b8f";
const QByteArray secret = "c83ce4cce5866625a010c2b3983a9089";
const QByteArray sessionKey = "d580d57f32848f5dcf574d1ce18d78b2";

// The signature as the service documents it: MD5 of the names and raw values in order, then the
// secret, as lower-case hex.
QByteArray signatureOf(const QByteArray &source)
{
    // The secret is appended to the source and is never part of the request itself; toHex yields
    // lower-case hex.
    return QCryptographicHash::hash(QByteArray(source + secret), QCryptographicHash::Md5).toHex();
}

// What the finished handler keeps of each reply, since the reply itself is released after the
// signal.
struct Answer
{
    QString method;
    QHash<QString, QString> fields;
    int error = 0;
};

QByteArray logContents()
{
    // Read from the current directory; a missing log gives an empty array, so "before" snapshots
    // still compare.
    QFile log(QStringLiteral("log.txt"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

class TestLastfm : public QObject
{
    Q_OBJECT

private:
    TestEnvironment *env = nullptr;
    FakeHttpServer *server = nullptr;
    lastfm *client = nullptr;
    // Filled by the handler connected in init and cleared there.
    QList<Answer> answers;

    // The client looks up the session key through the user stored under this setting.
    void storeUser(const QString &user) { QSettings().setValue(settingsKeys::lastfmUser, user); }

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        QSqlQuery insert;
        insert.prepare(QStringLiteral("INSERT INTO lastfm_sessions (session_key, user) VALUES (?, ?)"));
        insert.addBindValue(QString::fromLatin1(sessionKey));
        insert.addBindValue(QStringLiteral("joe"));
        QVERIFY(insert.exec());
        server = new FakeHttpServer;
        // The URL ends in "?", so the client's query follows it directly and the server records
        // the path "/2.0/" and the query separately.
        qputenv("RUVO_LASTFM_API_URL", server->url(QStringLiteral("/2.0/?")).toUtf8());
    }

    void cleanupTestCase()
    {
        delete server;
        delete env;
    }

    void init()
    {
        client = new lastfm;
        // Only non-empty values are stored, so a field the reply lacks is absent from the hash.
        connect(client, &lastfm::finished, this, [this](lastfmReply *reply) {
            Answer answer{reply->method(), {}, reply->error()};
            for (const char *name : {"token", "key", "name", "image"}) {
                const QString value = reply->value(QLatin1String(name));
                if (!value.isEmpty())
                    answer.fields.insert(QLatin1String(name), value);
            }
            answers.append(answer);
        });
        answers.clear();
        server->clearRequests();
        // Without a handler, only queued responses answer, and any other request gets 404.
        server->setHandler(nullptr);
        storeUser(QStringLiteral("joe"));
    }

    void cleanup() { delete client; }

    void tokenRequestIsAnExactUnsignedGet()
    {
        const QByteArray logBefore = logContents();
        server->enqueue(
            FakeHttpServer::Response::ok("<lfm status=\"ok\"><token>cf45fe5a3e3cebe168480a086d7fe481</token></lfm>"));
        QPointer<lastfmReply> kept;
        bool received = false;
        connect(client, &lastfm::finished, this, [&](lastfmReply *reply) {
            kept = reply;
            received = true;
        });

        client->callRequest(QStringLiteral("auth.getToken"));
        QTRY_COMPARE(answers.size(), 1);

        const FakeHttpServer::Request &request = server->requests().at(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/2.0/"));
        // Unsigned: only api_key and method, in name order, each followed by "&", the last one
        // included.
        QCOMPARE(request.query, "api_key=" + apiKey + "&method=auth.getToken&");
        QCOMPARE(answers.at(0).method, QStringLiteral("auth.getToken"));
        QCOMPARE(answers.at(0).fields.value(QStringLiteral("token")),
                 QStringLiteral("cf45fe5a3e3cebe168480a086d7fe481"));
        QCOMPARE(logContents(), logBefore); // only POST bodies are logged

        // Receivers get the reply for the duration of the signal; the client releases it later.
        QVERIFY(received);
        // QTRY_VERIFY waits until the QPointer becomes null, which shows the reply was deleted
        // after the signal returned.
        QTRY_VERIFY(!kept);
    }

    void sessionRequestIsASignedGet()
    {
        server->enqueue(FakeHttpServer::Response::ok(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><session><name>Jörg</name>"
            "<key>d580d57f32848f5dcf574d1ce18d78b2</key><subscriber>0</subscriber></session></lfm>"));
        client->setParameter(QStringLiteral("token"), QStringLiteral("TOK"));
        client->callRequest(QStringLiteral("auth.getSession"), true, true);
        QTRY_COMPARE(answers.size(), 1);

        // The signature source concatenates names and values in name order with no separators;
        // api_sig comes last in the query, with no "&" after it.
        const QByteArray signature = signatureOf("api_key" + apiKey + "methodauth.getSessiontokenTOK");
        QCOMPARE(server->requests().at(0).query,
                 "api_key=" + apiKey + "&method=auth.getSession&token=TOK&api_sig=" + signature);
        QCOMPARE(answers.at(0).fields.value(QStringLiteral("key")), QString::fromLatin1(sessionKey));
        // The UTF-8 name inside the XML comes back as "Jörg".
        QCOMPARE(answers.at(0).fields.value(QStringLiteral("name")), QStringLiteral("Jörg"));
    }

    // Characters that mean something in a query reach the service as the value that was signed.
    void getValueArrivesAsSigned()
    {
        server->enqueue(FakeHttpServer::Response::ok("<lfm status=\"ok\"></lfm>"));
        // Each of these characters has a meaning in a URL. The decoded value must equal the
        // original, and the signature is computed over its UTF-8 bytes.
        const QString token = QStringLiteral("a+b&c=d%41e#f g/\u00fc;~");
        client->setParameter(QStringLiteral("token"), token);
        client->callRequest(QStringLiteral("auth.getSession"), true, true);
        QTRY_COMPARE(answers.size(), 1);

        const FakeHttpServer::Request &request = server->requests().at(0);
        QCOMPARE(request.queryValue(QStringLiteral("token")), token);
        QCOMPARE(request.queryValue(QStringLiteral("api_sig")).toLatin1(),
                 signatureOf("api_key" + apiKey + "methodauth.getSessiontoken" + token.toUtf8()));
    }

    void signedPostBody_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("parameters"); // name, value, name, value...
        QTest::addColumn<QByteArray>("pairs");       // the body before "api_sig=", session key as S
        QTest::addColumn<QByteArray>("source");      // the signature source, session key as S

        const QByteArray k = apiKey;
        // Names sort by byte value, so "Artist" precedes "api_key".
        QTest::newRow("upper-case name first")
            << "joe"
            << QStringList{QStringLiteral("track"), QStringLiteral("T"), QStringLiteral("Artist"), QStringLiteral("A")}
            << "Artist=A&api_key=" + k + "&method=track.updateNowPlaying&sk=S&track=T&"
            << "ArtistAapi_key" + k + "methodtrack.updateNowPlayingskStrackT";
        // In the body "&" goes out as %26 while the signature uses the raw value; the spaces stay
        // unescaped.
        QTest::newRow("ampersand sent escaped, signed raw")
            << "joe" << QStringList{QStringLiteral("artist"), QStringLiteral("Simon & Garfunkel")}
            << "api_key=" + k + "&artist=Simon %26 Garfunkel&method=track.updateNowPlaying&sk=S&"
            << "api_key" + k + "artistSimon & Garfunkelmethodtrack.updateNowPlayingskS";
        // %2B and %25 stop form decoding from turning + into a space and % into an escape.
        QTest::newRow("plus and percent survive form decoding")
            << "joe" << QStringList{QStringLiteral("track"), QStringLiteral("C++ 100%")}
            << "api_key=" + k + "&method=track.updateNowPlaying&sk=S&track=C%2B%2B 100%25&"
            << "api_key" + k + "methodtrack.updateNowPlayingskStrackC++ 100%";
        QTest::newRow("non-ASCII and '=' go out as UTF-8")
            << "joe"
            << QStringList{QStringLiteral("artist"), QStringLiteral("Björk"), QStringLiteral("track"),
                           QStringLiteral("a=b")}
            << QByteArray("api_key=" + k + "&artist=Bj\xc3\xb6rk&method=track.updateNowPlaying&sk=S&track=a=b&")
            << QByteArray("api_key" + k + "artistBj\xc3\xb6rkmethodtrack.updateNowPlayingskStracka=b");
        // The second setParameter replaces the first.
        QTest::newRow("a parameter set twice sends the last value")
            << "joe"
            << QStringList{QStringLiteral("track"), QStringLiteral("old"), QStringLiteral("track"),
                           QStringLiteral("new")}
            << "api_key=" + k + "&method=track.updateNowPlaying&sk=S&track=new&"
            << "api_key" + k + "methodtrack.updateNowPlayingskStracknew";
        // ghost has no session row, so sk is empty in both the body and the signature.
        QTest::newRow("user without a session row sends an empty key")
            << "ghost" << QStringList{QStringLiteral("track"), QStringLiteral("T")}
            << "api_key=" + k + "&method=track.updateNowPlaying&sk=&track=T&"
            << "api_key" + k + "methodtrack.updateNowPlayingsktrackT";
    }

    void signedPostBody()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, parameters);
        QFETCH(QByteArray, pairs);
        QFETCH(QByteArray, source);
        storeUser(user);
        // Only joe has a session row, so only joe's key replaces the S placeholder.
        const QByteArray key = user == QLatin1String("joe") ? sessionKey : QByteArray();
        server->enqueue(FakeHttpServer::Response::ok("<lfm status=\"ok\"><nowplaying/></lfm>"));

        for (int i = 0; i + 1 < parameters.size(); i += 2)
            client->setParameter(parameters.at(i), parameters.at(i + 1));
        client->callRequest(QStringLiteral("track.updateNowPlaying"), true, true, true, true);
        QTRY_COMPARE(answers.size(), 1);

        const FakeHttpServer::Request &request = server->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        // target is the raw request target, so the "?" with its empty query is kept.
        QCOMPARE(request.target, QByteArray("/2.0/?"));
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const QByteArray expectedPairs = QByteArray(pairs).replace("sk=S&", QByteArray("sk=" + key + '&'));
        const QByteArray expectedSource = QByteArray(source).replace("skS", QByteArray("sk" + key));
        QCOMPARE(request.body, expectedPairs + "api_sig=" + signatureOf(expectedSource));
        QCOMPARE(answers.at(0).method, QStringLiteral("track.updateNowPlaying"));

        // The log keeps each POST without its signature and without the session key's value.
        const QByteArray log = logContents();
        // The logged line is the body before api_sig, with sk emptied.
        QVERIFY(log.endsWith(QByteArray(QByteArray(pairs).replace("sk=S&", "sk=&") + '\n')));
        QVERIFY(!log.contains(sessionKey));
    }

    void answersAreCollectedPerMethod_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fields"); // "name=value;..." sorted by name
        QTest::addColumn<int>("error");

        // The numeric code of an error element becomes the reply's error.
        QTest::newRow("token error code 8")
            << "auth.getToken"
            << QByteArray(
                   "<?xml version=\"1.0\"?><lfm status=\"failed\"><error code=\"8\">Operation failed</error></lfm>")
            << "" << 8;
        // A code that is not a number gives 0.
        QTest::newRow("token error code not a number")
            << "auth.getToken" << QByteArray("<lfm status=\"failed\"><error code=\"x\">?</error></lfm>") << "" << 0;
        QTest::newRow("extralarge image among sizes")
            << "album.getInfo"
            << QByteArray(
                   "<lfm status=\"ok\"><album><name>N</name><image size=\"small\">http://i/s.png</image>"
                   "<image size=\"extralarge\">http://i/xl.png</image><image size=\"mega\">http://i/m.png</image>"
                   "</album></lfm>")
            << "image=http://i/xl.png" << 0;
        QTest::newRow("no extralarge image")
            << "album.getInfo"
            << QByteArray("<lfm status=\"ok\"><album><image size=\"large\">http://i/l.png</image></album></lfm>") << ""
            << 0;
        // Only the extralarge size counts. Of two, the later one wins, and the unclosed <broken>
        // element stops parsing without losing the image already read.
        QTest::newRow("later extralarge wins, then malformed XML keeps what was read")
            << "album.getInfo"
            << QByteArray("<lfm><a><image size=\"extralarge\">http://i/1.png</image></a>"
                          "<image size=\"extralarge\">http://i/2.png</image><broken></lfm>")
            << "image=http://i/2.png" << 0;
        // For track.scrobble nothing is collected, not even error code 9.
        QTest::newRow("other methods collect nothing")
            << "track.scrobble"
            << QByteArray("<lfm status=\"failed\"><token>t</token><key>k</key><error code=\"9\"/></lfm>") << "" << 0;
    }

    void answersAreCollectedPerMethod()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, body);
        QFETCH(QString, fields);
        QFETCH(int, error);
        server->enqueue(FakeHttpServer::Response::ok(body));

        client->callRequest(method);
        QTRY_COMPARE(answers.size(), 1);

        QStringList collected;
        // The fields become sorted "name=value" strings, so the comparison does not depend on
        // QHash order.
        for (auto it = answers.at(0).fields.cbegin(); it != answers.at(0).fields.cend(); ++it)
            collected << it.key() + QLatin1Char('=') + it.value();
        collected.sort();
        QCOMPARE(collected.join(QLatin1Char(';')), fields);
        QCOMPARE(answers.at(0).error, error);
        QCOMPARE(answers.at(0).method, method);
    }

    void sessionCallWithoutUserSendsNothingAndKeepsParameters()
    {
        // With an empty user the session call sends nothing, but its parameters stay set and go
        // out with the next call, as the auth.getToken query shows.
        storeUser(QString());
        client->setParameter(QStringLiteral("album"), QStringLiteral("Abbey Road"));
        client->setParameter(QStringLiteral("artist"), QStringLiteral("B"));
        client->callRequest(QStringLiteral("album.getInfo"), true, true, true, true);
        QVERIFY(server->requests().isEmpty());

        server->enqueue(FakeHttpServer::Response::ok("<lfm><token>t</token></lfm>"));
        client->callRequest(QStringLiteral("auth.getToken"));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(server->requests().size(), 1);
        // The space in "Abbey Road" travels as %20 in a query.
        QCOMPARE(server->requests().at(0).query,
                 "album=Abbey%20Road&api_key=" + apiKey + "&artist=B&method=auth.getToken&");
        QCOMPARE(answers.at(0).method, QStringLiteral("auth.getToken"));
    }

    void failedExchangeEndsWithOneEmptyAnswer_data()
    {
        QTest::addColumn<FakeHttpServer::Response>("response");
        const QByteArray errorBody = "<lfm status=\"failed\"><error code=\"16\">"
                                     "<token>not-this</token></error></lfm>";
        // The 503 body holds a token inside an error, and the answer must still carry no fields.
        QTest::newRow("HTTP error status") << FakeHttpServer::Response::error(503, errorBody);
        QTest::newRow("never answered") << FakeHttpServer::Response::hanging();
        QTest::newRow("answered a byte at a time") << FakeHttpServer::Response::trickling();
    }

    void failedExchangeEndsWithOneEmptyAnswer()
    {
        QFETCH(FakeHttpServer::Response, response);
        // Stalled answers rely on the client's time-out, shortened to 200 ms through the
        // environment for this row only.
        const bool hang = response.hang || response.trickle;
        server->enqueue(response);
        if (hang)
            qputenv("RUVO_NETWORK_TIMEOUT_MS", "200");
        const QByteArray logBefore = logContents();

        client->setParameter(QStringLiteral("track"), QStringLiteral("T"));
        client->callRequest(QStringLiteral("auth.getToken"), true, false, true, true);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);
        qunsetenv("RUVO_NETWORK_TIMEOUT_MS");

        QCOMPARE(answers.at(0).method, QStringLiteral("auth.getToken"));
        QVERIFY(answers.at(0).fields.isEmpty());
        QCOMPARE(answers.at(0).error, 0);
        // The POST body is logged, then the response body, or an empty line when nothing arrived.
        const QByteArray posted = "api_key=" + apiKey + "&method=auth.getToken&sk=&track=T&\n";
        QCOMPARE(logContents(), logBefore + posted + (hang ? QByteArray() : response.body) + '\n');

        // A later exchange on the same client does not bring a second answer for this one.
        server->enqueue(FakeHttpServer::Response::ok("<lfm/>"));
        // A later exchange on the same client must bring exactly one more answer, for its own
        // method.
        client->callRequest(QStringLiteral("track.scrobble"));
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.at(1).method, QStringLiteral("track.scrobble"));
    }
};

QTEST_GUILESS_MAIN(TestLastfm)
#include "test_lastfm.moc"
