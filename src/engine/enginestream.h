#pragma once

#include "decoder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// One stream behind a handle: its decoder and its transport state. The output that plays it and
// the thread that calls the API both touch it, so everything below "mutex" is read and written
// only with that mutex held (the output's own lock, when there is one, is always taken first).
class engineStream
{
public:
    enum State { Stopped, Playing, Paused, Ended };

    engineStream(std::string path, std::unique_ptr<decoder> source);

    const std::string path;
    const int rate;
    const int channels;
    const uint64_t length; // frames

    int frameBytes() const { return channels * 2; }

    std::mutex mutex;
    State state = Stopped;
    // The frame the decoder gives next.
    uint64_t decodePos = 0;
    // The decoder has nothing more to give (its end, or data it cannot decode).
    bool eof = false;
    // The frame at which the output started its current run (play, seek or flush), and the frames
    // it has been handed since; what is heard lies between the two.
    uint64_t base = 0;
    uint64_t written = 0;

    // The output's own record of the stream while it is attached; changed with the output's lock.
    void *outputLink = nullptr;

    // Set by the API while an output holds the stream (changed with the output's lock held; read
    // without it to spare the streams no output holds from that lock).
    std::atomic<bool> attached{false};

    std::atomic<float> volume{1.0f};

    // Reads at most the given frames, never past the stream's length; at the end (or on a decoding
    // error) sets eof. Needs the mutex.
    long readFrames(int16_t *buffer, long frames);
    // Moves the decoder to the frame and starts a new output run there. Needs the mutex.
    bool seekTo(uint64_t frame);

    // Scales samples in place, rounding to the nearest value.
    static void applyVolume(int16_t *samples, size_t count, float volume);

private:
    std::unique_ptr<decoder> source;
};
