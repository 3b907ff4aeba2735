#include "app/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool installTranslation(QTranslator &translator)
{
    const bool loaded = translator.load(QLatin1String("ruvo_") + QLocale::system().name(), QString());
    QCoreApplication::installTranslator(&translator);
    return loaded;
}
