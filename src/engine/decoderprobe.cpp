#include "decoderprobe.h"

#include "engine.h"
#include "mpegdecoder.h"
#include "pluginloader.h"
#include "sndfiledecoder.h"
#include "regularfile.h"
#include "vorbisdecoder.h"

#include <cstring>
#include <unistd.h>

namespace {

enum class container { ogg, waveOrAiff, other, unknown };

bool startsWith(const unsigned char *head, size_t size, const char *magic, size_t at = 0)
{
    const size_t length = std::strlen(magic);
    return size >= at + length && std::memcmp(head + at, magic, length) == 0;
}

// Only the first bytes decide which built-in decoder gets the file. libmpg123 looks for frame
// headers anywhere in its first kilobyte, so files of other formats never reach it: their data
// could hold a few bytes that pass for a frame.
container sniff(const unsigned char *head, size_t size)
{
    if (startsWith(head, size, "OggS"))
        return container::ogg;
    if (startsWith(head, size, "RIFF") || startsWith(head, size, "RIFX") || startsWith(head, size, "RF64") ||
        startsWith(head, size, "BW64") || startsWith(head, size, "riff") || startsWith(head, size, "FORM"))
        return container::waveOrAiff;
    static const unsigned char asf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    if (startsWith(head, size, "fLaC") || startsWith(head, size, "ftyp", 4) || startsWith(head, size, "MAC ") ||
        startsWith(head, size, "wvpk") || startsWith(head, size, "caff") || startsWith(head, size, ".snd") ||
        startsWith(head, size, "\x1A\x45\xDF\xA3") || (size >= 8 && std::memcmp(head, asf, sizeof(asf)) == 0))
        return container::other;
    // Raw AAC: the ADTS sync word with the layer bits at zero, which libmpg123 would take for a
    // damaged MP3 and play as noise.
    if (size >= 2 && head[0] == 0xFF && (head[1] & 0xF6) == 0xF0)
        return container::other;
    return container::unknown;
}

} // namespace

namespace decoderProbe {

std::unique_ptr<decoder> open(const std::string &path, pluginLoader &plugins, int &error)
{
    const int fd = openRegularFile(path.c_str());
    if (fd < 0) {
        error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    unsigned char head[16] = {};
    const ssize_t size = ::read(fd, head, sizeof(head));
    ::close(fd);
    if (size < 0) {
        error = BASS_ERROR_FILEOPEN;
        return nullptr;
    }
    error = BASS_ERROR_FORMAT;
    if (size == 0)
        return nullptr;

    std::unique_ptr<decoder> opened;
    switch (sniff(head, static_cast<size_t>(size))) {
    case container::ogg:
        opened = vorbisDecoder::open(path);
        break;
    case container::waveOrAiff:
        opened = sndfileDecoder::open(path);
        break;
    case container::unknown:
        opened = mpegDecoder::open(path);
        break;
    case container::other:
        break;
    }
    if (!opened)
        opened = plugins.open(path);
    if (opened)
        error = BASS_OK;
    return opened;
}

} // namespace decoderProbe
