#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QxtGlobalShortcut;
struct xcb_connection_t;

// The X11 side of QxtGlobalShortcut: one native event filter for all shortcuts, which grabs each
// key on the root windows and tells the shortcuts whose key symbol was pressed.
//
// A key symbol can sit on several keycodes, and one keycode can carry two symbols: in the stock
// X keymap XF86AudioPlay is on keycodes 172 and 208, and XF86AudioPause is on 209 and on the
// shifted level of 172. So a symbol is grabbed on every keycode where it appears, with Shift when
// it is on the shifted level, and at a press the symbol is read back from the keycode and the
// Shift state: plain 172 is Play, Shift+172 is Pause. Grabs are counted per keycode and modifier
// set, so two shortcuts for the same key never release each other's grab.
class globalKeyGrabber : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The grabber of this process, or nullptr when the platform is not X11.
    static globalKeyGrabber *instance();

    // Keysym of a supported key, or 0.
    static uint32_t keysymFor(int qtKey);

    bool add(QxtGlobalShortcut *shortcut, uint32_t keysym);
    void remove(QxtGlobalShortcut *shortcut);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    explicit globalKeyGrabber(xcb_connection_t *connection);

    struct Grab
    {
        uint8_t keycode;
        uint16_t modifiers;
        bool operator==(const Grab &other) const { return keycode == other.keycode && modifiers == other.modifiers; }
    };
    friend size_t qHash(const Grab &grab, size_t seed) { return qHash((grab.keycode << 16) | grab.modifiers, seed); }

    struct Registration
    {
        QPointer<QxtGlobalShortcut> shortcut;
        uint32_t keysym;
        QList<Grab> grabs;
    };

    QList<Grab> placesOf(uint32_t keysym) const;
    bool grabOnRoots(const Grab &grab);
    void ungrabOnRoots(const Grab &grab);
    uint32_t keysymAt(uint8_t keycode, uint16_t state) const;

    xcb_connection_t *connection;
    QHash<Grab, int> grabCount;
    QList<Registration> registrations;
};
