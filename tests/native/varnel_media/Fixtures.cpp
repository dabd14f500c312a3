/*
 * Creates the fixtures for the media tests and reads results back through ffprobe and ffmpeg. A
 * spec passed to writeMedia decides the tracks: each encoder and its stream are set up first, then
 * the header is written, then the frames pass through writeAll, and the trailer closes the file.
 * That order is required, because a muxer needs its streams before the header and its packets
 * before the trailer. writeImage and writeTone only fill in a spec for writeMedia. FFmpeg errors
 * passed to check become exceptions, while the ZIP and compound-file builders assemble their bytes
 * in memory.
 */
#include "Fixtures.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media_test {
namespace {

// Turns a negative FFmpeg result into an exception that names the step and the error text. Zero
// and positive results pass, since some FFmpeg calls return a positive value on success.
void check(int rc, const std::string& what)
{
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(what + ": " + text);
    }
}

// Pairs an encoder with its output stream. Only the context is owned; the stream belongs to the
// format context and is freed with it. A track that was never set up keeps null pointers, which
// the destructor accepts. Pass it by reference, because a copy would free the context twice.
struct Encoder
{
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&ctx); }
};

// Overwrites bytes in place, low byte first; the buffer must already reach at + 2. The append
// functions below grow the buffer instead.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}

void append16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}

void append32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// Sends one frame and writes every packet the encoder has ready. A null frame starts the drain,
// which has to be the last call for a stream, or the frames held back by the encoder are lost.
// Returns 0 or a negative error, leaving it to the caller to free the frame before throwing.
int writeAll(AVFormatContext* out, Encoder& e, AVFrame* frame)
{
    int rc = avcodec_send_frame(e.ctx, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return rc;
    AVPacket* packet = av_packet_alloc();
    for (;;) {
        rc = avcodec_receive_packet(e.ctx, packet);
        // EAGAIN means the encoder wants another frame and EOF that it is drained; both end the
        // loop as success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            rc = 0;
            break;
        }
        if (rc < 0)
            break;
        packet->stream_index = e.stream->index;
        // The muxer may have replaced the stream's time base when the header was written. Frame 10
        // at 1/25 s becomes 400 in a 1/1000 base.
        av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
        // This call takes over the packet's data and leaves the packet blank, so the next round
        // can reuse it without an unref.
        rc = av_interleaved_write_frame(out, packet);
        if (rc < 0)
            break;
    }
    av_packet_free(&packet);
    return rc;
}

// Opens the encoder and creates its stream. The global-header flag must be set before opening,
// since the codec headers are produced then; the parameters are copied afterwards so that they
// include them.
void openEncoder(AVFormatContext* out, Encoder& e, const AVCodec* codec)
{
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(e.ctx, codec, nullptr), std::string("open ") + codec->name);
    e.stream = avformat_new_stream(out, nullptr);
    check(avcodec_parameters_from_context(e.stream->codecpar, e.ctx), "parameters");
    // Only a hint to the muxer, which may choose another base in avformat_write_header.
    e.stream->time_base = e.ctx->time_base;
}

void setupVideo(AVFormatContext* out, Encoder& e, const VideoSpec& v)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(v.encoder.c_str());
    if (!codec)
        throw std::runtime_error("no encoder " + v.encoder);
    e.ctx = avcodec_alloc_context3(codec);
    e.ctx->width = v.width;
    e.ctx->height = v.height;
    e.ctx->pix_fmt = v.pixelFormat;
    // With one tick per frame, a frame's index is its timestamp.
    e.ctx->time_base = AVRational{1, v.fps};
    e.ctx->framerate = AVRational{v.fps, 1};
    // Asks for a key frame at least every 10 frames, so a clip of 25 has several points to seek
    // to.
    e.ctx->gop_size = 10;
    if (v.bitRate > 0)
        e.ctx->bit_rate = v.bitRate;
    // JPEG uses the full 0 to 255 range, which the encoder has to be told.
    if (codec->id == AV_CODEC_ID_MJPEG)
        e.ctx->color_range = AVCOL_RANGE_JPEG;
    if (v.encoder == "libx264")
        av_opt_set(e.ctx->priv_data, "preset", "ultrafast", 0);
    openEncoder(out, e, codec);
    // Has to follow openEncoder, which creates the stream.
    if (v.attachedPic)
        e.stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
}

// Draws a test picture in RGBA and converts it to the encoder's pixel format. The caller owns the
// returned frame, and also the scaler in sws, which is kept between calls and replaced when size
// or format changes.
AVFrame* videoFrame(const VideoSpec& v, int index, SwsContext*& sws)
{
    AVFrame* rgba = av_frame_alloc();
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = v.width;
    rgba->height = v.height;
    av_frame_get_buffer(rgba, 32);
    for (int y = 0; y < v.height; ++y) {
        uint8_t* row = rgba->data[0] + static_cast<ptrdiff_t>(y) * rgba->linesize[0];
        for (int x = 0; x < v.width; ++x) {
            // Red runs from 0 at the left edge to 255 at the right. The max keeps a picture one
            // pixel wide from dividing by zero.
            row[4 * x] = static_cast<uint8_t>((x * 255) / std::max(1, v.width - 1));
            row[4 * x + 1] = static_cast<uint8_t>((y * 255) / std::max(1, v.height - 1));
            // Blue moves by 17 with each frame and wraps at 256, so consecutive frames differ.
            row[4 * x + 2] = static_cast<uint8_t>((index * 17 + x / 8) & 0xFF);
            // With alpha on, the left half is fully transparent and the right half opaque.
            row[4 * x + 3] = v.alpha && x < v.width / 2 ? 0 : 255;
        }
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = v.pixelFormat;
    frame->width = v.width;
    frame->height = v.height;
    av_frame_get_buffer(frame, 32);
    sws = sws_getCachedContext(sws, v.width, v.height, AV_PIX_FMT_RGBA, v.width, v.height,
        v.pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
    sws_scale(sws, rgba->data, rgba->linesize, 0, v.height, frame->data, frame->linesize);
    av_frame_free(&rgba);
    frame->pts = index;
    return frame;
}

void setupAudio(AVFormatContext* out, Encoder& e, const AudioSpec& a)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(a.encoder.c_str());
    if (!codec)
        throw std::runtime_error("no encoder " + a.encoder);
    e.ctx = avcodec_alloc_context3(codec);
    // Takes the first sample format the encoder lists, or planar float if it lists none;
    // writeAudio converts to whatever is chosen.
    e.ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    e.ctx->sample_rate = a.sampleRate;
    av_channel_layout_default(&e.ctx->ch_layout, a.channels);
    // One tick per sample, so timestamps count samples.
    e.ctx->time_base = AVRational{1, a.sampleRate};
    if (a.bitRate > 0)
        e.ctx->bit_rate = a.bitRate;
    openEncoder(out, e, codec);
}

// Generates a sine tone, converts it to the encoder's sample format and encodes it in frames. The
// stream header must already have been written.
void writeAudio(AVFormatContext* out, Encoder& e, const AudioSpec& a)
{
    // A sample count of zero or more wins over seconds, and zero writes no sound at all.
    const int64_t total = a.samples >= 0 ? a.samples
                                         : static_cast<int64_t>(std::llround(a.seconds * a.sampleRate));
    // PCM encoders report a frame size of 0, as they take any length; 1,024 is then used.
    const int frameSize = e.ctx->frame_size > 0 ? e.ctx->frame_size : 1024;
    SwrContext* swr = nullptr;
    // Rate and layout are the same on both sides, so only the sample format changes and n samples
    // in give n out, with nothing left in the resampler.
    check(swr_alloc_set_opts2(&swr, &e.ctx->ch_layout, e.ctx->sample_fmt, a.sampleRate,
              &e.ctx->ch_layout, AV_SAMPLE_FMT_FLT, a.sampleRate, 0, nullptr),
        "resampler");
    check(swr_init(swr), "resampler");
    std::vector<float> source(static_cast<size_t>(frameSize) * a.channels);
    for (int64_t done = 0; done < total; done += frameSize) {
        // The last frame may be short: 100,000 samples in MP3 frames of 1,152 make 86 full frames
        // and one of 928.
        const int n = static_cast<int>(std::min<int64_t>(frameSize, total - done));
        for (int i = 0; i < n; ++i) {
            // The phase comes from the position in the whole tone, so there is no jump between
            // frames.
            const float value = static_cast<float>(a.amplitude
                * std::sin(2.0 * std::numbers::pi * a.hz * static_cast<double>(done + i)
                    / a.sampleRate));
            for (int c = 0; c < a.channels; ++c)
                source[static_cast<size_t>(i) * a.channels + c] = value;
        }
        AVFrame* frame = av_frame_alloc();
        // Count, format and layout must be set before av_frame_get_buffer, which sizes the planes
        // from them.
        frame->nb_samples = n;
        frame->format = e.ctx->sample_fmt;
        frame->sample_rate = a.sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &e.ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(source.data())};
        swr_convert(swr, frame->data, n, in, n);
        frame->pts = done;
        const int rc = writeAll(out, e, frame);
        // Freed before the check, so that an exception does not leak the frame.
        av_frame_free(&frame);
        check(rc, "audio packet");
    }
    swr_free(&swr);
    check(writeAll(out, e, nullptr), "audio flush");
}

} // namespace

std::string outputDir(const std::string& group)
{
    const std::string dir = std::string(VM_TEST_OUTPUT_DIR) + "/" + group;
    std::filesystem::create_directories(dir);
    return dir;
}

// Deletes any earlier file of that name, so a file found there after a call was made by that call.
// A missing file is no error, and for a symbolic link the link itself goes, not its target.
std::string outputPath(const std::string& group, const std::string& name)
{
    const std::string path = outputDir(group) + "/" + name;
    std::remove(path.c_str());
    return path;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Returns -1 for a missing file, which keeps it apart from an empty one.
int64_t fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Encodes everything the spec asks for into one file. Streams are numbered in setup order: video,
// second video, audio, subtitles. Throws on a failure, and may then leave a partial file behind.
void writeMedia(const std::string& path, const MediaSpec& spec)
{
    AVFormatContext* out = nullptr;
    // With a null format name, FFmpeg picks the container from the path's extension.
    check(avformat_alloc_output_context2(&out, nullptr,
              spec.format.empty() ? nullptr : spec.format.c_str(), path.c_str()),
        "output " + path);
    // Closes the file and frees the context on every exit, exceptions included. Muxers flagged
    // AVFMT_NOFILE, such as image2, handle their files themselves, so there is no handle to close.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> guard(out, [](AVFormatContext* c) {
        if (!(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
    // Declared after the guard and therefore destroyed before it: the codec contexts go first,
    // then the format context with the streams.
    Encoder video, audio, second, subtitle;
    if (spec.video)
        setupVideo(out, video, *spec.video);
    // The second track copies the first at 64x48, so it exists only alongside a first one.
    if (spec.secondVideo && spec.video) {
        VideoSpec small = *spec.video;
        small.width = 64;
        small.height = 48;
        setupVideo(out, second, small);
    }
    if (spec.audio)
        setupAudio(out, audio, *spec.audio);
    // Subtitles need no encoder, because SubRip packets are plain text; a stream with the codec id
    // is enough.
    if (spec.subtitles) {
        AVStream* s = avformat_new_stream(out, nullptr);
        s->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        s->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
        s->time_base = AVRational{1, 1000};
        subtitle.stream = s;
    }
    if (!(out->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
    AVDictionary* options = nullptr;
    // Tells the image muxer to write one file under the exact name instead of expecting a numbered
    // pattern.
    if (spec.singleImage)
        av_dict_set(&options, "update", "1", 0);
    for (const auto& [k, v] : spec.muxerOptions)
        av_dict_set(&options, k.c_str(), v.c_str(), 0);
    const int header = avformat_write_header(out, &options);
    // Freed before the result is checked, since the header call leaves options it did not use in
    // the dictionary.
    av_dict_free(&options);
    check(header, "header");
    SwsContext* sws = nullptr;
    if (spec.video) {
        // A cover or a still image is one frame, whatever the frame count in the spec.
        const int frames = spec.video->attachedPic || spec.singleImage ? 1 : spec.video->frames;
        for (int i = 0; i < frames; ++i) {
            AVFrame* frame = videoFrame(*spec.video, i, sws);
            const int rc = writeAll(out, video, frame);
            av_frame_free(&frame);
            check(rc, "video packet");
        }
        check(writeAll(out, video, nullptr), "video flush");
    }
    if (second.ctx) {
        VideoSpec small = *spec.video;
        small.width = 64;
        small.height = 48;
        for (int i = 0; i < small.frames; ++i) {
            AVFrame* frame = videoFrame(small, i, sws);
            const int rc = writeAll(out, second, frame);
            av_frame_free(&frame);
            check(rc, "video packet");
        }
        check(writeAll(out, second, nullptr), "video flush");
    }
    sws_freeContext(sws);
    if (subtitle.stream) {
        const char text[] = "hello";
        AVPacket* p = av_packet_alloc();
        // The size leaves out the terminating zero, so the packet holds the five letters alone.
        av_new_packet(p, sizeof text - 1);
        std::memcpy(p->data, text, sizeof text - 1);
        // Shown from 100 ms for 500 ms, in the millisecond base that is rescaled below in case the
        // muxer changed it.
        p->pts = p->dts = 100;
        p->duration = 500;
        p->stream_index = subtitle.stream->index;
        av_packet_rescale_ts(p, AVRational{1, 1000}, subtitle.stream->time_base);
        check(av_interleaved_write_frame(out, p), "subtitle");
        av_packet_free(&p);
    }
    if (spec.audio)
        writeAudio(out, audio, *spec.audio);
    check(av_write_trailer(out), "trailer");
}

void writeImage(const std::string& path, const std::string& encoder, int width, int height,
    AVPixelFormat format, bool alpha)
{
    MediaSpec spec;
    VideoSpec v;
    v.encoder = encoder;
    v.width = width;
    v.height = height;
    v.pixelFormat = format;
    v.alpha = alpha;
    spec.video = v;
    spec.format = "image2";
    spec.singleImage = true;
    writeMedia(path, spec);
}

void writeTone(const std::string& path, const std::string& encoder, int sampleRate, int channels,
    double seconds, const std::string& format, int64_t samples, double amplitude)
{
    MediaSpec spec;
    AudioSpec a;
    a.encoder = encoder;
    a.sampleRate = sampleRate;
    a.channels = channels;
    a.seconds = seconds;
    a.samples = samples;
    a.amplitude = amplitude;
    spec.audio = a;
    spec.format = format;
    writeMedia(path, spec);
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

// Returns ffprobe's report on streams and format, or a null value if it fails or prints nothing.
// Parsing does not throw: malformed output gives a discarded value, so callers test is_object
// first.
nlohmann::json probe(const std::string& path)
{
    const std::string command = "ffprobe -v error -show_streams -show_format -of json '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return nullptr;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pclose(pipe) != 0 || out.empty())
        return nullptr;
    return nlohmann::json::parse(out, nullptr, false);
}

// Counts the frames of the first video stream by decoding it. framemd5 prints one line per frame
// besides its header lines, which start with '#'. The result is -1 if the command cannot be
// started and 0 if nothing decodes.
int decodedFrames(const std::string& path)
{
    const std::string command = "ffmpeg -v error -i '" + path + "' -map 0:v:0 -f framemd5 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    int frames = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
        if (line[0] != '#')
            ++frames;
    pclose(pipe);
    return frames;
}

// Returns a copy of the first stream of the given type, or null if there is none or the probe
// failed.
nlohmann::json stream(const nlohmann::json& probed, const std::string& type)
{
    if (probed.is_object() && probed.contains("streams"))
        for (const auto& s : probed["streams"])
            if (s.value("codec_type", "") == type)
                return s;
    return nullptr;
}

// Builds a ZIP in memory: a local header and content per entry, then the central directory, then
// the end record. For "notes.txt" with "hello" the local part takes 30 + 9 + 5 = 44 bytes, so the
// directory starts at 44, takes 46 + 9 = 55, and the 22-byte end record brings the total to 121.
std::vector<uint8_t> zipArchive(const std::vector<ZipEntry>& entries)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> directory;
    for (const ZipEntry& e : entries) {
        // Taken before the entry is appended, as the directory must point at the start of its
        // local header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        append32(out, 0x04034B50);
        append16(out, 20);
        append16(out, 0);
        // The content is written as given whatever the method says, so 8 only labels the entry as
        // deflated.
        append16(out, e.method);
        append16(out, 0);
        append16(out, 0);
        append32(out, 0);
        append32(out, static_cast<uint32_t>(e.content.size()));
        append32(out, static_cast<uint32_t>(e.content.size()));
        append16(out, static_cast<uint16_t>(e.name.size()));
        append16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.content.begin(), e.content.end());

        append32(directory, 0x02014B50);
        append16(directory, 20);
        append16(directory, 20);
        append16(directory, 0);
        append16(directory, e.method);
        append16(directory, 0);
        append16(directory, 0);
        append32(directory, 0);
        append32(directory, static_cast<uint32_t>(e.content.size()));
        append32(directory, static_cast<uint32_t>(e.content.size()));
        append16(directory, static_cast<uint16_t>(e.name.size()));
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append16(directory, 0);
        append32(directory, 0);
        append32(directory, offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    append32(out, 0x06054B50);
    append16(out, 0);
    append16(out, 0);
    append16(out, static_cast<uint16_t>(entries.size()));
    append16(out, static_cast<uint16_t>(entries.size()));
    append32(out, static_cast<uint32_t>(directory.size()));
    append32(out, directoryOffset);
    append16(out, 0);
    return out;
}

// Builds a compound file that holds only a directory: a 512-byte header, the allocation table as
// sector 0, then the directory from sector 1. The root entry comes first, followed by the stream
// names in the order given.
std::vector<uint8_t> compoundFile(const std::vector<std::string>& streamNames)
{
    std::vector<std::string> names = {"Root Entry"};
    names.insert(names.end(), streamNames.begin(), streamNames.end());
    // Four 128-byte entries fit in a sector, rounded up: two stream names with the root make one
    // sector, four make two.
    const uint32_t directorySectors = static_cast<uint32_t>((names.size() + 3) / 4);
    std::vector<uint8_t> file(512 * (2 + directorySectors), 0);
    const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, sizeof signature);
    put16(file, 24, 0x3E);
    put16(file, 26, 3);
    put16(file, 28, 0xFFFE);
    // Sector sizes are powers of two: 9 gives 512 bytes, and the 6 below gives mini sectors of 64.
    put16(file, 30, 9);
    put16(file, 32, 6);
    put32(file, 44, 1);  // one FAT sector
    put32(file, 48, 1);  // directory starts at sector 1
    put32(file, 56, 4096);
    put32(file, 60, 0xFFFFFFFE);
    put32(file, 68, 0xFFFFFFFE);
    put32(file, 76, 0); // the FAT is sector 0
    // The header has 109 slots for allocation sectors; all after the first are marked unused.
    for (int i = 1; i < 109; ++i)
        put32(file, 76 + 4 * i, 0xFFFFFFFF);
    const size_t fat = 512;
    for (int i = 0; i < 128; ++i)
        put32(file, fat + 4 * i, 0xFFFFFFFF);
    // The table's own sector carries a special mark, so that it is not taken for free or for data.
    put32(file, fat, 0xFFFFFFFD);
    // Chains the directory sectors: with two of them, sector 1 points to 2 and sector 2 ends the
    // chain.
    for (uint32_t s = 1; s <= directorySectors; ++s)
        put32(file, fat + 4 * s, s == directorySectors ? 0xFFFFFFFE : s + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t entry = 1024 + 128 * i;
        // Names are UTF-16 in little-endian order. The high bytes are already zero, so this works
        // for ASCII names, of at most 31 characters in the 64-byte field.
        for (size_t c = 0; c < names[i].size(); ++c)
            file[entry + 2 * c] = static_cast<uint8_t>(names[i][c]);
        // The length is in bytes and includes the terminator: "Book" gives (4 + 1) * 2 = 10.
        put16(file, entry + 64, static_cast<uint16_t>((names[i].size() + 1) * 2));
        file[entry + 66] = i == 0 ? 5 : 2;
        // Both siblings and the child are marked absent, so the streams can be found by reading
        // the entries in order but not by walking the tree from the root.
        put32(file, entry + 68, 0xFFFFFFFF);
        put32(file, entry + 72, 0xFFFFFFFF);
        put32(file, entry + 76, 0xFFFFFFFF);
        put32(file, entry + 116, 0xFFFFFFFE);
    }
    return file;
}

} // namespace media_test
