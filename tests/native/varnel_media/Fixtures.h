#pragma once

// Fixtures of the media library's tests: media files encoded in-process with FFmpeg,
// byte files for the signature checks (ZIP and compound files among them), and ffprobe's
// reading of what the library wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace media_test {

// A folder under the build tree that keeps its files after the run, so the outputs can
// be looked at.
std::string outputDir(const std::string& group);
std::string outputPath(const std::string& group, const std::string& name);

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
std::vector<uint8_t> readBytes(const std::string& path);
bool fileExists(const std::string& path);
int64_t fileSize(const std::string& path);

struct VideoSpec
{
    std::string encoder = "libx264";
    int width = 320;
    int height = 240;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int fps = 25;
    int frames = 25;
    int64_t bitRate = 0;
    bool alpha = false;       // a pattern with transparent parts (RGBA encoders)
    bool attachedPic = false; // one picture marked as cover art
};

struct AudioSpec
{
    std::string encoder = "aac";
    int sampleRate = 48000;
    int channels = 1;
    double seconds = 1.0;
    double amplitude = 0.5;
    double hz = 440.0;
    int64_t bitRate = 0;
    int64_t samples = -1; // overrides seconds
};

struct MediaSpec
{
    std::optional<VideoSpec> video;
    std::optional<AudioSpec> audio;
    std::string format;           // muxer name; empty: guessed from the path
    bool singleImage = false;     // image2 writing one file
    std::vector<std::pair<std::string, std::string>> muxerOptions;
    bool subtitles = false;       // an extra subtitle track (mkv)
    bool secondVideo = false;     // an extra video track
};

// Encodes a file; throws std::runtime_error with FFmpeg's text on failure.
void writeMedia(const std::string& path, const MediaSpec& spec);

// Convenience forms.
void writeImage(const std::string& path, const std::string& encoder, int width, int height,
    AVPixelFormat format, bool alpha = false);
// A sine tone; format names the muxer (empty: guessed from the path), samples overrides
// seconds when not negative.
void writeTone(const std::string& path, const std::string& encoder, int sampleRate, int channels,
    double seconds, const std::string& format = "", int64_t samples = -1, double amplitude = 0.5);

// ffprobe -show_streams -show_format as JSON; null when ffprobe fails.
nlohmann::json probe(const std::string& path);
// The first stream of the type ("video", "audio"), or null.
nlohmann::json stream(const nlohmann::json& probed, const std::string& type);
// Frames ffprobe decodes from the first video stream.
int decodedFrames(const std::string& path);
// Runs a command, returning its exit status.
int run(const std::string& command);

// A ZIP archive of stored entries (method 8 may be asked for, without real deflating).
struct ZipEntry
{
    std::string name;
    std::string content;
    uint16_t method = 0;
};
std::vector<uint8_t> zipArchive(const std::vector<ZipEntry>& entries);

// An OLE compound file whose directory holds streams of the given names.
std::vector<uint8_t> compoundFile(const std::vector<std::string>& streamNames);

} // namespace media_test
