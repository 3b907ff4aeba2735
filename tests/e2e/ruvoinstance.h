#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// The real ruvo program as a separate process, in a working directory and a settings home of
// the test's choosing, on the X server, session bus and sound server the test runs under.
class RuvoInstance
{
public:
    RuvoInstance(const QString &workDir, const QString &configHome);
    ~RuvoInstance();

    // Extra environment for the next start (for example a sound server of the test's own).
    void setEnvironment(const QString &name, const QString &value);
    // Starts the program; returns false when it does not start.
    bool start();
    // Waits for its main window; returns the window id or an empty one.
    QString waitForMainWindow(int timeoutMs = 30000);
    QString mainWindow() const { return window; }

    // What a user does with the keyboard in the main window; each returns false (with the
    // reason in *failure) when the program does not answer as it should.
    // Opens menu number `menu` of the menu bar (Alt, Right to it, Down, which opens it with its
    // first entry active) and moves to entry number `item`, separators not counted.
    void openMenuItem(int menu, int item);
    // File > Add directory, then the directory typed into the dialog.
    bool addDirectory(const QString &directory, QString *failure);
    // Ctrl+F, the search text, then the first item of the library list activated with Return
    // (as a double click: the playlist is replaced by its songs).
    void sendFromLibrary(const QString &search);
    // File > Close; waits for the program to end.
    bool closeThroughMenu(QString *failure);
    // SIGTERM, as the desktop sends at the end of the session; waits for the program to end.
    bool terminate(QString *failure);
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    qint64 pid() const { return process.processId(); }
    // Waits for the process to end by itself; false when it still runs after the time-out.
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const { return process.exitCode(); }
    bool crashed() const { return process.exitStatus() == QProcess::CrashExit; }
    void killHard();
    // What the program printed (standard error and output together).
    QString output();
    // Whether it runs or how it ended, and what it printed: for failure messages.
    QString describe();

    QString settingsFile() const;

    static QString binary();

private:
    // Waits for the program to end by itself with status 0.
    bool endsNormally(QString *failure);

    QProcess process;
    QProcessEnvironment environment;
    QString printed;
    QString window;
};
