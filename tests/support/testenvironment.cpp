/*
 * Redirects the program's settings home and working directory into temporary directories, and
 * clears state that earlier runs leave behind.
 */
#include "testenvironment.h"

#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSharedMemory>

TestEnvironment::TestEnvironment()
{
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Ruvo Player"));
    QCoreApplication::setApplicationName(QStringLiteral("Ruvo"));
    QDir::setCurrent(work.path());
}

void TestEnvironment::clearSettings()
{
    QSettings().clear();
}

void TestEnvironment::clearInstanceLockOfKilledPlayer()
{
    QSharedMemory left;
    left.setNativeKey(singleInstance::lockNativeKey());
    // Attaching succeeds only if the segment exists, and the detach then drops this process's hold
    // on it.
    if (left.attach())
        left.detach();
}
