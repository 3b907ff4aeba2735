#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

// One file decoded through FFmpeg: M4A (AAC, ALAC), raw AAC, WMA, Monkey's Audio and WavPack.
// Other containers FFmpeg could read are refused, so that they reach no decoder by accident.
class ffmpegDecoder
{
public:
    static std::unique_ptr<ffmpegDecoder> open(const char *path);
    ~ffmpegDecoder();

    uint32_t rate() const { return sampleRate; }
    uint32_t channels() const { return channelCount; }
    uint64_t length() const { return frameCount; }

    long read(int16_t *buffer, long frames);
    bool seek(uint64_t frame);

private:
    ffmpegDecoder() = default;
    bool setUp(const char *path);
    // Decodes the next block into pending; false at the end or on an error.
    bool decodeMore();
    uint64_t countFrames();
    // Sets the converter up for blocks of this shape; its output stays the stream's announced one.
    bool convertFrom(const AVChannelLayout &layout, int sampleFormat, int rate);

    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *converter = nullptr;
    // What the converter takes and gives. A stream may change its channels or rate part-way (two
    // raw AAC files joined); each block is checked against the converter's input before it goes in.
    AVChannelLayout outputLayout = {};
    int inputChannels = 0;
    int inputFormat = -1;
    int inputRate = 0;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int streamIndex = -1;
    AVRational timeBase = {1, 1};
    // Time stamps count samples, so a block's stamp says exactly which frame it starts at.
    bool sampleStamps = false;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    uint64_t frameCount = 0;
    bool inputDone = false;
    // Converted frames not handed out yet; the first "next" samples are already gone.
    std::vector<int16_t> pending;
    size_t next = 0;
    // The frame that pending's next sample belongs to, once known after a seek.
    int64_t pendingFrame = 0;
    // After a seek: the frame the next read must start at.
    int64_t seekTarget = -1;
};
