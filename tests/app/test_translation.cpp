// The interface speaks the user's language when "ruvo_" + the locale's .qm file lies in the
// working directory, and English without it.

#include "app/ruvomain.h"
#include "app/translation.h"
#include "testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = new TestEnvironment; }

    void cleanupTestCase() { delete env; }

    void englishWithoutTheFile()
    {
        QTranslator translator;
        QTranslator toolkit;
        QVERIFY(!installTranslation(translator, toolkit));
        ruvoMain window;
        QCOMPARE(window.menuBar()->actions().first()->text(), QStringLiteral("File"));
        // The toolkit's texts follow the program's: English here, although the system is German.
        QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));
        QCoreApplication::removeTranslator(&translator);
    }

    void germanFromTheWorkingDirectory()
    {
        QVERIFY(QFile::copy(QStringLiteral(RUVO_GERMAN_QM), env->path(QStringLiteral("ruvo_de_DE.qm"))));
        QTranslator translator;
        QTranslator toolkit;
        QVERIFY(installTranslation(translator, toolkit));
        ruvoMain window;
        QCOMPARE(window.menuBar()->actions().first()->text(), QStringLiteral("Datei"));
        // The toolkit's own dialog texts speak German too.
        QCOMPARE(yesButtonText(), QStringLiteral("&Ja"));
        // Within a menu no entry reads like another or like the menu itself ("Wiedergabe" in
        // "Wiedergabe").
        for (const QMenu *menu : window.findChildren<QMenu *>()) {
            QStringList seen{menu->title()};
            for (const QAction *action : menu->actions()) {
                if (action->isSeparator() || action->text().isEmpty())
                    continue;
                QVERIFY2(!seen.contains(action->text()),
                         qPrintable(menu->title() + QStringLiteral(": ") + action->text()));
                seen.append(action->text());
            }
        }
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::removeTranslator(&toolkit);
    }

private:
    static QString yesButtonText()
    {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes);
        return box.button(QMessageBox::Yes)->text();
    }

    TestEnvironment *env = nullptr;
};

int main(int argc, char *argv[])
{
    // The locale is the system's, read from the environment when the application starts.
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    QApplication application(argc, argv);
    TestTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_translation.moc"
