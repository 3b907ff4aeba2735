#include "hotkeys/globalkeygrabber.h"

#include "hotkeys/qxtglobalshortcut.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// NumLock sits on Mod2 in every common keymap; with it or CapsLock on, a grab without these bits
// would not match, so each key is grabbed once per combination.
constexpr uint16_t numLockMask = XCB_MOD_MASK_2;
constexpr uint16_t lockMasks[] = {0, XCB_MOD_MASK_LOCK, numLockMask, XCB_MOD_MASK_LOCK | numLockMask};
constexpr uint16_t coreModifiers = 0xff;

struct keysymTable
{
    int qtKey;
    uint32_t keysym;
};
// XF86AudioPlay, XF86AudioStop, XF86AudioPrev, XF86AudioNext, XF86AudioPause.
constexpr keysymTable mediaKeys[] = {
    {Qt::Key_MediaPlay, 0x1008FF14}, {Qt::Key_MediaStop, 0x1008FF15},  {Qt::Key_MediaPrevious, 0x1008FF16},
    {Qt::Key_MediaNext, 0x1008FF17}, {Qt::Key_MediaPause, 0x1008FF31},
};

struct keySymbolsDeleter
{
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};
using keySymbols = std::unique_ptr<xcb_key_symbols_t, keySymbolsDeleter>;

QPointer<globalKeyGrabber> theGrabber;

} // namespace

globalKeyGrabber *globalKeyGrabber::instance()
{
    if (theGrabber)
        return theGrabber;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    theGrabber = new globalKeyGrabber(x11->connection());
    return theGrabber;
}

globalKeyGrabber::globalKeyGrabber(xcb_connection_t *connection)
    : QObject(QCoreApplication::instance())
    , connection(connection)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

uint32_t globalKeyGrabber::keysymFor(int qtKey)
{
    for (const keysymTable &entry : mediaKeys) {
        if (entry.qtKey == qtKey)
            return entry.keysym;
    }
    return 0;
}

QList<globalKeyGrabber::Grab> globalKeyGrabber::placesOf(uint32_t keysym) const
{
    QList<Grab> places;
    keySymbols symbols(xcb_key_symbols_alloc(connection));
    if (!symbols)
        return places;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols.get(), keysym);
    if (!codes)
        return places;
    // Only the first two levels of the first group count: the further columns of the core map
    // repeat them for other groups, where a press would not give this symbol anyway.
    for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
        if (xcb_key_symbols_get_keysym(symbols.get(), *code, 0) == keysym)
            places.append({*code, 0});
        else if (xcb_key_symbols_get_keysym(symbols.get(), *code, 1) == keysym)
            places.append({*code, XCB_MOD_MASK_SHIFT});
    }
    std::free(codes);
    return places;
}

bool globalKeyGrabber::grabOnRoots(const Grab &grab)
{
    QList<xcb_void_cookie_t> cookies;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        for (uint16_t lock : lockMasks) {
            cookies.append(xcb_grab_key_checked(connection, 1, it.data->root, grab.modifiers | lock, grab.keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool ok = true;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    // Another program holds this key (at least with one lock combination): let go of the rest too,
    // so that a half grab does not swallow the key for that program in some lock states.
    if (!ok)
        ungrabOnRoots(grab);
    return ok;
}

void globalKeyGrabber::ungrabOnRoots(const Grab &grab)
{
    // An ungrab of a key that another client holds does nothing to that client's grab.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        for (uint16_t lock : lockMasks)
            xcb_ungrab_key(connection, grab.keycode, it.data->root, grab.modifiers | lock);
    }
    xcb_flush(connection);
}

bool globalKeyGrabber::add(QxtGlobalShortcut *shortcut, uint32_t keysym)
{
    Registration registration{shortcut, keysym, {}};
    for (const Grab &grab : placesOf(keysym)) {
        int &count = grabCount[grab];
        if (count > 0 || grabOnRoots(grab)) {
            ++count;
            registration.grabs.append(grab);
        } else {
            grabCount.remove(grab);
        }
    }
    // A symbol counts as registered when at least one of its keys is ours: a desktop that holds
    // one Play key still leaves the other to us.
    if (registration.grabs.isEmpty())
        return false;
    registrations.append(registration);
    return true;
}

void globalKeyGrabber::remove(QxtGlobalShortcut *shortcut)
{
    for (auto it = registrations.begin(); it != registrations.end();) {
        if (it->shortcut != shortcut && it->shortcut) {
            ++it;
            continue;
        }
        for (const Grab &grab : std::as_const(it->grabs)) {
            if (--grabCount[grab] == 0) {
                grabCount.remove(grab);
                ungrabOnRoots(grab);
            }
        }
        it = registrations.erase(it);
    }
}

uint32_t globalKeyGrabber::keysymAt(uint8_t keycode, uint16_t state) const
{
    keySymbols symbols(xcb_key_symbols_alloc(connection));
    if (!symbols)
        return 0;
    const int column = (state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
    uint32_t keysym = xcb_key_symbols_get_keysym(symbols.get(), keycode, column);
    if (keysym == XCB_NO_SYMBOL && column == 1)
        keysym = xcb_key_symbols_get_keysym(symbols.get(), keycode, 0);
    return keysym;
}

bool globalKeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    const uint16_t state = key->state & coreModifiers;
    const Grab grab{key->detail, uint16_t(state & ~(XCB_MOD_MASK_LOCK | numLockMask))};
    if (!grabCount.contains(grab))
        return false;
    if (type == XCB_KEY_RELEASE)
        return true;

    const uint32_t keysym = keysymAt(key->detail, state);
    // A slot may delete shortcuts (or this list may change) while we emit, hence the copy.
    QList<QPointer<QxtGlobalShortcut>> targets;
    for (const Registration &registration : std::as_const(registrations)) {
        if (registration.keysym == keysym && registration.shortcut)
            targets.append(registration.shortcut);
    }
    for (const QPointer<QxtGlobalShortcut> &target : std::as_const(targets)) {
        if (target)
            emit target->activated();
    }
    return true;
}
