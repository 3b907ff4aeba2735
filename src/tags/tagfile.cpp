#include "tags/tagfile.h"

#include "engine/regularfile.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace {

enum class content {
    unknown,
    mpeg,
    oggVorbis,
    oggOpus,
    oggFlac,
    oggSpeex,
    flac,
    mp4,
    wav,
    aiff,
    asf,
    ape,
    wavpack,
    mpc,
    trueAudio
};

bool startsWith(const unsigned char *head, size_t size, std::string_view magic, size_t at = 0)
{
    return size >= at + magic.size() && std::memcmp(head + at, magic.data(), magic.size()) == 0;
}

// A whole MPEG audio frame header, not only the sync bits, so that stray 0xFF bytes and raw AAC
// (layer bits at zero) do not count.
bool isMpegFrame(const unsigned char *head, size_t size)
{
    return size >= 3 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && ((head[1] >> 3) & 3) != 1 &&
           ((head[1] >> 1) & 3) != 0 && (head[2] >> 4) != 0xF && ((head[2] >> 2) & 3) != 3;
}

// The format the first bytes of a file announce. Only magic numbers that no other format TagLib
// reads can start with count; anything else is left to the file's name, as before.
content sniff(const unsigned char *head, size_t size)
{
    if (startsWith(head, size, "OggS") && size >= 27) {
        // The first packet of the first page names the codec.
        const size_t packet = 27 + size_t(head[26]);
        if (startsWith(head, size, "\x01vorbis", packet))
            return content::oggVorbis;
        if (startsWith(head, size, "OpusHead", packet))
            return content::oggOpus;
        if (startsWith(head, size, "\177FLAC", packet))
            return content::oggFlac;
        if (startsWith(head, size, "Speex   ", packet))
            return content::oggSpeex;
        return content::unknown;
    }
    if (startsWith(head, size, "fLaC"))
        return content::flac;
    if (startsWith(head, size, "ftyp", 4))
        return content::mp4;
    if (startsWith(head, size, "RIFF") && startsWith(head, size, "WAVE", 8))
        return content::wav;
    if (startsWith(head, size, "FORM") && (startsWith(head, size, "AIFF", 8) || startsWith(head, size, "AIFC", 8)))
        return content::aiff;
    static const char asf[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
    if (startsWith(head, size, std::string_view(asf, sizeof(asf) - 1)))
        return content::asf;
    if (startsWith(head, size, "MAC "))
        return content::ape;
    if (startsWith(head, size, "wvpk"))
        return content::wavpack;
    if (startsWith(head, size, "MPCK") || startsWith(head, size, "MP+"))
        return content::mpc;
    if (startsWith(head, size, "TTA1"))
        return content::trueAudio;
    if (isMpegFrame(head, size))
        return content::mpeg;
    return content::unknown;
}

content sniffFile(const char *path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return content::unknown;
    unsigned char head[512];
    const ssize_t size = ::pread(fd, head, sizeof(head), 0);
    content found = content::unknown;
    if (size > 0 && startsWith(head, size_t(size), "ID3")) {
        // The tag in front says nothing about what follows it. Behind it are mostly MP3 frames,
        // sometimes FLAC; anything else is left to the name. The tag's size is syncsafe and
        // leaves out its header and footer.
        if (size >= 10 && (head[6] | head[7] | head[8] | head[9]) < 0x80) {
            const off_t end = 10 + ((off_t(head[6]) << 21) | (off_t(head[7]) << 14) | (off_t(head[8]) << 7) | head[9]) +
                              ((head[5] & 0x10) ? 10 : 0);
            unsigned char next[4];
            const ssize_t nextSize = ::pread(fd, next, sizeof(next), end);
            if (nextSize > 0) {
                if (startsWith(next, size_t(nextSize), "fLaC"))
                    found = content::flac;
                else if (isMpegFrame(next, size_t(nextSize)))
                    found = content::mpeg;
            }
        }
    } else if (size > 0) {
        found = sniff(head, size_t(size));
    }
    ::close(fd);
    return found;
}

// The concrete file for the content, or null when the content says nothing or the file does not
// parse as what it seemed to be; FileRef then goes by the name.
std::unique_ptr<TagLib::File> openByContent(const char *path)
{
    std::unique_ptr<TagLib::File> file;
    switch (sniffFile(path)) {
    case content::unknown:
        return nullptr;
    case content::mpeg:
        file = std::make_unique<TagLib::MPEG::File>(path, false);
        break;
    case content::oggVorbis:
        file = std::make_unique<TagLib::Ogg::Vorbis::File>(path, false);
        break;
    case content::oggOpus:
        file = std::make_unique<TagLib::Ogg::Opus::File>(path, false);
        break;
    case content::oggFlac:
        file = std::make_unique<TagLib::Ogg::FLAC::File>(path, false);
        break;
    case content::oggSpeex:
        file = std::make_unique<TagLib::Ogg::Speex::File>(path, false);
        break;
    case content::flac:
        file = std::make_unique<TagLib::FLAC::File>(path, false);
        break;
    case content::mp4:
        file = std::make_unique<TagLib::MP4::File>(path, false);
        break;
    case content::wav:
        file = std::make_unique<TagLib::RIFF::WAV::File>(path, false);
        break;
    case content::aiff:
        file = std::make_unique<TagLib::RIFF::AIFF::File>(path, false);
        break;
    case content::asf:
        file = std::make_unique<TagLib::ASF::File>(path, false);
        break;
    case content::ape:
        file = std::make_unique<TagLib::APE::File>(path, false);
        break;
    case content::wavpack:
        file = std::make_unique<TagLib::WavPack::File>(path, false);
        break;
    case content::mpc:
        file = std::make_unique<TagLib::MPC::File>(path, false);
        break;
    case content::trueAudio:
        file = std::make_unique<TagLib::TrueAudio::File>(path, false);
        break;
    }
    if (!file->isValid())
        return nullptr;
    return file;
}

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

const char *const readFields[] = {"TRACKNUMBER", "ARTIST", "TITLE", "ALBUM", "DISCNUMBER", "ALBUMARTIST"};

bool holdsAnyField(const TagLib::PropertyMap &map)
{
    for (const char *field : readFields)
        if (map.contains(TagLib::String(field)))
            return true;
    return false;
}

} // namespace

tagFile::tagFile(const char *path)
{
    // Audio properties are not read: the length comes from the engine's decoder, which is exact.
    // FileRef picks its parser by the name's extension while the engine picks its decoder by the
    // content, so a file saved under another format's name plays: its tags go by the content too.
    std::unique_ptr<TagLib::File> byContent = openByContent(path);
    TagLib::PropertyMap map;
    if (byContent)
        map = properties(byContent.get());
    // A tagger that also goes by the name may have appended its own tag (ID3v1 or APE at the end
    // of an Ogg or WAV file named .mp3): when the content's own tags hold none of the fields read
    // here, the name's parser has its say, as before.
    if (!holdsAnyField(map)) {
        const TagLib::FileRef ref(path, false);
        if (ref.isNull())
            return;
        map = properties(ref.file());
    }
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
