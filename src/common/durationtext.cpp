/*
 * Formats a duration: 59 gives 00:59, and 3600 gives 01:00:00.
 */
#include "common/durationtext.h"

#include <QTime>

QString durationText(int seconds)
{
    const QTime time = QTime(0, 0).addSecs(seconds);
    return time.toString(seconds < 3600 ? QStringLiteral("mm:ss") : QStringLiteral("hh:mm:ss"));
}
