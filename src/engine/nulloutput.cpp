/*
 * Runs a clock thread that holds the output mutex except while waiting. It wakes every tick while
 * any stream plays and otherwise sleeps until notified. Each tick it reads each playing stream's
 * due frames into a scratch buffer and drops them. play, resume, seek and release change the entry
 * list without taking mutex here, while the thread reads the list only with mutex held. play,
 * resume and seek notify the thread so a sleeping clock starts again.
 */
#include "nulloutput.h"

#include "enginestream.h"

#include <algorithm>

namespace {

using clockType = std::chrono::steady_clock;

// How often the clock looks at its streams; fine enough that pause and seek land within a tick.
constexpr std::chrono::milliseconds tick(5);
// No single read asks for more than this many frames, which bounds the scratch buffer.
constexpr long chunkFrames = 4096;

} // namespace

nullOutput::nullOutput(double clockSpeed)
    : speed(clockSpeed)
    , worker([this] { run(); })
{}

nullOutput::~nullOutput()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        quitting = true;
    }
    wake.notify_all();
    worker.join();
}

nullOutput::entry *nullOutput::find(engineStream &stream)
{
    for (entry &attached : streams) {
        if (attached.stream == &stream)
            return &attached;
    }
    return nullptr;
}

int nullOutput::play(engineStream &stream)
{
    std::lock_guard<std::mutex> guard(stream.mutex);
    stream.base = stream.decodePos;
    stream.written = 0;
    // Timing starts now with nothing due, so the first tick consumes only the time since play.
    streams.push_back({&stream, clockType::now(), 0.0});
    wake.notify_all();
    return 0;
}

void nullOutput::pause(engineStream &)
{
    // The clock simply skips a paused stream; what it consumed so far is what was heard.
}

void nullOutput::resume(engineStream &stream)
{
    if (entry *attached = find(stream)) {
        attached->last = clockType::now();
        // Restarting the clock here drops the paused time; otherwise the next tick would consume
        // the whole pause at once.
        attached->due = 0.0;
    }
    wake.notify_all();
}

bool nullOutput::seek(engineStream &stream, uint64_t frame)
{
    if (entry *attached = find(stream)) {
        attached->last = clockType::now();
        attached->due = 0.0;
    }
    std::lock_guard<std::mutex> guard(stream.mutex);
    return stream.seekTo(frame);
}

uint64_t nullOutput::position(engineStream &stream)
{
    std::lock_guard<std::mutex> guard(stream.mutex);
    return stream.decodePos;
}

void nullOutput::release(engineStream &stream)
{
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [&stream](const entry &attached) { return attached.stream == &stream; }),
                  streams.end());
}

void nullOutput::advance(entry &attached)
{
    engineStream &stream = *attached.stream;
    const clockType::time_point now = clockType::now();
    // Frames due equal elapsed seconds times rate times speed. At 44100 Hz and speed 1, 5 ms gives
    // 220.5: 220 frames are read and 0.5 carries to the next tick.
    attached.due += std::chrono::duration<double>(now - attached.last).count() * stream.rate * speed;
    attached.last = now;
    long frames = static_cast<long>(attached.due);
    attached.due -= static_cast<double>(frames);
    const size_t needed = static_cast<size_t>(std::min(frames, chunkFrames)) * static_cast<size_t>(stream.channels);
    if (scratch.size() < needed)
        scratch.resize(needed);
    while (frames > 0) {
        const long want = std::min(frames, chunkFrames);
        const long got = stream.readFrames(scratch.data(), want);
        stream.written += static_cast<uint64_t>(got);
        frames -= got;
        // A short read means the decoder ended early, so the stream ends even before its measured
        // length.
        if (got < want) {
            stream.state = engineStream::Ended;
            break;
        }
    }
    // A read that exactly reaches the length sets eof without being short; this marks that stream
    // ended too.
    if (stream.eof && stream.state == engineStream::Playing)
        stream.state = engineStream::Ended;
}

void nullOutput::run()
{
    std::unique_lock<std::mutex> guard(mutex);
    while (!quitting) {
        bool playing = false;
        for (entry &attached : streams) {
            std::lock_guard<std::mutex> streamGuard(attached.stream->mutex);
            if (attached.stream->state == engineStream::Playing) {
                advance(attached);
                playing = playing || attached.stream->state == engineStream::Playing;
            }
        }
        if (playing)
            wake.wait_for(guard, tick);
        else
            wake.wait(guard);
    }
}
