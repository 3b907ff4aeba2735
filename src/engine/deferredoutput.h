#pragma once

#include "audiooutput.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// An output made on a thread of its own: opening the sound server's library and beginning to
// connect take a few milliseconds that the program's start need not wait for. The first call
// waits until the output is made; when making it fails, the streams play on the silent clock.
class deferredOutput : public audioOutput
{
public:
    using maker = std::function<std::unique_ptr<audioOutput>()>;

    explicit deferredOutput(maker make);
    ~deferredOutput() override;

    void lock() override;
    void unlock() override;
    int play(engineStream &stream) override;
    void pause(engineStream &stream) override;
    void resume(engineStream &stream) override;
    bool seek(engineStream &stream, uint64_t frame) override;
    uint64_t position(engineStream &stream) override;
    void release(engineStream &stream) override;

private:
    audioOutput &made();

    std::unique_ptr<audioOutput> output;
    std::thread making;
    std::once_flag joined;
};
