#include "app/singleinstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QThread>

namespace {

// How long a second launch waits for a first instance that holds the segment but is still
// starting and not yet listening.
constexpr int startingInstancePatienceMs = 5000;

} // namespace

singleInstance::singleInstance() = default;

bool singleInstance::createLock()
{
    // A fresh object for every try: one whose create failed cannot try again under a key of its
    // own choosing (its internal lock is left in error).
    lock = std::make_unique<QSharedMemory>();
    lock->setNativeKey(lockNativeKey());
    return lock->create(1, QSharedMemory::ReadWrite);
}

bool singleInstance::becomeFirstInstance()
{
    clearOrphanSegment();
    // The segment's key comes from the key file's inode. Once the key file of a crashed instance
    // has been deleted (the temporary directory cleaned), a new key file that reuses that inode
    // meets the old segment although the probe above found no file to attach through. A failed
    // create leaves the key file in place, so the next probe reaches the segment it met; as the
    // next key file may meet another one, this goes on while each probe clears one.
    for (;;) {
        if (createLock())
            return true;
        if (lock->error() != QSharedMemory::AlreadyExists)
            return !firstInstanceAnswers(0);
        if (!clearOrphanSegment())
            break;
    }
    // Held by a live process: normally the first instance, which may still be starting. A
    // segment of another program whose key happens to collide has nobody answering.
    return !firstInstanceAnswers(startingInstancePatienceMs);
}

void singleInstance::knock()
{
    if (socket.state() != QLocalSocket::ConnectedState)
        socket.connectToServer(serverPath(), QIODevice::ReadWrite);
    // The running instance reacts to the connection itself; give it the moment it needs to arrive
    // before this process ends and the socket closes.
    socket.waitForConnected(1000);
}

bool singleInstance::clearOrphanSegment()
{
    // Attaching and detaching again destroys a System V segment when this was the last
    // attachment, which is the case when the process that created it has died; its key file goes
    // with it. A live first instance stays attached, so its segment survives this.
    QSharedMemory probe;
    probe.setNativeKey(lockNativeKey());
    if (!probe.attach())
        return false;
    probe.detach();
    return !QFile::exists(probe.nativeKey());
}

bool singleInstance::firstInstanceAnswers(int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(serverPath(), QIODevice::ReadWrite);
        if (socket.waitForConnected(1000))
            return true;
        if (waited.elapsed() >= patienceMs)
            return false;
        QThread::msleep(100);
    }
}
