/*
 * Forwards SIGTERM and SIGHUP from the signal handler to the event loop. The handler writes one
 * byte into the first end of a socket pair. A notifier on the second end wakes the owning thread,
 * and readSignal then emits terminationRequested.
 */
#include "app/terminationwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

} // namespace

terminationWatcher::terminationWatcher(QObject *parent)
    : QObject(parent)
{
    // When the pair cannot be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &terminationWatcher::readSignal);

    struct sigaction action = {};
    action.sa_handler = &terminationWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

terminationWatcher::~terminationWatcher()
{
    // The default actions come back before the sockets close, so a late signal never writes to a
    // closed descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (signalSockets[0] >= 0) {
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
    }
}

void terminationWatcher::handleSignal(int signalNumber)
{
    // Only async-signal-safe work here: one byte to the GUI thread's end of the pair.
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void terminationWatcher::readSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signalSockets[1], &byte, 1);
    emit terminationRequested();
}
