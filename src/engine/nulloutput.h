#pragma once

#include "audiooutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// An output with no sound: a thread that consumes each playing stream at its own rate, decoding
// and discarding, so that position and end behave as on a real device. The clock can run faster
// than real time for tests.
class nullOutput : public audioOutput
{
public:
    explicit nullOutput(double speed = 1.0);
    ~nullOutput() override;

    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }

    int play(engineStream &stream) override;
    void pause(engineStream &stream) override;
    void resume(engineStream &stream) override;
    bool seek(engineStream &stream, uint64_t frame) override;
    uint64_t position(engineStream &stream) override;
    void release(engineStream &stream) override;

private:
    // One attached stream: when it was last advanced, and the part of a frame that was due but
    // not yet consumed.
    struct entry
    {
        engineStream *stream;
        std::chrono::steady_clock::time_point last;
        double due;
    };

    void run();
    void advance(entry &attached);
    entry *find(engineStream &stream);

    const double speed;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<entry> streams;
    std::vector<int16_t> scratch;
    bool quitting = false;
    std::thread worker;
};
