// The decoding half of the FFmpeg plug-in: the decoder table around ffmpegDecoder. It lives in a
// library of its own, loaded by the plug-in only when a file of its formats is first opened, because
// FFmpeg's libraries cost a start-up tens of milliseconds and about 18 MiB of memory.

#include "ffmpegcore.h"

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

const ruvoDecoderTable decoder = {openFile, describe, readFrames, seekFrame, closeFile};

} // namespace

extern "C" RUVO_PLUGIN_EXPORT const ruvoDecoderTable *ruvoFfmpegDecoder(void)
{
    return &decoder;
}

extern "C" RUVO_PLUGIN_EXPORT uint64_t ruvoFfmpegPacketsDecoded(void)
{
    return ffmpegPacketsDecoded.load(std::memory_order_relaxed);
}
