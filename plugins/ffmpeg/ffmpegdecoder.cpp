#include "ffmpegdecoder.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

std::atomic<uint64_t> ffmpegPacketsDecoded{0};

namespace {

// The demuxers this plug-in answers for, by FFmpeg's names.
bool acceptedContainer(const char *names)
{
    static const char *const accepted[] = {"mov", "mp4", "m4a", "aac", "asf", "ape", "wv"};
    std::string list(names ? names : "");
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        for (const char *wanted : accepted) {
            if (name == wanted)
                return true;
        }
        start = comma + 1;
    }
    return false;
}

} // namespace

std::unique_ptr<ffmpegDecoder> ffmpegDecoder::open(const char *path)
{
    std::unique_ptr<ffmpegDecoder> opened(new ffmpegDecoder);
    if (!opened->setUp(path))
        return nullptr;
    return opened;
}

ffmpegDecoder::~ffmpegDecoder()
{
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&converter);
    av_channel_layout_uninit(&outputLayout);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}

bool ffmpegDecoder::setUp(const char *path)
{
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return false;
    if (!acceptedContainer(format->iformat->name) || avformat_find_stream_info(format, nullptr) < 0)
        return false;
    const AVCodec *decoderCodec = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
    if (streamIndex < 0 || !decoderCodec)
        return false;
    AVStream *stream = format->streams[streamIndex];
    codec = avcodec_alloc_context3(decoderCodec);
    if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
        avcodec_open2(codec, decoderCodec, nullptr) < 0)
        return false;
    if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
        return false;
    sampleRate = static_cast<uint32_t>(codec->sample_rate);
    channelCount = static_cast<uint32_t>(codec->ch_layout.nb_channels);
    timeBase = stream->time_base;

    // Same rate and channels, only the sample format changes; FFmpeg's native channel order is
    // the WAVE order the engine wants. A layout in no known order is taken as the default one.
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&outputLayout, &codec->ch_layout);
    else
        av_channel_layout_default(&outputLayout, codec->ch_layout.nb_channels);
    if (!convertFrom(codec->ch_layout, codec->sample_fmt, codec->sample_rate))
        return false;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!packet || !frame)
        return false;

    // MP4 and WavPack give their length in samples. Raw AAC only estimates it, but its packets
    // carry exact durations, so it is counted from them without decoding. With stamps coarser
    // than a sample the durations are as coarse: such files (WMA) are decoded once to count them.
    const AVRational samples = {1, codec->sample_rate};
    sampleStamps =
        timeBase.num > 0 && timeBase.den > 0 && timeBase.den % (int64_t(timeBase.num) * codec->sample_rate) == 0;
    const bool exact =
        sampleStamps && stream->duration > 0 && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    if (exact)
        frameCount = uint64_t(av_rescale_q(stream->duration, timeBase, samples));
    else if (sampleStamps && (frameCount = countPackets()) == 0 && !rewind())
        return false;
    if (frameCount == 0)
        frameCount = countFrames();
    return frameCount > 0 && seek(0);
}

bool ffmpegDecoder::convertFrom(const AVChannelLayout &layout, int sampleFormat, int rate)
{
    AVChannelLayout input = {};
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&input, &layout);
    else
        av_channel_layout_default(&input, layout.nb_channels);
    swr_free(&converter);
    const int made = swr_alloc_set_opts2(&converter, &outputLayout, AV_SAMPLE_FMT_S16, int(sampleRate), &input,
                                         AVSampleFormat(sampleFormat), rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    const bool ready = made >= 0 && swr_init(converter) >= 0;
    // A failed set-up is tried again with the next block rather than used.
    inputChannels = ready ? layout.nb_channels : 0;
    inputFormat = sampleFormat;
    inputRate = rate;
    return ready;
}

uint64_t ffmpegDecoder::countPackets()
{
    int64_t ticks = 0;
    while (av_read_frame(format, packet) >= 0) {
        const bool ours = packet->stream_index == streamIndex;
        const int64_t duration = packet->duration;
        av_packet_unref(packet);
        if (!ours)
            continue;
        if (duration <= 0)
            return 0;
        ticks += duration;
    }
    return uint64_t(av_rescale_q(ticks, timeBase, AVRational{1, codec->sample_rate}));
}

uint64_t ffmpegDecoder::countFrames()
{
    uint64_t total = 0;
    int64_t previousStamp = AV_NOPTS_VALUE;
    while (decodeMore()) {
        // Only a block whose stamp no block before it has can be found again after a seek.
        const int64_t stamp = blockStamp;
        const int64_t spacing = codec->sample_rate;
        if (!sampleStamps && stamp != AV_NOPTS_VALUE && (previousStamp == AV_NOPTS_VALUE || stamp > previousStamp) &&
            int64_t(total) >= (landmarks.empty() ? spacing : landmarks.back().second + spacing))
            landmarks.emplace_back(stamp, int64_t(total));
        if (stamp != AV_NOPTS_VALUE)
            previousStamp = stamp;
        total += (pending.size() - next) / channelCount;
        pending.clear();
        next = 0;
    }
    return total;
}

bool ffmpegDecoder::decodeMore()
{
    while (true) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            const int64_t stamp = frame->best_effort_timestamp;
            if (seekTarget >= 0 && awaitedStamp != AV_NOPTS_VALUE) {
                if (stamp != AV_NOPTS_VALUE && stamp < awaitedStamp) {
                    av_frame_unref(frame);
                    continue;
                }
                // The landmark's block did not come: only decoding from the start places the blocks.
                if (stamp != awaitedStamp) {
                    av_frame_unref(frame);
                    if (!rewind())
                        return false;
                    continue;
                }
                pendingFrame = awaitedFrame;
                awaitedStamp = AV_NOPTS_VALUE;
            } else if (seekTarget >= 0 && sampleStamps && stamp != AV_NOPTS_VALUE) {
                pendingFrame = av_rescale_q(stamp, timeBase, AVRational{1, codec->sample_rate});
            }
            blockStamp = stamp;
            const bool sameShape = frame->ch_layout.nb_channels == inputChannels && frame->format == inputFormat &&
                                   frame->sample_rate == inputRate;
            if ((!sameShape || !converter) && !convertFrom(frame->ch_layout, frame->format, frame->sample_rate)) {
                av_frame_unref(frame);
                continue;
            }
            const int room = swr_get_out_samples(converter, frame->nb_samples);
            const size_t start = pending.size();
            pending.resize(start + size_t(std::max(room, 0)) * channelCount);
            auto *out = reinterpret_cast<uint8_t *>(pending.data() + start);
            const int converted = swr_convert(converter, &out, std::max(room, 0),
                                              const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            pending.resize(start + size_t(std::max(converted, 0)) * channelCount);
            if (seekTarget >= 0) {
                // Drop what comes before the frame the seek asked for.
                const int64_t skip = seekTarget - pendingFrame;
                const int64_t available = int64_t((pending.size() - next) / channelCount);
                if (skip >= available) {
                    pending.clear();
                    next = 0;
                    pendingFrame += available;
                    continue;
                }
                if (skip > 0)
                    next += size_t(skip) * channelCount;
                seekTarget = -1;
            }
            return true;
        }
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN))
            return false;
        if (inputDone)
            return false;
        // The decoder wants the next packet of our stream.
        int readResult = 0;
        while ((readResult = av_read_frame(format, packet)) >= 0 && packet->stream_index != streamIndex)
            av_packet_unref(packet);
        if (readResult < 0) {
            inputDone = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        const int sent = avcodec_send_packet(codec, packet);
        ffmpegPacketsDecoded.fetch_add(1, std::memory_order_relaxed);
        av_packet_unref(packet);
        // A damaged packet is skipped; the decoder carries on with the next.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return false;
    }
}

long ffmpegDecoder::read(int16_t *buffer, long frames)
{
    long total = 0;
    while (total < frames) {
        size_t available = (pending.size() - next) / channelCount;
        if (available == 0) {
            pending.clear();
            next = 0;
            if (!decodeMore())
                break;
            continue;
        }
        available = std::min(available, size_t(frames - total));
        std::memcpy(buffer + size_t(total) * channelCount, pending.data() + next,
                    available * channelCount * sizeof(int16_t));
        next += available * channelCount;
        total += static_cast<long>(available);
    }
    return total;
}

bool ffmpegDecoder::seek(uint64_t target)
{
    // Lossy codecs overlap each block with the one before: decoding starts a few blocks early and
    // the frames before the target are dropped, so the first ones after a seek are whole.
    const int64_t preroll = 8192;
    const int64_t start = int64_t(target) - preroll;
    // Near the start, go to the very first packet: in an M4A file that is the encoder's priming
    // packet, stamped before 0, which the first audible block overlaps with. Coarse stamps cannot
    // say where a block starts: such files jump to the landmark before the last one at or before
    // the start (the decoder may give nothing for the first packets after a jump), and the last
    // one's block then places the blocks after it. Without landmarks they decode from the start.
    awaitedStamp = AV_NOPTS_VALUE;
    bool moved = false;
    if (start > 0 && sampleStamps) {
        moved = av_seek_frame(format, streamIndex, av_rescale_q(start, AVRational{1, codec->sample_rate}, timeBase),
                              AVSEEK_FLAG_BACKWARD) >= 0;
    } else if (start > 0) {
        const auto after = std::upper_bound(
            landmarks.begin(), landmarks.end(), start,
            [](int64_t frame, const std::pair<int64_t, int64_t> &landmark) { return frame < landmark.second; });
        if (after - landmarks.begin() >= 2 &&
            av_seek_frame(format, streamIndex, (after - 2)->first, AVSEEK_FLAG_BACKWARD) >= 0) {
            moved = true;
            awaitedStamp = (after - 1)->first;
            awaitedFrame = (after - 1)->second;
        }
    }
    if (moved)
        emptyDecoder();
    else if (!rewind())
        return false;
    seekTarget = int64_t(target);
    return true;
}

bool ffmpegDecoder::rewind()
{
    if (avformat_seek_file(format, streamIndex, INT64_MIN, INT64_MIN, 0, 0) < 0)
        return false;
    awaitedStamp = AV_NOPTS_VALUE;
    // A flushed AAC decoder still windows its next block by the shape of the last one it saw, so
    // the first block would differ from that of a fresh decoder; from the start there is no
    // block before it to absorb that, so the decoder is made anew.
    AVCodecContext *fresh = avcodec_alloc_context3(codec->codec);
    if (fresh && avcodec_parameters_to_context(fresh, format->streams[streamIndex]->codecpar) >= 0 &&
        avcodec_open2(fresh, codec->codec, nullptr) >= 0)
        std::swap(codec, fresh);
    avcodec_free_context(&fresh);
    emptyDecoder();
    return true;
}

void ffmpegDecoder::emptyDecoder()
{
    avcodec_flush_buffers(codec);
    if (converter) {
        swr_close(converter);
        swr_init(converter);
    }
    pending.clear();
    next = 0;
    inputDone = false;
    // Frames without a time stamp count on from the start of the file.
    pendingFrame = 0;
}
