#pragma once

#include "audiooutput.h"

#include <functional>
#include <memory>
#include <mutex>

// An output made when a stream first needs it: opening the sound server's library (and the codec
// libraries behind it) and connecting take a few milliseconds that the program's start need not
// spend, and a player that never plays never connects. When making it fails, the streams play on
// the silent clock.
class lazyOutput : public audioOutput
{
public:
    using maker = std::function<std::unique_ptr<audioOutput>()>;

    explicit lazyOutput(maker make);

    void lock() override;
    void unlock() override;
    int play(engineStream &stream) override;
    void pause(engineStream &stream) override;
    void resume(engineStream &stream) override;
    bool seek(engineStream &stream, uint64_t frame) override;
    uint64_t position(engineStream &stream) override;
    void release(engineStream &stream) override;
    void volumeChanged(engineStream &stream) override;

private:
    audioOutput &made();

    maker make;
    std::once_flag making;
    std::unique_ptr<audioOutput> output;
};
