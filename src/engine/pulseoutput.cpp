#include "pulseoutput.h"

#include "audiolibraries.h"
#include "engine.h"
#include "enginestream.h"

#include <algorithm>
#include <sys/time.h>

namespace {

constexpr int connectTimeoutMs = 2000;
// After a failed attempt the next play tries the server again only after this pause, so a
// missing server never slows every start down.
constexpr std::chrono::seconds retryPause(3);

void dropOperation(pa_operation *operation)
{
    if (operation)
        pulse.pa_operation_unref(operation);
}

} // namespace

pulseOutput::pulseOutput() = default;

std::unique_ptr<audioOutput> pulseOutput::connect()
{
    if (!loadPulse())
        return nullptr;
    std::unique_ptr<pulseOutput> output(new pulseOutput);
    output->loop = pulse.pa_threaded_mainloop_new();
    if (!output->loop || pulse.pa_threaded_mainloop_start(output->loop) < 0)
        return nullptr;
    // The connection is begun here and awaited, with a time-out, by play(). The output is kept
    // when it cannot be begun (no server yet, as at a login where the player starts first): the
    // streams play on the silent clock meanwhile, and a play after the retry pause tries again.
    pulse.pa_threaded_mainloop_lock(output->loop);
    output->beginConnecting();
    pulse.pa_threaded_mainloop_unlock(output->loop);
    return output;
}

pulseOutput::~pulseOutput()
{
    if (!loop)
        return;
    pulse.pa_threaded_mainloop_lock(loop);
    while (!links.empty())
        release(*links.back()->stream);
    if (context) {
        pulse.pa_context_set_state_callback(context, nullptr, nullptr);
        pulse.pa_context_disconnect(context);
        pulse.pa_context_unref(context);
        context = nullptr;
    }
    pulse.pa_threaded_mainloop_unlock(loop);
    pulse.pa_threaded_mainloop_stop(loop);
    pulse.pa_threaded_mainloop_free(loop);
}

void pulseOutput::lock()
{
    pulse.pa_threaded_mainloop_lock(loop);
}

void pulseOutput::unlock()
{
    pulse.pa_threaded_mainloop_unlock(loop);
}

bool pulseOutput::contextReady() const
{
    return context && pulse.pa_context_get_state(context) == PA_CONTEXT_READY;
}

bool pulseOutput::connectContext()
{
    return beginConnecting() && awaitConnection();
}

bool pulseOutput::connecting() const
{
    if (!context)
        return false;
    const pa_context_state_t state = pulse.pa_context_get_state(context);
    return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
}

bool pulseOutput::awaitConnection()
{
    awaited = true;
    return waitFor(
               [this] {
                   const pa_context_state_t state = pulse.pa_context_get_state(context);
                   return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
               },
               connectTimeoutMs) &&
           contextReady();
}

bool pulseOutput::beginConnecting()
{
    lastConnect = std::chrono::steady_clock::now();
    awaited = false;
    if (context) {
        pulse.pa_context_set_state_callback(context, nullptr, nullptr);
        pulse.pa_context_disconnect(context);
        pulse.pa_context_unref(context);
    }
    pa_proplist *properties = pulse.pa_proplist_new();
    pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Ruvo");
    pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "ruvo");
    pulse.pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "ruvo");
    context = pulse.pa_context_new_with_proplist(pulse.pa_threaded_mainloop_get_api(loop), "Ruvo", properties);
    pulse.pa_proplist_free(properties);
    if (!context)
        return false;
    pulse.pa_context_set_state_callback(context, contextStateChanged, this);
    // No autospawn: a desktop has its server running; without one we play on the silent clock.
    return pulse.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

bool pulseOutput::waitFor(const std::function<bool()> &done, int milliseconds)
{
    struct timer
    {
        pa_threaded_mainloop *loop;
        bool expired;
    } state{loop, false};
    timeval due = {};
    gettimeofday(&due, nullptr);
    pulse.pa_timeval_add(&due, static_cast<pa_usec_t>(milliseconds) * PA_USEC_PER_MSEC);
    pa_mainloop_api *api = pulse.pa_threaded_mainloop_get_api(loop);
    pa_time_event *event = api->time_new(
        api, &due,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata) {
            auto *waiting = static_cast<timer *>(userdata);
            waiting->expired = true;
            pulse.pa_threaded_mainloop_signal(waiting->loop, 0);
        },
        &state);
    while (!done() && !state.expired)
        pulse.pa_threaded_mainloop_wait(loop);
    api->time_free(event);
    return done();
}

pulseOutput::link *pulseOutput::find(engineStream &stream)
{
    for (const auto &attached : links) {
        if (attached->stream == &stream)
            return attached.get();
    }
    return nullptr;
}

int pulseOutput::play(engineStream &stream)
{
    // A connection is waited for by one play only. One that outlasts the time-out (a server that
    // takes the connection and never answers) goes on in the background: the songs play on the
    // silent clock meanwhile, rather than each start holding its caller for the time-out again.
    if (connecting()) {
        if (!awaited)
            awaitConnection();
    } else if (!contextReady() && std::chrono::steady_clock::now() - lastConnect >= retryPause)
        connectContext();

    auto attached = std::make_unique<link>();
    attached->owner = this;
    attached->stream = &stream;
    link &added = *attached;
    links.push_back(std::move(attached));
    if (!contextReady()) {
        goSilent(added);
        return BASS_OK;
    }

    const pa_sample_spec sampleFormat = {PA_SAMPLE_S16NE, static_cast<uint32_t>(stream.rate),
                                         static_cast<uint8_t>(std::min(stream.channels, 255))};
    pa_channel_map map;
    if (stream.channels > static_cast<int>(PA_CHANNELS_MAX) || !pulse.pa_sample_spec_valid(&sampleFormat) ||
        !pulse.pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX)) {
        links.pop_back();
        return BASS_ERROR_FORMAT;
    }
    pa_proplist *properties = pulse.pa_proplist_new();
    pulse.pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    added.server = pulse.pa_stream_new_with_proplist(context, "Music", &sampleFormat, &map, properties);
    pulse.pa_proplist_free(properties);
    if (!added.server) {
        links.pop_back();
        return BASS_ERROR_START;
    }
    {
        std::lock_guard<std::mutex> guard(stream.mutex);
        stream.base = stream.decodePos;
        stream.written = 0;
    }
    pulse.pa_stream_set_state_callback(added.server, streamStateChanged, &added);
    pulse.pa_stream_set_write_callback(added.server, writeRequested, &added);

    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pulse.pa_usec_to_bytes(targetLatencyMs * PA_USEC_PER_MSEC, &sampleFormat));
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq =
        static_cast<uint32_t>(pulse.pa_usec_to_bytes(targetLatencyMs * PA_USEC_PER_MSEC / 2, &sampleFormat));
    buffer.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    const bool connected =
        pulse.pa_stream_connect_playback(added.server, nullptr, &buffer, flags, nullptr, nullptr) == 0 &&
        waitFor(
            [&added] {
                // The server may go away meanwhile, and the stream with it to the silent clock.
                if (!added.server)
                    return true;
                const pa_stream_state_t state = pulse.pa_stream_get_state(added.server);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            connectTimeoutMs) &&
        added.server && pulse.pa_stream_get_state(added.server) == PA_STREAM_READY;
    if (added.silent)
        return BASS_OK;
    if (connected) {
        added.ready = true;
        return BASS_OK;
    }
    if (!contextReady()) {
        // The server went away while the stream was being set up.
        goSilent(added);
        return BASS_OK;
    }
    release(stream);
    return BASS_ERROR_START;
}

void pulseOutput::pause(engineStream &stream)
{
    link *attached = find(stream);
    if (!attached)
        return;
    if (attached->silent) {
        outputLocker locked(&fallback);
        fallback.pause(stream);
        return;
    }
    dropOperation(pulse.pa_stream_cork(attached->server, 1, nullptr, nullptr));
}

void pulseOutput::resume(engineStream &stream)
{
    link *attached = find(stream);
    if (!attached)
        return;
    if (attached->silent) {
        outputLocker locked(&fallback);
        fallback.resume(stream);
        return;
    }
    dropOperation(pulse.pa_stream_cork(attached->server, 0, nullptr, nullptr));
    fill(*attached, pulse.pa_stream_writable_size(attached->server));
}

bool pulseOutput::seek(engineStream &stream, uint64_t frame)
{
    link *attached = find(stream);
    if (!attached)
        return false;
    if (attached->silent) {
        outputLocker locked(&fallback);
        return fallback.seek(stream, frame);
    }
    cancelDrain(*attached);
    dropOperation(pulse.pa_stream_flush(attached->server, nullptr, nullptr));
    attached->latencyFrames = unknownLatency;
    bool moved = false;
    {
        std::lock_guard<std::mutex> guard(stream.mutex);
        moved = stream.seekTo(frame);
    }
    fill(*attached, pulse.pa_stream_writable_size(attached->server));
    return moved;
}

uint64_t pulseOutput::position(engineStream &stream)
{
    link *attached = find(stream);
    if (!attached) {
        std::lock_guard<std::mutex> guard(stream.mutex);
        return stream.decodePos;
    }
    if (attached->silent) {
        outputLocker locked(&fallback);
        return fallback.position(stream);
    }
    return heard(*attached);
}

uint64_t pulseOutput::heard(link &attached)
{
    engineStream &stream = *attached.stream;
    pa_usec_t latency = 0;
    int negative = 0;
    if (attached.ready && pulse.pa_stream_get_latency(attached.server, &latency, &negative) == 0)
        attached.latencyFrames = negative ? 0 : latency * static_cast<uint64_t>(stream.rate) / PA_USEC_PER_SEC;
    std::lock_guard<std::mutex> guard(stream.mutex);
    // Once drained, all of it has been heard (the sink's own latency is still reported).
    if (stream.state == engineStream::Ended)
        return stream.base + stream.written;
    // Until the server has told its latency, nothing of the new run counts as heard.
    if (attached.latencyFrames == unknownLatency || attached.latencyFrames >= stream.written)
        return stream.base;
    return stream.base + stream.written - attached.latencyFrames;
}

void pulseOutput::release(engineStream &stream)
{
    link *attached = find(stream);
    if (!attached)
        return;
    if (attached->silent) {
        outputLocker locked(&fallback);
        fallback.release(stream);
    } else {
        const uint64_t frame = heard(*attached);
        disconnect(*attached);
        // What was queued but not heard is played again from here by the next start.
        std::lock_guard<std::mutex> guard(stream.mutex);
        if (frame != stream.decodePos)
            stream.seekTo(frame);
    }
    links.erase(std::remove_if(links.begin(), links.end(),
                               [attached](const std::unique_ptr<link> &entry) { return entry.get() == attached; }),
                links.end());
}

void pulseOutput::volumeChanged(engineStream &stream)
{
    link *attached = find(stream);
    if (!attached || attached->silent || !attached->ready)
        return;
    {
        std::lock_guard<std::mutex> guard(stream.mutex);
        if (stream.state != engineStream::Paused && stream.volume > 0.0f)
            return;
    }
    // The server's buffer holds samples written at the old volume. A paused stream would play
    // them first on resume: muted while paused, a song would come back loud for a moment. A
    // playing one that is muted would go on for the buffer's length. In both cases nothing of
    // the rewrite can be heard, so that buffer is written again from the heard frame. (Other
    // changes while playing take effect within the buffer's length, as the latency allows for,
    // so that dragging the volume does not rewrite it at every step.)
    seek(stream, heard(*attached));
}

void pulseOutput::cancelDrain(link &attached)
{
    if (attached.drain) {
        pulse.pa_operation_cancel(attached.drain);
        pulse.pa_operation_unref(attached.drain);
        attached.drain = nullptr;
    }
}

void pulseOutput::disconnect(link &attached)
{
    cancelDrain(attached);
    if (!attached.server)
        return;
    pulse.pa_stream_set_state_callback(attached.server, nullptr, nullptr);
    pulse.pa_stream_set_write_callback(attached.server, nullptr, nullptr);
    pulse.pa_stream_disconnect(attached.server);
    pulse.pa_stream_unref(attached.server);
    attached.server = nullptr;
    attached.ready = false;
}

void pulseOutput::goSilent(link &attached)
{
    if (attached.silent)
        return;
    engineStream &stream = *attached.stream;
    uint64_t frame = 0;
    {
        std::lock_guard<std::mutex> guard(stream.mutex);
        const bool known = attached.latencyFrames != unknownLatency && attached.latencyFrames < stream.written;
        frame = known ? stream.base + stream.written - attached.latencyFrames : stream.base;
    }
    disconnect(attached);
    attached.silent = true;
    outputLocker locked(&fallback);
    engineStream::State state;
    {
        std::lock_guard<std::mutex> guard(stream.mutex);
        if (frame != stream.decodePos)
            stream.seekTo(frame);
        state = stream.state;
    }
    fallback.play(stream);
    if (state == engineStream::Paused)
        fallback.pause(stream);
}

void pulseOutput::serverLost()
{
    for (const auto &attached : links)
        goSilent(*attached);
}

void pulseOutput::fill(link &attached, size_t bytes)
{
    if (!attached.server || attached.silent)
        return;
    engineStream &stream = *attached.stream;
    std::lock_guard<std::mutex> guard(stream.mutex);
    // A paused stream is filled too, so that resuming plays at once.
    if (stream.state != engineStream::Playing && stream.state != engineStream::Paused)
        return;
    const size_t frameBytes = static_cast<size_t>(stream.frameBytes());
    while (bytes >= frameBytes && !stream.eof) {
        void *data = nullptr;
        size_t size = bytes;
        if (pulse.pa_stream_begin_write(attached.server, &data, &size) < 0 || !data)
            break;
        size = std::min(size, bytes) / frameBytes * frameBytes;
        const long got =
            size ? stream.readFrames(static_cast<int16_t *>(data), static_cast<long>(size / frameBytes)) : 0;
        if (got <= 0) {
            pulse.pa_stream_cancel_write(attached.server);
            break;
        }
        const size_t gotBytes = static_cast<size_t>(got) * frameBytes;
        engineStream::applyVolume(static_cast<int16_t *>(data), gotBytes / sizeof(int16_t), stream.volume.load());
        pulse.pa_stream_write(attached.server, data, gotBytes, nullptr, 0, PA_SEEK_RELATIVE);
        stream.written += static_cast<uint64_t>(got);
        bytes -= gotBytes;
    }
    // The end is reported once the server has played everything written.
    if (stream.eof && !attached.drain)
        attached.drain = pulse.pa_stream_drain(attached.server, drained, &attached);
}

void pulseOutput::contextStateChanged(pa_context *context, void *userdata)
{
    auto *output = static_cast<pulseOutput *>(userdata);
    if (!PA_CONTEXT_IS_GOOD(pulse.pa_context_get_state(context)))
        output->serverLost();
    pulse.pa_threaded_mainloop_signal(output->loop, 0);
}

void pulseOutput::streamStateChanged(pa_stream *server, void *userdata)
{
    auto *attached = static_cast<link *>(userdata);
    // A stream the server drops (its device removed, the server gone) carries on silently.
    if (attached->ready && !PA_STREAM_IS_GOOD(pulse.pa_stream_get_state(server)))
        attached->owner->goSilent(*attached);
    pulse.pa_threaded_mainloop_signal(attached->owner->loop, 0);
}

void pulseOutput::writeRequested(pa_stream *, size_t bytes, void *userdata)
{
    auto *attached = static_cast<link *>(userdata);
    attached->owner->fill(*attached, bytes);
}

void pulseOutput::drained(pa_stream *, int success, void *userdata)
{
    auto *attached = static_cast<link *>(userdata);
    pulse.pa_operation_unref(attached->drain);
    attached->drain = nullptr;
    if (!success)
        return;
    engineStream &stream = *attached->stream;
    std::lock_guard<std::mutex> guard(stream.mutex);
    if (stream.state == engineStream::Playing && stream.eof)
        stream.state = engineStream::Ended;
}
