/*
 * Forwards the root interface's flags and commands to the service, which triggers the window's
 * raise and quit actions only while they are enabled.
 */
#include "mpris/mprisrootadaptor.h"

#include "mpris/mprisservice.h"

mprisRootAdaptor::mprisRootAdaptor(mprisService *service)
    : QDBusAbstractAdaptor(service)
    , service(service)
{}

bool mprisRootAdaptor::canQuit() const
{
    return service->canQuit();
}

bool mprisRootAdaptor::canRaise() const
{
    return service->canRaise();
}

void mprisRootAdaptor::Raise()
{
    service->raise();
}

void mprisRootAdaptor::Quit()
{
    service->quit();
}
