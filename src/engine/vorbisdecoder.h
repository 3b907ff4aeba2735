#pragma once

#include "decoder.h"

#include <memory>
#include <string>
#include <vorbis/vorbisfile.h>

// OGG Vorbis through libvorbisfile, which seeks to the exact sample.
class vorbisDecoder : public decoder
{
public:
    static std::unique_ptr<decoder> open(const std::string &path);
    ~vorbisDecoder() override;

    long read(int16_t *buffer, long frames) override;
    bool seek(uint64_t frame) override;

private:
    vorbisDecoder() = default;

    OggVorbis_File file = {};
};
