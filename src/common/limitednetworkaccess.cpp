/*
 * Wraps every request the manager makes: it gets the configured transfer time-out, and a
 * single-shot timer aborts the reply if it is still running after four of those time-outs, so a
 * slowly trickling answer ends as a failure.
 */
#include "common/limitednetworkaccess.h"

#include "common/serviceaddresses.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// With the default 30000 ms transfer time-out, an exchange is cut off after 120 seconds.
constexpr int transferTimeoutsPerAnswer = 4;

} // namespace

limitedNetworkAccess::limitedNetworkAccess(QObject *parent)
    : QNetworkAccessManager(parent)
{}

QNetworkReply *limitedNetworkAccess::createRequest(Operation operation, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    QNetworkRequest limited(request);
    limited.setTransferTimeout(serviceAddresses::transferTimeout());
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, limited, outgoingData);
    // The reply is the timer's context: a reply deleted before the deadline takes the timer along.
    QTimer::singleShot(transferTimeoutsPerAnswer * serviceAddresses::transferTimeout(), reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    return reply;
}
