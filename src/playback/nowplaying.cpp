#include "playback/nowplaying.h"

#include "common/settingskeys.h"
#include "lastfm/lastfm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

namespace {

constexpr int tickMs = 10;
// Shorter songs get a now-playing notice but are never scrobbled.
constexpr int shortestScrobble = 30;
// What the engine's length and position calls answer for a handle they do not know.
constexpr QWORD engineError = static_cast<QWORD>(-1);

// Whole seconds, truncated toward zero; an engine error reads as 0.
int wholeSeconds(HSTREAM handle, QWORD bytes)
{
    if (bytes == engineError)
        return 0;
    const double seconds = BASS_ChannelBytes2Seconds(handle, bytes);
    return seconds > 0 ? static_cast<int>(seconds) : 0;
}

struct SongTags
{
    QString artist;
    QString title;
    QString album;
    QString trackNo;
};

// The tags the library stored for a song; empty texts when it has no row.
SongTags tagsOf(const QString &source)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT artist, title, album, track_no FROM songs WHERE source = ?"));
    query.addBindValue(source);
    SongTags tags;
    if (query.exec() && query.next()) {
        tags.artist = query.value(0).toString();
        tags.title = query.value(1).toString();
        tags.album = query.value(2).toString();
        tags.trackNo = query.value(3).toString();
    }
    return tags;
}

} // namespace

nowPlaying::nowPlaying()
    : QWidget(nullptr)
{
    BASS_Init(-1, 44100, 0, nullptr, nullptr);

    positionTimer = new QTimer(this);
    connect(positionTimer, &QTimer::timeout, this, &nowPlaying::updateSourceInfo);
    volumeLevel = storedNumber(settings, settingsKeys::mediavolumeVolume, 50);
    stream = 0;

    formats.insert(QStringLiteral("MPEG Audio Layers"),
                   {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mp1")});
    formats.insert(QStringLiteral("WAV"), {QStringLiteral("wav")});
    formats.insert(QStringLiteral("OGG Vorbis"), {QStringLiteral("ogg")});
    formats.insert(QStringLiteral("AIFF"), {QStringLiteral("aiff")});

    client = new lastfm;
    scrobbleAllowed = false;
}

nowPlaying::~nowPlaying()
{
    // The engine goes first and releases the stream and the plug-ins; the client is ours to end.
    BASS_Free();
    delete client;
}

void nowPlaying::loadPlugins()
{
    // Listed from the application directory, but handed to the engine as "ext/<name>", which it
    // resolves against the same directory, so the working directory does not matter.
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/ext"));
    dir.setNameFilters({QStringLiteral("*.so")});
    const QStringList names = dir.entryList();

    for (const QString &name : names) {
        const HPLUGIN plugin = BASS_PluginLoad(QFile::encodeName(QStringLiteral("ext/") + name).constData(), 0);
        if (BASS_ErrorGetCode() != BASS_OK)
            continue;
        const BASS_PLUGININFO *info = BASS_PluginGetInfo(plugin);
        if (!info)
            continue;
        for (DWORD i = 0; i < info->formatc; ++i) {
            const BASS_PLUGINFORM &form = info->formats[i];
            QStringList extensions;
            const QStringList patterns = QString::fromLocal8Bit(form.exts).split(QLatin1Char(';'));
            for (QString pattern : patterns) {
                if (pattern.startsWith(QLatin1String("*.")))
                    pattern.remove(0, 2);
                extensions.append(pattern);
            }
            formats.insert(QString::fromLocal8Bit(form.name), extensions);
        }
    }
}

QHash<QString, QStringList> nowPlaying::supportedFormats() const
{
    return formats;
}

int nowPlaying::volume() const
{
    float level = 0;
    if (stream != 0 && BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &level))
        // Rounded, not truncated: 0.53f * 100 is 52.99998, and the volume set was 53.
        return qRound(level * 100);
    return volumeLevel;
}

DWORD nowPlaying::state() const
{
    return BASS_ChannelIsActive(stream);
}

void nowPlaying::play(const QString &path)
{
    if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING)
        stop();

    // What is still held here ended by itself or never started; nothing else will free it.
    if (stream != 0) {
        // A song that ran out after the last tick was played through although no tick saw its end.
        if (!endReported && BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED && scrobbleAllowed && scrobblingOn())
            sendScrobble();
        // Its end is settled here: a stream this start fails to play must not report it later.
        endReported = true;
        scrobbleAllowed = false;
        BASS_ChannelStop(stream);
        BASS_StreamFree(stream);
    }

    stream = BASS_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, 0);
    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, static_cast<float>(volumeLevel) / 100);
    // A file without a single sample (a header and nothing after it) has nothing to play: started,
    // it would end at once, and random order, which never ends by itself, would start it again and
    // again, dozens of times a second, each time with a now-playing notice to the web service.
    const bool empty = stream != 0 && BASS_ChannelGetLength(stream, BASS_POS_BYTE) == 0;
    if (empty || !BASS_ChannelPlay(stream, TRUE)) {
        emit sourceDeclined(path);
        return;
    }

    positionTimer->start(tickMs);
    sourceLength = wholeSeconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    currentSource = path;
    // Settled before the signals go out, so that a receiver that seeks or stops is not overruled.
    scrobbleAllowed = sourceLength >= shortestScrobble;
    endReported = false;
    emit sourceAccepted(currentSource);
    emit sourceAccepted(sourceLength);
    emit sourcePlayed();

    if (scrobblingOn())
        sendNowPlayingNotice();
}

void nowPlaying::playFromPlaylist(QString path)
{
    if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PAUSED) {
        if (path == currentSource) {
            // Playing again from the start; the play/pause button and the desktop's media
            // controls still show the pause until they hear of it.
            if (BASS_ChannelPlay(stream, TRUE))
                emit sourcePlayed();
            return;
        }
        stop();
    }
    play(path);
}

void nowPlaying::playFromInterface(QString path)
{
    switch (BASS_ChannelIsActive(stream)) {
    case BASS_ACTIVE_PAUSED:
        BASS_ChannelPlay(stream, FALSE);
        emit sourcePlayed();
        break;
    case BASS_ACTIVE_PLAYING:
        pause();
        break;
    default:
        play(path);
        break;
    }
}

void nowPlaying::stop()
{
    // Receivers run while the stream still exists.
    emit sourceStopped(StoppedByUser);
    positionTimer->stop();
    BASS_ChannelStop(stream);
    BASS_StreamFree(stream);
    stream = 0;
    scrobbleAllowed = false;
    // A stopped stream did not end by itself: a later tick has nothing to report.
    endReported = true;
}

void nowPlaying::pause()
{
    BASS_ChannelPause(stream);
    emit sourcePaused();
}

void nowPlaying::stopTimeout()
{
    positionTimer->stop();
}

void nowPlaying::startTimeout()
{
    positionTimer->start(tickMs);
}

void nowPlaying::setSourcePosition(int seconds)
{
    // The seek bar can overshoot on either side; the engine gets a position inside the song.
    seconds = qBound(0, seconds, sourceLength);
    if (seconds > lastPosition)
        scrobbleAllowed = false;
    BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, seconds), BASS_POS_BYTE);
    if (!positionTimer->isActive())
        positionTimer->start(tickMs);
}

void nowPlaying::setVolume(int volume)
{
    volumeLevel = volume;
    if (stream != 0)
        BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, static_cast<float>(volume) / 100);
}

void nowPlaying::updateSourceInfo()
{
    // Every tick after the end finds the stream ended again; the end belongs to one start and is
    // reported (and scrobbled) once.
    if (BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED && !endReported) {
        endReported = true;
        if (scrobbleAllowed && scrobblingOn())
            sendScrobble();
        scrobbleAllowed = false;
        // The playlist usually answers inside this signal by starting the next song or stopping.
        emit sourceStopped(EndOfSource);
    }

    const int position = wholeSeconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    if (position != lastPosition) {
        emit sourceChangePosition(position);
        lastPosition = position;
    }
}

bool nowPlaying::scrobblingOn()
{
    return settings.value(settingsKeys::lastfmStatus).toInt() == 1;
}

void nowPlaying::sendNowPlayingNotice()
{
    const SongTags tags = tagsOf(currentSource);
    client->setParameter(QStringLiteral("track"), tags.title);
    client->setParameter(QStringLiteral("artist"), tags.artist);
    client->setParameter(QStringLiteral("album"), tags.album);
    client->setParameter(QStringLiteral("trackNumber"), tags.trackNo);
    client->setParameter(QStringLiteral("duration"), QString::number(sourceLength));
    client->callRequest(QStringLiteral("track.updateNowPlaying"), true, true, true, true);
}

void nowPlaying::sendScrobble()
{
    const SongTags tags = tagsOf(currentSource);
    client->setParameter(QStringLiteral("track"), tags.title);
    client->setParameter(QStringLiteral("timestamp"), QString::number(QDateTime::currentSecsSinceEpoch()));
    client->setParameter(QStringLiteral("artist"), tags.artist);
    client->setParameter(QStringLiteral("album"), tags.album);
    client->setParameter(QStringLiteral("trackNumber"), tags.trackNo);
    client->callRequest(QStringLiteral("track.scrobble"), true, true, true, true);
}
