#include "enginestream.h"

#include <algorithm>
#include <cmath>

engineStream::engineStream(std::string file, std::unique_ptr<decoder> decoded)
    : path(std::move(file))
    , rate(decoded->rate())
    , channels(decoded->channels())
    , length(decoded->length())
    , source(std::move(decoded))
{}

long engineStream::readFrames(int16_t *buffer, long frames)
{
    if (eof || decodePos >= length) {
        eof = true;
        return 0;
    }
    // The length was measured when the file was opened; a decoder that would give more than that
    // (a damaged last frame, a changed file) is cut there so position never passes the length.
    const uint64_t left = length - decodePos;
    if (static_cast<uint64_t>(frames) > left)
        frames = static_cast<long>(left);
    long total = 0;
    while (total < frames) {
        const long got = source->read(buffer + total * channels, frames - total);
        if (got <= 0) {
            eof = true;
            break;
        }
        total += got;
    }
    decodePos += static_cast<uint64_t>(total);
    if (decodePos >= length)
        eof = true;
    return total;
}

bool engineStream::seekTo(uint64_t frame)
{
    if (frame > length)
        return false;
    if (frame != decodePos || eof) {
        if (frame < length && !source->seek(frame))
            return false;
    }
    decodePos = frame;
    eof = frame >= length;
    base = frame;
    written = 0;
    return true;
}

void engineStream::applyVolume(int16_t *samples, size_t count, float volume)
{
    if (volume >= 1.0f)
        return;
    if (volume <= 0.0f) {
        std::fill(samples, samples + count, int16_t(0));
        return;
    }
    // A 16.16 fixed-point factor keeps this cheap on the output thread.
    const int32_t factor = static_cast<int32_t>(std::lround(volume * 65536.0f));
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>((samples[i] * factor + 32768) >> 16);
}
