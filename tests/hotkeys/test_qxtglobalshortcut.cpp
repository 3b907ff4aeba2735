/*
 * Exercises QxtGlobalShortcut against a real X server. Each test builds shortcuts for the five
 * media keys and watches their activated signals with QSignalSpy. It then has xdotool send key
 * events and checks which spies counted them. grabAll creates the shortcuts and their spies
 * together in one heap-held Keys, and expectOnly first waits for the target spy, then requires
 * every other spy to be empty. initTestCase skips the whole class when there is no DISPLAY, no xcb
 * platform or no xdotool. Two tests open a second xcb connection to act as another X client that
 * holds, or asks for, the same keys.
 */
#include "hotkeys/qxtglobalshortcut.h"
#include "testenvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <memory>

// Runs under the private X server of scripts/test: xdotool presses the keys through XTEST, so the
// presses reach our grabs exactly as a keyboard's media keys do.
class TestQxtGlobalShortcut : public QObject
{
    Q_OBJECT

    struct Keys
    {
        // Index i in both arrays belongs to keyList[i]. spies is declared after shortcuts, so it
        // is destroyed first and no spy outlives the object it watches.
        std::array<std::unique_ptr<QxtGlobalShortcut>, 5> shortcuts;
        std::array<std::unique_ptr<QSignalSpy>, 5> spies;
    };
    // This order fixes the indexes used by grabAll, indexOf and every expected value in the data
    // rows.
    static constexpr std::array<Qt::Key, 5> keyList{Qt::Key_MediaPlay, Qt::Key_MediaPause, Qt::Key_MediaStop,
                                                    Qt::Key_MediaPrevious, Qt::Key_MediaNext};

    // Registers one shortcut per media key in keyList order and attaches a spy right after each,
    // so no activation is missed. The caller owns the result, and the tests rely on dropping it to
    // release the grabs.
    static std::unique_ptr<Keys> grabAll()
    {
        auto keys = std::make_unique<Keys>();
        for (size_t i = 0; i < keyList.size(); ++i) {
            keys->shortcuts[i] = std::make_unique<QxtGlobalShortcut>(QKeySequence(keyList[i]));
            keys->spies[i] = std::make_unique<QSignalSpy>(keys->shortcuts[i].get(), &QxtGlobalShortcut::activated);
        }
        return keys;
    }

    // Returns the position of key in keyList. A key that is absent yields keyList.size(), which is
    // 5.
    static int indexOf(Qt::Key key) { return int(std::find(keyList.begin(), keyList.end(), key) - keyList.begin()); }

    static bool press(const QStringList &keys)
    {
        // Sends every name in one xdotool run, in order, each as a press and a release. The result
        // is true only when xdotool exits with 0, so a missing or failing xdotool fails the
        // caller's QVERIFY.
        return QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys) == 0;
    }

    // Waits until the target shortcut fired once, then checks that no other one did: every press
    // is a single X event, so when the target has seen it the others have too.
    static void expectOnly(Keys &keys, int target)
    {
        // QTRY_COMPARE keeps the event loop running while it polls, so the grabbed event can be
        // delivered. It gives up when the default timeout passes.
        QTRY_COMPARE(keys.spies[target]->count(), 1);
        for (size_t i = 0; i < keys.spies.size(); ++i) {
            if (int(i) != target)
                QVERIFY2(keys.spies[i]->isEmpty(), qPrintable(QStringLiteral("shortcut %1 fired too").arg(i)));
        }
    }

private slots:
    void initTestCase()
    {
        // Created before the checks below, because a QSKIP in initTestCase skips every test in the
        // class.
        env = std::make_unique<TestEnvironment>();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("No X server (DISPLAY is unset); scripts/test provides one.");
        // Returns null when any platform plugin other than xcb is running.
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("Not running on the xcb platform.");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed.");
    }

    // Each row gives the key names for xdotool and the index in keyList of the one shortcut that
    // must fire.
    void eachMediaKeyFiresItsOwnShortcut_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("expected");
        QTest::newRow("play") << QStringList{QStringLiteral("XF86AudioPlay")} << indexOf(Qt::Key_MediaPlay);
        QTest::newRow("pause") << QStringList{QStringLiteral("XF86AudioPause")} << indexOf(Qt::Key_MediaPause);
        QTest::newRow("stop") << QStringList{QStringLiteral("XF86AudioStop")} << indexOf(Qt::Key_MediaStop);
        QTest::newRow("previous") << QStringList{QStringLiteral("XF86AudioPrev")} << indexOf(Qt::Key_MediaPrevious);
        QTest::newRow("next") << QStringList{QStringLiteral("XF86AudioNext")} << indexOf(Qt::Key_MediaNext);
        // The stock keymap puts Play and Pause on one key (172, Pause on its shifted level) and
        // each again on a key of its own (208 Play, 209 Pause); all of them must end up right.
        QTest::newRow("play key 172") << QStringList{QStringLiteral("172")} << indexOf(Qt::Key_MediaPlay);
        // xdotool holds Shift here, so the event arrives with the Shift bit set even though the
        // Pause shortcut itself has no modifier.
        QTest::newRow("shift+172 is pause") << QStringList{QStringLiteral("shift+172")} << indexOf(Qt::Key_MediaPause);
        QTest::newRow("play key 208") << QStringList{QStringLiteral("208")} << indexOf(Qt::Key_MediaPlay);
        QTest::newRow("pause key 209") << QStringList{QStringLiteral("209")} << indexOf(Qt::Key_MediaPause);
        // With NumLock or CapsLock on the key event carries their modifier bits.
        QTest::newRow("next with NumLock")
            << QStringList{QStringLiteral("Num_Lock"), QStringLiteral("XF86AudioNext"), QStringLiteral("Num_Lock")}
            << indexOf(Qt::Key_MediaNext);
        // In the lock rows each lock key is toggled again after the media key, so no lock state
        // carries into later rows or tests.
        QTest::newRow("pause with CapsLock")
            << QStringList{QStringLiteral("Caps_Lock"), QStringLiteral("XF86AudioPause"), QStringLiteral("Caps_Lock")}
            << indexOf(Qt::Key_MediaPause);
        // Both locks on at once, so the event carries both modifier bits together.
        QTest::newRow("stop with both locks")
            << QStringList{QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock"), QStringLiteral("XF86AudioStop"),
                           QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}
            << indexOf(Qt::Key_MediaStop);
    }

    void eachMediaKeyFiresItsOwnShortcut()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, expected);
        // Fresh grabs for every row; they go away when all leaves scope at the end of the row.
        auto all = grabAll();
        for (const auto &shortcut : all->shortcuts)
            QVERIFY(shortcut->isRegistered());
        QVERIFY(press(keys));
        expectOnly(*all, expected);
    }

    // Two shortcuts on one key. Deleting one must keep the X grab that the other still needs.
    void aSharedKeyStaysGrabbedUntilItsLastShortcutGoes()
    {
        auto first = std::make_unique<QxtGlobalShortcut>(QKeySequence(Qt::Key_MediaNext));
        QxtGlobalShortcut second(QKeySequence(Qt::Key_MediaNext));
        QSignalSpy secondSpy(&second, &QxtGlobalShortcut::activated);
        // first goes away before the press, so only second can be the one to report it.
        first.reset();
        QVERIFY(press({QStringLiteral("XF86AudioNext")}));
        QTRY_COMPARE(secondSpy.count(), 1);

        // Releasing Pause, which shares keycode 172 with Play, leaves Play working.
        QxtGlobalShortcut play(QKeySequence(Qt::Key_MediaPlay));
        QSignalSpy playSpy(&play, &QxtGlobalShortcut::activated);
        {
            // pause lives only in this block, so its grab is gone before the press below.
            QxtGlobalShortcut pause(QKeySequence(Qt::Key_MediaPause));
        }
        QVERIFY(press({QStringLiteral("XF86AudioPlay")}));
        QTRY_COMPARE(playSpy.count(), 1);
    }

    // Another client holding a key must only make that one shortcut unregistered. The rest keep
    // working, and the key can be taken later.
    void aKeyHeldByAnotherProgramIsNotFatal()
    {
        // Another X client grabs every Stop key first, as a desktop's own media-key handler would.
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        // All grabs here go on the root window of the first screen.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
        // Returns a zero-terminated array of every keycode the keymap gives this keysym, or null.
        // The caller frees it, as done below.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x1008FF15);
        QVERIFY(codes && *codes);
        // XCB_MOD_MASK_ANY grabs the key under every modifier combination. The checked request
        // makes a refused grab fail the test right here.
        for (xcb_keycode_t *code = codes; *code; ++code)
            QVERIFY(!xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_ANY, *code,
                                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        free(codes);
        xcb_key_symbols_free(symbols);

        // While the other connection holds Stop, its shortcut is expected to fail to register, yet
        // Next still registers.
        auto all = grabAll();
        QVERIFY(!all->shortcuts[indexOf(Qt::Key_MediaStop)]->isRegistered());
        QVERIFY(all->shortcuts[indexOf(Qt::Key_MediaNext)]->isRegistered());
        // Stop is sent first. With the other client holding it, only Next may reach a spy.
        QVERIFY(press({QStringLiteral("XF86AudioStop"), QStringLiteral("XF86AudioNext")}));
        expectOnly(*all, indexOf(Qt::Key_MediaNext));

        // Once the other program lets go, setting the key again takes it.
        xcb_disconnect(other);
        QxtGlobalShortcut &stop = *all->shortcuts[indexOf(Qt::Key_MediaStop)];
        // The other client's grabs end only once the server handles the disconnect, so setShortcut
        // is retried until it returns true.
        QTRY_VERIFY(stop.setShortcut(QKeySequence(Qt::Key_MediaStop)));
        QVERIFY(press({QStringLiteral("XF86AudioStop")}));
        QTRY_COMPARE(all->spies[indexOf(Qt::Key_MediaStop)]->count(), 1);
    }

    // X refuses a grab on a key that another client already holds with the same modifiers. An
    // error reply therefore shows that the destroyed shortcuts did not release it.
    void releasedKeysAreFreeForOtherPrograms()
    {
        {
            auto all = grabAll();
            QVERIFY(all->shortcuts[indexOf(Qt::Key_MediaPrevious)]->isRegistered());
        }
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x1008FF16);
        QVERIFY(codes && *codes);
        // Only the first keycode is tried, with no modifiers.
        xcb_generic_error_t *error = xcb_request_check(
            other, xcb_grab_key_checked(other, 1, root, 0, *codes, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(codes);
        xcb_key_symbols_free(symbols);
        // Closed before the verdict, because QVERIFY2 returns at once on failure and would leave
        // the connection open.
        xcb_disconnect(other);
        QVERIFY2(!error, "the Previous key is still grabbed after its shortcut was deleted");
    }

    // None of these is a single media key without modifiers.
    void unsupportedSequencesRegisterNothing_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::newRow("letter") << QKeySequence(Qt::Key_A);
        QTest::newRow("modified media key") << QKeySequence(Qt::ControlModifier | Qt::Key_MediaPlay);
        QTest::newRow("two keys") << QKeySequence(Qt::Key_MediaPlay, Qt::Key_MediaNext);
        QTest::newRow("empty") << QKeySequence();
    }

    // Starting from a registered Play shortcut shows that a rejected setShortcut also drops the
    // previous grab. shortcut() still reports the rejected sequence.
    void unsupportedSequencesRegisterNothing()
    {
        QFETCH(QKeySequence, sequence);
        QxtGlobalShortcut shortcut(QKeySequence(Qt::Key_MediaPlay));
        QVERIFY(shortcut.isRegistered());
        QVERIFY(!shortcut.setShortcut(sequence));
        QVERIFY(!shortcut.isRegistered());
        QCOMPARE(shortcut.shortcut(), sequence);
    }

private:
    // Owned by the test object, so it lasts from initTestCase until the object is destroyed at the
    // end of main.
    std::unique_ptr<TestEnvironment> env;
};

int main(int argc, char **argv)
{
    // The xcb platform cannot start without an X server; start offscreen then, so that the test
    // can say why it skips instead of aborting.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the test object and qExec, since the shortcuts and the qGuiApp check in
    // initTestCase need it.
    QGuiApplication app(argc, argv);
    TestQxtGlobalShortcut test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_qxtglobalshortcut.moc"
