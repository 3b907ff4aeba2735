#pragma once

#include <QNetworkAccessManager>

// The network access of every web-service client: each request it sends gets the transfer
// time-out, and each exchange ends, as a failure, once it has taken four transfer time-outs. The
// transfer time-out alone ends a request only when no byte comes for that long, so a service that
// sends a byte now and then would keep a request (and the button or panel waiting for it) open
// for ever. A reply that finishes first is left alone.
class limitedNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit limitedNetworkAccess(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;
};
