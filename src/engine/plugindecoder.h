/*
 * Wraps one plug-in decoder state together with the plug-in's function table. The table is held by
 * reference, so it must stay valid, inside its loaded library, for the decoder's whole life.
 */
#pragma once

#include "decoder.h"
#include "plugininterface.h"

#include <memory>
#include <string>

// A file opened by a plug-in's decoder table.
class pluginDecoder : public decoder
{
public:
    static std::unique_ptr<decoder> open(const ruvoDecoderTable &table, const std::string &path);
    ~pluginDecoder() override;

    long read(int16_t *buffer, long frames) override;
    bool seek(uint64_t frame) override;

private:
    pluginDecoder(const ruvoDecoderTable &table, void *state)
        : table(table)
        , state(state)
    {}

    const ruvoDecoderTable &table;
    void *state;
};
