// Video files re-encoded into H.264 (or HEVC) with the first encoder that opens, fitted
// into a box, the bit rate capped at the input's; the audio is re-encoded as AAC or left
// out when that cannot be set up.

#include "native/varnel_media/Video.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "native/varnel_media/AudioShared.h"
#include "native/varnel_media/FfmpegCompat.h"
#include "native/varnel_media/Guard.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace varnel_media {
namespace {

// Turns one input file into one output file in a single pass: packets are read, decoded, scaled or
// converted if needed, encoded and handed to the muxer. transcode sets everything up in a fixed
// order, runs the read loop and then drains the decoder, the video encoder and the audio encoder
// before the trailer. VideoJob carries the state of one call, and its methods chain from
// decodePacket through receiveFrames and encodeFrame to writeVideoPackets. openVideoEncoder walks
// the candidate list until one opens. Calls share only that list and the pointer that can replace
// it.
constexpr int kGopSize = 12;
constexpr int kH264Level31 = 31; // 3.0 allows 1,620 macroblocks a frame; 1280x720 needs 3,600
// Serves both as the ceiling and as the rate used when the input's is unknown.
constexpr int64_t kAudioBitRateCap = 128000;

// Null means the default list. The pointer is not owned. The release store pairs with the acquire
// load in candidates(), so a thread that sees the new pointer also sees the list's contents.
std::atomic<const std::vector<VideoEncoderCandidate>*> gTestCandidates{nullptr};

// An unknown rate arrives as 0/1 or 0/0. Both fail here, which also keeps av_inv_q from producing
// a zero denominator.
bool valid(AVRational r) { return r.num > 0 && r.den > 0; }

const std::vector<VideoEncoderCandidate>& candidates()
{
    const auto* overridden = gTestCandidates.load(std::memory_order_acquire);
    return overridden ? *overridden : defaultVideoEncoders();
}

// Picks the format the encoder is fed. transcode compares it with the decoder's format to decide
// whether frames need converting.
AVPixelFormat encoderPixelFormat(const AVCodec* codec)
{
    const AVPixelFormat* formats = encoderPixelFormats(codec);
    if (!formats || *formats == AV_PIX_FMT_NONE)
        return AV_PIX_FMT_YUV420P;
    // The outer loop runs over the preferences, so the encoder's own order does not matter: a list
    // of YUV420P, NV12 still gives NV12.
    for (AVPixelFormat wanted : {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P})
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == wanted)
                return wanted;
    return formats[0];
}

// Keeps the muxer's timestamps strictly increasing whatever the encoder hands out.
struct MonotonicStamps
{
    int64_t lastPts = -1;
    int64_t lastDts = -1;

    // Pts is settled first because dts is then limited by it. With both last values at 2000, a
    // packet stamped 2000/2000 leaves as 2001/2001. Starting from -1, a first pts of -5 becomes 0.
    // Unset stamps are left alone and do not move the last values.
    void apply(AVPacket* p)
    {
        if (p->pts != AV_NOPTS_VALUE) {
            if (p->pts <= lastPts)
                p->pts = lastPts + 1;
            lastPts = p->pts;
        }
        if (p->dts != AV_NOPTS_VALUE) {
            const int64_t c = std::max(p->dts, lastDts + 1);
            const bool ptsSet = p->pts != AV_NOPTS_VALUE;
            if (p->dts <= lastDts || (ptsSet && c > p->pts))
                p->dts = (ptsSet && c > p->pts) ? p->pts : c;
            lastDts = c;
        }
    }
};

// All that one transcode call owns. transcode returns early at many points without explicit
// cleanup and relies on these handles to release what was set up so far.
struct VideoJob
{
    InputPtr input;
    CodecPtr decoder;
    int videoIndex = -1;
    CodecPtr audioDecoder;
    int audioIndex = -1;
    OutputPtr output;
    CodecPtr encoder;
    CodecPtr audioEncoder;
    AudioTrack audio;
    bool withAudio = false;
    // Indexed by input stream: 0 for the video, 1 for the audio, -1 for streams that are dropped.
    std::vector<int> streamMap;
    FramePtr frame;
    // Set together with scaler, or both stay null when decoded frames already suit the encoder.
    FramePtr converted;
    ScalerPtr scaler;
    PacketPtr packet;
    PacketPtr encoded;
    MonotonicStamps stamps;

    // Takes packets until the encoder has none ready. EAGAIN means it wants more frames and EOF
    // that it is fully drained, so both count as success.
    int writeVideoPackets()
    {
        AVStream* stream = output->streams[0];
        for (;;) {
            int rc = avcodec_receive_packet(encoder.get(), encoded.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            encoded->stream_index = 0;
            // The muxer may choose another time base for the stream when the header is written, so
            // stamps are converted from the encoder's units. This comes before stamps.apply,
            // because rounding into a coarser base can make two stamps equal.
            av_packet_rescale_ts(encoded.get(), encoder->time_base, stream->time_base);
            stamps.apply(encoded.get());
            rc = av_interleaved_write_frame(output.get(), encoded.get());
            av_packet_unref(encoded.get());
            if (rc < 0)
                return rc;
        }
    }

    int encodeFrame(AVFrame* decodedFrame)
    {
        AVFrame* toSend = decodedFrame;
        if (scaler) {
            // The encoder may still hold a reference to the previous picture in this buffer.
            // Scaling straight into it would alter a frame that is waiting to be encoded.
            int rc = av_frame_make_writable(converted.get());
            if (rc < 0)
                return rc;
            rc = sws_scale(scaler.get(), decodedFrame->data, decodedFrame->linesize, 0,
                decodedFrame->height, converted->data, converted->linesize);
            if (rc < 0)
                return rc;
            toSend = converted.get();
        }
        // Moves the time from stream units to encoder units: 9000 at 1/90000 is 0.1 s, which is 3
        // at 1/30.
        toSend->pts = av_rescale_q(decodedFrame->best_effort_timestamp,
            input->streams[videoIndex]->time_base, encoder->time_base);
        // The decoded frame still carries the input's picture type. Clearing it leaves the encoder
        // free to place key frames by its own group size.
        toSend->pict_type = AV_PICTURE_TYPE_NONE;
        int rc = avcodec_send_frame(encoder.get(), toSend);
        if (rc == AVERROR(EAGAIN)) {
            // The encoder wants its packets taken before it takes another frame.
            rc = writeVideoPackets();
            if (rc < 0)
                return rc;
            rc = avcodec_send_frame(encoder.get(), toSend);
        }
        if (rc < 0)
            return 0; // a refused frame is dropped
        return writeVideoPackets();
    }

    // Feeds one packet and passes on each frame it yields. Only a refusal to accept the packet is
    // forgiven; an error while receiving frames or encoding them ends the job.
    int decodePacket(const AVPacket* p)
    {
        int rc = avcodec_send_packet(decoder.get(), p);
        if (rc == AVERROR(EAGAIN)) {
            // Frame threads may want their frames taken before the next packet.
            rc = receiveFrames();
            if (rc < 0)
                return rc;
            rc = avcodec_send_packet(decoder.get(), p);
        }
        if (rc < 0)
            return 0; // a refused packet is skipped
        return receiveFrames();
    }

    int receiveFrames()
    {
        for (;;) {
            int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            rc = encodeFrame(frame.get());
            // Released before the result is checked, so the frame is let go on failure too.
            av_frame_unref(frame.get());
            if (rc < 0)
                return rc;
        }
    }
};

int transcode(const char* inputPath, const char* outputPath, int32_t target, int32_t codecArg,
    int32_t boxWidth, int32_t boxHeight)
{
    if (!inputPath || !outputPath)
        return AVERROR(EINVAL);
    const AVCodecID wanted = codecArg == VM_VIDEO_CODEC_HEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    VideoJob job;
    int rc = openInput(inputPath, job.input);
    if (rc < 0)
        return rc;
    rc = avformat_find_stream_info(job.input.get(), nullptr);
    if (rc < 0)
        return rc;
    const AVCodec* videoCodec = nullptr;
    // Also finds the matching decoder. With no video stream or no decoder for it, the result is a
    // negative FFmpeg code, which is returned as it is.
    job.videoIndex = av_find_best_stream(job.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
    if (job.videoIndex < 0)
        return job.videoIndex;
    AVStream* inVideo = job.input->streams[job.videoIndex];
    job.decoder.reset(avcodec_alloc_context3(videoCodec));
    if (!job.decoder)
        return AVERROR(ENOMEM);
    rc = avcodec_parameters_to_context(job.decoder.get(), inVideo->codecpar);
    if (rc < 0)
        return rc;
    // Tells the decoder the unit of the packet stamps, from which best_effort_timestamp is
    // derived.
    job.decoder->pkt_timebase = inVideo->time_base;
    // 0 lets FFmpeg choose the thread count. Frame threading delays output, hence the EAGAIN
    // handling in decodePacket and the drain after the read loop.
    job.decoder->thread_count = 0;
    rc = avcodec_open2(job.decoder.get(), videoCodec, nullptr);
    if (rc < 0)
        return rc;
    // Audio is optional: a failure here only means that the output gets no sound.
    const bool hasAudio = open_audio_decoder(job.input.get(), job.audioDecoder, job.audioIndex) >= 0;

    VideoEncoderSettings settings;
    settings.codec = wanted;
    videoOutputSize(job.decoder->width, job.decoder->height, boxWidth, boxHeight, settings.width,
        settings.height);
    settings.sampleAspect = job.decoder->sample_aspect_ratio;
    settings.timeBase = encoderTimeBase(inVideo);
    settings.frameRate = knownFrameRate(inVideo);
    // When the stream states no rate, the whole file's rate stands in for it, audio included.
    const int64_t inputRate = inVideo->codecpar->bit_rate > 0 ? inVideo->codecpar->bit_rate
                                                              : job.input->bit_rate;
    settings.bitRate = target;
    // With a target of 5,000,000 and an input of 2,000,000 the encoder gets 2,000,000. An unknown
    // input rate of 0 leaves the target in force.
    if (inputRate > 0 && inputRate < target) {
        av_log(nullptr, AV_LOG_INFO,
            "Input bitrate (%lld) is lower than target (%d). Capping to input bitrate.\n",
            static_cast<long long>(inputRate), target);
        settings.bitRate = inputRate;
    }
    // Allocated before the encoder is opened, because the container decides whether the encoder
    // must produce a global header.
    rc = allocOutput(outputPath, job.output);
    if (rc < 0)
        return rc;
    settings.globalHeader = wantsGlobalHeader(job.output.get());
    if (openVideoEncoder(settings, job.encoder, nullptr) < 0)
        return VM_ERROR;

    job.streamMap.assign(job.input->nb_streams, -1);
    // The video must be added first: writeVideoPackets and the stream map both take output stream
    // 0 to be the video.
    rc = addEncoderStream(job.output.get(), job.encoder.get());
    if (rc < 0)
        return rc;
    job.streamMap[job.videoIndex] = 0;

    if (hasAudio) {
        const int64_t inAudioRate = job.input->streams[job.audioIndex]->codecpar->bit_rate;
        const int64_t audioRate = audioBitRateFor(inAudioRate);
        if (setup_audio_encoder(job.output.get(), job.audioEncoder, job.audioDecoder.get(),
                audioRate) >= 0) {
            if (prepare_audio_track(job.audio, job.audioEncoder.get()) < 0)
                return AVERROR(ENOMEM);
            // Set only once encoder and track are both ready, since the flush at the end depends
            // on it. Until then the map keeps -1 and audio packets are dropped.
            job.withAudio = true;
            job.streamMap[job.audioIndex] = 1;
        } else {
            job.audioEncoder.reset();
            // A stream added before the encoder failed would be written empty.
            if (job.output->nb_streams > 1)
                return AVERROR(EINVAL);
        }
    }

    rc = openOutputFile(job.output.get(), outputPath);
    if (rc < 0)
        return rc;
    // Both streams must exist by now, and no packet may be written earlier.
    rc = avformat_write_header(job.output.get(), nullptr);
    if (rc < 0)
        return rc;

    job.frame.reset(av_frame_alloc());
    job.packet.reset(av_packet_alloc());
    job.encoded.reset(av_packet_alloc());
    if (!job.frame || !job.packet || !job.encoded)
        return AVERROR(ENOMEM);
    AVCodecContext* enc = job.encoder.get();
    AVCodecContext* dec = job.decoder.get();
    // A difference in size or pixel format alone is enough to need the scaler. Otherwise frames go
    // from decoder to encoder without a copy.
    if (dec->width != enc->width || dec->height != enc->height || dec->pix_fmt != enc->pix_fmt) {
        job.converted.reset(av_frame_alloc());
        if (!job.converted)
            return AVERROR(ENOMEM);
        // av_frame_get_buffer works out its allocation from format, width and height, so these
        // come first.
        job.converted->format = enc->pix_fmt;
        job.converted->width = enc->width;
        job.converted->height = enc->height;
        if (av_frame_get_buffer(job.converted.get(), 32) < 0)
            return AVERROR(ENOMEM);
        job.scaler.reset(sws_getContext(dec->width, dec->height, dec->pix_fmt, enc->width,
            enc->height, enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!job.scaler)
            return AVERROR(ENOMEM);
    }

    for (;;) {
        rc = av_read_frame(job.input.get(), job.packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return rc; // a read error mid-file is not the end of the file
        const int target_index = job.streamMap[job.packet->stream_index];
        if (target_index == 0) {
            rc = job.decodePacket(job.packet.get());
        } else if (target_index == 1) {
            rc = process_audio_packet(job.output.get(), job.audioDecoder.get(),
                job.audioEncoder.get(), job.packet.get(), 1, job.audio);
        } else {
            rc = 0;
        }
        // av_read_frame hands over a new reference each time, so the packet is released on every
        // pass, before an error can leave the loop.
        av_packet_unref(job.packet.get());
        if (rc < 0)
            return rc;
    }
    // Frame threads hold the last frames of the input until told it has ended.
    if (avcodec_send_packet(dec, nullptr) >= 0) {
        rc = job.receiveFrames();
        if (rc < 0)
            return rc;
    }
    // A null frame starts the encoder's drain, after which it takes no more input. It must
    // therefore follow the decoder's drain, which still feeds frames to it.
    rc = avcodec_send_frame(enc, nullptr);
    if (rc < 0 && rc != AVERROR_EOF)
        return rc;
    rc = job.writeVideoPackets();
    if (rc < 0)
        return rc;
    if (job.withAudio) {
        rc = flush_audio_encoder(job.output.get(), job.audioDecoder.get(), job.audioEncoder.get(), 1,
            job.audio);
        if (rc < 0)
            return rc;
    }
    // Reached only when every step before it succeeded. It writes out packets still queued for
    // interleaving and completes the container.
    rc = av_write_trailer(job.output.get());
    return rc < 0 ? rc : VM_OK;
}

} // namespace

// The frame rate, when the average is unknown the real one; failing both, the stream's own
// time base.
AVRational encoderTimeBase(const AVStream* stream)
{
    // One tick then lasts one frame: 30000/1001 frames per second gives 1001/30000.
    if (valid(stream->avg_frame_rate))
        return av_inv_q(stream->avg_frame_rate);
    if (valid(stream->r_frame_rate))
        return av_inv_q(stream->r_frame_rate);
    return stream->time_base;
}

AVRational knownFrameRate(const AVStream* stream)
{
    if (valid(stream->avg_frame_rate))
        return stream->avg_frame_rate;
    if (valid(stream->r_frame_rate))
        return stream->r_frame_rate;
    // Marks the rate as unknown. valid() rejects it, so openVideoEncoder leaves the encoder's
    // framerate unset.
    return AVRational{0, 1};
}

void videoOutputSize(int w, int h, int boxWidth, int boxHeight, int& outW, int& outH)
{
    outW = w;
    outH = h;
    if (boxWidth > 0 && boxHeight > 0 && (w > boxWidth || h > boxHeight)) {
        // The smaller ratio makes both sides fit and keeps the shape: 1920x1080 in a 960x960 box
        // gives min(0.5, 0.89) = 0.5, so 960x540.
        const double s = std::min(static_cast<double>(boxWidth) / w,
            static_cast<double>(boxHeight) / h);
        outW = static_cast<int>(s * w);
        outH = static_cast<int>(s * h);
    }
    // Clearing the lowest bit rounds down to even, as 4:2:0 chroma is half the size in each
    // direction: 853 becomes 852. A side of 1 would become 0, hence the minimum of 2. This applies
    // to unscaled pictures as well.
    outW = std::max(outW & ~1, 2);
    outH = std::max(outH & ~1, 2);
}

int64_t audioBitRateFor(int64_t inputBitRate)
{
    // 96000 stays 96000, while 320000 and an unknown 0 both give 128000.
    return inputBitRate >= 1 && inputBitRate < kAudioBitRateCap ? inputBitRate : kAudioBitRateCap;
}

const std::vector<VideoEncoderCandidate>& defaultVideoEncoders()
{
    // The order is the order of trial. HEVC has only hardware and platform entries, so on a
    // machine where none of them opens an HEVC request fails, while H.264 can still fall back to
    // software.
    static const std::vector<VideoEncoderCandidate> list = {
        {"h264_mediacodec", AV_CODEC_ID_H264},
        {"hevc_mediacodec", AV_CODEC_ID_HEVC},
        {"h264_videotoolbox", AV_CODEC_ID_H264},
        {"hevc_videotoolbox", AV_CODEC_ID_HEVC},
        {"h264_mf", AV_CODEC_ID_H264},
        {"hevc_mf", AV_CODEC_ID_HEVC},
        {"h264_nvenc", AV_CODEC_ID_H264},
        {"hevc_nvenc", AV_CODEC_ID_HEVC},
        {"h264_amf", AV_CODEC_ID_H264},
        {"hevc_amf", AV_CODEC_ID_HEVC},
        {"h264_qsv", AV_CODEC_ID_H264},
        {"hevc_qsv", AV_CODEC_ID_HEVC},
        {"libopenh264", AV_CODEC_ID_H264},
        // The software encoder of the Linux distributions' FFmpeg builds.
        {"libx264", AV_CODEC_ID_H264},
    };
    return list;
}

void setVideoEncodersForTesting(const std::vector<VideoEncoderCandidate>* list)
{
    gTestCandidates.store(list, std::memory_order_release);
}

// Being present in the build does not prove that an encoder works, as the hardware or driver may
// be absent, so each match is configured and actually opened. The caller's handle is assigned only
// on success.
int openVideoEncoder(const VideoEncoderSettings& settings, CodecPtr& encoder,
    VideoEncoderSearch* search)
{
    using Clock = std::chrono::steady_clock;
    for (const VideoEncoderCandidate& candidate : candidates()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(candidate.name.c_str());
        if (!codec) {
            av_log(nullptr, AV_LOG_DEBUG, "Encoder not found in build: %s\n",
                candidate.name.c_str());
            continue;
        }
        // The name's real codec and the candidate's label must both match, so a mislabelled entry
        // is skipped, not opened for the wrong codec.
        if (codec->id != settings.codec || candidate.codec != settings.codec)
            continue;
        av_log(nullptr, AV_LOG_INFO, "Trying safe encoder: %s (Bitrate: %d)\n",
            candidate.name.c_str(), static_cast<int>(settings.bitRate));
        const auto started = Clock::now();
        CodecPtr ctx(avcodec_alloc_context3(codec));
        if (!ctx)
            continue;
        ctx->width = settings.width;
        ctx->height = settings.height;
        ctx->sample_aspect_ratio = settings.sampleAspect;
        ctx->pix_fmt = encoderPixelFormat(codec);
        ctx->bit_rate = settings.bitRate;
        ctx->time_base = settings.timeBase;
        if (valid(settings.frameRate))
            ctx->framerate = settings.frameRate;
        ctx->gop_size = kGopSize;
        // Profile and level numbers belong to one codec, so these H.264 values must not reach an
        // HEVC encoder.
        if (settings.codec == AV_CODEC_ID_H264) {
            ctx->profile = kProfileH264Baseline;
            ctx->level = kH264Level31;
        }
        // Has to be set before avcodec_open2, which then puts the parameter sets into the
        // context's extradata, where containers such as MP4 expect them.
        if (settings.globalHeader)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(ctx.get(), codec, nullptr);
        if (rc >= 0) {
            av_log(nullptr, AV_LOG_INFO, "Successfully opened encoder: %s\n",
                candidate.name.c_str());
            encoder = std::move(ctx);
            if (search)
                search->opened = candidate.name;
            return 0;
        }
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        av_log(nullptr, AV_LOG_WARNING, "Failed to open encoder %s: %d (%s)\n",
            candidate.name.c_str(), rc, text);
        // The statistics are optional, and transcode passes null. Only candidates that failed to
        // open are counted and timed.
        if (search) {
            search->failed += 1;
            search->failedSeconds
                += std::chrono::duration<double>(Clock::now() - started).count();
        }
    }
    av_log(nullptr, AV_LOG_ERROR, "No usable encoder found for codec ID %d\n",
        static_cast<int>(settings.codec));
    return VM_ERROR;
}

} // namespace varnel_media

extern "C" int32_t video_compress(const char* input, const char* output, int32_t target_bitrate,
    int32_t codec, int32_t box_width, int32_t box_height)
{
    // transcode allocates vectors and strings, which can throw, and no exception may cross the C
    // interface.
    return varnel_media::guardedCode([&] {
        return varnel_media::transcode(input, output, target_bitrate, codec, box_width,
            box_height);
    });
}
