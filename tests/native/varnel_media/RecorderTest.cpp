// The voice-note recorder on the null device; the recordings are read back with ffprobe
// and, re-wrapped as Ogg, decoded with ffmpeg.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "native/varnel_media/TestSeams.h"
#include "native/varnel_media/VarnelMediaAbi.h"

using namespace media_test;
namespace vt = varnel_media::testing;

namespace {

// The recorder, the player and the device choice are process-wide state behind free functions, so
// nothing in a fixture object resets them and TearDown has to do it after each test.
class Recorder : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Stopped first, while the device of the recording is still selected. The result is
        // ignored because it is -1 whenever the test has already stopped the recording itself.
        recorder_stop();
        // Clears the limit set by AWriteFailureDeletesTheFile, which would otherwise carry over
        // into the next test.
        vt::failRecorderWritesAfter(-1);
        vt::useDefaultDevice();
    }

    static void use(vt::NullDeviceOptions options) { vt::useNullDevice(options); }

    // The writer thread encodes behind the device; wait until it caught up with ms.
    static bool waitForDuration(double seconds)
    {
        // At most 2000 waits of 5 ms, about 10 s, so a stuck writer ends in a failed expectation
        // and not in a hanging test run.
        for (int i = 0; i < 2000 && recorder_duration() < seconds; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return recorder_duration() >= seconds;
    }
};

// One step of the device delivers one block of 4096 frames, about 85 ms at 48 kHz. The tests
// derive their step counts from this.
vt::NullDeviceOptions sine(double amplitude, int rate = 48000, int channels = 1)
{
    vt::NullDeviceOptions o;
    o.blockFrames = {4096};
    o.source = vt::NullSource::Sine;
    o.sineAmplitude = amplitude;
    o.inputSampleRate = rate;
    o.inputChannels = channels;
    return o;
}

} // namespace

TEST_F(Recorder, NothingRecording)
{
    EXPECT_EQ(recorder_stop(), -1);
    EXPECT_EQ(recorder_pause(), -1);
    EXPECT_EQ(recorder_resume(), -1);
    // -160 is the floor of the scale and stands for "no level", here and for a peak of 0.
    EXPECT_EQ(recorder_amplitude(), -160.0);
    EXPECT_EQ(recorder_duration(), 0.0);
}

TEST_F(Recorder, LevelOfTheLastBuffer)
{
    const struct
    {
        // The bounds are in dB relative to full scale: 20 * log10(0.001) is -60. An amplitude of
        // 0.0005 would be about -66, but is expected at the floor.
        double amplitude;
        double low, high;
    } cases[] = {
        {1.0, -0.1, 0.0},
        {0.001, -60.1, -59.9},
        {0.0005, -160.0, -160.0}, // the peak truncates to 0
    };
    for (const auto& c : cases) {
        use(sine(c.amplitude));
        const std::string path = outputPath("recorder", "level.caf");
        ASSERT_EQ(recorder_start(path.c_str()), 0);
        // Exactly one block, so the level read next can only come from it.
        ASSERT_EQ(vt::stepNullDevice(1), 1);
        EXPECT_GE(recorder_amplitude(), c.low) << c.amplitude;
        EXPECT_LE(recorder_amplitude(), c.high) << c.amplitude;
        EXPECT_EQ(recorder_stop(), 0);
    }
}

TEST_F(Recorder, RecordsOpusAt48kMonoAndThePlayersTakeIt)
{
    // A 44.1 kHz stereo device: the recorder resamples and mixes down.
    auto options = sine(0.5, 44100, 2);
    // Two seconds of input. That is 88200 / 4096, about 21.5 blocks, so the 100 steps asked for
    // below run dry and only a positive count is expected.
    options.captureFrameLimit = 44100 * 2;
    use(options);
    const std::string path = outputPath("recorder", "note.caf");
    ASSERT_EQ(recorder_start(path.c_str()), 0);
    EXPECT_GT(vt::stepNullDevice(100), 0);
    // Waits for slightly less than the 2 s recorded. The full length is checked on the file, once
    // stop has finished it.
    EXPECT_TRUE(waitForDuration(1.9));
    EXPECT_EQ(recorder_stop(), 0);
    // Stop resets the duration, so a caller who wants it has to read it before.
    EXPECT_EQ(recorder_duration(), 0.0);

    const nlohmann::json probed = probe(path);
    const nlohmann::json a = stream(probed, "audio");
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(probed["format"]["format_name"], "caf");
    EXPECT_EQ(a["codec_name"], "opus");
    EXPECT_EQ(a["sample_rate"], "48000");
    EXPECT_EQ(a["channels"], 1);
    // ffprobe prints the duration as a JSON string, hence the conversion.
    EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()), 2.0, 0.05);

    const std::string ogg = outputPath("recorder", "note.ogg");
    ASSERT_EQ(audio_remux(path.c_str(), ogg.c_str()), 0);
    EXPECT_EQ(run("ffmpeg -v error -i '" + ogg + "' -f null - 2>/dev/null"), 0);
    const nlohmann::json o = stream(probe(ogg), "audio");
    EXPECT_EQ(o["codec_name"], "opus");

    // Played back through the voice-note player until it completes.
    vt::NullDeviceOptions playback;
    // 4800 frames are 0.1 s at 48 kHz, so the 2 s note needs about 20 steps. The limit of 100
    // below ends the loop if the player never completes.
    playback.blockFrames = {4800};
    use(playback);
    ASSERT_EQ(player_open(path.c_str()), 0);
    ASSERT_EQ(player_play(), 0);
    for (int i = 0; i < 100 && player_state() == VM_PLAYER_PLAYING; ++i)
        vt::stepNullDevice(1);
    EXPECT_EQ(player_state(), VM_PLAYER_COMPLETED);
    EXPECT_NEAR(player_position(), 2.0, 0.05);
    EXPECT_EQ(player_stop(), 0);
}

TEST_F(Recorder, PauseAndResume)
{
    use(sine(1.0));
    const std::string path = outputPath("recorder", "paused.caf");
    ASSERT_EQ(recorder_start(path.c_str()), 0);
    // 12 * 4096 frames are 1.02 s at 48 kHz, which is why the waits here ask for 0.9 s more each
    // time.
    ASSERT_EQ(vt::stepNullDevice(12), 12);
    ASSERT_TRUE(waitForDuration(0.9));
    ASSERT_EQ(recorder_pause(), 0);
    EXPECT_EQ(recorder_amplitude(), -160.0);
    // Compared for equality below, so the duration must not move any more once recorder_pause has
    // returned.
    const double atPause = recorder_duration();
    EXPECT_EQ(vt::stepNullDevice(5), 0) << "a paused recording takes no buffers";
    EXPECT_EQ(recorder_duration(), atPause);
    ASSERT_EQ(recorder_resume(), 0);
    ASSERT_EQ(vt::stepNullDevice(12), 12);
    EXPECT_TRUE(waitForDuration(atPause + 0.9));
    EXPECT_EQ(recorder_stop(), 0);
    EXPECT_TRUE(fileExists(path));
}

TEST_F(Recorder, AWriteFailureDeletesTheFile)
{
    use(sine(0.5));
    vt::failRecorderWritesAfter(3);
    const std::string path = outputPath("recorder", "failed.caf");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(recorder_start(path.c_str()), 0);
    // All 20 blocks are still accepted: a failed write does not stop the device, and the caller
    // learns of it from recorder_stop.
    ASSERT_EQ(vt::stepNullDevice(20), 20);
    EXPECT_EQ(recorder_stop(), -1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("RECORDER: Write failed: "), std::string::npos) << log;
    EXPECT_FALSE(fileExists(path));
}

TEST_F(Recorder, ASecondStartDiscardsTheFirstRecording)
{
    use(sine(0.5));
    const std::string first = outputPath("recorder", "first.caf");
    const std::string second = outputPath("recorder", "second.caf");
    ASSERT_EQ(recorder_start(first.c_str()), 0);
    ASSERT_EQ(vt::stepNullDevice(3), 3);
    ::testing::internal::CaptureStderr();
    // Started without a stop in between. The new recording wins, and the file of the old one is
    // removed.
    ASSERT_EQ(recorder_start(second.c_str()), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("RECORDER: Discarding stale session"),
        std::string::npos);
    EXPECT_FALSE(fileExists(first));
    ASSERT_EQ(vt::stepNullDevice(3), 3);
    EXPECT_EQ(recorder_stop(), 0);
    EXPECT_TRUE(fileExists(second));
}

TEST_F(Recorder, StartFailuresLeaveNothing)
{
    const std::string path = outputPath("recorder", "never.caf");

    auto noDevice = sine(0.5);
    // An input without channels is how the null device plays a machine that has no microphone.
    noDevice.inputChannels = 0;
    use(noDevice);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recorder_start(path.c_str()), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("RECORDER: No usable input device"),
        std::string::npos);
    EXPECT_FALSE(fileExists(path));

    auto refusing = sine(0.5);
    // Here the input is usable but the device refuses to start, which is a different failure with
    // its own message. No file may remain either way.
    refusing.failStart = true;
    use(refusing);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recorder_start(path.c_str()), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("RECORDER: Failed to start engine: "),
        std::string::npos);
    EXPECT_FALSE(fileExists(path));

    use(sine(0.5));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recorder_start((outputDir("recorder") + "/no/such/folder/x.caf").c_str()), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("RECORDER: Failed to create output file: "),
        std::string::npos);
    // None of the three failed starts may leave a session behind, so stop answers as if nothing
    // had been recorded.
    EXPECT_EQ(recorder_stop(), -1);
}
