// audio_compress, audio_remux and audio_meta; every output is read back with ffprobe.

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "native/varnel_media/VarnelMediaAbi.h"

using namespace media_test;

namespace {

// Encodes a sine tone through writeTone and returns its path. A samples value of zero or more
// overrides seconds; the default of -1 leaves the length to seconds. An empty format lets the
// extension of the name choose the container.
std::string tone(const std::string& name, const std::string& encoder, int rate, int channels,
    double seconds, const std::string& format = "", int64_t samples = -1)
{
    const std::string path = outputPath("audio", name);
    writeTone(path, encoder, rate, channels, seconds, format, samples);
    return path;
}

// A 16-bit PCM WAV from explicit samples (mono, 16 kHz), for exact peak levels.
std::string wav(const std::string& name, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
    auto put16 = [&](uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8
    // for the data chunk's header, then the samples. Four samples give 36 + 8 = 44.
    put32(36 + bytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    // Bytes per second: 16,000 samples of 2 bytes in one channel.
    put32(32000);
    put16(2);
    put16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(bytes);
    // The cast keeps the two's complement bits, so -200 becomes 0xFF38 and is stored as 38 FF.
    for (int16_t s : samples)
        put16(static_cast<uint16_t>(s));
    const std::string path = outputPath("audio", name);
    writeBytes(path, b);
    return path;
}

} // namespace

TEST(AudioCompress, Mp3BecomesAacKeepingRateAndLayout)
{
    // 100,000 samples is not a multiple of 1,024: the last frame is shorter.
    const std::string in = tone("song.mp3", "libmp3lame", 44100, 2, 0, "", 100000);
    const std::string out = outputPath("audio", "song.m4a");
    ASSERT_EQ(audio_compress(in.c_str(), out.c_str(), 128000), VM_OK);
    const nlohmann::json probed = probe(out);
    const nlohmann::json a = stream(probed, "audio");
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["profile"], "LC");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], 2);
    EXPECT_EQ(a["start_time"], "0.000000");
    // 0.06 s is about 2,646 samples at 44.1 kHz, enough for codec delay and the padding of a frame
    // or two but not for lost audio.
    EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()),
        std::stod(probe(in)["format"]["duration"].get<std::string>()), 0.06);
    // Only half of the requested rate is demanded, since an encoder may spend less on a plain
    // tone.
    EXPECT_GT(std::stoll(a["bit_rate"].get<std::string>()), 64000);
    EXPECT_EQ(probed["streams"].size(), 1u);
}

TEST(AudioCompress, FailuresAreReportedAndLeaveNoOutput)
{
    // Both failing calls below share this path, so the one existence check after them covers both.
    const std::string out = outputPath("audio", "fail.m4a");
    EXPECT_EQ(audio_compress((out + ".missing").c_str(), out.c_str(), 128000), VM_ERROR);

    // A picture has no audio stream: a negative result, and no file the caller could keep.
    const std::string picture = outputPath("audio", "picture.png");
    writeImage(picture, "png", 16, 16, AV_PIX_FMT_RGB24);
    EXPECT_LT(audio_compress(picture.c_str(), out.c_str(), 128000), 0);
    EXPECT_FALSE(fileExists(out));

    // A write failure after the header deletes the partial output.
    const std::string in = tone("long.wav", "pcm_s16le", 44100, 2, 5.0);
    const std::string full = outputPath("audio", "full.m4a");
    // /dev/full accepts an open and fails writes with "no space left", which brings the failure
    // after the output has been opened.
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    EXPECT_LT(audio_compress(in.c_str(), full.c_str(), 128000), 0);
    // fileExists follows links, and /dev/full exists, so this can be false only once the link
    // itself is gone.
    EXPECT_FALSE(fileExists(full)) << "the link is removed with the partial output";
    unlink(full.c_str());
}

TEST(AudioRemux, OpusInCafBecomesOggWithASynthesisedHeader)
{
    const std::string in = tone("voice.caf", "libopus", 48000, 1, 1.5, "caf");
    const std::string out = outputPath("audio", "voice.ogg");
    ASSERT_EQ(audio_remux(in.c_str(), out.c_str()), VM_OK);
    const nlohmann::json a = stream(probe(out), "audio");
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["codec_name"], "opus");
    EXPECT_EQ(a["sample_rate"], "48000");
    EXPECT_EQ(a["channels"], 1);
    // The Ogg stream opens with the 19-byte identification header.
    const std::vector<uint8_t> bytes = readBytes(out);
    const std::string text(bytes.begin(), bytes.end());
    const size_t head = text.find("OpusHead");
    ASSERT_NE(head, std::string::npos);
    // Offsets count from the 8-byte magic: version at 8, channel count at 9, pre-skip at 10, input
    // rate at 12 in little-endian order, mapping family at 18. 48,000 is 0xBB80, stored as 80 BB
    // 00.
    EXPECT_EQ(bytes[head + 8], 1);
    EXPECT_EQ(bytes[head + 9], 1);
    EXPECT_EQ(bytes[head + 12] | (bytes[head + 13] << 8) | (bytes[head + 14] << 16), 48000);
    EXPECT_EQ(bytes[head + 18], 0);
    // And it decodes.
    EXPECT_EQ(run("ffmpeg -v error -i '" + out + "' -f null - 2>/dev/null"), 0);
}

TEST(AudioRemux, RefusesWhatIsNotOpus)
{
    const std::string aac = tone("not-opus.m4a", "aac", 44100, 2, 0.5);
    EXPECT_EQ(audio_remux(aac.c_str(), outputPath("audio", "not-opus.ogg").c_str()), VM_ERROR);
    EXPECT_EQ(audio_remux((aac + ".missing").c_str(), outputPath("audio", "x.ogg").c_str()),
        VM_ERROR);
    // Null paths must come back as an ordinary error instead of crashing the process.
    EXPECT_EQ(audio_remux(nullptr, nullptr), VM_ERROR);
}

TEST(AudioMeta, DurationAndPeaks)
{
    // Buckets of 1,000 samples peaking at 16384, 8192 and silence.
    std::vector<int16_t> samples(3000, 0);
    // Index 10 lies in the first bucket and 1500 in the second. The negative sample counts by
    // magnitude, and the loudest bucket is scaled to 100, so 8192 against 16384 gives 50.
    samples[10] = 16384;
    samples[1500] = -8192;
    const std::string levels = wav("levels.wav", samples);
    double seconds = -1;
    // The nines are neither expected nor possible by default, so an entry left unwritten shows up.
    uint8_t peaks[3] = {9, 9, 9};
    ASSERT_EQ(audio_meta(levels.c_str(), &seconds, peaks, 3), VM_OK);
    EXPECT_NEAR(seconds, 3000.0 / 16000, 0.001);
    EXPECT_EQ(peaks[0], 100);
    EXPECT_EQ(peaks[1], 50);
    EXPECT_EQ(peaks[2], 0);

    // More buckets than samples: one sample each, the rest 0.
    const std::string four = wav("four.wav", {100, -200, 50, 0});
    uint8_t many[6];
    std::memset(many, 9, sizeof many);
    ASSERT_EQ(audio_meta(four.c_str(), &seconds, many, 6), VM_OK);
    // The loudest sample is 200 in magnitude: 100 gives 50, -200 gives 100 and 50 gives 25.
    EXPECT_EQ(many[0], 50);
    EXPECT_EQ(many[1], 100);
    EXPECT_EQ(many[2], 25);
    EXPECT_EQ(many[3], 0);
    EXPECT_EQ(many[4], 0);
    EXPECT_EQ(many[5], 0);

    // Silence has no peak to scale against; the call must still succeed with zeros.
    const std::string silence = wav("silence.wav", std::vector<int16_t>(1600, 0));
    uint8_t quiet[4] = {9, 9, 9, 9};
    ASSERT_EQ(audio_meta(silence.c_str(), &seconds, quiet, 4), VM_OK);
    for (uint8_t q : quiet)
        EXPECT_EQ(q, 0);

    EXPECT_EQ(audio_meta((silence + ".missing").c_str(), &seconds, quiet, 4), VM_ERROR);
}

TEST(AudioMeta, RawStreamReportsItsLength)
{
    // Raw ADTS AAC: whatever the container knows, the answer is a length, never the
    // no-value marker.
    const std::string in = tone("raw.aac", "aac", 48000, 1, 2.0, "adts");
    double seconds = -1;
    uint8_t peaks[8];
    ASSERT_EQ(audio_meta(in.c_str(), &seconds, peaks, 8), VM_OK);
    // ADTS carries no total length, so the answer may be an estimate, and whole AAC frames may add
    // to the 2 s tone. The bounds allow for both.
    EXPECT_GT(seconds, 1.9);
    EXPECT_LT(seconds, 2.2);
}
