// The FFmpeg plug-in as the engine loads it at start-up: the formats it reports and a decoder table
// that hands the work to the decoding library beside it. That library, and FFmpeg's own libraries
// with it, are loaded only when a file of these formats is first opened; the engine offers every
// file its built-in decoders refuse to each plug-in in turn, so open() recognises its containers
// by their first bytes before it loads anything.

#include "ffmpegcore.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const ruvoDecoderTable *core = nullptr;
std::once_flag coreLoaded;

void loadCore()
{
    Dl_info self = {};
    if (!dladdr(reinterpret_cast<void *>(&ruvoPluginEntry), &self) || !self.dli_fname)
        return;
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + RUVO_FFMPEG_CORE_FILE;
    // Never closed: decoders opened through it may outlive any one caller.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    auto entry = reinterpret_cast<ruvoFfmpegCoreEntry>(dlsym(library, RUVO_FFMPEG_CORE_ENTRY));
    core = entry ? entry() : nullptr;
}

// Reads up to size bytes from the start of the file's audio, after an ID3v2 tag if one leads.
size_t readHead(const char *path, unsigned char *head, size_t size)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return 0;
    size_t got = std::fread(head, 1, size, file);
    if (got >= 10 && std::memcmp(head, "ID3", 3) == 0) {
        const long tagSize = (long(head[6] & 0x7f) << 21) | (long(head[7] & 0x7f) << 14) | (long(head[8] & 0x7f) << 7) |
                             long(head[9] & 0x7f);
        const long footer = (head[5] & 0x10) ? 10 : 0;
        got = std::fseek(file, 10 + tagSize + footer, SEEK_SET) == 0 ? std::fread(head, 1, size, file) : 0;
    }
    std::fclose(file);
    return got;
}

bool looksLikeOurs(const char *path)
{
    unsigned char head[16] = {};
    const size_t got = readHead(path, head, sizeof(head));
    if (got < 8)
        return false;
    static const unsigned char asf[] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11};
    const bool mp4 = std::memcmp(head + 4, "ftyp", 4) == 0 || std::memcmp(head + 4, "moov", 4) == 0;
    // ADTS: a 12-bit sync word with the layer bits zero, which tells it from an MPEG audio frame.
    const bool adts = head[0] == 0xff && (head[1] & 0xf6) == 0xf0;
    return mp4 || adts || std::memcmp(head, asf, sizeof(asf)) == 0 || std::memcmp(head, "MAC ", 4) == 0 ||
           std::memcmp(head, "wvpk", 4) == 0;
}

void *openFile(const char *path)
{
    if (!looksLikeOurs(path))
        return nullptr;
    std::call_once(coreLoaded, loadCore);
    return core ? core->open(path) : nullptr;
}

// The remaining calls only reach decoders that openFile() made, so the core is there.
int describe(void *state, ruvoStreamInfo *info)
{
    return core->info(state, info);
}

long readFrames(void *state, int16_t *buffer, long frames)
{
    return core->read(state, buffer, frames);
}

int seekFrame(void *state, uint64_t frame)
{
    return core->seek(state, frame);
}

void closeFile(void *state)
{
    core->close(state);
}

const ruvoPluginFormat formats[] = {
    {"MPEG-4 Audio", "*.m4a;*.mp4;*.aac"},
    {"Windows Media Audio", "*.wma"},
    {"Monkey's Audio", "*.ape"},
    {"WavPack", "*.wv"},
};
const ruvoDecoderTable decoder = {openFile, describe, readFrames, seekFrame, closeFile};
const ruvoPlugin plugin = {RUVO_PLUGIN_VERSION, sizeof(formats) / sizeof(formats[0]), formats, &decoder};

} // namespace

extern "C" RUVO_PLUGIN_EXPORT const ruvoPlugin *ruvoPluginEntry(void)
{
    return &plugin;
}
