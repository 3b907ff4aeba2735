// Ogg Opus files through opusfile: always 48 kHz, exact length without the encoder's pre-skip,
// seeks to the exact sample.

#include "plugininterface.h"

#include <opusfile.h>

#include <algorithm>

namespace {

struct opusFile
{
    OggOpusFile *file = nullptr;
    uint32_t channels = 0;
    uint64_t frames = 0;
};

// The frames this stream can give: a chained file ends, for us, at the first link whose channel
// count differs from the first link's (see readFrames), so its length stops there too.
ogg_int64_t playableFrames(OggOpusFile *file, int channels)
{
    ogg_int64_t total = 0;
    for (int link = 0; link < op_link_count(file) && op_channel_count(file, link) == channels; ++link) {
        const ogg_int64_t frames = op_pcm_total(file, link);
        if (frames < 0)
            return frames;
        total += frames;
    }
    return total;
}

void *openFile(const char *path)
{
    int error = 0;
    OggOpusFile *file = op_open_file(path, &error);
    if (!file)
        return nullptr;
    const int channels = op_channel_count(file, 0);
    const ogg_int64_t frames = op_seekable(file) ? playableFrames(file, channels) : -1;
    if (channels < 1 || channels > 8 || frames <= 0) {
        op_free(file);
        return nullptr;
    }
    return new opusFile{file, static_cast<uint32_t>(channels), static_cast<uint64_t>(frames)};
}

int describe(void *state, ruvoStreamInfo *info)
{
    auto *opus = static_cast<opusFile *>(state);
    info->rate = 48000;
    info->channels = opus->channels;
    info->frames = opus->frames;
    return 0;
}

long readFrames(void *state, int16_t *buffer, long frames)
{
    auto *opus = static_cast<opusFile *>(state);
    long total = 0;
    while (total < frames) {
        int link = 0;
        const int got =
            op_read(opus->file, buffer + total * opus->channels, int((frames - total) * opus->channels), &link);
        if (got == OP_HOLE)
            continue;
        if (got <= 0) {
            if (got < 0 && total == 0)
                return -1;
            break;
        }
        // A chained file whose later link has another channel count cannot go on in this stream.
        if (uint32_t(op_channel_count(opus->file, link)) != opus->channels)
            break;
        for (int i = 0; i < got; ++i)
            ruvoVorbisToWaveOrder(buffer + (total + i) * opus->channels, opus->channels);
        total += got;
    }
    return total;
}

int seekFrame(void *state, uint64_t frame)
{
    // Opus predicts each packet from the ones before it: right after a seek the output is off by
    // up to a tenth of full scale for some 80 ms. Starting 200 ms early and dropping that part
    // gives what a reader from the start would get, within a few steps.
    auto *opus = static_cast<opusFile *>(state);
    const uint64_t preroll = 9600;
    const uint64_t start = frame > preroll ? frame - preroll : 0;
    if (op_pcm_seek(opus->file, static_cast<ogg_int64_t>(start)) != 0)
        return -1;
    int16_t scratch[4096 * 8];
    const long chunk = 4096 * 8 / long(opus->channels);
    for (uint64_t left = frame - start; left > 0;) {
        const long got = readFrames(opus, scratch, long(std::min<uint64_t>(left, uint64_t(chunk))));
        if (got <= 0)
            return -1;
        left -= uint64_t(got);
    }
    return 0;
}

void closeFile(void *state)
{
    auto *opus = static_cast<opusFile *>(state);
    op_free(opus->file);
    delete opus;
}

const ruvoPluginFormat formats[] = {{"Opus", "*.opus"}};
const ruvoDecoderTable decoder = {openFile, describe, readFrames, seekFrame, closeFile};
const ruvoPlugin plugin = {RUVO_PLUGIN_VERSION, 1, formats, &decoder};

} // namespace

extern "C" RUVO_PLUGIN_EXPORT const ruvoPlugin *ruvoPluginEntry(void)
{
    return &plugin;
}
