/*
 * Opens a file through a plug-in's function table and wraps the returned state so close runs when
 * the decoder is destroyed. It checks the reported format and the counts that read returns.
 */
#include "plugindecoder.h"

std::unique_ptr<decoder> pluginDecoder::open(const ruvoDecoderTable &table, const std::string &path)
{
    // All five functions must be present, since each is called later without a check.
    if (!table.open || !table.info || !table.read || !table.seek || !table.close)
        return nullptr;
    void *state = table.open(path.c_str());
    if (!state)
        return nullptr;
    // Wrapped before info is asked, so a refused format still closes the state.
    std::unique_ptr<pluginDecoder> opened(new pluginDecoder(table, state));
    ruvoStreamInfo info = {};
    // Rates and channel counts beyond these are not audio a sound server takes.
    if (table.info(state, &info) != 0 || info.rate < 1 || info.rate > 1000000 || info.channels < 1 ||
        info.channels > 64)
        return nullptr;
    opened->sampleRate = static_cast<int>(info.rate);
    opened->channelCount = static_cast<int>(info.channels);
    opened->frameCount = info.frames;
    return opened;
}

pluginDecoder::~pluginDecoder()
{
    table.close(state);
}

long pluginDecoder::read(int16_t *buffer, long frames)
{
    const long got = table.read(state, buffer, frames);
    // A count above the request would claim frames past the buffer, so it is treated as an error.
    if (got > frames)
        return -1;
    return got < 0 ? -1 : got;
}

bool pluginDecoder::seek(uint64_t frame)
{
    return table.seek(state, frame) == 0;
}
