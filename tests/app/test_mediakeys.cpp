// The system-wide media keys reach the window's actions through real X key grabs: xdotool sends
// the key to the X server of scripts/test, not to the window.

#include "app/ruvomain.h"
#include "hotkeys/qxtglobalshortcut.h"
#include "audiofixtures.h"
#include "testenvironment.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

class TestMediaKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server that scripts/test starts");
        env = new TestEnvironment;
    }

    void cleanupTestCase() { delete env; }

    void keysTriggerTheirActions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");
        QTest::newRow("next") << QStringLiteral("XF86AudioNext") << QStringLiteral("Next");
        QTest::newRow("previous") << QStringLiteral("XF86AudioPrev") << QStringLiteral("Previous");
        QTest::newRow("stop") << QStringLiteral("XF86AudioStop") << QStringLiteral("Stop");
        QTest::newRow("play") << QStringLiteral("XF86AudioPlay") << QStringLiteral("Play");
    }

    void keysTriggerTheirActions()
    {
        QFETCH(QString, key);
        QFETCH(QString, action);
        ruvoMain window;
        window.show();
        // The window need not have the focus: hide it, as the tray does.
        window.hide();
        QAction *target = nullptr;
        for (QAction *candidate : window.findChildren<QAction *>()) {
            if (candidate->text() == action)
                target = candidate;
        }
        QVERIFY(target);
        QSignalSpy triggered(target, &QAction::triggered);
        // The keys are grabbed once the window has come on screen.
        QTRY_VERIFY(!window.findChildren<QxtGlobalShortcut *>().isEmpty());
        QCOMPARE(audioFixtures::run(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
        QTRY_COMPARE(triggered.count(), 1);
    }

private:
    TestEnvironment *env = nullptr;
};

QTEST_MAIN(TestMediaKeys)
#include "test_mediakeys.moc"
