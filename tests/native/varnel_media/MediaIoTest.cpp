// Device audio on the null device: silence for frames not rendered, the capture buffer's
// one growth, stop waiting for the callback in progress, the NULL rules and failures.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "native/varnel_media/MediaIo.h"
#include "native/varnel_media/TestSeams.h"
#include "native/varnel_media/VarnelMediaAbi.h"

namespace vt = varnel_media::testing;

namespace {

class MediaIo : public ::testing::Test
{
protected:
    void SetUp() override { use(vt::NullDeviceOptions{}); }
    void TearDown() override { vt::useDefaultDevice(); }

    static void use(vt::NullDeviceOptions options)
    {
        options.keepRendered = true;
        vt::useNullDevice(options);
    }

    template <typename Edit>
    static void use(Edit edit)
    {
        vt::NullDeviceOptions options;
        edit(options);
        use(options);
    }
};

struct Render
{
    int32_t answer = 0;
};

int32_t renderHalf(void* user, float* out, int32_t frames)
{
    const int32_t wanted = static_cast<Render*>(user)->answer;
    const int32_t written = wanted > frames ? frames : wanted;
    for (int32_t i = 0; i < written * 2; ++i)
        out[i] = 0.5f;
    return wanted;
}

struct Captured
{
    std::atomic<int64_t> frames{0};
    std::atomic<float> loudest{0.0f};
};

void onCapture(void* user, const float* samples, int32_t frames)
{
    auto* c = static_cast<Captured*>(user);
    float loudest = c->loudest.load();
    for (int32_t i = 0; i < frames; ++i)
        loudest = std::max(loudest, std::abs(samples[i]));
    c->loudest.store(loudest);
    c->frames += frames;
}

} // namespace

TEST_F(MediaIo, FramesTheCallbackLeavesAreSilenced)
{
    use([](vt::NullDeviceOptions& o) { o.blockFrames = {256}; });
    const struct
    {
        int32_t answer;
        int32_t written;
    } cases[] = {{0, 0}, {-5, 0}, {100, 100}, {256, 256}};
    for (const auto& c : cases) {
        Render render{c.answer};
        media_io_stream* s = media_io_open_playback(48000, 2, renderHalf, &render);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(media_io_start(s), 0);
        vt::takeRenderedSamples();
        ASSERT_EQ(vt::stepNullDevice(1), 1);
        ASSERT_EQ(media_io_stop(s), 0);
        const std::vector<float> out = vt::takeRenderedSamples();
        ASSERT_EQ(out.size(), 512u);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < static_cast<size_t>(c.written) * 2 ? 0.5f : 0.0f)
                << "answer " << c.answer << " sample " << i;
        media_io_close(s);
    }
}

TEST_F(MediaIo, CaptureBufferGrowsOnceToTheLargestRequest)
{
    use([](vt::NullDeviceOptions& o) {
        o.blockFrames = {4096, 8192, 8192, 2048, 8192};
        o.source = vt::NullSource::Sine;
        o.sineAmplitude = 0.25;
    });
    Captured captured;
    media_io_stream* s = media_io_open_capture(48000, 1, onCapture, &captured);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(media_io_start(s), 0);
    EXPECT_EQ(vt::stepNullDevice(1), 1);
    EXPECT_EQ(varnel_media::captureGrowths(*s), 0);
    EXPECT_EQ(vt::stepNullDevice(4), 4);
    EXPECT_EQ(varnel_media::captureGrowths(*s), 1);
    EXPECT_EQ(captured.frames.load(), 4096 + 8192 + 8192 + 2048 + 8192);
    EXPECT_NEAR(captured.loudest.load(), 0.25f, 0.001f);
    media_io_close(s);
}

TEST_F(MediaIo, StopReturnsOnlyAfterTheCallbackInProgress)
{
    use([](vt::NullDeviceOptions& o) {
        o.pacing = vt::NullPacing::FlatOut;
        o.blockFrames = {128};
    });
    struct Gate
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
    } gate;
    auto blocking = [](void* user, float*, int32_t) -> int32_t {
        auto* g = static_cast<Gate*>(user);
        if (!g->entered.exchange(true)) {
            while (!g->release.load())
                std::this_thread::yield();
            g->finished = true;
        }
        return 0;
    };
    media_io_stream* s = media_io_open_playback(48000, 2, blocking, &gate);
    ASSERT_NE(s, nullptr);
    const int stopsBefore = vt::nullDeviceCounters().stopsEntered;
    ASSERT_EQ(media_io_start(s), 0);
    while (!gate.entered.load())
        std::this_thread::yield();
    std::atomic<bool> finishedWhenStopReturned{false};
    std::thread stopper([&] {
        EXPECT_EQ(media_io_stop(s), 0);
        finishedWhenStopReturned = gate.finished.load();
    });
    while (vt::nullDeviceCounters().stopsEntered == stopsBefore)
        std::this_thread::yield();
    gate.release = true;
    stopper.join();
    EXPECT_TRUE(finishedWhenStopReturned.load());
    EXPECT_EQ(vt::nullDeviceCounters().callbacksInProgress, 0);
    media_io_close(s);
}

TEST_F(MediaIo, NullHandlesAndStoredFormat)
{
    EXPECT_EQ(media_io_start(nullptr), -1);
    EXPECT_EQ(media_io_stop(nullptr), -1);
    EXPECT_EQ(media_io_sample_rate(nullptr), 0);
    EXPECT_EQ(media_io_channels(nullptr), 0);
    media_io_close(nullptr);

    Render render;
    media_io_stream* s = media_io_open_playback(44100, 2, renderHalf, &render);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(media_io_sample_rate(s), 44100);
    EXPECT_EQ(media_io_channels(s), 2);
    media_io_close(s); // never started
}

TEST_F(MediaIo, DeviceFailures)
{
    Render render;
    use([](vt::NullDeviceOptions& o) { o.failOpen = true; });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(media_io_open_playback(48000, 2, renderHalf, &render), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "MEDIA_IO: Failed to open playback stream (-10851)\n");

    use([](vt::NullDeviceOptions& o) {
        o.failStart = true;
        o.failStop = true;
    });
    media_io_stream* s = media_io_open_playback(48000, 2, renderHalf, &render);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(media_io_start(s), -1);
    EXPECT_EQ(media_io_stop(s), -1);
    media_io_close(s);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(media_io_open_capture(48000, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "MEDIA_IO: Failed to open capture stream (-1)\n");
}
