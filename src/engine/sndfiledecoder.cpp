/*
 * Decodes WAV-family and AIFF files into 16-bit frames through libsndfile. open() refuses other
 * container types and files that are unseekable or report no channels, no rate or a negative
 * length, then hands the handle to a decoder that closes it on destruction; read() and seek() pass
 * straight through in frames.
 */
#include "sndfiledecoder.h"

#include "audiolibraries.h"

sndfileDecoder::~sndfileDecoder()
{
    sndfile.sf_close(file);
}

std::unique_ptr<decoder> sndfileDecoder::open(const std::string &path)
{
    if (!loadSndfile())
        return nullptr;
    SF_INFO info = {};
    SNDFILE *file = sndfile.sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return nullptr;
    // Masking keeps only the container type, so the sample encoding inside does not matter.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool ours = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                      major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF;
    if (!ours || info.channels < 1 || info.samplerate < 1 || info.frames < 0 || !info.seekable) {
        sndfile.sf_close(file);
        return nullptr;
    }
    std::unique_ptr<sndfileDecoder> opened(new sndfileDecoder(file));
    opened->sampleRate = info.samplerate;
    opened->channelCount = info.channels;
    opened->frameCount = static_cast<uint64_t>(info.frames);
    return opened;
}

long sndfileDecoder::read(int16_t *buffer, long frames)
{
    // A short data chunk simply ends early: whatever libsndfile cannot read is the end.
    const sf_count_t got = sndfile.sf_readf_short(file, buffer, frames);
    return got > 0 ? static_cast<long>(got) : 0;
}

bool sndfileDecoder::seek(uint64_t frame)
{
    return sndfile.sf_seek(file, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
}
