#include "tags/tagfile.h"

#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

namespace {

std::string joined(const TagLib::PropertyMap &map, const char *key)
{
    const auto it = map.find(TagLib::String(key));
    if (it == map.end())
        return std::string();
    return it->second.toString(TagLib::String("; ")).to8Bit(true);
}

} // namespace

tagFile::tagFile(const char *path)
{
    // Audio properties are not read: the length comes from the engine's decoder, which is exact.
    const TagLib::FileRef ref(path, false);
    if (ref.isNull())
        return;
    const TagLib::PropertyMap map = ref.file()->properties();
    track = joined(map, "TRACKNUMBER");
    artist = joined(map, "ARTIST");
    title = joined(map, "TITLE");
    album = joined(map, "ALBUM");
    disc = joined(map, "DISCNUMBER");
    albumArtist = joined(map, "ALBUMARTIST");
}

bool tagFile::value(std::string_view code, std::string &value) const
{
    const std::string *field = nullptr;
    if (code == "TRCK")
        field = &track;
    else if (code == "ARTI")
        field = &artist;
    else if (code == "TITL")
        field = &title;
    else if (code == "ALBM")
        field = &album;
    else if (code == "DISC")
        field = &disc;
    else if (code == "AART")
        field = &albumArtist;
    if (!field)
        return false;
    value = *field;
    return true;
}
