#include "hotkeys/qxtglobalshortcut.h"
#include "testenvironment.h"

#include <QTest>

// Without X11 (offscreen here, Wayland on a desktop) a shortcut registers nothing and never fails.
class TestQxtGlobalShortcutOffscreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = std::make_unique<TestEnvironment>(); }

    void registersNothingWithoutX11()
    {
        QxtGlobalShortcut shortcut(QKeySequence(Qt::Key_MediaPlay));
        QVERIFY(!shortcut.isRegistered());
        QVERIFY(!shortcut.setShortcut(QKeySequence(Qt::Key_MediaNext)));
        QCOMPARE(shortcut.shortcut(), QKeySequence(Qt::Key_MediaNext));
    }

private:
    std::unique_ptr<TestEnvironment> env;
};

QTEST_MAIN(TestQxtGlobalShortcutOffscreen)
#include "test_qxtglobalshortcut_offscreen.moc"
