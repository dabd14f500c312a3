#include "native/varnel_media/AudioShared.h"

#include <algorithm>

#include "native/varnel_media/FfmpegCompat.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace varnel_media {
namespace {

constexpr int kDefaultFrameSize = 1024;

// Containers without a channel mask (WAV, raw PCM) report only a count; encoders and the
// resampler need a real layout.
int copyLayout(AVChannelLayout* into, const AVChannelLayout* from)
{
    if (from->order == AV_CHANNEL_ORDER_UNSPEC || from->order == AV_CHANNEL_ORDER_CUSTOM) {
        av_channel_layout_default(into, from->nb_channels > 0 ? from->nb_channels : 1);
        return 0;
    }
    return av_channel_layout_copy(into, from);
}

int writePackets(AVFormatContext* output, AVCodecContext* encoder, int output_index)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    for (;;) {
        int rc = avcodec_receive_packet(encoder, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0)
            return rc;
        packet->stream_index = output_index;
        av_packet_rescale_ts(packet.get(), encoder->time_base,
            output->streams[output_index]->time_base);
        rc = av_interleaved_write_frame(output, packet.get());
        av_packet_unref(packet.get());
        if (rc < 0)
            return rc;
    }
}

int encode(AVFormatContext* output, AVCodecContext* encoder, int output_index, AVFrame* frame)
{
    const int rc = avcodec_send_frame(encoder, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return rc;
    return writePackets(output, encoder, output_index);
}

// Writes whole encoder frames from the FIFO; with last set, also the shorter rest.
int drainFifo(AVFormatContext* output, AVCodecContext* encoder, int output_index,
    AudioTrack& track, bool last)
{
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : kDefaultFrameSize;
    for (;;) {
        const int queued = av_audio_fifo_size(track.fifo.get());
        if (queued <= 0 || (queued < frameSize && !last))
            return 0;
        const int count = std::min(queued, frameSize);
        FramePtr frame;
        int rc = read_fifo_frame(track.fifo.get(), encoder, count, frame);
        if (rc < 0)
            return rc;
        frame->pts = track.next_pts;
        track.next_pts += count;
        rc = encode(output, encoder, output_index, frame.get());
        if (rc < 0)
            return rc;
    }
}

// Resamples frame (NULL flushes the resampler) into the FIFO.
int queueSamples(const AVCodecContext* encoder, AudioTrack& track, const AVFrame* frame)
{
    if (!track.resampler) {
        if (!frame)
            return 0;
        SwrContext* raw = nullptr;
        AVChannelLayout inLayout{};
        int rc = copyLayout(&inLayout, &frame->ch_layout);
        if (rc < 0)
            return VM_ERROR;
        rc = allocResampler(&raw, &encoder->ch_layout, encoder->sample_fmt,
            encoder->sample_rate, &inLayout, static_cast<AVSampleFormat>(frame->format),
            frame->sample_rate);
        av_channel_layout_uninit(&inLayout);
        track.resampler.reset(raw);
        if (rc < 0 || !raw || swr_init(raw) < 0)
            return VM_ERROR;
    }
    SwrContext* swr = track.resampler.get();
    const int inRate = frame ? frame->sample_rate : encoder->sample_rate;
    const int inSamples = frame ? frame->nb_samples : 0;
    const int64_t wanted = av_rescale_rnd(swr_get_delay(swr, inRate) + inSamples,
        encoder->sample_rate, inRate, AV_ROUND_UP);
    if (wanted <= 0)
        return 0;
    if (wanted > track.converted_capacity) {
        av_frame_unref(track.converted.get());
        track.converted->nb_samples = static_cast<int>(wanted);
        track.converted->format = encoder->sample_fmt;
        track.converted->sample_rate = encoder->sample_rate;
        if (av_channel_layout_copy(&track.converted->ch_layout, &encoder->ch_layout) < 0
            || av_frame_get_buffer(track.converted.get(), 0) < 0) {
            track.converted_capacity = 0;
            return VM_ERROR;
        }
        track.converted_capacity = static_cast<int>(wanted);
    }
    const int made = swr_convert(swr, track.converted->data, static_cast<int>(wanted),
        frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (made < 0)
        return made;
    if (made > 0
        && av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(track.converted->data),
               made) < made)
        return AVERROR(ENOMEM);
    return 0;
}

// Takes every frame the decoder has ready into the FIFO and encodes whole frames.
int receiveDecoded(AVFormatContext* output, AVCodecContext* decoder, AVCodecContext* encoder,
    int output_index, AudioTrack& track)
{
    for (;;) {
        int rc = avcodec_receive_frame(decoder, track.decoded.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0)
            return 0; // a frame that does not decode is skipped
        rc = queueSamples(encoder, track, track.decoded.get());
        av_frame_unref(track.decoded.get());
        if (rc < 0)
            return rc;
        rc = drainFifo(output, encoder, output_index, track, false);
        if (rc < 0)
            return rc;
    }
}

} // namespace

int read_fifo_frame(AVAudioFifo* fifo, const AVCodecContext* encoder, int count, FramePtr& frame)
{
    frame.reset(av_frame_alloc());
    if (!frame)
        return AVERROR(ENOMEM);
    frame->nb_samples = count;
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    int rc = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (rc < 0)
        return rc;
    rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0)
        return rc;
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) < count)
        return AVERROR(EIO);
    return 0;
}

int open_audio_decoder(AVFormatContext* input, CodecPtr& decoder, int& stream_index)
{
    const AVCodec* codec = nullptr;
    stream_index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_index < 0)
        return stream_index;
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder)
        return AVERROR(ENOMEM);
    int rc = avcodec_parameters_to_context(decoder.get(), input->streams[stream_index]->codecpar);
    if (rc < 0)
        return rc;
    decoder->pkt_timebase = input->streams[stream_index]->time_base;
    rc = avcodec_open2(decoder.get(), codec, nullptr);
    return rc < 0 ? rc : 0;
}

int setup_audio_encoder(AVFormatContext* output, CodecPtr& encoder,
    const AVCodecContext* decoder, int64_t bit_rate)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return VM_ERROR;
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder)
        return AVERROR(ENOMEM);
    const AVSampleFormat* formats = encoderSampleFormats(codec);
    encoder->sample_fmt = formats ? formats[0] : AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = bit_rate;
    encoder->sample_rate = decoder->sample_rate;
    int rc = copyLayout(&encoder->ch_layout, &decoder->ch_layout);
    if (rc < 0)
        return rc;
    encoder->time_base = AVRational{1, decoder->sample_rate};
    if (wantsGlobalHeader(output))
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(encoder.get(), codec, nullptr);
    if (rc < 0)
        return rc;
    return addEncoderStream(output, encoder.get());
}

int prepare_audio_track(AudioTrack& track, const AVCodecContext* encoder)
{
    track.fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 1));
    track.decoded.reset(av_frame_alloc());
    track.converted.reset(av_frame_alloc());
    if (!track.fifo || !track.decoded || !track.converted)
        return AVERROR(ENOMEM);
    return 0;
}

int process_audio_packet(AVFormatContext* output, AVCodecContext* decoder,
    AVCodecContext* encoder, const AVPacket* packet, int output_index, AudioTrack& track)
{
    if (avcodec_send_packet(decoder, packet) < 0)
        return 0; // a packet the decoder refuses is skipped
    return receiveDecoded(output, decoder, encoder, output_index, track);
}

int flush_audio_encoder(AVFormatContext* output, AVCodecContext* decoder,
    AVCodecContext* encoder, int output_index, AudioTrack& track)
{
    // Frame-threaded and delayed decoders still hold the last frames of the input.
    int rc = 0;
    if (avcodec_send_packet(decoder, nullptr) >= 0)
        rc = receiveDecoded(output, decoder, encoder, output_index, track);
    if (rc >= 0)
        rc = queueSamples(encoder, track, nullptr);
    if (rc >= 0)
        rc = drainFifo(output, encoder, output_index, track, true);
    if (rc >= 0)
        rc = encode(output, encoder, output_index, nullptr);
    return rc < 0 ? rc : 0;
}

} // namespace varnel_media
