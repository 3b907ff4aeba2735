#include "ruvoinstance.h"

#include "childsignal.h"
#include "desktopdriver.h"
#include "testenvironment.h"

#include <QDir>
#include <QTest>

#include <csignal>

RuvoInstance::RuvoInstance(const QString &workDir, const QString &configHome)
    : environment(QProcessEnvironment::systemEnvironment())
{
    // The program plays in real time through the sound server, as a user hears it.
    environment.remove(QStringLiteral("RUVO_AUDIO"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
}

RuvoInstance::~RuvoInstance()
{
    if (isRunning()) {
        killHard();
        TestEnvironment::clearInstanceLockOfKilledPlayer();
    }
}

void RuvoInstance::setEnvironment(const QString &name, const QString &value)
{
    environment.insert(name, value);
}

bool RuvoInstance::start()
{
    for (int attempt = 1;; ++attempt) {
        printed.clear();
        process.setProcessEnvironment(environment);
        process.start(binary(), {});
        if (!process.waitForStarted(10000))
            return false;
        // On a machine shared by several test runs the X server has been seen to refuse a
        // connection now and then; that is the test bench, not the program, so it is tried again.
        // Any other early end is left for the test to see.
        if (attempt == 3 || !process.waitForFinished(1000) ||
            !output().contains(QLatin1String("could not connect to display")))
            return true;
        QTest::qWait(1000);
    }
}

QString RuvoInstance::waitForMainWindow(int timeoutMs)
{
    // The window is named after the program until a song plays.
    window = desktopDriver::waitForWindow(QStringLiteral("^Ruvo$"), timeoutMs);
    // A window of another instance left running would be found too; this one must still run.
    if (!window.isEmpty() && (!isRunning() || process.waitForFinished(300)))
        window.clear();
    return window;
}

void RuvoInstance::openMenuItem(int menu, int item)
{
    QStringList chords{QStringLiteral("alt")};
    for (int i = 0; i < menu; ++i)
        chords << QStringLiteral("Right");
    chords << QStringLiteral("Down");
    for (int i = 0; i < item; ++i)
        chords << QStringLiteral("Down");
    desktopDriver::keys(chords);
}

bool RuvoInstance::addDirectory(const QString &directory, QString *failure)
{
    using namespace desktopDriver;
    const QString title = QStringLiteral("^Open directory\\.\\.\\.$");
    if (!focus(window)) {
        *failure = QStringLiteral("the main window does not take the focus");
        return false;
    }
    openMenuItem(0, 1);
    keys({QStringLiteral("Return")});
    const QString dialog = waitForWindow(title, 10000);
    if (dialog.isEmpty() || !focus(dialog)) {
        *failure = QStringLiteral("the Add directory dialog did not open");
        return false;
    }
    // The dialog's name field has the focus; a completion pop-up may take the first Return.
    type(directory);
    for (int attempt = 0; attempt < 3 && !findWindow(title).isEmpty(); ++attempt) {
        keys({QStringLiteral("Return")});
        waitForNoWindow(title, 2000);
    }
    if (!findWindow(title).isEmpty()) {
        *failure = QStringLiteral("the dialog did not accept the directory");
        return false;
    }
    return true;
}

void RuvoInstance::sendFromLibrary(const QString &search)
{
    using namespace desktopDriver;
    focus(window);
    keys({QStringLiteral("ctrl+f")});
    type(search);
    // Shift+Tab goes back to the list, which makes its first item current; Space selects it.
    keys({QStringLiteral("shift+Tab"), QStringLiteral("space"), QStringLiteral("Return")});
}

bool RuvoInstance::closeThroughMenu(QString *failure)
{
    if (!desktopDriver::focus(window)) {
        *failure = QStringLiteral("the main window does not take the focus");
        return false;
    }
    // Close is the fifth entry of the File menu.
    openMenuItem(0, 4);
    desktopDriver::keys({QStringLiteral("Return")});
    return endsNormally(failure);
}

bool RuvoInstance::terminate(QString *failure)
{
    signalChild(process.processId(), SIGTERM);
    return endsNormally(failure);
}

bool RuvoInstance::endsNormally(QString *failure)
{
    if (!waitForExit(30000)) {
        *failure = QStringLiteral("the program did not end: ") + describe();
        return false;
    }
    if (crashed() || exitCode() != 0) {
        *failure = QStringLiteral("the program ") + describe();
        return false;
    }
    return true;
}

bool RuvoInstance::waitForExit(int timeoutMs)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

void RuvoInstance::killHard()
{
    signalChild(process.processId(), SIGKILL);
    process.waitForFinished(10000);
}

QString RuvoInstance::output()
{
    printed += QString::fromLocal8Bit(process.readAll());
    return printed;
}

QString RuvoInstance::describe()
{
    const QString state = isRunning() ? QStringLiteral("running")
                          : crashed() ? QStringLiteral("crashed")
                                      : QStringLiteral("ended with status %1").arg(exitCode());
    return state + QStringLiteral("; printed: ") + output();
}

QString RuvoInstance::settingsFile() const
{
    return QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME"))).filePath(QStringLiteral("Ruvo Player/Ruvo.conf"));
}

QString RuvoInstance::binary()
{
    return QStringLiteral(RUVO_BINARY);
}
