/*
 * Links each shortcut to the process's key grabber: setShortcut first releases any earlier grab
 * and then grabs the new key, and the destructor releases the grab, so a replaced or destroyed
 * shortcut holds no key.
 */
#include "hotkeys/qxtglobalshortcut.h"

#include "hotkeys/globalkeygrabber.h"

QxtGlobalShortcut::QxtGlobalShortcut(QObject *parent)
    : QObject(parent)
{}

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent)
{
    setShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    if (globalKeyGrabber *grabber = globalKeyGrabber::instance())
        grabber->remove(this);
}

bool QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    globalKeyGrabber *grabber = globalKeyGrabber::instance();
    if (grabber)
        grabber->remove(this);
    keys = shortcut;
    // Reset first, so every early return below reports false and leaves the shortcut silent.
    registered = false;
    // A sequence of several keys, or a key with modifiers, is stored in keys but never grabbed.
    if (!grabber || shortcut.count() != 1 || shortcut[0].keyboardModifiers() != Qt::NoModifier)
        return false;
    const uint32_t keysym = globalKeyGrabber::keysymFor(shortcut[0].key());
    if (keysym == 0)
        return false;
    registered = grabber->add(this, keysym);
    return registered;
}
