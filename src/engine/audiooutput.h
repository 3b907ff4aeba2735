#pragma once

#include <cstdint>

class engineStream;

// Where playing streams go: the sound server, or a clock that only keeps time. The API calls
// every member below with lock() held and the stream's own mutex free; the output takes the
// stream's mutex itself for as long as it touches the stream.
class audioOutput
{
public:
    virtual ~audioOutput() = default;

    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Attaches the stream and starts playing it from its decoder position (its state is already
    // Playing). Returns 0, or a BASS error code when it cannot be played.
    virtual int play(engineStream &stream) = 0;
    virtual void pause(engineStream &stream) = 0;
    virtual void resume(engineStream &stream) = 0;
    // Drops what is queued and goes on from the frame (checked by the caller).
    virtual bool seek(engineStream &stream, uint64_t frame) = 0;
    // The frame being heard now.
    virtual uint64_t position(engineStream &stream) = 0;
    // Detaches the stream; its decoder is left at the frame that was being heard.
    virtual void release(engineStream &stream) = 0;
    // The stream's volume has changed. An output that applies it as it hands samples on has
    // nothing to do; one that holds samples already scaled may have to drop them.
    virtual void volumeChanged(engineStream &) {}
};

// Holds an output's lock for a scope.
class outputLocker
{
public:
    explicit outputLocker(audioOutput *out)
        : output(out)
    {
        output->lock();
    }
    ~outputLocker() { output->unlock(); }
    outputLocker(const outputLocker &) = delete;
    outputLocker &operator=(const outputLocker &) = delete;

private:
    audioOutput *output;
};
