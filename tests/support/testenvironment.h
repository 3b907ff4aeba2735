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

private:
    QTemporaryDir work;
    QTemporaryDir config;
};
