/*
 * Checks FakeHttpServer, the local HTTP service the other tests rely on, through a real
 * QNetworkAccessManager. A request is answered by the next queued response, then by the handler if
 * one is set, and otherwise with 404. Every request is recorded with its method, path, query, body
 * and headers. A hanging response keeps its reply open until answerHeld supplies a response, and a
 * held request can be answered only once.
 */
#include "fakehttpserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

// The fake service other tests stand on: if it misreads a request or answers the wrong one, their
// failures would point at the wrong code.
class TestFakeHttpServer : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager manager;

    QNetworkReply *get(FakeHttpServer &server, const QString &pathAndQuery)
    {
        return manager.get(QNetworkRequest(QUrl(server.url(pathAndQuery))));
    }

    static bool waitFinished(QNetworkReply *reply)
    {
        // A reply may already be finished before the spy exists, so isFinished is checked first;
        // otherwise the wait lasts up to 5 s.
        return reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(5000);
    }

private slots:
    void recordsRequestsAndAnswersQueuedThenHandlerThen404()
    {
        FakeHttpServer server;
        server.enqueue(FakeHttpServer::Response::ok("<first/>"));
        // The query holds an escaped ampersand and a trailing "&". The record keeps the raw query,
        // while queryValue decodes %26.
        QNetworkReply *first = get(server, QStringLiteral("/2.0/?a=1&b=x%26y&"));
        QVERIFY(waitFinished(first));
        QCOMPARE(first->readAll(), QByteArray("<first/>"));
        QCOMPARE(first->error(), QNetworkReply::NoError);

        QNetworkReply *unexpected = get(server, QStringLiteral("/nothing"));
        QVERIFY(waitFinished(unexpected));
        QCOMPARE(unexpected->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        // The handler echoes the request body, so the reply shows exactly what the server
        // received.
        server.setHandler([](const FakeHttpServer::Request &request) {
            return FakeHttpServer::Response::ok("echo:" + request.body, "text/plain");
        });
        QNetworkRequest request(QUrl(server.url(QStringLiteral("/post"))));
        QNetworkReply *posted = manager.post(request, QByteArray("k=v%26w&z=1"));
        QVERIFY(waitFinished(posted));
        QCOMPARE(posted->readAll(), QByteArray("echo:k=v%26w&z=1"));

        // The 404 request is recorded too, which makes three.
        QCOMPARE(server.requests().size(), 3);
        const FakeHttpServer::Request &r0 = server.requests().at(0);
        QCOMPARE(r0.method, QByteArray("GET"));
        QCOMPARE(r0.path, QByteArray("/2.0/"));
        QCOMPARE(r0.query, QByteArray("a=1&b=x%26y&"));
        QCOMPARE(r0.queryValue(QStringLiteral("b")), QStringLiteral("x&y"));
        const FakeHttpServer::Request &r2 = server.requests().at(2);
        QCOMPARE(r2.method, QByteArray("POST"));
        QCOMPARE(r2.body, QByteArray("k=v%26w&z=1"));
        QCOMPARE(r2.formValue(QStringLiteral("k")), QStringLiteral("v&w"));
        // No content type was set on the request, and QNetworkAccessManager fills in this form
        // type for a POST.
        QCOMPARE(r2.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void heldRequestStaysSilentUntilAnswered()
    {
        FakeHttpServer server;
        server.enqueue(FakeHttpServer::Response::hanging());
        server.enqueue(FakeHttpServer::Response::ok("second"));
        QNetworkReply *held = get(server, QStringLiteral("/one"));
        // Waiting until the held request has reached the server ensures the second request takes
        // the second queued answer.
        QTRY_COMPARE(server.requests().size(), 1);
        QNetworkReply *second = get(server, QStringLiteral("/two"));
        QVERIFY(waitFinished(second));
        QCOMPARE(second->readAll(), QByteArray("second"));
        QVERIFY(!held->isFinished());

        QVERIFY(server.answerHeld(0, FakeHttpServer::Response::ok("late")));
        QVERIFY(waitFinished(held));
        QCOMPARE(held->readAll(), QByteArray("late"));
        // Index 0 was already answered, so a second answer is refused.
        QVERIFY(!server.answerHeld(0, FakeHttpServer::Response::ok("again")));
    }
};

QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "test_fakehttpserver.moc"
