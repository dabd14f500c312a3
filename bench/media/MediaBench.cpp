// The media library against the ffmpeg command line with the same settings (time ratios),
// the encoder search's time on encoders that fail to open, the recorder's and player's
// callback times against the buffer period, and audio_meta's memory on an hour of audio.
//
// Inputs are made once with the ffmpeg tool under $PELLUM_BENCH_MEDIA_DIR (default
// /tmp/pellum-media-bench).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "native/varnel_media/TestSeams.h"
#include "native/varnel_media/VarnelMediaAbi.h"
#include "native/varnel_media/Video.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vt = varnel_media::testing;

namespace {

// Most runs take a generated source from input(), call the library inside the benchmark loop and
// publish their figures as counters. The compression runs then time the ffmpeg tool once, outside
// the loop, and add the ratio. The recorder and player runs put a null device in place of the real
// one, read its counters through reportCallbacks and then restore the default device. The memory
// run measures forked children instead of this process. Sources and results share the folder that
// this function creates when needed.
std::string dir()
{
    const char* env = std::getenv("PELLUM_BENCH_MEDIA_DIR");
    const std::string d = env ? env : "/tmp/pellum-media-bench";
    std::filesystem::create_directories(d);
    return d;
}

// Returns the path of a source, made on first use, or an empty string when ffmpeg fails. An
// existing file is taken by name alone, so changed arguments need a new name or the old file stays
// in use.
std::string input(const std::string& name, const std::string& ffmpegArgs)
{
    const std::string path = dir() + "/" + name;
    if (!std::filesystem::exists(path)) {
        const std::string command = "ffmpeg -v error -y " + ffmpegArgs + " '" + path + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return path;
}

double seconds(const std::function<void()>& work)
{
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The time covers the start of the shell and of ffmpeg as well as the work. -y overwrites the last
// run's result without asking. A failure is printed, and the elapsed time is still returned.
double commandSeconds(const std::string& command)
{
    return seconds([&] {
        if (std::system(("ffmpeg -v error -y " + command).c_str()) != 0)
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
    });
}

void BM_VideoCompress1080p60s(benchmark::State& state)
{
    const std::string in = input("clip-1080p-60s.mp4",
        "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 -f lavfi -i sine=f=440:d=60 "
        "-c:v libx264 -preset veryfast -b:v 8M -c:a aac -b:a 192k -shortest");
    const std::string out = dir() + "/clip-out.mp4";
    const std::string cli = dir() + "/clip-cli.mp4";
    double ours = 0;
    // Each pass overwrites the time, so the counter shows the last pass.
    for (auto _ : state)
        ours = seconds([&] { video_compress(in.c_str(), out.c_str(), 1500000, 0, 1280, 720); });
    // Repeats the library call's bit rate and size: 1500000 is 1500k, and 1280 by 720 is the
    // scale. Change both together, or the ratio compares different work.
    const double theirs = commandSeconds("-i '" + in + "' -map 0:v:0 -map 0:a:0 -vf scale=1280:720:flags=bicubic "
        "-c:v libx264 -profile:v baseline -level 3.1 -b:v 1500k -g 12 -pix_fmt nv12 "
        "-c:a aac -b:a 128k '" + cli + "'");
    state.counters["library_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    // Above 1 the library is slower: 6 s against 5 s gives 1.2.
    state.counters["ratio"] = ours / theirs;
}

void BM_ImageCompress4000x3000(benchmark::State& state)
{
    const std::string in = input("photo-4000x3000.jpg",
        "-f lavfi -i testsrc2=size=4000x3000:rate=1:duration=1 -frames:v 1 -q:v 2");
    const std::string out = dir() + "/photo-out.jpg";
    const std::string cli = dir() + "/photo-cli.jpg";
    double ours = 0;
    for (auto _ : state)
        ours = seconds([&] { image_compress(in.c_str(), out.c_str(), 85, 2048, 2048); });
    // The size is the source fitted into 2048 by 2048: 2048 / 4000 = 0.512, and 3000 * 0.512 =
    // 1536. The quality 85 and -q:v 4 are on different scales; for -q:v, lower is better.
    const double theirs = commandSeconds("-i '" + in + "' -vf scale=2048:1536:flags=bicubic "
        "-pix_fmt yuvj420p -q:v 4 -update 1 '" + cli + "'");
    state.counters["library_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
}

void BM_EncoderSearchOnFailingEncoders(benchmark::State& state)
{
    varnel_media::VideoEncoderSettings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.bitRate = 1500000;
    settings.timeBase = AVRational{1, 30};
    settings.globalHeader = true;
    varnel_media::VideoEncoderSearch search;
    for (auto _ : state) {
        // Cleared for each pass, so the counters below describe the last search alone.
        search = {};
        varnel_media::CodecPtr encoder;
        varnel_media::openVideoEncoder(settings, encoder, &search);
    }
    state.counters["failed_encoders"] = search.failed;
    state.counters["failed_s"] = search.failedSeconds;
    state.SetLabel("opened " + search.opened);
}

void BM_AudioCompress(benchmark::State& state)
{
    const std::string in = input("song-60s.mp3",
        "-f lavfi -i sine=f=440:d=60:sample_rate=44100 -ac 2 -c:a libmp3lame -b:a 192k");
    const std::string out = dir() + "/song-out.m4a";
    const std::string cli = dir() + "/song-cli.m4a";
    double ours = 0;
    for (auto _ : state)
        ours = seconds([&] { audio_compress(in.c_str(), out.c_str(), 128000); });
    const double theirs = commandSeconds("-i '" + in + "' -c:a aac -b:a 128k '" + cli + "'");
    state.counters["library_s"] = ours;
    state.counters["ffmpeg_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
}

// Must run before the default device is restored, as both callers do. The period assumes 48 kHz:
// 4096 frames give 85.3 ms and 480 give 10 ms, the time a callback has before the next buffer is
// due. Without callbacks the mean is 0 instead of a division by zero.
void reportCallbacks(benchmark::State& state, int blockFrames)
{
    const vt::NullDeviceCounters c = vt::nullDeviceCounters();
    state.counters["callbacks"] = static_cast<double>(c.callbacks);
    state.counters["underruns"] = static_cast<double>(c.overruns);
    state.counters["longest_ms"] = c.longestCallbackNs / 1e6;
    state.counters["mean_ms"] = c.callbacks ? c.totalCallbackNs / 1e6 / c.callbacks : 0.0;
    state.counters["period_ms"] = blockFrames * 1000.0 / 48000;
}

// The capture callback of the recorder, 4,096-frame buffers as the device hands them over.
void BM_RecorderCallback(benchmark::State& state)
{
    vt::NullDeviceOptions o;
    o.pacing = vt::NullPacing::FlatOut;
    o.blockFrames = {4096};
    o.source = vt::NullSource::Sine;
    // 30 seconds at 48 kHz, 1,440,000 frames.
    o.captureFrameLimit = 48000 * 30;
    for (auto _ : state) {
        vt::useNullDevice(o);
        recorder_start((dir() + "/bench-note.caf").c_str());
        vt::waitNullDeviceIdle();
        recorder_stop();
    }
    reportCallbacks(state, 4096);
    vt::useDefaultDevice();
}

// The render callback of the decoding player, which reads and decodes the file itself.
void BM_PlayerCallback(benchmark::State& state)
{
    const std::string in = input("voice-60s.ogg",
        "-f lavfi -i sine=f=440:d=60:sample_rate=48000 -c:a libopus -b:a 32k");
    vt::NullDeviceOptions o;
    o.pacing = vt::NullPacing::FlatOut;
    o.blockFrames = {480};
    for (auto _ : state) {
        vt::useNullDevice(o);
        player_open(in.c_str());
        player_play();
        // The 5 ms polling can lengthen the benchmark's wall time, but not the callback times that
        // the device counts.
        while (player_state() == VM_PLAYER_PLAYING)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        player_stop();
    }
    reportCallbacks(state, 480);
    vt::useDefaultDevice();
}

// Peak memory of a process that runs audio_meta over an hour of audio.
void BM_AudioMetaMemoryOneHour(benchmark::State& state)
{
    const std::string in = input("talk-1h.ogg",
        "-f lavfi -i sine=f=220:d=3600:sample_rate=48000 -c:a libopus -b:a 16k");
    long baseline = 0;
    long peak = 0;
    for (auto _ : state) {
        // The first child exits at once and gives the baseline, the memory a fork starts with; the
        // second runs audio_meta. The difference is what the call adds.
        for (int withMeta = 0; withMeta < 2; ++withMeta) {
            const pid_t child = fork();
            if (child == 0) {
                if (withMeta) {
                    double s = 0;
                    uint8_t peaks[100];
                    audio_meta(in.c_str(), &s, peaks, 100);
                }
                // Leaves without exit handlers or flushing, so the child does not print the
                // parent's buffered output again.
                _exit(0);
            }
            int status = 0;
            rusage usage{};
            // Gives the usage of this one child; a total over all children would mix in ffmpeg and
            // the other child.
            wait4(child, &status, 0, &usage);
            (withMeta ? peak : baseline) = usage.ru_maxrss;
        }
    }
    // ru_maxrss is in kilobytes on Linux, so 51200 becomes 50 MB.
    state.counters["peak_mb"] = peak / 1024.0;
    state.counters["over_baseline_mb"] = (peak - baseline) / 1024.0;
}

} // namespace

// A fixed count keeps the framework from calling the function again to find one, which would
// repeat the work outside the loops, such as the ffmpeg runs.
BENCHMARK(BM_EncoderSearchOnFailingEncoders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageCompress4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AudioCompress)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecorderCallback)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlayerCallback)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AudioMetaMemoryOneHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VideoCompress1080p60s)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
