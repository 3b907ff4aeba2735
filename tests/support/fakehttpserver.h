#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (random port) that stands in for a web service in tests.
// It runs in the event loop of the thread that created it (the test's GUI thread), so a test
// drives it by waiting for requests, e.g. QTRY_COMPARE(server.requests().size(), 1).
//
// Every request is recorded. It is answered by, in this order:
//   1. the next queued response (enqueue()), if any;
//   2. the handler (setHandler()), if one is set;
//   3. otherwise "404 Not Found" with an empty body, so that a request the test did not expect
//      shows up as a failure rather than as a success.
// A response marked hang is never sent: the connection stays open and silent, as a service that
// accepted the request and died would leave it. A trickling response sends its header and then
// one byte of a body that never ends every 50 ms, as a service stuck in a slow loop would. answerHeld() can still
// answer such a request later, which lets a test deliver answers out of order.
//
// Keep-alive connections and several requests per connection are handled; request bodies must
// carry Content-Length (Qt's network access manager always sends it for a byte-array body).
class FakeHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;                    // "GET", "POST", ...
        QByteArray target;                    // as on the request line: "/2.0/?a=b&c=d"
        QByteArray path;                      // target up to "?", still percent-encoded
        QByteArray query;                     // target after "?", still percent-encoded ("" if none)
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        // A query or form-body item, percent-decoded (UTF-8); empty when absent.
        QString queryValue(const QString &name) const;
        QString formValue(const QString &name) const;
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Response
    {
        int status = 200;
        QByteArray contentType = "text/xml; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> extraHeaders; // e.g. {"Location", "http://..."}
        bool hang = false;
        bool trickle = false;

        static Response ok(const QByteArray &body, const QByteArray &contentType = "text/xml; charset=utf-8");
        static Response error(int status, const QByteArray &body = {});
        static Response hanging();
        static Response trickling();
    };

    using Handler = std::function<Response(const Request &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // "http://127.0.0.1:<port>" without a trailing "/"; url("/2.0/?") appends a path.
    QString baseUrl() const;
    QString url(const QString &pathAndQuery) const { return baseUrl() + pathAndQuery; }
    quint16 port() const;

    void enqueue(const Response &response);
    void setHandler(Handler handler);

    // Every request received so far, in arrival order.
    const QList<Request> &requests() const { return received; }
    void clearRequests() { received.clear(); }

    // Answers a request that got a hanging response; index is its place in requests().
    // Returns false when that request was not held or its connection has gone.
    bool answerHeld(int index, const Response &response);
    // True while that request is held and its client still keeps the connection open; a client
    // that gives up (a time-out) closes it.
    bool isHeld(int index) const;

signals:
    void requestReceived(int index);

private:
    struct Connection
    {
        QByteArray buffer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool takeRequest(QByteArray &buffer, Request &request, bool &bad);
    static void writeResponse(QTcpSocket *socket, const Response &response);
    static void startTrickle(QTcpSocket *socket);

    QTcpServer *server = nullptr;
    QMap<QTcpSocket *, Connection> connections;
    QList<Request> received;
    QQueue<Response> queued;
    Handler handler;
    QMap<int, QPointer<QTcpSocket>> held;
};
