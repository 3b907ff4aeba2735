#include "app/singleinstance.h"

#include <QLocalServer>

singleInstance::singleInstance()
    : lock(QString::fromLatin1(lockKey))
{}

bool singleInstance::becomeFirstInstance()
{
    // An orphan segment: attaching and detaching again destroys a System V segment when this was
    // the last attachment, which is the case when the process that created it has died. A live
    // first instance stays attached, so its segment survives this.
    {
        QSharedMemory probe(QString::fromLatin1(lockKey));
        if (probe.attach())
            probe.detach();
    }
    return lock.create(1, QSharedMemory::ReadWrite) && lock.error() != QSharedMemory::AlreadyExists;
}

void singleInstance::knock()
{
    socket.connectToServer(QString::fromLatin1(serverName), QIODevice::ReadWrite);
    // The running instance reacts to the connection itself; give it the moment it needs to arrive
    // before this process ends and the socket closes.
    socket.waitForConnected(1000);
}
