// A decoder plug-in for the tests, built several times with different definitions: it decodes
// "RUVORAW1" files (the magic, then the rate and the channel count as 32-bit numbers, then 16-bit
// frames). TEST_GREEDY makes it accept any file (as one frame of silence), TEST_HALF report half
// the real length and another pattern list, TEST_VERSION another interface version. TEST_NO_ENTRY
// builds a library without the entry point.

#include "plugininterface.h"

#include <cstdio>
#include <cstring>

#ifndef TEST_NO_ENTRY

namespace {

struct rawFile
{
    FILE *file;
    uint32_t rate;
    uint32_t channels;
    uint64_t frames;
};

constexpr long headerSize = 16;

void *openFile(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    unsigned char header[headerSize] = {};
    const bool raw =
        std::fread(header, 1, headerSize, file) == size_t(headerSize) && std::memcmp(header, "RUVORAW1", 8) == 0;
#ifdef TEST_GREEDY
    if (!raw)
        return new rawFile{file, 8000, 1, 1};
#endif
    if (!raw) {
        std::fclose(file);
        return nullptr;
    }
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::memcpy(&rate, header + 8, 4);
    std::memcpy(&channels, header + 12, 4);
    std::fseek(file, 0, SEEK_END);
    uint64_t frames = uint64_t(std::ftell(file) - headerSize) / (2 * channels);
#ifdef TEST_HALF
    frames /= 2;
#endif
    std::fseek(file, headerSize, SEEK_SET);
    return new rawFile{file, rate, channels, frames};
}

int describe(void *state, ruvoStreamInfo *info)
{
    auto *raw = static_cast<rawFile *>(state);
    info->rate = raw->rate;
    info->channels = raw->channels;
    info->frames = raw->frames;
    return 0;
}

long readFrames(void *state, int16_t *buffer, long frames)
{
    auto *raw = static_cast<rawFile *>(state);
    return long(std::fread(buffer, 2 * raw->channels, size_t(frames), raw->file));
}

int seekFrame(void *state, uint64_t frame)
{
    auto *raw = static_cast<rawFile *>(state);
    return std::fseek(raw->file, long(headerSize + frame * 2 * raw->channels), SEEK_SET);
}

void closeFile(void *state)
{
    auto *raw = static_cast<rawFile *>(state);
    std::fclose(raw->file);
    delete raw;
}

#ifndef TEST_VERSION
#define TEST_VERSION RUVO_PLUGIN_VERSION
#endif

#if defined(TEST_HALF)
const ruvoPluginFormat formats[] = {{"Raw test audio", "*.t;"}};
#elif defined(TEST_GREEDY)
const ruvoPluginFormat formats[] = {{"Anything", "*.*"}};
#else
const ruvoPluginFormat formats[] = {{"Raw test audio", "*.a;*.b"}};
#endif
const ruvoDecoderTable decoder = {openFile, describe, readFrames, seekFrame, closeFile};
const ruvoPlugin plugin = {TEST_VERSION, 1, formats, &decoder};

} // namespace

extern "C" RUVO_PLUGIN_EXPORT const ruvoPlugin *ruvoPluginEntry(void)
{
    return &plugin;
}

#else

extern "C" RUVO_PLUGIN_EXPORT int somethingElse(void)
{
    return 1;
}

#endif
