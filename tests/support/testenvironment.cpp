#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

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
