#pragma once

#include <QLatin1StringView>
#include <QSettings>

// Every settings key of the program, spelled once. Two writers open a group and write bare names
// inside it; those names are here too, next to the full key that readers use.
namespace settingsKeys {

inline constexpr QLatin1StringView mainwindowGroup{"mainwindow"};
inline constexpr QLatin1StringView mainwindowGeometry{"mainwindow/geometry"};
inline constexpr QLatin1StringView mainwindowState{"mainwindow/state"};
inline constexpr QLatin1StringView playlistGeometry{"playlist/geometry"};
inline constexpr QLatin1StringView playlistShow{"playlist/show"};
inline constexpr QLatin1StringView libraryGroup{"library"};
inline constexpr QLatin1StringView libraryShow{"library/show"};
inline constexpr QLatin1StringView libraryGeometry{"library/geometry"};
inline constexpr QLatin1StringView libraryFilter{"library/filter"};
inline constexpr QLatin1StringView libraryViewmode{"library/viewmode"};
inline constexpr QLatin1StringView lyricsShow{"lyrics/show"};
inline constexpr QLatin1StringView playbackSequence{"playback/sequence"};
inline constexpr QLatin1StringView mediavolumeVolume{"mediavolume/volume"};
inline constexpr QLatin1StringView loaderLastdir{"loader/lastdir"};
inline constexpr QLatin1StringView lastfmStatus{"lastfm/status"};
inline constexpr QLatin1StringView lastfmUser{"lastfm/user"};

// bare names written inside a group
inline constexpr QLatin1StringView state{"state"};
inline constexpr QLatin1StringView geometry{"geometry"};
inline constexpr QLatin1StringView show{"show"};
inline constexpr QLatin1StringView filter{"filter"};
inline constexpr QLatin1StringView viewmode{"viewmode"};

} // namespace settingsKeys

// A stored number that does not read as one (edited by hand or by another program) counts as
// absent and gives the default, as an absent key does.
inline int storedNumber(const QSettings &settings, QLatin1StringView key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}
