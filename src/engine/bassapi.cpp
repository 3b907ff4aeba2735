// The C API: each function looks its stream up under the engine's lifecycle lock, takes the
// output's lock where the output is involved, and leaves its result in the calling thread's
// error code.

#include "engine.h"

#include "decoderprobe.h"
#include "enginecore.h"
#include "enginestream.h"
#include "lasterror.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

engineCore &core()
{
    return engineCore::instance();
}

// A stream looked up by handle, kept alive and with the engine held open for the call.
class channel
{
public:
    explicit channel(DWORD handle)
        : life(core().lifecycle)
    {
        if (core().initialised && handle != 0)
            stream = core().streams.find(handle);
    }
    explicit operator bool() const { return stream != nullptr; }
    engineStream *operator->() const { return stream.get(); }
    engineStream &operator*() const { return *stream; }

private:
    std::shared_lock<std::shared_mutex> life;
    std::shared_ptr<engineStream> stream;
};

template<typename T> T succeed(T result)
{
    lastError::set(BASS_OK);
    return result;
}

engineStream::State stateOf(engineStream &stream)
{
    std::lock_guard<std::mutex> guard(stream.mutex);
    return stream.state;
}

void setState(engineStream &stream, engineStream::State state)
{
    std::lock_guard<std::mutex> guard(stream.mutex);
    stream.state = state;
}

// The output's part of an operation while the stream is attached, the stream's own otherwise
// (with the stream's mutex). Streams no output holds, such as the import worker's, never wait
// for the output's lock.
template<typename T, typename Attached, typename Idle>
T throughOutput(engineStream &stream, Attached attached, Idle idle)
{
    if (stream.attached.load()) {
        outputLocker locked(core().output.get());
        if (stream.attached.load())
            return attached(*core().output, stream);
    }
    std::lock_guard<std::mutex> guard(stream.mutex);
    return idle(stream);
}

constexpr QWORD failedPosition = static_cast<QWORD>(-1);

} // namespace

extern "C" {

BOOL BASS_Init(int device, DWORD, DWORD, void *, void *)
{
    std::unique_lock<std::shared_mutex> life(core().lifecycle);
    if (core().initialised)
        return lastError::fail(BASS_ERROR_ALREADY, FALSE);
    if (device < -1 || device > 1)
        return lastError::fail(BASS_ERROR_DEVICE, FALSE);
    core().start(device);
    return succeed(TRUE);
}

BOOL BASS_Free(void)
{
    std::unique_lock<std::shared_mutex> life(core().lifecycle);
    // Plug-ins may be loaded before the engine is started; they are released either way.
    const bool wasStarted = core().initialised;
    core().stop();
    if (!wasStarted)
        return lastError::fail(BASS_ERROR_INIT, FALSE);
    return succeed(TRUE);
}

int BASS_ErrorGetCode(void)
{
    return lastError::get();
}

HPLUGIN BASS_PluginLoad(const char *file, DWORD)
{
    std::shared_lock<std::shared_mutex> life(core().lifecycle);
    int error = BASS_OK;
    const HPLUGIN handle = core().plugins.load(file, error);
    lastError::set(error);
    return handle;
}

const BASS_PLUGININFO *BASS_PluginGetInfo(HPLUGIN handle)
{
    std::shared_lock<std::shared_mutex> life(core().lifecycle);
    const BASS_PLUGININFO *info = core().plugins.info(handle);
    if (!info)
        return lastError::fail<const BASS_PLUGININFO *>(BASS_ERROR_HANDLE, nullptr);
    return succeed(info);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void *file, QWORD offset, QWORD length, DWORD)
{
    std::shared_lock<std::shared_mutex> life(core().lifecycle);
    if (!core().initialised)
        return lastError::fail<HSTREAM>(BASS_ERROR_INIT, 0);
    // Only whole files on disk are played; nothing in the program asks for more.
    if (mem || offset != 0 || length != 0)
        return lastError::fail<HSTREAM>(BASS_ERROR_NOTAVAIL, 0);
    if (!file)
        return lastError::fail<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    const std::string path(static_cast<const char *>(file));
    int error = BASS_OK;
    std::unique_ptr<decoder> opened = decoderProbe::open(path, core().plugins, error);
    if (!opened)
        return lastError::fail<HSTREAM>(error, 0);
    return succeed(core().streams.add(std::make_shared<engineStream>(path, std::move(opened))));
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    std::shared_lock<std::shared_mutex> life(core().lifecycle);
    std::shared_ptr<engineStream> stream = core().initialised ? core().streams.take(handle) : nullptr;
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    core().release(*stream);
    return succeed(TRUE);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    audioOutput *output = core().output.get();
    outputLocker locked(output);
    const engineStream::State state = stateOf(*stream);
    if (!restart && state == engineStream::Playing)
        return succeed(TRUE);
    if (!restart && state == engineStream::Paused) {
        setState(*stream, engineStream::Playing);
        output->resume(*stream);
        return succeed(TRUE);
    }
    // A new start: from the beginning, or (after a stop or the end) from where the stream is.
    if (stream->attached.load()) {
        output->release(*stream);
        stream->attached = false;
    }
    {
        std::lock_guard<std::mutex> guard(stream->mutex);
        if (restart && !stream->seekTo(0)) {
            stream->state = engineStream::Stopped;
            return lastError::fail(BASS_ERROR_DECODE, FALSE);
        }
        stream->state = engineStream::Playing;
    }
    const int error = output->play(*stream);
    if (error != BASS_OK) {
        setState(*stream, engineStream::Stopped);
        return lastError::fail(error, FALSE);
    }
    stream->attached = true;
    return succeed(TRUE);
}

BOOL BASS_ChannelPause(DWORD handle)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    audioOutput *output = core().output.get();
    outputLocker locked(output);
    const engineStream::State state = stateOf(*stream);
    if (state == engineStream::Paused)
        return lastError::fail(BASS_ERROR_ALREADY, FALSE);
    if (state != engineStream::Playing)
        return lastError::fail(BASS_ERROR_NOPLAY, FALSE);
    setState(*stream, engineStream::Paused);
    output->pause(*stream);
    return succeed(TRUE);
}

BOOL BASS_ChannelStop(DWORD handle)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    core().release(*stream);
    setState(*stream, engineStream::Stopped);
    return succeed(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail<DWORD>(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    switch (stateOf(*stream)) {
    case engineStream::Playing:
        return succeed<DWORD>(BASS_ACTIVE_PLAYING);
    case engineStream::Paused:
        return succeed<DWORD>(BASS_ACTIVE_PAUSED);
    default:
        return succeed<DWORD>(BASS_ACTIVE_STOPPED);
    }
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, failedPosition);
    if (mode != BASS_POS_BYTE)
        return lastError::fail(BASS_ERROR_NOTAVAIL, failedPosition);
    return succeed<QWORD>(stream->length * static_cast<QWORD>(stream->frameBytes()));
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, failedPosition);
    if (mode != BASS_POS_BYTE)
        return lastError::fail(BASS_ERROR_NOTAVAIL, failedPosition);
    const uint64_t frame = throughOutput<uint64_t>(
        *stream, [](audioOutput &output, engineStream &playing) { return output.position(playing); },
        [](engineStream &idle) { return idle.decodePos; });
    return succeed<QWORD>(frame * static_cast<QWORD>(stream->frameBytes()));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    if (mode != BASS_POS_BYTE)
        return lastError::fail(BASS_ERROR_NOTAVAIL, FALSE);
    const uint64_t frame = pos / static_cast<QWORD>(stream->frameBytes());
    if (frame > stream->length)
        return lastError::fail(BASS_ERROR_POSITION, FALSE);
    const bool moved = throughOutput<bool>(
        *stream, [frame](audioOutput &output, engineStream &playing) { return output.seek(playing, frame); },
        [frame](engineStream &idle) { return idle.seekTo(frame); });
    if (!moved)
        return lastError::fail(BASS_ERROR_POSITION, FALSE);
    return succeed(TRUE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, -1.0);
    const QWORD frames = pos / static_cast<QWORD>(stream->frameBytes());
    return succeed(static_cast<double>(frames) / stream->rate);
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, failedPosition);
    if (!(pos >= 0.0) || !std::isfinite(pos))
        return lastError::fail(BASS_ERROR_ILLPARAM, failedPosition);
    // Whole frames; a product a rounding error short of a whole frame counts as that frame, so
    // seconds -> bytes -> seconds gives back the seconds.
    const double exact = pos * stream->rate;
    const double nearest = std::round(exact);
    const QWORD frames = static_cast<QWORD>(std::fabs(exact - nearest) < 1e-6 ? nearest : std::floor(exact));
    return succeed<QWORD>(frames * static_cast<QWORD>(stream->frameBytes()));
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    if (attrib != BASS_ATTRIB_VOL)
        return lastError::fail(BASS_ERROR_ILLTYPE, FALSE);
    if (std::isnan(value))
        return lastError::fail(BASS_ERROR_ILLPARAM, FALSE);
    // The output applies it to every sample it writes from now on, and is told in case it holds
    // samples at the old volume.
    const float volume = std::min(1.0f, std::max(0.0f, value));
    if (stream->volume.exchange(volume) != volume) {
        throughOutput<void>(
            *stream, [](audioOutput &output, engineStream &playing) { output.volumeChanged(playing); },
            [](engineStream &) {});
    }
    return succeed(TRUE);
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float *value)
{
    channel stream(handle);
    if (!stream)
        return lastError::fail(BASS_ERROR_HANDLE, FALSE);
    if (attrib != BASS_ATTRIB_VOL)
        return lastError::fail(BASS_ERROR_ILLTYPE, FALSE);
    if (!value)
        return lastError::fail(BASS_ERROR_ILLPARAM, FALSE);
    *value = stream->volume.load();
    return succeed(TRUE);
}

const char *RUVO_StreamGetFile(HSTREAM handle)
{
    // A copy per thread, taken while the stream is held: the import worker reads the file by this
    // path while the GUI thread may free the stream (closing the window stops the engine), and the
    // stream's own text would then be gone under the tag reader.
    thread_local std::string path;
    channel stream(handle);
    if (!stream)
        return lastError::fail<const char *>(BASS_ERROR_HANDLE, nullptr);
    path = stream->path;
    return succeed(path.c_str());
}

} // extern "C"
