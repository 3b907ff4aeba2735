#include "tags/tagfile.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavpackfile.h>

namespace {

// Keys of `tag` that `map` does not have yet are added: the first tag that holds a key wins.
// properties() is not virtual in TagLib 1, so the concrete tag type must be known here.
template<typename TagType> void fillFrom(TagLib::PropertyMap &map, const TagType *tag)
{
    if (!tag)
        return;
    const TagLib::PropertyMap more = tag->properties();
    for (auto it = more.begin(); it != more.end(); ++it)
        if (!map.contains(it->first))
            map.insert(it->first, it->second);
}

// Files that can carry several kinds of tag give their union only the few fields every kind has
// (no disc, no album artist, a track number without its total), so their tags are read one by
// one, the richer kind first.
TagLib::PropertyMap properties(TagLib::File *file)
{
    TagLib::PropertyMap map;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        fillFrom(map, mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr);
        fillFrom(map, mpeg->hasAPETag() ? mpeg->APETag() : nullptr);
        fillFrom(map, mpeg->hasID3v1Tag() ? mpeg->ID3v1Tag() : nullptr);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        fillFrom(map, ape->hasAPETag() ? ape->APETag() : nullptr);
        fillFrom(map, ape->hasID3v1Tag() ? ape->ID3v1Tag() : nullptr);
    } else if (auto *wavpack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        fillFrom(map, wavpack->hasAPETag() ? wavpack->APETag() : nullptr);
        fillFrom(map, wavpack->hasID3v1Tag() ? wavpack->ID3v1Tag() : nullptr);
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        fillFrom(map, mpc->hasAPETag() ? mpc->APETag() : nullptr);
        fillFrom(map, mpc->hasID3v1Tag() ? mpc->ID3v1Tag() : nullptr);
    } else if (auto *tta = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        fillFrom(map, tta->hasID3v2Tag() ? tta->ID3v2Tag() : nullptr);
        fillFrom(map, tta->hasID3v1Tag() ? tta->ID3v1Tag() : nullptr);
    } else {
        map = file->properties();
    }
    return map;
}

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
    const TagLib::PropertyMap map = properties(ref.file());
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
