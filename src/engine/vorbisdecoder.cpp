/*
 * Decodes Ogg Vorbis into 16-bit frames through libvorbisfile. open() keeps only seekable streams
 * with channels, a rate and a known length; read() fills the request with repeated ov_read calls,
 * then reorders each frame with ruvoVorbisToWaveOrder.
 */
#include "vorbisdecoder.h"

#include "audiolibraries.h"
#include "plugininterface.h"

#include <algorithm>

vorbisDecoder::~vorbisDecoder()
{
    vorbisfile.ov_clear(&file);
}

std::unique_ptr<decoder> vorbisDecoder::open(const std::string &path)
{
    if (!loadVorbisfile())
        return nullptr;
    std::unique_ptr<vorbisDecoder> opened(new vorbisDecoder);
    // A failed ov_fopen leaves the structure cleared, so the destructor's ov_clear is harmless.
    if (vorbisfile.ov_fopen(path.c_str(), &opened->file) != 0)
        return nullptr;
    const vorbis_info *info = vorbisfile.ov_info(&opened->file, -1);
    const ogg_int64_t frames = vorbisfile.ov_pcm_total(&opened->file, -1);
    if (!info || info->channels < 1 || info->rate < 1 || !vorbisfile.ov_seekable(&opened->file) || frames < 0)
        return nullptr;
    opened->sampleRate = static_cast<int>(info->rate);
    opened->channelCount = info->channels;
    opened->frameCount = static_cast<uint64_t>(frames);
    return opened;
}

long vorbisDecoder::read(int16_t *buffer, long frames)
{
    const int frameBytes = channelCount * 2;
    char *out = reinterpret_cast<char *>(buffer);
    long total = 0;
    int holes = 0;
    while (total < frames) {
        int section = 0;
        // Each call asks for at most 1 MiB, as ov_read takes an int length: 2 channels and 1000
        // frames ask for 4000 bytes.
        const int bytes = static_cast<int>(std::min<long>((frames - total) * frameBytes, 1 << 20));
        const long got = vorbisfile.ov_read(&file, out + total * frameBytes, bytes, 0, 2, 1, &section);
        // Up to 63 holes per call are skipped; the 64th ends the read like an error.
        if (got == OV_HOLE && ++holes < 64)
            continue;
        if (got <= 0) {
            // The result is -1 only when nothing was decoded; otherwise the frames read so far are
            // returned.
            if (got < 0 && total == 0)
                return -1;
            break;
        }
        total += got / frameBytes;
    }
    for (long i = 0; i < total; ++i)
        ruvoVorbisToWaveOrder(buffer + i * channelCount, static_cast<uint32_t>(channelCount));
    return total;
}

bool vorbisDecoder::seek(uint64_t frame)
{
    return vorbisfile.ov_pcm_seek(&file, static_cast<ogg_int64_t>(frame)) == 0;
}
