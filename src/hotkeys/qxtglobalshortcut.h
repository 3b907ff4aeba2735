#pragma once

#include <QKeySequence>
#include <QObject>

// A system-wide hot-key: activated() fires when the key is pressed, whichever window has the
// focus and also while ours is hidden. On X11 the key is grabbed on the root window; elsewhere
// (Wayland, offscreen) nothing is registered and the object simply never fires, since desktops
// without X11 hand media keys to players over MPRIS instead.
//
// Only the media keys are supported: Play, Pause, Stop, Previous and Next, without modifiers.
class QxtGlobalShortcut : public QObject
{
    Q_OBJECT

public:
    explicit QxtGlobalShortcut(QObject *parent = nullptr);
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const { return keys; }
    // Replaces the current key. Returns whether the new key could be grabbed; a key that another
    // program holds, an unsupported key or a platform without X11 gives false, and the shortcut
    // then stays silent. An empty sequence just releases the current key.
    bool setShortcut(const QKeySequence &shortcut);
    bool isRegistered() const { return registered; }

signals:
    void activated();

private:
    QKeySequence keys;
    bool registered = false;
};
