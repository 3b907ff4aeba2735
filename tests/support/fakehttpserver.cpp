/*
 * Serves scripted HTTP answers to a test over loopback TCP. Each accepted socket gets its own
 * buffer. onReadyRead appends incoming bytes, and takeRequest cuts complete requests (headers plus
 * a body of Content-Length bytes) off the front. Each request is recorded, answered from the
 * queue, the handler or a 404, and announced by requestReceived. A hanging or trickling response
 * puts the socket in held under the request's index, and parsing on that connection stops until
 * answerHeld replies and resumes it. Malformed input gets a 400 and the connection is closed.
 */
#include "fakehttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// The Latin-1 conversion keeps each byte unchanged, and FullyDecoded then turns percent escapes
// into UTF-8 text, so "a=caf%C3%A9" gives "café" for "a". A missing item gives an empty string.
QString itemValue(const QByteArray &encoded, const QString &name)
{
    // QUrlQuery keeps "+" as it is, which is what the services we fake expect of a form body
    // built by hand.
    const QUrlQuery items(QString::fromLatin1(encoded));
    return items.queryItemValue(name, QUrl::FullyDecoded);
}

// Only the status line uses this text, and any code not listed gets the generic word "Status" with
// its number unchanged.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QString FakeHttpServer::Request::queryValue(const QString &name) const
{
    return itemValue(query, name);
}

QString FakeHttpServer::Request::formValue(const QString &name) const
{
    return itemValue(body, name);
}

FakeHttpServer::Response FakeHttpServer::Response::ok(const QByteArray &body, const QByteArray &contentType)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    return response;
}

FakeHttpServer::Response FakeHttpServer::Response::error(int status, const QByteArray &body)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

FakeHttpServer::Response FakeHttpServer::Response::hanging()
{
    Response response;
    response.hang = true;
    return response;
}

FakeHttpServer::Response FakeHttpServer::Response::trickling()
{
    Response response;
    response.trickle = true;
    return response;
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    // Port 0 lets the system choose a free port, which port() reads back. If listening fails, the
    // warning is the only sign.
    if (!server->listen(QHostAddress::LocalHost, 0))
        qWarning("FakeHttpServer: cannot listen: %s", qPrintable(server->errorString()));
}

FakeHttpServer::~FakeHttpServer()
{
    // Sockets are children of the server; close them first so that clients see the end.
    const auto sockets = connections.keys();
    // abort drops each connection at once instead of waiting for pending writes, so a trickle or a
    // held request ends here.
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

quint16 FakeHttpServer::port() const
{
    return server->serverPort();
}

void FakeHttpServer::enqueue(const Response &response)
{
    queued.enqueue(response);
}

void FakeHttpServer::setHandler(Handler newHandler)
{
    handler = std::move(newHandler);
}

bool FakeHttpServer::answerHeld(int index, const Response &response)
{
    // take removes the entry, so a request can be answered only once, and a second call returns
    // false.
    const QPointer<QTcpSocket> socket = held.take(index);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    writeResponse(socket, response);
    // Requests that arrived behind the held one on the same connection wait for it.
    onReadyRead(socket);
    return true;
}

bool FakeHttpServer::isHeld(int index) const
{
    const QPointer<QTcpSocket> socket = held.value(index);
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void FakeHttpServer::onNewConnection()
{
    // One newConnection signal can stand for several pending sockets, so all of them are taken.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections.remove(socket);
            // The socket is deleted later rather than at once because this runs inside the
            // socket's own signal.
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = connections.find(socket);
    if (it == connections.end())
        return;
    // Bytes are buffered even while a request is held, so the requests behind it are parsed once
    // it is answered.
    it->buffer += socket->readAll();

    for (auto h = held.cbegin(); h != held.cend(); ++h) {
        if (h.value() == socket)
            return; // an earlier request on this connection is still unanswered
    }

    Request request;
    bool bad = false;
    while (takeRequest(it->buffer, request, bad)) {
        received.append(request);
        const int index = int(received.size()) - 1;

        Response response;
        if (!queued.isEmpty())
            response = queued.dequeue();
        else if (handler)
            response = handler(request);
        else
            response = Response::error(404);

        // Returning leaves any further requests in the buffer unparsed until answerHeld resumes
        // the connection.
        if (response.hang || response.trickle) {
            held.insert(index, socket);
            if (response.trickle)
                startTrickle(socket);
            emit requestReceived(index);
            return;
        }
        writeResponse(socket, response);
        emit requestReceived(index);
        // takeRequest inserts into the existing header map, so without this reset the previous
        // request's headers would carry over.
        request = Request();
    }
    // bad is set only after every complete request before the faulty one has been answered.
    if (bad) {
        writeResponse(socket, Response::error(400));
        socket->disconnectFromHost();
    }
}

bool FakeHttpServer::takeRequest(QByteArray &buffer, Request &request, bool &bad)
{
    // With incomplete headers, false without bad means wait for more bytes.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;

    // Lines are split on '\n' only, and trimmed() then removes each trailing '\r'.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // "GET /x HTTP/1.1" gives three parts; a missing version or a space inside the target makes
    // the request bad.
    if (requestLine.size() != 3) {
        bad = true;
        return false;
    }
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    const int mark = request.target.indexOf('?');
    request.path = mark < 0 ? request.target : request.target.left(mark);
    request.query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);

    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // A line without a name before the colon is skipped, and a repeated header name keeps only
        // its last value.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }

    bool ok = true;
    const QByteArray lengthText = request.headers.value("content-length", "0");
    const int length = lengthText.toInt(&ok);
    if (!ok || length < 0) {
        bad = true;
        return false;
    }
    const int bodyStart = headerEnd + 4;
    // For example, with headers ending at 40 and Content-Length 10, the body starts at 44, so 54
    // bytes must be buffered; then those 54 are removed.
    if (buffer.size() < bodyStart + length)
        return false;
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    return true;
}

void FakeHttpServer::startTrickle(QTcpSocket *socket)
{
    // The declared length of 100000000 is never reached, so the client keeps waiting for more of
    // the body.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000000\r\n"
                  "Connection: keep-alive\r\n\r\n");
    // The timer is a child of the socket, so it is deleted along with the socket once the client
    // disconnects.
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
    timer->start(50);
}

void FakeHttpServer::writeResponse(QTcpSocket *socket, const Response &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &header : response.extraHeaders)
        out += header.first + ": " + header.second + "\r\n";
    // Content-Length is always taken from the body, so a keep-alive client knows where this
    // response ends and the next one begins.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    socket->write(out);
}
