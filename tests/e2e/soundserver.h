#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio daemon of the test's own with a null sink "ci_sink", on a socket in a runtime
// directory of its own, so that a test can stop and start the sound server under a playing
// program without disturbing the tests that share the server of scripts/test.
class SoundServer
{
public:
    SoundServer();
    ~SoundServer();

    // The value for PULSE_SERVER that reaches this daemon.
    QString address() const;
    // Starts the daemon and waits until it answers; false when it does not.
    bool start();
    // Stops it by its PID and waits for it to end.
    void stop();
    // Runs a PulseAudio client tool (pactl, parec) against this daemon.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir runtime;
    QProcess daemon;
};
