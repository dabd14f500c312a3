#pragma once

// The library is written against FFmpeg's current calls; these shims let the same code
// build on the 5.1 libraries of the Linux distribution, where some of them have other
// names or do not exist yet.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

namespace varnel_media {

// Renamed from FF_PROFILE_* to AV_PROFILE_* in libavcodec 60.31 (FFmpeg 6.1).
#if defined(AV_PROFILE_H264_BASELINE)
constexpr int kProfileH264Baseline = AV_PROFILE_H264_BASELINE;
#else
constexpr int kProfileH264Baseline = FF_PROFILE_H264_BASELINE;
#endif

// avcodec_get_supported_config() replaced the codec's public format lists in libavcodec
// 61.13 (FFmpeg 7.1); the lists are gone in FFmpeg 8.
inline const AVPixelFormat* encoderPixelFormats(const AVCodec* codec)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    const void* formats = nullptr;
    if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_PIX_FORMAT, 0, &formats,
            nullptr) < 0)
        return nullptr;
    return static_cast<const AVPixelFormat*>(formats);
#else
    return codec->pix_fmts;
#endif
}

inline const AVSampleFormat* encoderSampleFormats(const AVCodec* codec)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    const void* formats = nullptr;
    if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_SAMPLE_FORMAT, 0, &formats,
            nullptr) < 0)
        return nullptr;
    return static_cast<const AVSampleFormat*>(formats);
#else
    return codec->sample_fmts;
#endif
}

// AVFMT_FLAG / codec-context flag names are unchanged; the global-header test is shared.
inline bool wantsGlobalHeader(const AVFormatContext* output)
{
    return output->oformat && (output->oformat->flags & AVFMT_GLOBALHEADER);
}

// The layouts became const in libswresample 5 (FFmpeg 7); they are only read.
inline int allocResampler(SwrContext** swr, const AVChannelLayout* outLayout,
    AVSampleFormat outFormat, int outRate, const AVChannelLayout* inLayout,
    AVSampleFormat inFormat, int inRate)
{
    return swr_alloc_set_opts2(swr, const_cast<AVChannelLayout*>(outLayout), outFormat, outRate,
        const_cast<AVChannelLayout*>(inLayout), inFormat, inRate, 0, nullptr);
}

} // namespace varnel_media
