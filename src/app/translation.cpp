/*
 * Loads the program's catalogue for the system locale and installs it. The toolkit's catalogue of
 * the same locale is added only when the program's own catalogue loaded.
 */
#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installTranslation(QTranslator &translator, QTranslator &toolkit)
{
    const QString locale = QLocale::system().name();
    const bool loaded = translator.load(QLatin1String("ruvo_") + locale, QString());
    QCoreApplication::installTranslator(&translator);
    if (loaded && toolkit.load(QLatin1String("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkit);
    return loaded;
}
