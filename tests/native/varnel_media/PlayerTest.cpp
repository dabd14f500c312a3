// The voice-note player (and the decoding player behind it) on the null device, which
// renders 10 ms blocks only when a test steps it.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "native/varnel_media/TestSeams.h"
#include "native/varnel_media/VarnelMediaAbi.h"

using namespace media_test;
namespace vt = varnel_media::testing;

namespace {

constexpr int kBlock = 480; // 10 ms at 48 kHz

class Player : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vt::NullDeviceOptions o;
        o.blockFrames = {kBlock};
        o.keepRendered = true;
        vt::useNullDevice(o);
    }
    void TearDown() override
    {
        player_stop();
        ff_player_stop();
        vt::useDefaultDevice();
    }

    // Steps until the player leaves playing; the rendered frames.
    static int64_t playToTheEnd(int most = 5000)
    {
        int64_t frames = 0;
        for (int i = 0; i < most && player_state() == VM_PLAYER_PLAYING; ++i)
            frames += vt::stepNullDevice(1) * kBlock;
        return frames;
    }
};

std::string file(const std::string& name, const std::string& encoder, int rate, int channels,
    double seconds, const std::string& format = "")
{
    static std::map<std::string, std::string> made;
    const std::string path = outputDir("player") + "/" + name;
    if (made.count(name))
        return path;
    std::remove(path.c_str());
    writeTone(path, encoder, rate, channels, seconds, format);
    made[name] = path;
    return path;
}

} // namespace

TEST_F(Player, NothingOpen)
{
    EXPECT_EQ(player_play(), -1);
    EXPECT_EQ(player_pause(), -1);
    EXPECT_EQ(player_seek(1.0), -1);
    EXPECT_EQ(player_stop(), -1);
    EXPECT_EQ(player_position(), 0.0);
    EXPECT_EQ(player_duration(), 0.0);
    EXPECT_EQ(player_state(), VM_PLAYER_IDLE);
    EXPECT_EQ(ff_player_play(), -1);
    EXPECT_EQ(ff_player_pause(), -1);
    EXPECT_EQ(ff_player_seek(1.0), -1);
    EXPECT_EQ(ff_player_stop(), -1);
}

TEST_F(Player, PlaysEveryFormatToTheEnd)
{
    const struct
    {
        std::string path;
        double seconds;
    } cases[] = {
        {file("voice.ogg", "libopus", 48000, 2, 1.0, "ogg"), 1.0},
        {file("voice.CAF", "libopus", 48000, 1, 1.0, "caf"), 1.0},
        {file("song.mp3", "libmp3lame", 44100, 2, 1.0), 1.0},
        {file("song.m4a", "aac", 44100, 1, 1.0, "ipod"), 1.0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(player_open(c.path.c_str()), 0) << c.path;
        EXPECT_EQ(player_state(), VM_PLAYER_PAUSED) << c.path;
        EXPECT_NEAR(player_duration(), c.seconds, 0.06) << c.path;
        ASSERT_EQ(player_play(), 0) << c.path;
        vt::takeRenderedSamples();
        const int64_t frames = playToTheEnd();
        EXPECT_EQ(player_state(), VM_PLAYER_COMPLETED) << c.path;
        EXPECT_EQ(player_position(), player_duration()) << c.path;
        // Resampled to 48 kHz: the length comes out right whatever the file's rate.
        EXPECT_NEAR(static_cast<double>(frames) / 48000, c.seconds, 0.08) << c.path;
        const std::vector<float> out = vt::takeRenderedSamples();
        ASSERT_GT(out.size(), 48000u) << c.path;
        // Mono plays on both channels.
        for (size_t i = 24000; i < 24100; ++i)
            ASSERT_EQ(out[2 * i], out[2 * i + 1]) << c.path;
        EXPECT_EQ(player_stop(), 0) << c.path;
        EXPECT_EQ(player_state(), VM_PLAYER_IDLE) << c.path;
        EXPECT_EQ(player_stop(), -1) << c.path;
    }
}

TEST_F(Player, PositionCountsDeliveredFrames)
{
    const std::string path = file("long.ogg", "libopus", 48000, 1, 15.0, "ogg");
    ASSERT_EQ(player_open(path.c_str()), 0);
    ASSERT_EQ(player_seek(12.3456), 0);
    EXPECT_DOUBLE_EQ(player_position(), 12.345);
    ASSERT_EQ(player_play(), 0);
    ASSERT_EQ(vt::stepNullDevice(10), 10);
    EXPECT_DOUBLE_EQ(player_position(), 12.445);

    // Seek while playing: answered at once, the position shown before any audio of it.
    ASSERT_EQ(player_seek(3.0), 0);
    EXPECT_DOUBLE_EQ(player_position(), 3.0);
    EXPECT_EQ(player_state(), VM_PLAYER_PLAYING);
    ASSERT_EQ(vt::stepNullDevice(1), 1);
    EXPECT_DOUBLE_EQ(player_position(), 3.01);

    ASSERT_EQ(player_seek(-3.0), 0);
    ASSERT_EQ(vt::stepNullDevice(1), 1);
    EXPECT_DOUBLE_EQ(player_position(), 0.01);

    ASSERT_EQ(player_pause(), 0);
    EXPECT_EQ(player_state(), VM_PLAYER_PAUSED);
    EXPECT_EQ(vt::stepNullDevice(1), 0) << "a paused player renders nothing";
}

TEST_F(Player, CompletionThenPlayOrSeek)
{
    const std::string path = file("short.ogg", "libopus", 48000, 1, 0.5, "ogg");
    ASSERT_EQ(player_open(path.c_str()), 0);
    ASSERT_EQ(player_play(), 0);
    playToTheEnd();
    ASSERT_EQ(player_state(), VM_PLAYER_COMPLETED);
    // Played again from the start.
    ASSERT_EQ(player_play(), 0);
    EXPECT_EQ(player_position(), 0.0);
    ASSERT_EQ(vt::stepNullDevice(5), 5);
    EXPECT_DOUBLE_EQ(player_position(), 0.05);
    playToTheEnd();
    ASSERT_EQ(player_state(), VM_PLAYER_COMPLETED);
    // A seek after completion leaves the player paused at the target.
    ASSERT_EQ(player_seek(0.2), 0);
    EXPECT_EQ(player_state(), VM_PLAYER_PAUSED);
    EXPECT_DOUBLE_EQ(player_position(), 0.2);
}

TEST_F(Player, AFileNoBackendOpens)
{
    const std::string notes = outputPath("player", "notes.txt");
    writeText(notes, "not audio");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player_open(notes.c_str()), -1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("PLAYER: Failed to open input: " + notes), std::string::npos) << log;
    EXPECT_NE(log.find("PLAYER: No backend could open: " + notes), std::string::npos) << log;
    EXPECT_EQ(player_state(), VM_PLAYER_ERROR);
    EXPECT_EQ(player_play(), -1);
    EXPECT_EQ(player_position(), 0.0);

    // A picture opens as a file but has no audio to decode.
    const std::string picture = outputPath("player", "picture.png");
    writeImage(picture, "png", 8, 8, AV_PIX_FMT_RGB24);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ff_player_open(picture.c_str()), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "PLAYER: No decodable audio stream in: " + picture),
        std::string::npos);
    EXPECT_EQ(ff_player_state(), VM_PLAYER_ERROR);
}
