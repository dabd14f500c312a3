#pragma once

// Owning handles for FFmpeg objects, so that every path out of a call frees what it made.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace varnel_media {

struct InputCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser
{
    void operator()(AVFormatContext* c) const
    {
        if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecCloser
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerCloser
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResamplerCloser
{
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoCloser
{
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerCloser>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerCloser>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoCloser>;

// Opens path for reading with no forced format or options; FFmpeg's code on failure.
inline int openInput(const char* path, InputPtr& out)
{
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, path, nullptr, nullptr);
    if (rc < 0)
        return rc;
    out.reset(raw);
    return 0;
}

// The output container guessed from the file name alone.
inline int allocOutput(const char* path, OutputPtr& out)
{
    AVFormatContext* raw = nullptr;
    const int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, path);
    if (rc < 0)
        return rc;
    if (!raw)
        return AVERROR(ENOMEM);
    out.reset(raw);
    return 0;
}

// Adds the output stream an opened encoder writes, with the encoder's parameters and time
// base. 0 or FFmpeg's code.
inline int addEncoderStream(AVFormatContext* output, const AVCodecContext* encoder)
{
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream)
        return AVERROR(ENOMEM);
    const int rc = avcodec_parameters_from_context(stream->codecpar, encoder);
    if (rc < 0)
        return rc;
    stream->time_base = encoder->time_base;
    return 0;
}

// Opens the output file unless the muxer writes none.
inline int openOutputFile(AVFormatContext* output, const char* path)
{
    if (output->oformat->flags & AVFMT_NOFILE)
        return 0;
    return avio_open(&output->pb, path, AVIO_FLAG_WRITE);
}

} // namespace varnel_media
