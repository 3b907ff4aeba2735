/*
 * Publishes the MPRIS root interface: identity, desktop entry and capabilities as fixed values,
 * window commands through the service.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

class mprisService;

// org.mpris.MediaPlayer2: who the player is and the window-level commands.
class mprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit mprisRootAdaptor(mprisService *service);

    bool canQuit() const;
    bool canRaise() const;
    // No TrackList interface is exported, so clients must not look for one.
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Ruvo"); }
    // Desktops match this against a .desktop file name to find the player's icon and name.
    QString desktopEntry() const { return QStringLiteral("ruvo"); }
    // Nothing is opened by address: songs come from the library.
    QStringList supportedUriSchemes() const { return {}; }
    // Empty, as with the schemes: OpenUri accepts nothing.
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    mprisService *service;
};
