// The FFmpeg plug-in: the formats it reports and the decoder table around ffmpegDecoder.

#include "plugininterface.h"

#include "ffmpegdecoder.h"

namespace {

void *openFile(const char *path)
{
    return ffmpegDecoder::open(path).release();
}

int describe(void *state, ruvoStreamInfo *info)
{
    auto *decoder = static_cast<ffmpegDecoder *>(state);
    info->rate = decoder->rate();
    info->channels = decoder->channels();
    info->frames = decoder->length();
    return 0;
}

long readFrames(void *state, int16_t *buffer, long frames)
{
    return static_cast<ffmpegDecoder *>(state)->read(buffer, frames);
}

int seekFrame(void *state, uint64_t frame)
{
    return static_cast<ffmpegDecoder *>(state)->seek(frame) ? 0 : -1;
}

void closeFile(void *state)
{
    delete static_cast<ffmpegDecoder *>(state);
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
