#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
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
    // The length from the packets' durations, read without decoding; 0 when a packet has none.
    uint64_t countPackets();
    // The length by decoding the whole file; notes landmarks on the way when stamps are coarse.
    uint64_t countFrames();
    // Back to the first packet, with the decoder and converter emptied.
    bool rewind();
    // Forgets what the decoder and converter hold, after the input has moved.
    void emptyDecoder();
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
    // Every sample is a whole number of time stamp ticks, so a block's stamp says exactly which
    // frame it starts at.
    bool sampleStamps = false;
    // With coarser stamps (WMA counts milliseconds): the stamp of a block met while counting and
    // the frame it starts at, about one a second, for seeks to start from.
    std::vector<std::pair<int64_t, int64_t>> landmarks;
    // After a seek to a landmark: its block, which places the blocks after it; those before it
    // are dropped.
    int64_t awaitedStamp = AV_NOPTS_VALUE;
    int64_t awaitedFrame = 0;
    // The stamp of the block decodeMore() added last.
    int64_t blockStamp = AV_NOPTS_VALUE;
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

// Packets handed to FFmpeg's decoders by every decoder of this library, for the tests to see how
// much an open or a seek decodes.
extern std::atomic<uint64_t> ffmpegPacketsDecoded;
