#pragma once

#include "decoder.h"

#include <memory>
#include <mpg123.h>
#include <string>

// MPEG audio layers 1, 2 and 3 through libmpg123. The whole file is scanned at open so that the
// length is exact even for a VBR file without a Xing header, whose first estimate can be off by
// more than half.
class mpegDecoder : public decoder
{
public:
    static std::unique_ptr<decoder> open(const std::string &path);
    ~mpegDecoder() override;

    long read(int16_t *buffer, long frames) override;
    bool seek(uint64_t frame) override;

private:
    explicit mpegDecoder(mpg123_handle *handle)
        : handle(handle)
    {}

    mpg123_handle *handle;
};
