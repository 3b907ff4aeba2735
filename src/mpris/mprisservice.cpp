#include "mpris/mprisservice.h"

#include "common/coverfile.h"
#include "mpris/mprisplayeradaptor.h"
#include "mpris/mprisrootadaptor.h"
#include "playback/nowplaying.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>

#include <cmath>

namespace {

const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.ruvo");
constexpr qlonglong microseconds = 1000000;

// The library stores "?" for a tag the file does not have; a desktop shows nothing better.
QString tagText(const QVariant &value)
{
    const QString text = value.toString();
    return text == QLatin1String("?") ? QString() : text;
}

QString fileUrl(const QString &path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

} // namespace

mprisService::mprisService(nowPlaying *player, QObject *parent)
    : QObject(parent)
    , player(player)
    , rootAdaptor(new mprisRootAdaptor(this))
    , playerAdaptor(new mprisPlayerAdaptor(this))
    , volumeLevel(player->volume())
{
    connect(player, qOverload<QString>(&nowPlaying::sourceAccepted), this, &mprisService::trackStarted);
    connect(player, &nowPlaying::sourcePlayed, this, &mprisService::scheduleUpdate);
    connect(player, &nowPlaying::sourcePaused, this, &mprisService::scheduleUpdate);
    connect(player, &nowPlaying::sourceStopped, this, &mprisService::scheduleUpdate);
    connect(player, &nowPlaying::sourceDeclined, this, &mprisService::scheduleUpdate);
    connect(player, &nowPlaying::sourceChangePosition, this, &mprisService::followPosition);
    published = snapshot();
    registerOnBus();
}

mprisService::~mprisService()
{
    if (!isRegistered())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(busName);
    bus.unregisterObject(objectPath);
}

void mprisService::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second player of ours on the same bus (a test, another working directory) takes the
    // per-process name that desktops also look for.
    const QStringList names = {serviceName, serviceName + QStringLiteral(".instance") +
                                                QString::number(QCoreApplication::applicationPid())};
    for (const QString &name : names) {
        if (bus.registerService(name)) {
            busName = name;
            return;
        }
    }
    bus.unregisterObject(objectPath);
}

void mprisService::setActions(const Actions &newActions)
{
    for (QAction *action :
         {actions.play, actions.pause, actions.stop, actions.next, actions.previous, actions.raise, actions.quit}) {
        if (action)
            disconnect(action, nullptr, this, nullptr);
    }
    actions = newActions;
    for (QAction *action :
         {actions.play, actions.pause, actions.stop, actions.next, actions.previous, actions.raise, actions.quit}) {
        if (action) {
            connect(action, &QAction::changed, this, &mprisService::scheduleUpdate);
            connect(action, &QObject::destroyed, this, &mprisService::scheduleUpdate);
        }
    }
    scheduleUpdate();
}

bool mprisService::loaded() const
{
    if (!player)
        return false;
    const DWORD state = player->state();
    return state != BASS_ACTIVE_STOPPED;
}

bool mprisService::usable(const QAction *action)
{
    return action && action->isEnabled();
}

void mprisService::trigger(QAction *action)
{
    if (usable(action))
        action->trigger();
}

QString mprisService::playbackStatus() const
{
    if (!player)
        return QStringLiteral("Stopped");
    switch (player->state()) {
    case BASS_ACTIVE_STOPPED:
        return QStringLiteral("Stopped");
    case BASS_ACTIVE_PAUSED:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Playing");
    }
}

QDBusObjectPath mprisService::trackId() const
{
    if (!loaded())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // An object path allows only [A-Za-z0-9_] in its elements; the hash of the path is stable
    // across starts, so a client's SetPosition for the same song stays valid.
    const QByteArray hash = QCryptographicHash::hash(player->source().toUtf8(), QCryptographicHash::Md5).toHex();
    return QDBusObjectPath(QStringLiteral("/org/ruvo/track/") + QString::fromLatin1(hash));
}

QVariantMap mprisService::metadata() const
{
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    if (!loaded())
        return map;
    const QString source = player->source();
    if (source != metadataSource) {
        metadataSource = source;
        metadataCache.clear();
        QString title;
        QString artist;
        QString album;
        const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
        if (db.isOpen()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT title, artist, album FROM songs WHERE source = ?"));
            query.addBindValue(source);
            if (query.exec() && query.next()) {
                title = tagText(query.value(0));
                artist = tagText(query.value(1));
                album = tagText(query.value(2));
            }
        }
        // The library names an untitled song after its file; so do we for a song it does not hold.
        const QFileInfo file(source);
        metadataCache.insert(QStringLiteral("xesam:title"), title.isEmpty() ? file.completeBaseName() : title);
        if (!artist.isEmpty())
            metadataCache.insert(QStringLiteral("xesam:artist"), QStringList{artist});
        if (!album.isEmpty())
            metadataCache.insert(QStringLiteral("xesam:album"), album);
        metadataCache.insert(QStringLiteral("xesam:url"), fileUrl(file.absoluteFilePath()));
        const QString cover = coverFile(file.absolutePath());
        if (!cover.isEmpty())
            metadataCache.insert(QStringLiteral("mpris:artUrl"), fileUrl(cover));
    }
    map.insert(metadataCache);
    map.insert(QStringLiteral("mpris:length"), qlonglong(player->length()) * microseconds);
    return map;
}

qlonglong mprisService::position() const
{
    return loaded() ? qlonglong(player->position()) * microseconds : 0;
}

bool mprisService::canPlay() const
{
    return usable(actions.play);
}

bool mprisService::canPause() const
{
    return usable(actions.pause) && loaded();
}

bool mprisService::canSeek() const
{
    return loaded() && player->length() > 0;
}

bool mprisService::canGoNext() const
{
    return usable(actions.next);
}

bool mprisService::canGoPrevious() const
{
    return usable(actions.previous);
}

void mprisService::play()
{
    // The Play action is the play/pause toggle of the window: on a playing song it would pause.
    if (playbackStatus() != QLatin1String("Playing"))
        trigger(actions.play);
}

void mprisService::pause()
{
    if (playbackStatus() == QLatin1String("Playing"))
        trigger(actions.pause);
}

void mprisService::playPause()
{
    trigger(actions.play);
}

void mprisService::stop()
{
    trigger(actions.stop);
}

void mprisService::next()
{
    trigger(actions.next);
}

void mprisService::previous()
{
    trigger(actions.previous);
}

void mprisService::raise()
{
    trigger(actions.raise);
}

void mprisService::quit()
{
    trigger(actions.quit);
}

void mprisService::seek(qlonglong offset)
{
    if (!canSeek())
        return;
    const qlonglong length = qlonglong(player->length()) * microseconds;
    // A seek past the end goes on to the next song, as the end of the song would. Compared
    // before adding, so that a huge offset cannot overflow into a seek back.
    if (offset > length - position()) {
        next();
        return;
    }
    seekTo(int(qMax<qlonglong>(0, position() + offset) / microseconds));
}

void mprisService::setPosition(const QDBusObjectPath &track, qlonglong target)
{
    // A request for a song that is no longer the current one, or outside it, is stale: ignore it.
    if (!canSeek() || track != trackId() || target < 0 || target > qlonglong(player->length()) * microseconds)
        return;
    seekTo(int(target / microseconds));
}

void mprisService::seekTo(int seconds)
{
    player->setSourcePosition(seconds);
    // The player reports this second at its next tick; that report is the seek, not another one.
    reportedPosition = seconds;
    emit playerAdaptor->Seeked(qlonglong(seconds) * microseconds);
}

void mprisService::requestVolume(double level)
{
    if (!std::isfinite(level))
        return;
    emit volumeRequested(qRound(qBound(0.0, level, 1.0) * 100));
}

void mprisService::setVolumeLevel(int volume)
{
    volumeLevel = volume;
    scheduleUpdate();
}

void mprisService::trackStarted()
{
    // Every start reads the song's tags and cover again, and announces them: a cover downloaded
    // or tags changed since the song last played are shown.
    metadataSource.clear();
    metadataChanged = true;
    // The same song started again (a row listed twice, the playing row activated): its track id
    // is the one the desktop has, so only a seek tells it that the position went back to 0.
    if (!published.track.isEmpty() && snapshot().track == published.track)
        emit playerAdaptor->Seeked(0);
    reportedPosition = -1;
    scheduleUpdate();
}

void mprisService::followPosition(int seconds)
{
    // While a song plays, the player reports each whole second once, in order. Anything else is
    // a seek made elsewhere (the seek bar, the playlist restarting a paused song), which clients
    // must hear of, as they extrapolate the position themselves.
    const bool inStep =
        seconds == reportedPosition || seconds == reportedPosition + 1 || (reportedPosition < 0 && seconds <= 1);
    reportedPosition = seconds;
    if (!inStep && loaded())
        emit playerAdaptor->Seeked(qlonglong(seconds) * microseconds);
    scheduleUpdate();
}

void mprisService::scheduleUpdate()
{
    // Signals arrive while the player is half-way through a change (sourceStopped comes before the
    // stream is released), and often several in a row: look once, when the change is complete.
    if (updatePending)
        return;
    updatePending = true;
    QMetaObject::invokeMethod(this, &mprisService::update, Qt::QueuedConnection);
}

mprisService::Snapshot mprisService::snapshot() const
{
    Snapshot now;
    now.status = playbackStatus();
    now.track = loaded() ? player->source() + QLatin1Char('\n') + QString::number(player->length()) : QString();
    now.volume = volumeLevel;
    now.canPlay = canPlay();
    now.canPause = canPause();
    now.canSeek = canSeek();
    now.canGoNext = canGoNext();
    now.canGoPrevious = canGoPrevious();
    now.canRaise = canRaise();
    now.canQuit = canQuit();
    return now;
}

void mprisService::update()
{
    updatePending = false;
    const Snapshot now = snapshot();
    // QtDBus adaptors do not announce property changes; clients rely on PropertiesChanged.
    QVariantMap player;
    if (now.status != published.status)
        player.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (now.track != published.track || metadataChanged)
        player.insert(QStringLiteral("Metadata"), metadata());
    metadataChanged = false;
    if (now.volume != published.volume)
        player.insert(QStringLiteral("Volume"), volume());
    const std::pair<const char *, bool Snapshot::*> flags[] = {{"CanPlay", &Snapshot::canPlay},
                                                               {"CanPause", &Snapshot::canPause},
                                                               {"CanSeek", &Snapshot::canSeek},
                                                               {"CanGoNext", &Snapshot::canGoNext},
                                                               {"CanGoPrevious", &Snapshot::canGoPrevious}};
    for (const auto &[name, flag] : flags) {
        if (now.*flag != published.*flag)
            player.insert(QLatin1String(name), now.*flag);
    }
    QVariantMap root;
    if (now.canRaise != published.canRaise)
        root.insert(QStringLiteral("CanRaise"), now.canRaise);
    if (now.canQuit != published.canQuit)
        root.insert(QStringLiteral("CanQuit"), now.canQuit);
    published = now;
    if (!player.isEmpty())
        emitPropertiesChanged(playerInterface, player);
    if (!root.isEmpty())
        emitPropertiesChanged(rootInterface, root);
}

void mprisService::emitPropertiesChanged(const QString &interfaceName, const QVariantMap &changed) const
{
    if (!isRegistered())
        return;
    QDBusMessage message = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    message << interfaceName << changed << QStringList();
    QDBusConnection::sessionBus().send(message);
}
