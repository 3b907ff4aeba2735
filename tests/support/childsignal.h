#pragma once

#include <QtGlobal>

#include <csignal>
#include <sys/types.h>

// Sends a signal to a child process of the test. A child that has already ended has the id 0,
// and kill(0, ...) would signal the whole process group, the test runner included: that is never
// sent.
inline bool signalChild(qint64 processId, int signal)
{
    return processId > 0 && ::kill(static_cast<pid_t>(processId), signal) == 0;
}
