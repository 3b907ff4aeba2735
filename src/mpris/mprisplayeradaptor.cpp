/*
 * Forwards each D-Bus property read and method call of the Player interface to the service, which
 * holds the player state and the window's actions; the adaptor itself keeps only the pointer to
 * it.
 */
#include "mpris/mprisplayeradaptor.h"

#include "mpris/mprisservice.h"

mprisPlayerAdaptor::mprisPlayerAdaptor(mprisService *service)
    : QDBusAbstractAdaptor(service)
    , service(service)
{}

QString mprisPlayerAdaptor::playbackStatus() const
{
    return service->playbackStatus();
}

QVariantMap mprisPlayerAdaptor::metadata() const
{
    return service->metadata();
}

double mprisPlayerAdaptor::volume() const
{
    return service->volume();
}

void mprisPlayerAdaptor::setVolume(double volume)
{
    // A client's write goes to the service as a request; the value read back is the one the
    // service holds.
    service->requestVolume(volume);
}

qlonglong mprisPlayerAdaptor::position() const
{
    return service->position();
}

bool mprisPlayerAdaptor::canGoNext() const
{
    return service->canGoNext();
}

bool mprisPlayerAdaptor::canGoPrevious() const
{
    return service->canGoPrevious();
}

bool mprisPlayerAdaptor::canPlay() const
{
    return service->canPlay();
}

bool mprisPlayerAdaptor::canPause() const
{
    return service->canPause();
}

bool mprisPlayerAdaptor::canSeek() const
{
    return service->canSeek();
}

void mprisPlayerAdaptor::Next()
{
    service->next();
}

void mprisPlayerAdaptor::Previous()
{
    service->previous();
}

void mprisPlayerAdaptor::Pause()
{
    service->pause();
}

void mprisPlayerAdaptor::PlayPause()
{
    service->playPause();
}

void mprisPlayerAdaptor::Stop()
{
    service->stop();
}

void mprisPlayerAdaptor::Play()
{
    service->play();
}

void mprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // The offset is in microseconds, as MPRIS counts them; the service turns it into whole
    // seconds.
    service->seek(Offset);
}

void mprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    // The service ignores a position for a track id that is no longer the current one.
    service->setPosition(TrackId, Position);
}

void mprisPlayerAdaptor::OpenUri(const QString &)
{
    // No scheme is supported (SupportedUriSchemes is empty), so there is nothing to open.
}
