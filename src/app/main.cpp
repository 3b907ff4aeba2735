#include "app/applicationstyle.h"
#include "app/fontwarmup.h"
#include "app/ruvomain.h"
#include "app/singleinstance.h"
#include "app/terminationwatcher.h"
#include "app/translation.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    fontWarmUp fonts;
    QApplication application(argc, argv);
    fonts.wait();
    singleInstance instance;
    if (!instance.becomeFirstInstance()) {
        instance.knock();
        return 0;
    }

    QApplication::setApplicationName(QStringLiteral("Ruvo"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.1"));
    QApplication::setOrganizationDomain(QStringLiteral("ruvo.example.org"));
    QApplication::setOrganizationName(QStringLiteral("Ruvo Player"));
    QApplication::setStyle(new applicationStyle);
    // Ties the window to the installed desktop entry (the application id on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("ruvo"));

    QTranslator translator;
    QTranslator toolkitTranslator;
    installTranslation(translator, toolkitTranslator);

    ruvoMain window;
    window.show();

    // The end of the desktop session and a plain "kill" close the window as Close does, so the
    // playlist and the window state are saved.
    terminationWatcher termination;
    // A dialog open at that moment runs an event loop of its own: quit() ends that one too.
    QObject::connect(&termination, &terminationWatcher::terminationRequested, &window, [&window] {
        window.close();
        QCoreApplication::quit();
    });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window, &ruvoMain::storeState);

    return QApplication::exec();
}
