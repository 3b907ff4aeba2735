#pragma once

#include "playback/nowplaying.h"

#include <QObject>
#include <QStringList>

// Writes down what a controller reports, in order, as short texts ("accepted:<path>",
// "length:30", "played", "paused", "stopped:1", "declined:<path>"), so that a test compares a whole
// sequence at once. Positions are kept apart because their number depends on the clock.
class SignalRecorder : public QObject
{
public:
    explicit SignalRecorder(nowPlaying *controller)
    {
        connect(controller, &nowPlaying::sourceReachedEnd, this, [this] { events << QStringLiteral("reachedEnd"); });
        connect(controller, &nowPlaying::sourceStopped, this,
                [this](nowPlaying::StoppedReason reason) { events << QStringLiteral("stopped:%1").arg(int(reason)); });
        connect(controller, &nowPlaying::sourceChangePosition, this, [this](int seconds) { positions << seconds; });
        connect(controller, qOverload<QString>(&nowPlaying::sourceAccepted), this,
                [this](const QString &path) { events << QStringLiteral("accepted:") + path; });
        connect(controller, qOverload<int>(&nowPlaying::sourceAccepted), this,
                [this](int length) { events << QStringLiteral("length:%1").arg(length); });
        connect(controller, &nowPlaying::sourcePaused, this, [this] { events << QStringLiteral("paused"); });
        connect(controller, &nowPlaying::sourcePlayed, this, [this] { events << QStringLiteral("played"); });
        connect(controller, &nowPlaying::sourceDeclined, this,
                [this](const QString &path) { events << QStringLiteral("declined:") + path; });
    }

    int count(const QString &event) const { return int(events.count(event)); }

    QStringList events;
    QList<int> positions;
};
