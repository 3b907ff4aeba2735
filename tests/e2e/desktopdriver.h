#pragma once

#include <QString>
#include <QStringList>

// Drives the X server and the session bus of scripts/test from outside the program, as a user
// and a desktop would: xdotool for windows, keys and typing (XTEST, so the events arrive like
// real ones), playerctl for the MPRIS interface. Every wait polls with a time-out.
namespace desktopDriver {

// Runs a program to its end (at most timeoutMs) and returns its standard output, trimmed; sets
// *status to its exit code (-1 when it did not start or did not end).
QString run(const QString &program, const QStringList &arguments, int *status = nullptr, int timeoutMs = 15000);

// The first visible window whose name matches the regular expression, or an empty id.
QString findWindow(const QString &namePattern);
// Waits for such a window; returns its id or an empty one after the time-out.
QString waitForWindow(const QString &namePattern, int timeoutMs = 20000);
// Waits until no visible window matches.
bool waitForNoWindow(const QString &namePattern, int timeoutMs = 20000);
QString windowName(const QString &window);
// Waits until the window's name matches the regular expression; returns the last name seen.
QString waitForWindowName(const QString &window, const QString &namePattern, int timeoutMs = 20000);

// Gives the window the keyboard focus and waits until it has it.
bool focus(const QString &window);
// Key chords in xdotool's names ("ctrl+f", "Return", "XF86AudioNext"), to the focused window.
void keys(const QStringList &chords);
void type(const QString &text);

// playerctl against the player "ruvo"; returns its output and sets *status as run() does.
QString playerctl(const QStringList &arguments, int *status = nullptr);
// Waits until `playerctl <arguments>` prints text that matches the pattern.
bool waitForPlayerctl(const QStringList &arguments, const QString &pattern, int timeoutMs = 15000);

} // namespace desktopDriver
