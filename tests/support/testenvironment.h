#pragma once

#include <QString>
#include <QTemporaryDir>

// Isolates a test program: a temporary working directory (where the program keeps its database,
// cover cache and log) and a temporary settings home, so no test reads or writes the user's files.
// Create one at the start of initTestCase(), before any QSettings object exists.
class TestEnvironment
{
public:
    TestEnvironment();

    QString workDir() const { return work.path(); }
    QString path(const QString &name) const { return work.filePath(name); }

    // Removes every stored setting of the program's settings store.
    static void clearSettings();

    // A player killed with SIGKILL leaves its single-instance segment behind, and System V
    // segments outlive the temporary directory; detaching from one nobody else holds removes it,
    // so test runs do not fill the machine's segment table.
    static void clearInstanceLockOfKilledPlayer();

private:
    QTemporaryDir work;
    QTemporaryDir config;
};
