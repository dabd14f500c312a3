#pragma once

// Inside of video transcoding that the tests and benchmarks reach: the encoder candidates
// and the search over them.

#include <string>
#include <vector>

#include "native/varnel_media/FfmpegHandles.h"

namespace varnel_media {

struct VideoEncoderCandidate
{
    std::string name;
    AVCodecID codec;
};

// Hardware and platform encoders first, the software H.264 encoders last. Entries this
// FFmpeg was built without are skipped.
const std::vector<VideoEncoderCandidate>& defaultVideoEncoders();

// Replaces the candidates of every later video_compress call (nullptr restores the
// defaults). A test seam: the list must outlive its use.
void setVideoEncodersForTesting(const std::vector<VideoEncoderCandidate>* candidates);

struct VideoEncoderSettings
{
    AVCodecID codec = AV_CODEC_ID_H264;
    int width = 0;
    int height = 0;
    AVRational sampleAspect{0, 1};
    AVRational timeBase{1, 25};
    AVRational frameRate{0, 1};
    int64_t bitRate = 0;
    bool globalHeader = false;
};

struct VideoEncoderSearch
{
    std::string opened;          // empty when none opened
    double failedSeconds = 0.0;  // time spent on candidates that did not open
    int failed = 0;
};

// The encoder's time base: the inverse of the average frame rate, else of the real frame
// rate, else the stream's own time base.
AVRational encoderTimeBase(const AVStream* stream);
AVRational knownFrameRate(const AVStream* stream);
// Fits into the box only when larger (both box sides above 0); even sides of at least 2.
void videoOutputSize(int w, int h, int boxWidth, int boxHeight, int& outW, int& outH);
// The AAC bit rate for an input audio bit rate (0: unknown).
int64_t audioBitRateFor(int64_t inputBitRate);

// Opens the first candidate for settings.codec; -1 when none opens.
int openVideoEncoder(const VideoEncoderSettings& settings, CodecPtr& encoder,
    VideoEncoderSearch* search);

} // namespace varnel_media
