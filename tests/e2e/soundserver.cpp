/*
 * Runs a PulseAudio daemon of the test's own, whose socket and log live in a temporary runtime
 * directory. environment() builds the settings used both by the daemon and by pactl, so both meet
 * on the same socket. start() launches the daemon, then polls it with pactl until it answers and
 * makes ci_sink the default sink. stop() ends it, and the destructor calls stop().
 */
#include "soundserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

SoundServer::SoundServer()
{
    // Only the owner may read, write or enter the runtime directory that holds the socket and log.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

SoundServer::~SoundServer()
{
    stop();
}

QString SoundServer::address() const
{
    return QStringLiteral("unix:") + runtime.filePath(QStringLiteral("native"));
}

QProcessEnvironment SoundServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    // The daemon of scripts/test holds the sound server's name on the session bus, and a second
    // daemon on the same bus gives up; this one works without a bus (and must not start one).
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

bool SoundServer::start()
{
    // The daemon gets the same runtime directory, bus address and missing DISPLAY as the client
    // tools.
    daemon.setProcessEnvironment(environment());
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--log-target=file:") + runtime.filePath(QStringLiteral("pulse.log")),
                  QStringLiteral("--load=module-native-protocol-unix socket=") +
                      runtime.filePath(QStringLiteral("native")) + QStringLiteral(" auth-anonymous=1"),
                  QStringLiteral("--load=module-null-sink sink_name=ci_sink"),
                  QStringLiteral("--load=module-always-sink")});
    if (!daemon.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // For up to 10 seconds, pactl info is run every 100 ms; an exit code of 0 means the daemon
    // answers on the socket.
    while (timer.elapsed() < 10000) {
        QProcess info;
        info.setProcessEnvironment(environment());
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (info.waitForFinished(5000) && info.exitCode() == 0) {
            // The result of setting the default sink is not checked; start() returns true anyway.
            QProcess::execute(QStringLiteral("env"),
                              {QStringLiteral("PULSE_SERVER=") + address(), QStringLiteral("pactl"),
                               QStringLiteral("set-default-sink"), QStringLiteral("ci_sink")});
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

void SoundServer::stop()
{
    if (daemon.state() == QProcess::NotRunning)
        return;
    // SIGTERM first; SIGKILL only if the daemon still runs after 5 seconds.
    daemon.terminate();
    if (!daemon.waitForFinished(5000)) {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
}
