#pragma once

#include <QLocalSocket>
#include <QSharedMemory>

// The single-instance channel: a one-byte shared-memory segment held by the first instance for
// its whole life, and a local server of the first instance that a second launch only knocks at.
class singleInstance
{
public:
    static constexpr const char *lockKey = "RureDiriru";
    static constexpr const char *serverName = "rurediriru";

    singleInstance();

    // Creates the segment. True when this process is the first instance. A segment left behind
    // by a crashed first instance (System V segments outlive their process) is recognised by
    // having no process attached and is cleared first. The server decides when the segment is held
    // but no first instance answers: this process then runs as the first one.
    bool becomeFirstInstance();

    // A second launch: connect to the running instance's server; the connection is the message.
    void knock();

private:
    // True when a segment nobody held was removed.
    static bool clearOrphanSegment();
    bool firstInstanceAnswers(int patienceMs);

    QLocalSocket socket;
    QSharedMemory lock;
};
