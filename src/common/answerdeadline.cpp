#include "common/answerdeadline.h"

#include "common/serviceaddresses.h"

#include <QNetworkReply>
#include <QTimer>

namespace {

constexpr int transferTimeoutsPerAnswer = 4;

} // namespace

void limitAnswerTime(QNetworkReply *reply)
{
    // The reply is the timer's context: a reply deleted before the deadline takes the timer along.
    QTimer::singleShot(transferTimeoutsPerAnswer * serviceAddresses::transferTimeout(), reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
}
