/*
 * Opens MPEG audio through libmpg123, which is loaded at run time and initialised once per
 * process. Output is fixed to signed 16-bit at the stream's first rate and channel count, and the
 * whole file is scanned for its exact frame count. read loops over mpg123_read until the requested
 * bytes are filled, and seek asks for an exact sample offset.
 */
#include "mpegdecoder.h"

#include "audiolibraries.h"

#include <mutex>

namespace {

std::once_flag libraryReady;

} // namespace

mpegDecoder::~mpegDecoder()
{
    mpg123.mpg123_close(handle);
    mpg123.mpg123_delete(handle);
}

std::unique_ptr<decoder> mpegDecoder::open(const std::string &path)
{
    if (!loadMpg123())
        return nullptr;
    std::call_once(libraryReady, [] { mpg123.mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle *handle = mpg123.mpg123_new(nullptr, &error);
    if (!handle)
        return nullptr;
    // Owning the handle from here lets every early return below close and delete it through the
    // destructor.
    std::unique_ptr<mpegDecoder> opened(new mpegDecoder(handle));

    // Tags are read elsewhere; skipping ID3v2 here also keeps a huge picture tag out of memory.
    mpg123.mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    // Clears all formats, then allows every rate the library knows in mono and stereo but only as
    // signed 16-bit, the sample type read fills.
    mpg123.mpg123_format_none(handle);
    const long *rates = nullptr;
    size_t rateCount = 0;
    mpg123.mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123.mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (mpg123.mpg123_open(handle, path.c_str()) != MPG123_OK)
        return nullptr;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123.mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
        return nullptr;
    // Lock the format: a stream that changes rate halfway would otherwise change under the output.
    mpg123.mpg123_format_none(handle);
    mpg123.mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
    if (mpg123.mpg123_scan(handle) != MPG123_OK)
        return nullptr;
    // After the scan, the length counts samples per channel, that is frames. A zero or negative
    // length is refused.
    const off_t frames = mpg123.mpg123_length(handle);
    if (frames <= 0)
        return nullptr;
    opened->sampleRate = static_cast<int>(rate);
    opened->channelCount = channels;
    opened->frameCount = static_cast<uint64_t>(frames);
    return opened;
}

long mpegDecoder::read(int16_t *buffer, long frames)
{
    const size_t frameBytes = static_cast<size_t>(channelCount) * sizeof(int16_t);
    auto *out = reinterpret_cast<unsigned char *>(buffer);
    size_t total = 0;
    // For example, 1024 stereo frames at 4 bytes each ask for 4096 bytes.
    const size_t wanted = static_cast<size_t>(frames) * frameBytes;
    int idle = 0;
    while (total < wanted) {
        size_t done = 0;
        const int result = mpg123.mpg123_read(handle, out + total, wanted - total, &done);
        total += done;
        // A call that gives nothing without saying why is not repeated for ever.
        if ((result == MPG123_OK || result == MPG123_NEW_FORMAT) && (done > 0 || ++idle < 8))
            continue;
        // The end of the stream returns whatever was read so far.
        if (result == MPG123_DONE)
            break;
        // A failure with nothing read gives -1; a failure after some data returns that data as
        // whole frames.
        if (total == 0)
            return -1;
        break;
    }
    return static_cast<long>(total / frameBytes);
}

bool mpegDecoder::seek(uint64_t frame)
{
    // mpg123_seek returns the offset it reached, so success means it landed exactly on the frame.
    return mpg123.mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
}
