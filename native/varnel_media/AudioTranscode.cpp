// Audio files: re-encoding to AAC, re-wrapping Opus into another container, and the
// duration and waveform of a file.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "native/varnel_media/AudioShared.h"
#include "native/varnel_media/FfmpegCompat.h"
#include "native/varnel_media/Guard.h"
#include "native/varnel_media/Log.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace varnel_media {
namespace {

constexpr int kOpusHeadBytes = 19;
constexpr int kOpusSampleRate = 48000;
constexpr int64_t kOpusDefaultPacket = 960; // 20 ms at 48 kHz
constexpr int kMetaRate = 16000;
constexpr size_t kMetaFirstCapacity = 1048576;

int compress(const char* inputPath, const char* outputPath, int32_t bitRate)
{
    InputPtr input;
    if (!inputPath || !outputPath || openInput(inputPath, input) < 0)
        return VM_ERROR;
    int rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0)
        return rc;
    CodecPtr decoder;
    int streamIndex = -1;
    rc = open_audio_decoder(input.get(), decoder, streamIndex);
    if (rc < 0)
        return rc;

    OutputPtr output;
    rc = allocOutput(outputPath, output);
    if (rc < 0)
        return rc;
    CodecPtr encoder;
    rc = setup_audio_encoder(output.get(), encoder, decoder.get(), bitRate);
    if (rc < 0)
        return rc;
    rc = openOutputFile(output.get(), outputPath);
    if (rc < 0)
        return rc;

    // From here on a failure leaves a file the caller could take for a result.
    auto fail = [&](int code) {
        output.reset();
        std::remove(outputPath);
        return code;
    };
    rc = avformat_write_header(output.get(), nullptr);
    if (rc < 0)
        return fail(rc);
    AudioTrack track;
    PacketPtr packet(av_packet_alloc());
    if (!packet || prepare_audio_track(track, encoder.get()) < 0)
        return fail(AVERROR(ENOMEM));
    for (;;) {
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return fail(rc);
        if (packet->stream_index == streamIndex)
            rc = process_audio_packet(output.get(), decoder.get(), encoder.get(), packet.get(), 0,
                track);
        av_packet_unref(packet.get());
        if (rc < 0)
            return fail(rc);
    }
    rc = flush_audio_encoder(output.get(), decoder.get(), encoder.get(), 0, track);
    if (rc < 0)
        return fail(rc);
    rc = av_write_trailer(output.get());
    if (rc < 0)
        return fail(rc);
    output.reset();
    return VM_OK;
}

// RFC 7845 identification header for a stream whose container carries none (CAF).
int synthesiseOpusHead(AVCodecParameters* par)
{
    auto* head = static_cast<uint8_t*>(av_mallocz(kOpusHeadBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!head)
        return VM_ERROR;
    std::memcpy(head, "OpusHead", 8);
    head[8] = 1;
    head[9] = static_cast<uint8_t>(par->ch_layout.nb_channels & 0xFF);
    head[12] = kOpusSampleRate & 0xFF;
    head[13] = (kOpusSampleRate >> 8) & 0xFF;
    head[14] = (kOpusSampleRate >> 16) & 0xFF;
    head[15] = (kOpusSampleRate >> 24) & 0xFF;
    av_freep(&par->extradata);
    par->extradata = head;
    par->extradata_size = kOpusHeadBytes;
    return 0;
}

int remux(const char* inputPath, const char* outputPath)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return VM_ERROR;
    InputPtr input;
    if (!inputPath || openInput(inputPath, input) < 0) {
        logLine("FFMPEG: Failed to open input file: %s", inputPath ? inputPath : "(null)");
        return VM_ERROR;
    }
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        logLine("FFMPEG: Failed to find stream info");
        return VM_ERROR;
    }
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        logLine("FFMPEG: No audio stream found in: %s", inputPath);
        return VM_ERROR;
    }
    AVStream* in = input->streams[index];
    if (in->codecpar->codec_id != AV_CODEC_ID_OPUS) {
        logLine("FFMPEG: Remux requires an Opus input stream");
        return VM_ERROR;
    }
    OutputPtr output;
    if (!outputPath || allocOutput(outputPath, output) < 0) {
        logLine("FFMPEG: Failed to allocate output context for: %s",
            outputPath ? outputPath : "(null)");
        return VM_ERROR;
    }
    AVStream* out = avformat_new_stream(output.get(), nullptr);
    if (!out) {
        logLine("FFMPEG: Failed to create new output stream");
        return VM_ERROR;
    }
    if (avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
        logLine("FFMPEG: Failed to copy codec parameters");
        return VM_ERROR;
    }
    out->codecpar->codec_tag = 0;
    out->time_base = AVRational{1, kOpusSampleRate};
    if (out->codecpar->extradata_size < kOpusHeadBytes && synthesiseOpusHead(out->codecpar) < 0)
        return VM_ERROR;
    if (openOutputFile(output.get(), outputPath) < 0) {
        logLine("FFMPEG: Failed to open output file for writing: %s", outputPath);
        return VM_ERROR;
    }
    if (avformat_write_header(output.get(), nullptr) < 0) {
        logLine("FFMPEG: Failed to write format header");
        return VM_ERROR;
    }
    int64_t counter = 0;
    for (;;) {
        const int rc = av_read_frame(input.get(), packet.get());
        if (rc < 0)
            break;
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->stream_index = 0;
        packet->pos = -1;
        if (packet->pts == AV_NOPTS_VALUE || packet->dts == AV_NOPTS_VALUE) {
            if (packet->duration < 1)
                packet->duration = kOpusDefaultPacket;
            packet->pts = packet->dts = counter;
            counter += packet->duration;
        } else {
            av_packet_rescale_ts(packet.get(), in->time_base, out->time_base);
            counter = packet->pts + (packet->duration < 1 ? kOpusDefaultPacket : packet->duration);
        }
        const int written = av_interleaved_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        if (written < 0) {
            logLine("FFMPEG: Failed to write packet");
            return VM_ERROR;
        }
    }
    if (av_write_trailer(output.get()) < 0) {
        logLine("FFMPEG: Failed to write format trailer");
        return VM_ERROR;
    }
    return VM_OK;
}

struct MetaReader
{
    ResamplerPtr resampler;
    std::vector<int16_t> samples;
    size_t capacity = kMetaFirstCapacity;

    int take(const AVFrame* frame)
    {
        if (!resampler) {
            SwrContext* raw = nullptr;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            AVChannelLayout in{};
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
            else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
                return VM_ERROR;
            const int rc = allocResampler(&raw, &mono, AV_SAMPLE_FMT_S16, kMetaRate, &in,
                static_cast<AVSampleFormat>(frame->format), frame->sample_rate);
            av_channel_layout_uninit(&in);
            resampler.reset(raw);
            if (rc < 0 || !raw || swr_init(raw) < 0)
                return VM_ERROR;
        }
        const int inRate = frame->sample_rate;
        const int64_t wanted = av_rescale_rnd(swr_get_delay(resampler.get(), inRate)
                + frame->nb_samples, kMetaRate, inRate, AV_ROUND_UP);
        if (wanted <= 0)
            return 0;
        const size_t used = samples.size();
        while (used + static_cast<size_t>(wanted) > capacity)
            capacity *= 2;
        samples.reserve(capacity);
        samples.resize(used + static_cast<size_t>(wanted));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data() + used)};
        const int made = swr_convert(resampler.get(), out, static_cast<int>(wanted),
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        samples.resize(used + static_cast<size_t>(std::max(made, 0)));
        return 0;
    }
};

void peakLevels(const std::vector<int16_t>& samples, uint8_t* peaks, int32_t count)
{
    if (count < 1)
        return;
    const size_t n = samples.size();
    if (n == 0) {
        std::memset(peaks, 0, static_cast<size_t>(count));
        return;
    }
    const size_t c = static_cast<size_t>(count);
    const size_t per = n >= c ? n / c : 1;
    std::vector<int> levels(c, 0);
    int loudest = 0;
    for (size_t i = 0; i < c; ++i) {
        const size_t from = i * per;
        const size_t to = i == c - 1 ? n : std::min(from + per, n);
        int level = 0;
        for (size_t k = from; k < to; ++k)
            level = std::max(level, std::min(32767, std::abs(static_cast<int>(samples[k]))));
        levels[i] = level;
        loudest = std::max(loudest, level);
    }
    for (size_t i = 0; i < c; ++i)
        peaks[i] = loudest > 0 ? static_cast<uint8_t>(levels[i] * 100 / loudest) : 0;
}

int meta(const char* path, double* seconds, uint8_t* peaks, int32_t count)
{
    InputPtr input;
    if (!path || openInput(path, input) < 0)
        return VM_ERROR;
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return VM_ERROR;
    CodecPtr decoder;
    int index = -1;
    if (open_audio_decoder(input.get(), decoder, index) < 0)
        return VM_ERROR;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return VM_ERROR;
    const bool containerKnowsDuration = input->duration > 0;
    if (seconds)
        *seconds = containerKnowsDuration ? static_cast<double>(input->duration) / 1000000.0 : 0.0;

    MetaReader reader;
    reader.samples.reserve(kMetaFirstCapacity);
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            reader.take(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    if (avcodec_send_packet(decoder.get(), nullptr) >= 0)
        receive();
    // Without a container duration the decoded length is the best answer there is.
    if (seconds && !containerKnowsDuration)
        *seconds = static_cast<double>(reader.samples.size()) / kMetaRate;
    if (peaks)
        peakLevels(reader.samples, peaks, count);
    return VM_OK;
}

} // namespace
} // namespace varnel_media

extern "C" {

int32_t audio_compress(const char* input, const char* output, int32_t bitrate)
{
    return varnel_media::guardedCode([&] { return varnel_media::compress(input, output, bitrate); });
}

int32_t audio_remux(const char* input, const char* output)
{
    return varnel_media::guardedCode([&] { return varnel_media::remux(input, output); });
}

int32_t audio_meta(const char* path, double* seconds, uint8_t* peaks, int32_t count)
{
    return varnel_media::guardedCode(
        [&] { return varnel_media::meta(path, seconds, peaks, count); });
}

}
