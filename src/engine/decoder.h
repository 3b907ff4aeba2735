#pragma once

#include <cstdint>

// One open audio file, decoded to interleaved signed 16-bit frames in the WAVE channel order
// (front left, front right, centre, LFE, back left, back right, side left, side right).
class decoder
{
public:
    virtual ~decoder() = default;

    int rate() const { return sampleRate; }
    int channels() const { return channelCount; }
    // Exact length in frames, known once the decoder is open.
    uint64_t length() const { return frameCount; }

    // Reads up to the given number of frames; returns how many were read, 0 at the end of the
    // file and -1 when the data cannot be decoded any further.
    virtual long read(int16_t *buffer, long frames) = 0;
    // Moves to the given frame so that the next read starts exactly there.
    virtual bool seek(uint64_t frame) = 0;

protected:
    int sampleRate = 0;
    int channelCount = 0;
    uint64_t frameCount = 0;
};
