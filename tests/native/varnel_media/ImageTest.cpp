// image_compress and image_thumb; every output is read back with ffprobe.

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "native/varnel_media/Image.h"
#include "native/varnel_media/VarnelMediaAbi.h"

using namespace media_test;

namespace {

struct Picture
{
    std::string codec;
    std::string pixelFormat;
    int width = 0;
    int height = 0;
};

Picture read(const std::string& path)
{
    const nlohmann::json v = stream(probe(path), "video");
    if (!v.is_object())
        return {};
    return {v.value("codec_name", ""), v.value("pix_fmt", ""), v.value("width", 0),
        v.value("height", 0)};
}

std::string source(const std::string& name, const std::string& encoder, int w, int h,
    AVPixelFormat format, bool alpha = false)
{
    const std::string path = outputPath("image", name);
    writeImage(path, encoder, w, h, format, alpha);
    return path;
}

std::string clip(const std::string& name, int frames, int fps = 25)
{
    const std::string path = outputPath("image", name);
    MediaSpec spec;
    VideoSpec v;
    v.width = 320;
    v.height = 180;
    v.frames = frames;
    v.fps = fps;
    spec.video = v;
    writeMedia(path, spec);
    return path;
}

} // namespace

TEST(ImageRules, BoxFitNeverEnlargesAndSizesAreEven)
{
    const struct
    {
        int w, h, boxW, boxH, outW, outH;
    } cases[] = {
        {4000, 3000, 2048, 2048, 2048, 1536},
        {100, 50, 512, 512, 100, 50},
        {101, 75, 0, 0, 100, 74},
        {101, 75, 512, 0, 100, 74},
        {101, 75, -1, 512, 100, 74},
        {3000, 4000, 1024, 1024, 768, 1024},
        {1, 10, 512, 512, 0, 10},
    };
    for (const auto& c : cases) {
        int w = c.w;
        int h = c.h;
        varnel_media::fitIntoBox(w, h, c.boxW, c.boxH);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    }
}

TEST(ImageRules, QualityMapsToTheQuantiser)
{
    const struct
    {
        int quality, q;
    } cases[] = {{100, 1}, {85, 4}, {50, 15}, {0, 31}, {200, 1}, {-50, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(varnel_media::imageQuantiser(c.quality), c.q) << c.quality;
}

TEST(ImageCompress, SizesFormatsAndAlpha)
{
    const std::string big = source("big.jpg", "mjpeg", 4000, 3000, AV_PIX_FMT_YUVJ420P);
    const std::string small = source("small.png", "png", 100, 50, AV_PIX_FMT_RGB24);
    const std::string odd = source("odd.png", "png", 101, 75, AV_PIX_FMT_RGB24);
    const std::string alpha = source("alpha.png", "png", 64, 64, AV_PIX_FMT_RGBA, true);

    const struct
    {
        std::string input;
        const char* output;
        int quality, boxW, boxH;
        Picture expect;
    } cases[] = {
        {big, "big-2048.jpg", 85, 2048, 2048, {"mjpeg", "yuvj420p", 2048, 1536}},
        {small, "small-512.jpg", 85, 512, 512, {"mjpeg", "yuvj420p", 100, 50}},
        {odd, "odd-even.jpg", 85, 0, 0, {"mjpeg", "yuvj420p", 100, 74}},
        {small, "small-512.png", 100, 512, 512, {"png", "rgb24", 100, 50}},
        {alpha, "alpha-kept.png", 100, 512, 512, {"png", "rgba", 64, 64}},
        {alpha, "alpha-dropped.jpg", 85, 512, 512, {"mjpeg", "yuvj420p", 64, 64}},
    };
    for (const auto& c : cases) {
        const std::string out = outputPath("image", c.output);
        EXPECT_EQ(image_compress(c.input.c_str(), out.c_str(), c.quality, c.boxW, c.boxH), VM_OK)
            << c.output;
        const Picture got = read(out);
        EXPECT_EQ(got.codec, c.expect.codec) << c.output;
        EXPECT_EQ(got.pixelFormat, c.expect.pixelFormat) << c.output;
        EXPECT_EQ(got.width, c.expect.width) << c.output;
        EXPECT_EQ(got.height, c.expect.height) << c.output;
    }
}

TEST(ImageCompress, HigherQualityWritesLargerFiles)
{
    const std::string in = source("quality.png", "png", 320, 240, AV_PIX_FMT_RGB24);
    int64_t previous = INT64_MAX;
    for (int quality : {100, 85, 50, 0}) {
        const std::string out = outputPath("image", "quality-" + std::to_string(quality) + ".jpg");
        ASSERT_EQ(image_compress(in.c_str(), out.c_str(), quality, 0, 0), VM_OK);
        const int64_t size = fileSize(out);
        // A smooth picture has nothing left to lose below quality 50.
        if (quality > 0)
            EXPECT_LT(size, previous) << quality;
        else
            EXPECT_LE(size, previous) << quality;
        previous = size;
    }
}

TEST(ImageCompress, FirstFrameOfAnAnimation)
{
    const std::string gif = outputPath("image", "animated.gif");
    MediaSpec spec;
    VideoSpec v;
    v.encoder = "gif";
    v.pixelFormat = AV_PIX_FMT_RGB8;
    v.width = 48;
    v.height = 32;
    v.frames = 5;
    spec.video = v;
    writeMedia(gif, spec);
    const std::string out = outputPath("image", "animated-first.jpg");
    EXPECT_EQ(image_compress(gif.c_str(), out.c_str(), 85, 512, 512), VM_OK);
    const Picture got = read(out);
    EXPECT_EQ(got.codec, "mjpeg");
    EXPECT_EQ(got.width, 48);
    EXPECT_EQ(got.height, 32);
}

TEST(ImageCompress, Failures)
{
    const std::string in = source("fail-src.png", "png", 40, 30, AV_PIX_FMT_RGB24);
    const std::string thin = source("thin.png", "png", 1, 30, AV_PIX_FMT_RGB24);
    const std::string out = outputPath("image", "fail.jpg");
    EXPECT_EQ(image_compress(nullptr, out.c_str(), 85, 0, 0), VM_ERROR);
    EXPECT_EQ(image_compress(in.c_str(), nullptr, 85, 0, 0), VM_ERROR);
    EXPECT_LT(image_compress((in + ".missing").c_str(), out.c_str(), 85, 0, 0), 0);

    // An extension no muxer knows fails allocating the output.
    const int unknown = image_compress(in.c_str(), outputPath("image", "fail.nomuxer").c_str(), 85, 0, 0);
    EXPECT_LT(unknown, 0);
    EXPECT_NE(unknown, VM_IMAGE_NO_PICTURE);

    // One pixel wide rounds to width 0, which no encoder opens.
    const int zero = image_compress(thin.c_str(), outputPath("image", "thin.jpg").c_str(), 85, 0, 0);
    EXPECT_LT(zero, 0);
    EXPECT_NE(zero, VM_IMAGE_NO_PICTURE);

    // A file that is only text holds no picture to decode.
    const std::string notes = outputPath("image", "notes.txt");
    writeText(notes, "no picture here");
    EXPECT_LT(image_compress(notes.c_str(), out.c_str(), 85, 0, 0), 0);
}

TEST(ImageCompress, ReportsAFailedWrite)
{
    const std::string in = source("full-src.png", "png", 64, 64, AV_PIX_FMT_RGB24);
    const std::string full = outputPath("image", "full.jpg");
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    EXPECT_LT(image_compress(in.c_str(), full.c_str(), 85, 0, 0), 0);
    unlink(full.c_str());
}

TEST(ImageThumb, FrameAtATime)
{
    const std::string video = clip("thumb-src.mp4", 200); // 8 s
    const std::string shortClip = clip("thumb-short.mp4", 25); // 1 s, last frame at 960 ms

    const struct
    {
        std::string input;
        const char* output;
        int timeMs;
        int result;
    } cases[] = {
        {video, "thumb-0.jpg", 0, VM_OK},
        {video, "thumb-5000.jpg", 5000, VM_OK},
        {video, "thumb-past-end.jpg", 60000, VM_ERROR},
        // The frames near the end sit in the decoder until it is drained.
        {shortClip, "thumb-1000.jpg", 1000, VM_OK},
    };
    for (const auto& c : cases) {
        const std::string out = outputPath("image", c.output);
        EXPECT_EQ(image_thumb(c.input.c_str(), out.c_str(), c.timeMs, 512, 512), c.result)
            << c.output;
        if (c.result == VM_OK) {
            const Picture got = read(out);
            EXPECT_EQ(got.codec, "mjpeg") << c.output;
            EXPECT_EQ(got.width, 320) << c.output;
            EXPECT_EQ(got.height, 180) << c.output;
        }
    }
    EXPECT_EQ(image_thumb(nullptr, "x.jpg", 0, 512, 512), VM_THUMB_NULL_PATH);
    EXPECT_EQ(image_thumb(video.c_str(), nullptr, 0, 512, 512), VM_THUMB_NULL_PATH);
}
