// FLAC files through libFLAC: exact length from the stream header, seeks to the exact sample.

#include "plugininterface.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct flacFile
{
    FLAC__StreamDecoder *decoder = nullptr;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint64_t frames = 0;
    // Decoded frames not handed out yet, and where the next one starts.
    std::vector<int16_t> pending;
    size_t next = 0;

    ~flacFile()
    {
        if (decoder) {
            FLAC__stream_decoder_finish(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }
};

// The "fLaC" marker, after an ID3v2 tag if there is one; anything else is refused at once
// rather than letting libFLAC search the whole file for a frame.
bool looksLikeFlac(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char head[10] = {};
    bool flac = false;
    if (std::fread(head, 1, sizeof(head), file) == sizeof(head)) {
        if (std::memcmp(head, "ID3", 3) == 0) {
            const long tag =
                10 + ((head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f));
            unsigned char marker[4] = {};
            flac = std::fseek(file, tag, SEEK_SET) == 0 && std::fread(marker, 1, 4, file) == 4 &&
                   std::memcmp(marker, "fLaC", 4) == 0;
        } else {
            flac = std::memcmp(head, "fLaC", 4) == 0;
        }
    }
    std::fclose(file);
    return flac;
}

FLAC__StreamDecoderWriteStatus written(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                       const FLAC__int32 *const buffer[], void *userdata)
{
    auto *file = static_cast<flacFile *>(userdata);
    const uint32_t channels = frame->header.channels;
    const uint32_t bits = frame->header.bits_per_sample ? frame->header.bits_per_sample : file->bits;
    if (channels != file->channels || bits < 4 || bits > 32)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // What was handed out is dropped before the block is appended.
    file->pending.erase(file->pending.begin(), file->pending.begin() + static_cast<long>(file->next));
    file->next = 0;
    const size_t start = file->pending.size();
    file->pending.resize(start + size_t(frame->header.blocksize) * channels);
    int16_t *out = file->pending.data() + start;
    for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            const FLAC__int32 sample = buffer[c][i];
            *out++ = static_cast<int16_t>(bits >= 16 ? sample >> (bits - 16) : sample * (1 << (16 - bits)));
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *block, void *userdata)
{
    auto *file = static_cast<flacFile *>(userdata);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
        file->rate = block->data.stream_info.sample_rate;
        file->channels = block->data.stream_info.channels;
        file->bits = block->data.stream_info.bits_per_sample;
        file->frames = block->data.stream_info.total_samples;
    }
}

void failed(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *)
{
    // libFLAC skips a damaged frame and goes on; so do we.
}

long readFrames(void *state, int16_t *buffer, long frames)
{
    auto *file = static_cast<flacFile *>(state);
    long total = 0;
    while (total < frames) {
        const size_t available = (file->pending.size() - file->next) / file->channels;
        if (available == 0) {
            // Past the end, or stopped for good: a block whose channels differ from the stream's
            // aborts the decoder, which from then on reports success without decoding anything.
            if (FLAC__stream_decoder_get_state(file->decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
            if (!FLAC__stream_decoder_process_single(file->decoder))
                return total > 0 ? total : -1;
            continue;
        }
        const size_t take = std::min(available, size_t(frames - total));
        std::memcpy(buffer + size_t(total) * file->channels, file->pending.data() + file->next,
                    take * file->channels * sizeof(int16_t));
        file->next += take * file->channels;
        total += static_cast<long>(take);
    }
    return total;
}

int seekFrame(void *state, uint64_t frame)
{
    auto *file = static_cast<flacFile *>(state);
    file->pending.clear();
    file->next = 0;
    if (FLAC__stream_decoder_seek_absolute(file->decoder, frame))
        return 0;
    // A failed seek leaves the decoder needing a flush before it can decode again.
    FLAC__stream_decoder_flush(file->decoder);
    return -1;
}

void closeFile(void *state)
{
    delete static_cast<flacFile *>(state);
}

void *openFile(const char *path)
{
    if (!looksLikeFlac(path))
        return nullptr;
    auto *file = new flacFile;
    file->decoder = FLAC__stream_decoder_new();
    if (!file->decoder ||
        FLAC__stream_decoder_init_file(file->decoder, path, written, metadata, failed, file) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(file->decoder) || file->rate == 0 || file->channels == 0) {
        closeFile(file);
        return nullptr;
    }
    if (file->frames == 0) {
        // The header may leave the length open (a stream cut from a live source): count it.
        int16_t scratch[4096 * 8];
        long got = 0;
        while ((got = readFrames(file, scratch, 4096 * 8 / long(file->channels))) > 0)
            file->frames += uint64_t(got);
        if (file->frames == 0 || seekFrame(file, 0) != 0) {
            closeFile(file);
            return nullptr;
        }
    }
    return file;
}

int describe(void *state, ruvoStreamInfo *info)
{
    auto *file = static_cast<flacFile *>(state);
    info->rate = file->rate;
    info->channels = file->channels;
    info->frames = file->frames;
    return 0;
}

const ruvoPluginFormat formats[] = {{"FLAC", "*.flac;*.fla"}};
const ruvoDecoderTable decoder = {openFile, describe, readFrames, seekFrame, closeFile};
const ruvoPlugin plugin = {RUVO_PLUGIN_VERSION, 1, formats, &decoder};

} // namespace

extern "C" RUVO_PLUGIN_EXPORT const ruvoPlugin *ruvoPluginEntry(void)
{
    return &plugin;
}
