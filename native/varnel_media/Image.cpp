// One picture into another file: the first frame of an input (image_compress) or the frame
// at a given time of a video (image_thumb), fitted into a box and encoded as the output's
// extension asks.

#include "native/varnel_media/Image.h"

#include <algorithm>

#include "native/varnel_media/FfmpegCompat.h"
#include "native/varnel_media/FfmpegHandles.h"
#include "native/varnel_media/Guard.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

namespace varnel_media {
namespace {

// Both calls run one pipeline: open the input and its video decoder, derive the encoder and output
// file from them, decode until a test accepts a frame, then encode that frame and close the
// container. ImageJob holds the handles for one call, and its open() needs the input first because
// the output's size and pixel format come from the decoder. compressImage and thumbnail differ
// only in the quality, the seek and the acceptance test passed to decodeUntil. Errors travel back
// as return codes, and the handles free everything on each early return.
constexpr int kThumbQuality = 85;
// A thumbnail accepts a frame up to this many milliseconds early, so for 1500 ms a frame stamped
// 1400 ms already counts.
constexpr int kThumbSlackMs = 100;

struct ImageInput
{
    InputPtr input;
    CodecPtr decoder;
    int stream = -1;
};

struct ImageOutput
{
    OutputPtr output;
    CodecPtr encoder;
};

// Fills the handles step by step and returns FFmpeg's negative code at the first failure; whatever
// was opened by then stays owned by in and is freed with it.
int open_image_input(const char* path, ImageInput& in)
{
    int rc = openInput(path, in.input);
    if (rc < 0)
        return rc;
    rc = avformat_find_stream_info(in.input.get(), nullptr);
    if (rc < 0)
        return rc;
    const AVCodec* codec = nullptr;
    // Picks the stream and finds its decoder in one call, so a non-negative index also means codec
    // is set. On failure the negative index is itself the error code.
    in.stream = av_find_best_stream(in.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (in.stream < 0)
        return in.stream;
    in.decoder.reset(avcodec_alloc_context3(codec));
    if (!in.decoder)
        return AVERROR(ENOMEM);
    // Zero lets libavcodec choose the number of threads. Threaded decoding delays frames, which is
    // why decodeUntil has to drain the decoder at the end.
    in.decoder->thread_count = 0;
    rc = avcodec_parameters_to_context(in.decoder.get(),
        in.input->streams[in.stream]->codecpar);
    if (rc < 0)
        return rc;
    // Packets carry times in the stream's units; the decoder has to be told which before it is
    // opened.
    in.decoder->pkt_timebase = in.input->streams[in.stream]->time_base;
    return avcodec_open2(in.decoder.get(), codec, nullptr);
}

// Walks a list ended by AV_PIX_FMT_NONE. A null list holds nothing, so the answer is false and
// callers must treat "no list" separately.
bool lists(const AVPixelFormat* formats, AVPixelFormat wanted)
{
    for (; formats && *formats != AV_PIX_FMT_NONE; ++formats)
        if (*formats == wanted)
            return true;
    return false;
}

// Motion JPEG gets 4:2:0 YUV, preferably the full-range variant. Other encoders get RGB, with an
// alpha channel only when the decoded format has one, so a transparent picture keeps its
// transparency where the encoder allows it.
AVPixelFormat pixelFormatFor(const AVCodec* codec, AVPixelFormat decoded)
{
    const AVPixelFormat* formats = encoderPixelFormats(codec);
    if (codec->id == AV_CODEC_ID_MJPEG)
        return lists(formats, AV_PIX_FMT_YUVJ420P) ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(decoded);
    const bool alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
    const AVPixelFormat wanted = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // Without a published list there is nothing to check against, so the RGB choice is used as it
    // is and avcodec_open2 has the last word.
    if (!formats || lists(formats, wanted))
        return wanted;
    // An encoder without RGB input (WebP, for one) gets the nearest format it takes.
    return avcodec_find_best_pix_fmt_of_list(formats, decoded, alpha, nullptr);
}

} // namespace

// Pictures shrink into the box and never grow: every caller asks for a largest size.
void fitIntoBox(int& width, int& height, int boxWidth, int boxHeight)
{
    // One scale for both sides keeps the proportions, and the 1.0 in the minimum prevents
    // enlarging. 1000x500 in a 250x250 box gives s = 0.25 and 250x125, which the rounding below
    // turns into 250x124.
    if (boxWidth > 0 && boxHeight > 0 && width > 0 && height > 0) {
        const double s = std::min({1.0, static_cast<double>(boxWidth) / width,
            static_cast<double>(boxHeight) / height});
        if (s != 1.0) {
            width = static_cast<int>(s * width);
            height = static_cast<int>(s * height);
        }
    }
    // Clearing the lowest bit also applies when no box was given. Even sides suit 4:2:0 formats,
    // which store colour at half the width and height.
    width &= ~1;
    height &= ~1;
}

int imageQuantiser(int quality)
{
    // Integer division, so the steps are coarse: quality 85 gives 16 * 31 / 100 = 4. Quality 100
    // would give 0, which the clamp lifts to 1; the clamp also holds values outside 0..100 within
    // 1..31.
    return std::clamp(((101 - quality) * 31) / 100, 1, 31);
}

namespace {

// The order matters: the encoder is opened before its parameters are copied to the stream, and the
// stream and file must exist before the header is written.
int setup_image_output(const char* path, const AVCodecContext* decoder, int quality,
    int boxWidth, int boxHeight, ImageOutput& out)
{
    int rc = allocOutput(path, out.output);
    if (rc < 0)
        return rc;
    // The muxer's default codec is not the extension's: image2 defaults to Motion JPEG
    // even for ".png".
    const AVCodecID id = av_guess_codec(out.output->oformat, nullptr, path, nullptr,
        AVMEDIA_TYPE_VIDEO);
    const AVCodec* codec = id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
    // Motion JPEG is the fallback both when the name suggests no codec and when the suggested
    // codec has no encoder in this FFmpeg build.
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return VM_IMAGE_NO_ENCODER;
    out.encoder.reset(avcodec_alloc_context3(codec));
    if (!out.encoder)
        return AVERROR(ENOMEM);
    AVCodecContext* enc = out.encoder.get();
    int width = decoder->width;
    int height = decoder->height;
    fitIntoBox(width, height, boxWidth, boxHeight);
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = pixelFormatFor(codec, decoder->pix_fmt);
    // Marks the samples as full range, which JPEG uses; this matters when pixelFormatFor had to
    // settle for plain YUV420P, whose name does not say so.
    if (codec->id == AV_CODEC_ID_MJPEG)
        enc->color_range = AVCOL_RANGE_JPEG;
    enc->time_base = AVRational{1, 25};
    enc->thread_count = 0;
    // FFmpeg expects this value in lambda units, not as a plain quantiser: 4 becomes 4 * 118 =
    // 472. The QSCALE flag below switches the encoder to this fixed quality.
    enc->global_quality = imageQuantiser(quality) * FF_QP2LAMBDA;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0)
        return rc;
    rc = addEncoderStream(out.output.get(), enc);
    if (rc < 0)
        return rc;
    rc = openOutputFile(out.output.get(), path);
    if (rc < 0)
        return rc;
    AVDictionary* options = nullptr;
    // Tells the image2 muxer to write one file under the exact name instead of expecting a
    // numbered pattern. A muxer that does not know the option leaves it in the dictionary, which
    // is freed either way.
    av_dict_set(&options, "update", "1", 0);
    rc = avformat_write_header(out.output.get(), &options);
    av_dict_free(&options);
    // avformat_write_header may return a positive value on success, so it is flattened to 0 here.
    return rc < 0 ? rc : 0;
}

// Writes out the packets the encoder has ready. Needing more input and being fully drained both
// count as success, so the same loop serves before and after the flush.
int writeEncoded(ImageOutput& out, AVPacket* packet)
{
    AVStream* stream = out.output->streams[0];
    for (;;) {
        int rc = avcodec_receive_packet(out.encoder.get(), packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0)
            return rc;
        packet->stream_index = 0;
        // The stream's time base is read here, after the header, because the muxer may have
        // changed it from the one the encoder stream was given.
        av_packet_rescale_ts(packet, out.encoder->time_base, stream->time_base);
        rc = av_write_frame(out.output.get(), packet);
        // av_write_frame leaves the packet with the caller, so it is released before the result is
        // checked and no error path keeps its data.
        av_packet_unref(packet);
        if (rc < 0)
            return rc;
    }
}

int encode_and_write_image(ImageOutput& out, AVFrame* decoded)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    AVCodecContext* enc = out.encoder.get();
    AVFrame* frame = decoded;
    FramePtr converted;
    // Compares with the real frame, not the decoder's earlier parameters, since only decoding
    // shows the actual size and format. A frame that already matches is encoded without a copy.
    if (decoded->format != enc->pix_fmt || decoded->width != enc->width
        || decoded->height != enc->height) {
        converted.reset(av_frame_alloc());
        if (!converted)
            return AVERROR(ENOMEM);
        // av_frame_get_buffer works out the plane sizes from these three fields, so they must be
        // set before it is called.
        converted->format = enc->pix_fmt;
        converted->width = enc->width;
        converted->height = enc->height;
        int rc = av_frame_get_buffer(converted.get(), 32);
        if (rc < 0)
            return rc;
        ScalerPtr scaler(sws_getContext(decoded->width, decoded->height,
            static_cast<AVPixelFormat>(decoded->format), enc->width, enc->height, enc->pix_fmt,
            SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler)
            return VM_IMAGE_NO_SCALER;
        rc = sws_scale(scaler.get(), decoded->data, decoded->linesize, 0, decoded->height,
            converted->data, converted->linesize);
        if (rc < 0)
            return rc;
        // Only borrowed: converted keeps owning the pixels until the function returns, after the
        // encoder has been flushed.
        frame = converted.get();
    }
    frame->pts = 0;
    // The fixed quantiser is read from each frame; the context's value alone is ignored.
    frame->quality = enc->global_quality;
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0)
        return rc;
    rc = writeEncoded(out, packet.get());
    if (rc < 0)
        return rc;
    // A null frame starts the flush; without it an encoder that buffers input could keep the only
    // picture. The second writeEncoded collects what comes out.
    rc = avcodec_send_frame(enc, nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        return rc;
    rc = writeEncoded(out, packet.get());
    if (rc < 0)
        return rc;
    return av_write_trailer(out.output.get());
}

// Decodes the chosen stream until accept() takes a frame; drains the decoder at the end of
// the input, because frame threads hold back the last frames. True when a frame was taken.
template <typename Accept>
bool decodeUntil(ImageInput& in, AVPacket* packet, AVFrame* frame, int& error, Accept accept)
{
    AVCodecContext* dec = in.decoder.get();
    // Answers 1 with the accepted frame still held in frame, or the decoder's negative code.
    // Reading until the decoder wants more input also leaves it ready for the next packet.
    auto receive = [&]() -> int {
        for (;;) {
            const int rc = avcodec_receive_frame(dec, frame);
            if (rc < 0)
                return rc;
            if (accept(frame))
                return 1;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(in.input.get(), packet) >= 0) {
        const bool ours = packet->stream_index == in.stream;
        // Packets of other streams get -1 and are skipped like ones the decoder refuses, so one
        // damaged packet does not end the search.
        const int sent = ours ? avcodec_send_packet(dec, packet) : -1;
        av_packet_unref(packet);
        if (sent < 0)
            continue;
        const int rc = receive();
        if (rc == 1)
            return true;
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            error = rc;
            return false;
        }
    }
    // A null packet starts the drain. Failures from here on leave error untouched, so the caller
    // sees only that no frame was taken.
    if (avcodec_send_packet(dec, nullptr) < 0)
        return false;
    return receive() == 1;
}

// Opens input and output and the frame and packet both calls decode with.
struct ImageJob
{
    ImageInput in;
    ImageOutput out;
    FramePtr frame;
    PacketPtr packet;

    int open(const char* inputPath, const char* outputPath, int quality, int boxWidth,
        int boxHeight)
    {
        int rc = open_image_input(inputPath, in);
        if (rc < 0)
            return rc;
        rc = setup_image_output(outputPath, in.decoder.get(), quality, boxWidth, boxHeight, out);
        if (rc < 0)
            return rc;
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        return frame && packet ? 0 : AVERROR(ENOMEM);
    }
};

int compressImage(const char* inputPath, const char* outputPath, int quality, int boxWidth,
    int boxHeight)
{
    if (!inputPath || !outputPath)
        return VM_ERROR;
    ImageJob job;
    int rc = job.open(inputPath, outputPath, quality, boxWidth, boxHeight);
    if (rc < 0)
        return rc;
    int error = 0;
    // Accepts the first decoded frame. A decoder error is passed on; an input that ends without a
    // frame gets the separate no-picture code.
    if (!decodeUntil(job.in, job.packet.get(), job.frame.get(), error,
            [](const AVFrame*) { return true; }))
        return error < 0 ? error : VM_IMAGE_NO_PICTURE;
    rc = encode_and_write_image(job.out, job.frame.get());
    return rc < 0 ? rc : VM_OK;
}

int thumbnail(const char* inputPath, const char* outputPath, int timeMs, int boxWidth,
    int boxHeight)
{
    if (!inputPath || !outputPath)
        return VM_THUMB_NULL_PATH;
    ImageJob job;
    int rc = job.open(inputPath, outputPath, kThumbQuality, boxWidth, boxHeight);
    if (rc < 0)
        return rc;
    const AVRational streamBase = job.in.input->streams[job.in.stream]->time_base;
    if (timeMs > 0) {
        // The key frame at or before the time; decoding runs forward from there.
        const int64_t target = av_rescale_q(timeMs, AVRational{1, 1000}, streamBase);
        av_seek_frame(job.in.input.get(), job.in.stream, target, AVSEEK_FLAG_BACKWARD);
        // Drops what the decoder still holds from the old position, so frames from before the jump
        // do not mix with those after it.
        avcodec_flush_buffers(job.in.decoder.get());
    }
    // With no positive time the first frame is taken. Otherwise frames between the key frame and
    // the wanted time are rejected, as are frames without a timestamp, which cannot be placed.
    auto atTime = [&](const AVFrame* f) {
        if (timeMs <= 0)
            return true;
        if (f->pts == AV_NOPTS_VALUE)
            return false;
        return av_rescale_q(f->pts, streamBase, AVRational{1, 1000}) >= timeMs - kThumbSlackMs;
    };
    int error = 0;
    // Also reached when the time lies more than the slack beyond the last frame, since no frame
    // then passes atTime.
    if (!decodeUntil(job.in, job.packet.get(), job.frame.get(), error, atTime))
        return VM_ERROR;
    rc = encode_and_write_image(job.out, job.frame.get());
    return rc < 0 ? rc : VM_OK;
}

} // namespace
} // namespace varnel_media

extern "C" {

int32_t image_compress(const char* input, const char* output, int32_t quality,
    int32_t box_width, int32_t box_height)
{
    return varnel_media::guardedCode([&] {
        return varnel_media::compressImage(input, output, quality, box_width, box_height);
    });
}

int32_t image_thumb(const char* input, const char* output, int32_t time_ms, int32_t box_width,
    int32_t box_height)
{
    return varnel_media::guardedCode([&] {
        return varnel_media::thumbnail(input, output, time_ms, box_width, box_height);
    });
}

}
