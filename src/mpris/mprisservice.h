#pragma once

#include <QAction>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class mprisPlayerAdaptor;
class mprisRootAdaptor;
class nowPlaying;

// The player on the session bus as "org.mpris.MediaPlayer2.ruvo", object "/org/mpris/MediaPlayer2",
// with the two interfaces desktops use for their media keys and media controls. It reads the
// player's state from nowPlaying and acts only through the window's actions, so that a command from
// the desktop does exactly what the same menu entry does (Play asks the playlist, Next follows the
// playback order). Without a session bus nothing is registered and the player runs as before.
class mprisService : public QObject
{
    Q_OBJECT

public:
    // The window's actions that the bus methods trigger; any may be left out, and the matching
    // Can* property then reads false.
    struct Actions
    {
        QPointer<QAction> play;
        QPointer<QAction> pause;
        QPointer<QAction> stop;
        QPointer<QAction> next;
        QPointer<QAction> previous;
        QPointer<QAction> raise;
        QPointer<QAction> quit;
    };

    explicit mprisService(nowPlaying *player, QObject *parent = nullptr);
    ~mprisService() override;

    void setActions(const Actions &actions);
    // Whether the service name is ours on the session bus.
    bool isRegistered() const { return !busName.isEmpty(); }
    QString registeredName() const { return busName; }

    // What the adaptors publish.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const { return volumeLevel / 100.0; }
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canRaise() const { return actions.raise != nullptr; }
    bool canQuit() const { return actions.quit != nullptr; }

    // What the adaptors are asked to do.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offset);
    void setPosition(const QDBusObjectPath &track, qlonglong position);
    void requestVolume(double volume);
    void raise();
    void quit();

public slots:
    // The volume control's value, 0..100.
    void setVolumeLevel(int volume);

signals:
    // A desktop asks for another volume, 0..100; the window hands it to the volume control, whose
    // change then comes back through setVolumeLevel().
    void volumeRequested(int volume);

private slots:
    void scheduleUpdate();
    void update();
    void trackStarted();
    void followPosition(int seconds);

private:
    struct Snapshot
    {
        QString status;
        QString track;
        int volume = -1;
        bool canPlay = false;
        bool canPause = false;
        bool canSeek = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canRaise = false;
        bool canQuit = false;
    };

    bool loaded() const;
    static bool usable(const QAction *action);
    static void trigger(QAction *action);
    QDBusObjectPath trackId() const;
    Snapshot snapshot() const;
    void seekTo(int seconds);
    void registerOnBus();
    void emitPropertiesChanged(const QString &interfaceName, const QVariantMap &changed) const;

    QPointer<nowPlaying> player;
    Actions actions;
    mprisRootAdaptor *rootAdaptor = nullptr;
    mprisPlayerAdaptor *playerAdaptor = nullptr;
    QString busName;
    int volumeLevel = 0;
    Snapshot published;
    bool updatePending = false;
    // The last position report, to tell a seek from the clock going on; -1 right after a start.
    int reportedPosition = -1;
    mutable QString metadataSource;
    // A start since the last update: Metadata is announced even for the same track.
    bool metadataChanged = false;
    mutable QVariantMap metadataCache;
};
