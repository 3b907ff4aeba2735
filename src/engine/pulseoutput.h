#pragma once

#include "audiooutput.h"
#include "nulloutput.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>
#include <vector>

// Plays each stream through its own PulseAudio stream (PipeWire desktops serve the same API) at
// the stream's own rate and channel count; the server resamples and mixes. Decoding happens on
// the main loop's thread when the server asks for data. Pause corks, a seek flushes, and the
// position is what has been written less the server's latency, i.e. what is being heard.
// When the server goes away, the streams it held carry on silently on a real-time clock.
class pulseOutput : public audioOutput
{
public:
    // Null when the library cannot be opened or its main loop cannot be started; a server that
    // cannot be reached does not count, since it may come later.
    static std::unique_ptr<audioOutput> connect();
    ~pulseOutput() override;

    void lock() override;
    void unlock() override;

    int play(engineStream &stream) override;
    void pause(engineStream &stream) override;
    void resume(engineStream &stream) override;
    bool seek(engineStream &stream, uint64_t frame) override;
    uint64_t position(engineStream &stream) override;
    void release(engineStream &stream) override;
    void volumeChanged(engineStream &stream) override;

    // The latency the streams ask the server for: long enough that a busy machine does not starve
    // the server, short enough that a volume change (applied as samples are written) is heard soon.
    static constexpr int targetLatencyMs = 200;

private:
    struct link
    {
        pulseOutput *owner = nullptr;
        engineStream *stream = nullptr;
        pa_stream *server = nullptr;
        pa_operation *drain = nullptr;
        // The latency last reported, in frames; unknown right after a start or a flush.
        uint64_t latencyFrames = unknownLatency;
        bool ready = false;
        bool silent = false; // taken over by the fallback clock
    };
    static constexpr uint64_t unknownLatency = UINT64_MAX;

    pulseOutput();
    // A new context: beginConnecting() starts its connection, awaitConnection() waits until it is
    // ready or has failed (at most the connect time-out), connectContext() does both.
    bool beginConnecting();
    bool awaitConnection();
    bool connectContext();
    bool connecting() const;
    bool contextReady() const;
    // Waits on the main loop (locked) until done() holds or the time is up.
    bool waitFor(const std::function<bool()> &done, int milliseconds);
    link *find(engineStream &stream);

    void fill(link &attached, size_t bytes);
    uint64_t heard(link &attached);
    void cancelDrain(link &attached);
    void disconnect(link &attached);
    void goSilent(link &attached);
    void serverLost();

    static void contextStateChanged(pa_context *context, void *userdata);
    static void streamStateChanged(pa_stream *server, void *userdata);
    static void writeRequested(pa_stream *server, size_t bytes, void *userdata);
    static void drained(pa_stream *server, int success, void *userdata);

    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    std::vector<std::unique_ptr<link>> links;
    nullOutput fallback;
    std::chrono::steady_clock::time_point lastConnect;
    // Whether a play has already waited for the current context's connection.
    bool awaited = false;
};
