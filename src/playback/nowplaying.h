#pragma once

#include "engine/engine.h"

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTimer;
class lastfm;

// The now-playing controller: owns the audio engine and the one loaded stream, turns play, pause,
// stop, seek and volume requests into engine calls, reports position and end, sends the Last.fm
// now-playing notice and scrobble, and holds the registry of playable formats. Never shown.
class nowPlaying : public QWidget
{
    Q_OBJECT

public:
    enum StoppedReason { EndOfSource = 1, StoppedByUser = 2 };
    Q_ENUM(StoppedReason)

    nowPlaying();
    ~nowPlaying() override;

    void loadPlugins();
    QHash<QString, QStringList> supportedFormats() const;

    QString source() const { return currentSource; }
    int length() const { return sourceLength; }
    int volume() const;
    // The position last reported by sourceChangePosition, in whole seconds.
    int position() const { return lastPosition; }
    // The engine's state of the loaded stream: BASS_ACTIVE_STOPPED, _PLAYING or _PAUSED.
    DWORD state() const;

signals:
    void sourceReachedEnd();
    void sourceStopped(nowPlaying::StoppedReason reason);
    void sourceChangePosition(int seconds);
    void sourceAccepted(QString source);
    void sourceAccepted(int length);
    void sourcePaused();
    void sourcePlayed();
    void sourceDeclined(QString source);

public slots:
    void playFromPlaylist(QString path);
    void playFromInterface(QString path);
    void stop();
    void pause();
    void stopTimeout();
    void startTimeout();
    void setSourcePosition(int seconds);
    void setVolume(int volume);

private slots:
    void updateSourceInfo();

private:
    void play(const QString &path);
    void sendNowPlayingNotice();
    void sendScrobble();
    bool scrobblingOn();

    QString currentSource;
    QHash<QString, QStringList> formats;
    HSTREAM stream = 0;
    QTimer *positionTimer = nullptr;
    int sourceLength = 0;
    int lastPosition = 0;
    int volumeLevel = 50;
    QSettings settings;
    lastfm *client = nullptr;
    bool scrobbleAllowed = false;
    // No end is left to report for the loaded stream: it ended and was reported (and scrobbled)
    // once, or it was stopped, or nothing has started yet. Cleared by the next successful start.
    bool endReported = true;
};

Q_DECLARE_METATYPE(nowPlaying::StoppedReason)
