/*
 * Implements the desktop driver by running xdotool and playerctl as child processes through run().
 * The waiting functions call them again inside poll until their output satisfies a condition or
 * the time is up. Nothing is kept between calls: each one starts a new process.
 */
#include "desktopdriver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace desktopDriver {

QString run(const QString &program, const QStringList &arguments, int *status, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // The start gets 5 s and the finish gets timeoutMs. A process that does not end in time is
    // killed, and its status becomes -1.
    const bool ended = process.waitForStarted(5000) && process.waitForFinished(timeoutMs);
    if (!ended)
        process.kill();
    if (status)
        *status = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is read even after a kill, so it may be partial.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

namespace {

// Polls the condition every 100 ms until it holds or the time is up.
template<typename Condition> bool poll(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The condition is checked before the clock, so a condition already true returns at once.
        // After the deadline it is checked once more before false is returned. qWait keeps the
        // test's event loop running between checks.
        if (condition())
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
}

QString xdotool(const QStringList &arguments, int *status = nullptr)
{
    return run(QStringLiteral("xdotool"), arguments, status);
}

} // namespace

QString findWindow(const QString &namePattern)
{
    const QString found =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern});
    // xdotool prints one id per line, and only the first is kept.
    return found.section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString waitForWindow(const QString &namePattern, int timeoutMs)
{
    QString window;
    // The id is assigned inside the condition, so the last search is returned, which is empty
    // after a time-out.
    poll([&] { return !(window = findWindow(namePattern)).isEmpty(); }, timeoutMs);
    return window;
}

bool waitForNoWindow(const QString &namePattern, int timeoutMs)
{
    return poll([&] { return findWindow(namePattern).isEmpty(); }, timeoutMs);
}

QString windowName(const QString &window)
{
    return xdotool({QStringLiteral("getwindowname"), window});
}

QString waitForWindowName(const QString &window, const QString &namePattern, int timeoutMs)
{
    const QRegularExpression pattern(namePattern);
    QString name;
    poll([&] { return pattern.match(name = windowName(window)).hasMatch(); }, timeoutMs);
    return name;
}

bool focus(const QString &window)
{
    return poll(
        [&] {
            // Focus is asked for again on every round and counts only when xdotool reports this
            // same id as focused. The rounds stop after 5 s.
            xdotool({QStringLiteral("windowfocus"), window});
            return xdotool({QStringLiteral("getwindowfocus")}) == window;
        },
        5000);
}

void keys(const QStringList &chords)
{
    for (const QString &chord : chords) {
        // --clearmodifiers releases held modifiers, so a chord is not combined with keys still
        // down.
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord});
        // Let the program handle one key before the next opens or closes a menu under it.
        QTest::qWait(150);
    }
}

void type(const QString &text)
{
    // 20 ms between characters.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

QString playerctl(const QStringList &arguments, int *status)
{
    // The player selection comes before the caller's arguments.
    return run(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("ruvo")} + arguments,
               status);
}

bool waitForPlayerctl(const QStringList &arguments, const QString &pattern, int timeoutMs)
{
    const QRegularExpression expected(pattern);
    return poll([&] { return expected.match(playerctl(arguments)).hasMatch(); }, timeoutMs);
}

} // namespace desktopDriver
