#pragma once

#include <string>
#include <string_view>

// The tags of one audio file, read once through TagLib's property map, which gives the same keys
// for ID3v1/v2, APE, Vorbis comments (Ogg, FLAC, Opus) and MP4 atoms. A file TagLib cannot read,
// or one without tags, has every value empty.
class tagFile
{
public:
    explicit tagFile(const char *path);

    // The value of a format code ("TRCK", "ARTI", "TITL", "ALBM", "DISC", "AART") as UTF-8, the
    // way the tag holds it ("3/12" stays "3/12"); several values of one key are joined by "; ".
    // Returns false for an unknown code.
    bool value(std::string_view code, std::string &value) const;

private:
    std::string track, artist, title, album, disc, albumArtist;
};
