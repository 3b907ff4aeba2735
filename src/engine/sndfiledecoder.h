#pragma once

#include "decoder.h"

#include <memory>
#include <sndfile.h>
#include <string>

// WAV (also WAVE_FORMAT_EXTENSIBLE, RF64, W64) and AIFF/AIFC through libsndfile. Other formats
// libsndfile knows are refused here: MP3 and Vorbis have better decoders of their own, the rest
// belong to plug-ins.
class sndfileDecoder : public decoder
{
public:
    static std::unique_ptr<decoder> open(const std::string &path);
    ~sndfileDecoder() override;

    long read(int16_t *buffer, long frames) override;
    bool seek(uint64_t frame) override;

private:
    explicit sndfileDecoder(SNDFILE *file)
        : file(file)
    {}

    SNDFILE *file;
};
