// video_compress with the program's settings (1.5 Mbit/s, H.264, box 1280 x 720); every
// output is read back with ffprobe.

#include <unistd.h>

#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "native/varnel_media/Video.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

using namespace media_test;

namespace {

constexpr int kTarget = 1500000;

// Collects FFmpeg's log lines while alive.
class LogLines
{
public:
    // FFmpeg has one log level and one callback for the whole process, and the callback gets no
    // user pointer. The text is therefore static, and only one LogLines may be alive at a time: a
    // second one would clear the lines of the first.
    explicit LogLines(int level)
    {
        std::lock_guard lock(mutex());
        // Emptied before the callback is installed, so lines from an earlier instance never show
        // up in this one.
        text().clear();
        av_log_set_level(level);
        av_log_set_callback(&LogLines::collect);
    }
    ~LogLines()
    {
        av_log_set_callback(av_log_default_callback);
        // Goes back to the level that the test environment sets at the start, not to the one found
        // by the constructor.
        av_log_set_level(AV_LOG_ERROR);
    }
    // Returns a copy made under the lock, because FFmpeg may log from its worker threads while the
    // test reads.
    std::string lines() const
    {
        std::lock_guard lock(mutex());
        return text();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::string& text()
    {
        static std::string t;
        return t;
    }
    static void collect(void* avcl, int level, const char* fmt, va_list args)
    {
        // FFmpeg filters by level in its default callback only, so a replacement is handed every
        // message and has to filter for itself. At AV_LOG_INFO this drops the AV_LOG_DEBUG lines.
        if (level > av_log_get_level())
            return;
        // Only the library's own lines: FFmpeg's components pass a context.
        if (avcl)
            return;
        // Longer messages are cut to 1023 characters.
        char line[1024];
        vsnprintf(line, sizeof line, fmt, args);
        std::lock_guard lock(mutex());
        text() += line;
    }
};

// Writes a test clip and returns its path. An empty audio name leaves the audio track out.
std::string makeClip(const std::string& name, int w, int h, int frames, int64_t videoRate = 0,
    const std::string& audio = "aac", int64_t audioRate = 0, const std::string& encoder = "libx264",
    AVPixelFormat format = AV_PIX_FMT_YUV420P)
{
    const std::string path = outputPath("video", name);
    MediaSpec spec;
    VideoSpec v;
    v.encoder = encoder;
    v.width = w;
    v.height = h;
    v.frames = frames;
    v.bitRate = videoRate;
    v.pixelFormat = format;
    spec.video = v;
    if (!audio.empty()) {
        AudioSpec a;
        a.encoder = audio;
        // Clips are taken to run at 25 frames per second, so the sound lasts as long as the
        // picture: 50 frames give 2 s.
        a.seconds = frames / 25.0;
        a.bitRate = audioRate;
        a.channels = 2;
        a.sampleRate = 44100;
        spec.audio = a;
    }
    writeMedia(path, spec);
    return path;
}

struct Output
{
    nlohmann::json video;
    nlohmann::json audio;
    nlohmann::json format;
    // Counts the streams of every kind, so that a test notices a track that should not have been
    // written.
    size_t streams = 0;
};

// If the probe fails, the members stay null and the count 0, which the callers' is_object and
// stream checks turn into test failures.
Output readOutput(const std::string& path)
{
    const nlohmann::json p = probe(path);
    Output out;
    if (!p.is_object())
        return out;
    out.video = stream(p, "video");
    out.audio = stream(p, "audio");
    out.format = p["format"];
    out.streams = p["streams"].size();
    return out;
}

} // namespace

TEST(VideoRules, SizeTimeBaseAndAudioBitRate)
{
    const struct
    {
        // The picture is shrunk to fit the box with its shape kept, never enlarged, and both sides
        // are made even. 1080 x 1920 in 1280 x 720 is scaled by 720 / 1920 = 0.375, which gives
        // 405 x 720 and then 404 x 720. A box of 0 x 0 sets no limit, so 1921 x 1081 only loses
        // its odd pixels. Neither side goes below 2, as 1 x 1 shows.
        int w, h, boxW, boxH, outW, outH;
    } sizes[] = {
        {1920, 1080, 1280, 720, 1280, 720},
        {1080, 1920, 1280, 720, 404, 720},
        {640, 360, 1280, 720, 640, 360},
        {1921, 1081, 0, 0, 1920, 1080},
        {1, 1, 1280, 720, 2, 2},
    };
    for (const auto& c : sizes) {
        int w = 0;
        int h = 0;
        varnel_media::videoOutputSize(c.w, c.h, c.boxW, c.boxH, w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }

    // 128000 is both the upper limit and the value used when the input's rate is unknown (0). A
    // lower known rate such as 96000 is kept.
    EXPECT_EQ(varnel_media::audioBitRateFor(320000), 128000);
    EXPECT_EQ(varnel_media::audioBitRateFor(96000), 96000);
    EXPECT_EQ(varnel_media::audioBitRateFor(0), 128000);

    // The stream is made by hand, without a file. Clearing one rate after the other shows the
    // order of choice: the average frame rate, then r_frame_rate, then the stream's own time base.
    AVFormatContext* ctx = avformat_alloc_context();
    AVStream* s = avformat_new_stream(ctx, nullptr);
    s->time_base = AVRational{1, 90000};
    s->avg_frame_rate = AVRational{25, 1};
    s->r_frame_rate = AVRational{30, 1};
    // av_cmp_q returns 0 for equal values, so 2/50 would pass as 1/25 too.
    EXPECT_EQ(av_cmp_q(varnel_media::encoderTimeBase(s), AVRational{1, 25}), 0);
    s->avg_frame_rate = AVRational{0, 0};
    EXPECT_EQ(av_cmp_q(varnel_media::encoderTimeBase(s), AVRational{1, 30}), 0);
    s->r_frame_rate = AVRational{0, 0};
    EXPECT_EQ(av_cmp_q(varnel_media::encoderTimeBase(s), AVRational{1, 90000}), 0);
    // Frees the stream along with the context.
    avformat_free_context(ctx);
}

TEST(VideoCompress, ProgramSettingsOnThreeShapes)
{
    const struct
    {
        const char* name;
        int w, h, outW, outH;
    } cases[] = {
        {"landscape", 1920, 1080, 1280, 720},
        {"portrait", 1080, 1920, 404, 720},
        {"small", 640, 360, 640, 360},
    };
    for (const auto& c : cases) {
        const std::string in = makeClip(std::string(c.name) + "-in.mp4", c.w, c.h, 25);
        const std::string out = outputPath("video", std::string(c.name) + "-out.mp4");
        ASSERT_EQ(video_compress(in.c_str(), out.c_str(), kTarget, VM_VIDEO_CODEC_H264, 1280, 720),
            VM_OK) << c.name;
        const Output o = readOutput(out);
        ASSERT_TRUE(o.video.is_object()) << c.name;
        EXPECT_EQ(o.video["codec_name"], "h264") << c.name;
        EXPECT_EQ(o.video["profile"], "Constrained Baseline") << c.name;
        // H.264 levels are stored times ten, so 31 means level 3.1.
        EXPECT_EQ(o.video["level"], 31) << c.name;
        EXPECT_EQ(o.video["width"], c.outW) << c.name;
        EXPECT_EQ(o.video["height"], c.outH) << c.name;
        EXPECT_EQ(o.video["pix_fmt"], "yuv420p") << c.name;
        // Every frame that decodes made it out, the last ones drained from the decoder
        // included.
        EXPECT_EQ(decodedFrames(out), decodedFrames(in)) << c.name;
        // 25 frames at 25 per second are one second.
        EXPECT_NEAR(std::stod(o.format["duration"].get<std::string>()), 1.0, 0.05) << c.name;
        EXPECT_GT(std::stoll(o.format["bit_rate"].get<std::string>()), 0) << c.name;
        ASSERT_TRUE(o.audio.is_object()) << c.name;
        EXPECT_EQ(o.audio["codec_name"], "aac") << c.name;
        // ffprobe prints the sample rate as a string but the channel count as a number, so the two
        // are compared with different types.
        EXPECT_EQ(o.audio["sample_rate"], "44100") << c.name;
        EXPECT_EQ(o.audio["channels"], 2) << c.name;
        EXPECT_EQ(o.streams, 2u) << c.name;
    }
    // A still of the result, to look at.
    const std::string result = outputDir("video") + "/landscape-out.mp4";
    const std::string still = outputPath("video", "landscape-out-frame.jpg");
    EXPECT_EQ(image_thumb(result.c_str(), still.c_str(), 500, 512, 512), VM_OK);
    // 1280 x 720 fitted into 512 x 512 is 512 wide.
    EXPECT_EQ(stream(probe(still), "video")["width"], 512);
}

TEST(VideoCompress, NoBoxKeepsTheSizeMadeEven)
{
    // PNG frames in Matroska can have odd sizes.
    const std::string in = makeClip("odd-in.mkv", 1921, 1081, 3, 0, "", 0, "png", AV_PIX_FMT_RGB24);
    const std::string out = outputPath("video", "odd-out.mp4");
    // With no box the size is only made even, which yuv420p needs because its colour planes have
    // half the width and height.
    ASSERT_EQ(video_compress(in.c_str(), out.c_str(), kTarget, VM_VIDEO_CODEC_H264, 0, 0), VM_OK);
    const Output o = readOutput(out);
    EXPECT_EQ(o.video["width"], 1920);
    EXPECT_EQ(o.video["height"], 1080);
    EXPECT_EQ(o.streams, 1u);
}

TEST(VideoCompress, BitRateIsCappedAtTheInputs)
{
    const std::string in = makeClip("cap-in.mp4", 640, 360, 50, 300000, "");
    // The rate is measured and not taken as the 300000 asked for, since an encoder only comes near
    // its target. The log lines below must contain this exact number.
    const int64_t inputRate = std::stoll(stream(probe(in), "video")["bit_rate"].get<std::string>());
    // Without this the cap would not apply and the test would prove nothing.
    ASSERT_LT(inputRate, 2000000);
    {
        LogLines log(AV_LOG_INFO);
        const std::string out = outputPath("video", "cap-out.mp4");
        ASSERT_EQ(video_compress(in.c_str(), out.c_str(), 2000000, 0, 1280, 720), VM_OK);
        const std::string lines = log.lines();
        EXPECT_NE(lines.find("Input bitrate (" + std::to_string(inputRate)
                      + ") is lower than target (2000000). Capping to input bitrate."),
            std::string::npos) << lines;
        EXPECT_NE(lines.find("Trying safe encoder: libx264 (Bitrate: " + std::to_string(inputRate)
                      + ")"),
            std::string::npos) << lines;
        EXPECT_NE(lines.find("Successfully opened encoder: libx264"), std::string::npos);
    }
    {
        // A fresh collector starts empty, so the "Capping" line of the first block cannot be found
        // here. A target of 0 has nothing to cap.
        LogLines log(AV_LOG_INFO);
        const std::string out = outputPath("video", "no-cap-out.mp4");
        ASSERT_EQ(video_compress(in.c_str(), out.c_str(), 0, 0, 1280, 720), VM_OK);
        EXPECT_EQ(log.lines().find("Capping"), std::string::npos);
    }
}

TEST(VideoCompress, EncoderSearch)
{
    const std::string in = makeClip("search-in.mp4", 320, 240, 10, 0, "");
    {
        // No HEVC encoder of the list opens here.
        LogLines log(AV_LOG_DEBUG);
        const std::string out = outputPath("video", "hevc-out.mp4");
        EXPECT_EQ(video_compress(in.c_str(), out.c_str(), kTarget, VM_VIDEO_CODEC_HEVC, 1280, 720),
            VM_ERROR);
        const std::string lines = log.lines();
        EXPECT_NE(lines.find("Encoder not found in build: hevc_mediacodec"), std::string::npos)
            << lines;
        // 173 is FFmpeg's number for AV_CODEC_ID_HEVC, and 27 further down is the one for H.264.
        EXPECT_NE(lines.find("No usable encoder found for codec ID 173"), std::string::npos);
        // A request for HEVC must fail rather than fall back to an H.264 encoder.
        EXPECT_EQ(lines.find("Trying safe encoder: libx264"), std::string::npos);
    }
    {
        const std::vector<varnel_media::VideoEncoderCandidate> none = {
            {"no_such_encoder", AV_CODEC_ID_H264}};
        // The list is replaced for the whole process. The checks that follow are EXPECTs, which do
        // not leave the test on failure, so the reset with nullptr is still reached and later
        // tests get the default list.
        varnel_media::setVideoEncodersForTesting(&none);
        LogLines log(AV_LOG_ERROR);
        const std::string out = outputPath("video", "none-out.mp4");
        EXPECT_EQ(video_compress(in.c_str(), out.c_str(), kTarget, 0, 1280, 720), VM_ERROR);
        EXPECT_NE(log.lines().find("No usable encoder found for codec ID 27"), std::string::npos);
        varnel_media::setVideoEncodersForTesting(nullptr);
    }
    {
        // The software fallback is named as FFmpeg registers it.
        const auto& list = varnel_media::defaultVideoEncoders();
        // Guards the fixed indexes below. The order matters, because it places libopenh264 ahead
        // of libx264.
        ASSERT_GE(list.size(), 14u);
        EXPECT_EQ(list[12].name, "libopenh264");
        EXPECT_EQ(list[13].name, "libx264");
    }
}

TEST(VideoCompress, OnlyTheChosenStreamsAreWritten)
{
    const std::string in = outputPath("video", "tracks-in.mkv");
    MediaSpec spec;
    VideoSpec v;
    v.width = 320;
    v.height = 240;
    v.frames = 25;
    spec.video = v;
    AudioSpec a;
    a.encoder = "libopus";
    spec.audio = a;
    spec.subtitles = true;
    spec.secondVideo = true;
    writeMedia(in, spec);
    // Two videos, one audio and one subtitle track. If the fixture wrote fewer, the count of 2 on
    // the output would show nothing.
    ASSERT_EQ(probe(in)["streams"].size(), 4u);
    const std::string out = outputPath("video", "tracks-out.mp4");
    ASSERT_EQ(video_compress(in.c_str(), out.c_str(), kTarget, 0, 1280, 720), VM_OK);
    const Output o = readOutput(out);
    EXPECT_EQ(o.streams, 2u);
    EXPECT_EQ(o.video["width"], 320);
    EXPECT_EQ(o.audio["codec_name"], "aac");
    // The sound is converted from Opus to AAC, but its 48 kHz rate is kept.
    EXPECT_EQ(o.audio["sample_rate"], "48000");
}

TEST(VideoCompress, Failures)
{
    const std::string audioOnly = outputPath("video", "audio-only.m4a");
    writeTone(audioOnly, "aac", 44100, 2, 1.0);
    // A missing video track has a fixed error code. The other failures are only expected to be
    // negative.
    EXPECT_EQ(video_compress(audioOnly.c_str(), outputPath("video", "audio-only.mp4").c_str(),
                  kTarget, 0, 1280, 720),
        AVERROR_STREAM_NOT_FOUND);
    EXPECT_LT(video_compress((audioOnly + ".missing").c_str(),
                  outputPath("video", "missing.mp4").c_str(), kTarget, 0, 1280, 720),
        0);

    // Writing into a full disk is a failure, not a short file reported as done.
    const std::string in = makeClip("full-in.mp4", 320, 240, 50, 0, "aac");
    const std::string full = outputPath("video", "full.mp4");
    // /dev/full can be opened but refuses every write with "no space left", so the failure comes
    // while writing and not when the output is created.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    EXPECT_LT(video_compress(in.c_str(), full.c_str(), kTarget, 0, 1280, 720), 0);
    // Removes the link and not the device. symlink fails when the name already exists, so a link
    // left behind could break the next run.
    unlink(full.c_str());
}
