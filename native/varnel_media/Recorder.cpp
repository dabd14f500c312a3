// The voice-note recorder: captures the default input device through the device layer,
// resamples to 48 kHz mono and encodes Opus at 32 kbit/s into the file the path names
// (".caf" gives FFmpeg's CAF muxer).
//
// The device thread only measures the level and copies samples into a lock-free ring; a
// writer thread converts, encodes and writes, so no file work runs on the real-time
// thread. Level, duration and the active, paused and failed marks are atomics the program
// polls from its main thread; the control exports are serialised by a lock the device
// thread never takes.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native/varnel_media/AudioShared.h"
#include "native/varnel_media/FfmpegCompat.h"
#include "native/varnel_media/FfmpegHandles.h"
#include "native/varnel_media/Guard.h"
#include "native/varnel_media/Log.h"
#include "native/varnel_media/MediaIo.h"
#include "native/varnel_media/TestSeams.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace varnel_media {
namespace {

constexpr int kFileRate = 48000;
constexpr int64_t kFileBitRate = 32000;
// 20 ms at 48 kHz, the number of samples handed to the encoder at a time.
constexpr int kOpusFrame = 960;
// How long the writer may fall behind before the ring overflows and the recording fails.
constexpr int kRingSeconds = 4;
// The writer polls at this interval, so the device thread never has to signal it.
constexpr auto kWriterIdle = std::chrono::milliseconds(5);

// Negative means that no write is made to fail.
std::atomic<int> gFailWritesAfter{-1};

// One producer (the device thread), one consumer (the writer).
class SampleRing
{
public:
    // Rounds the capacity up to a power of two so that masking can replace a modulo. Four seconds
    // of 48 kHz mono ask for 192,000 samples and get 262,144, about 5.5 seconds.
    explicit SampleRing(size_t minimum)
    {
        size_t capacity = 1;
        while (capacity < minimum)
            capacity <<= 1;
        m_data.assign(capacity, 0.0f);
        m_mask = capacity - 1;
    }

    // Stores all of the samples or none. The positions only ever grow and are masked on access;
    // their unsigned difference is the fill level, so full and empty stay distinct without a spare
    // slot.
    bool push(const float* samples, size_t count)
    {
        const size_t head = m_head.load(std::memory_order_relaxed);
        // Pairs with the release store in pop: a slot counted as free here has already been copied
        // out by the consumer.
        const size_t tail = m_tail.load(std::memory_order_acquire);
        if (m_data.size() - (head - tail) < count)
            return false;
        for (size_t i = 0; i < count; ++i)
            m_data[(head + i) & m_mask] = samples[i];
        // Published after the samples are in place, so a consumer that sees the new head also sees
        // the data.
        m_head.store(head + count, std::memory_order_release);
        return true;
    }

    // Returns up to most samples, and 0 when the ring is empty. push adds whole frames, so as long
    // as most is a multiple of the channel count, what comes back is whole frames too.
    size_t pop(float* into, size_t most)
    {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        const size_t count = std::min(most, head - tail);
        for (size_t i = 0; i < count; ++i)
            into[i] = m_data[(tail + i) & m_mask];
        m_tail.store(tail + count, std::memory_order_release);
        return count;
    }

private:
    std::vector<float> m_data;
    size_t m_mask = 0;
    std::atomic<size_t> m_head{0};
    std::atomic<size_t> m_tail{0};
};

// The single recording's state, split by which thread may touch it. The plain fields are set
// before the writer and the device start and are cleared after both have ended, so the threads can
// use them without a lock.
struct Recorder
{
    // Owned by the control exports (under gControl).
    std::string path;
    media_io_stream* capture = nullptr;
    std::unique_ptr<SampleRing> ring;
    std::thread writer;
    int inputRate = 0;
    int inputChannels = 0;
    // Owned by the writer thread while it runs.
    OutputPtr output;
    CodecPtr encoder;
    ResamplerPtr converter;
    FifoPtr fifo;
    // Counts over the whole recording; compared with the limit set by failRecorderWritesAfter.
    int packetsWritten = 0;
    // Shared with the device and writer threads.
    std::atomic<bool> active{false};
    std::atomic<bool> paused{false};
    // Set by the device thread when the ring is full or by the writer on an error. It stays set
    // until resetState, and stop turns it into an error result and a deleted file.
    std::atomic<bool> failed{false};
    // Tells the writer that no more samples will come, so it may drain the ring and finish the
    // file.
    std::atomic<bool> finishing{false};
    std::atomic<int32_t> peak{0};
    std::atomic<int32_t> durationMs{0};
    std::atomic<uint64_t> framesWritten{0};
};

std::mutex gControl;
Recorder gRec;

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Runs on the device thread and therefore neither locks nor allocates. While the recording is
// inactive, paused or failed, the buffer is dropped.
void onCapture(void*, const float* samples, int32_t frames)
{
    Recorder& r = gRec;
    if (!r.active.load(std::memory_order_relaxed) || r.paused.load(std::memory_order_relaxed)
        || r.failed.load(std::memory_order_relaxed))
        return;
    const int channels = r.inputChannels;
    float loudest = 0.0f;
    // The level is taken from the first channel only.
    for (int32_t i = 0; i < frames; ++i)
        loudest = std::max(loudest, std::fabs(samples[static_cast<size_t>(i) * channels]));
    // Stored in thousandths of full scale: a peak of 0.5 becomes 500.
    r.peak.store(static_cast<int32_t>(loudest * 1000.0f), std::memory_order_relaxed);
    // A full ring loses the buffer, and a recording with a hole in it has failed.
    if (!r.ring->push(samples, static_cast<size_t>(frames) * channels))
        r.failed.store(true, std::memory_order_relaxed);
}

// Takes every packet the encoder has ready and writes it. Running out of packets is the normal
// end, whether the encoder wants more input (EAGAIN) or has been flushed (EOF).
int writePackets(Recorder& r)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    for (;;) {
        int rc = avcodec_receive_packet(r.encoder.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0)
            return rc;
        packet->stream_index = 0;
        // The muxer may choose another time base when the header is written, so timestamps are
        // converted from the encoder's to the stream's.
        av_packet_rescale_ts(packet.get(), r.encoder->time_base, r.output->streams[0]->time_base);
        const int limit = gFailWritesAfter.load(std::memory_order_relaxed);
        rc = limit >= 0 && r.packetsWritten >= limit
            ? AVERROR(EIO)
            : av_interleaved_write_frame(r.output.get(), packet.get());
        // Needed for the simulated failure as well, where the packet never reaches the muxer.
        av_packet_unref(packet.get());
        if (rc < 0)
            return rc;
        r.packetsWritten += 1;
    }
}

// Encodes the queue in blocks of 960 samples. A remainder waits for more input unless last is set:
// 2000 queued samples give two blocks and leave 80, which go out as a short final block at the
// end.
int encodeQueued(Recorder& r, bool last)
{
    for (;;) {
        const int queued = av_audio_fifo_size(r.fifo.get());
        if (queued <= 0 || (queued < kOpusFrame && !last))
            return 0;
        const int count = std::min(queued, kOpusFrame);
        FramePtr frame;
        int rc = read_fifo_frame(r.fifo.get(), r.encoder.get(), count, frame);
        if (rc < 0)
            return rc;
        // The timestamp is the number of samples encoded before this block, which fits the
        // encoder's time base of 1/48000.
        frame->pts = static_cast<int64_t>(r.framesWritten.load(std::memory_order_relaxed));
        rc = avcodec_send_frame(r.encoder.get(), frame.get());
        if (rc < 0)
            return rc;
        // Draining after each send keeps the encoder ready to accept the next frame.
        rc = writePackets(r);
        if (rc < 0)
            return rc;
        const uint64_t frames = r.framesWritten.load(std::memory_order_relaxed) + count;
        r.framesWritten.store(frames, std::memory_order_relaxed);
        // 960 samples add 20 ms. Duration therefore follows what has been encoded, not what the
        // device has delivered.
        r.durationMs.store(static_cast<int32_t>(frames * 1000 / kFileRate),
            std::memory_order_relaxed);
    }
}

// Converts count interleaved input samples (NULL: what the converter still holds).
int convert(Recorder& r, const float* samples, int frames)
{
    // Without a converter the input already matches the queue's format, and the flush call with no
    // samples has nothing to do.
    if (!r.converter) {
        void* in[1] = {const_cast<float*>(samples)};
        return frames > 0 && av_audio_fifo_write(r.fifo.get(), in, frames) < frames
            ? AVERROR(ENOMEM) : 0;
    }
    // Room for what the converter holds back plus the new input, rounded up: 4096 frames at 44100
    // Hz with no delay need 4459 at 48 kHz.
    const int64_t wanted = av_rescale_rnd(swr_get_delay(r.converter.get(), r.inputRate) + frames,
        kFileRate, r.inputRate, AV_ROUND_UP);
    if (wanted <= 0)
        return 0;
    std::vector<float> out(static_cast<size_t>(wanted));
    // One plane is enough because the output is mono, where planar and interleaved layouts are the
    // same.
    uint8_t* outData[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* inData[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = swr_convert(r.converter.get(), outData, static_cast<int>(wanted),
        samples ? inData : nullptr, frames);
    if (made < 0)
        return made;
    if (made > 0 && av_audio_fifo_write(r.fifo.get(), reinterpret_cast<void**>(outData), made) < made)
        return AVERROR(ENOMEM);
    return 0;
}

void fail(Recorder& r, int code)
{
    // The exchange lets only the first failure log; later ones would mostly be consequences of it.
    if (!r.failed.exchange(true))
        logLine("RECORDER: Write failed: %s", errorText(code).c_str());
}

// Body of the writer thread: drains the ring through convert and encodeQueued until told to
// finish, then flushes the converter, the queue and the encoder in that order and writes the
// trailer.
void writerLoop()
{
    Recorder& r = gRec;
    const size_t chunkFrames = 4096;
    std::vector<float> chunk(chunkFrames * static_cast<size_t>(r.inputChannels));
    for (;;) {
        // Read before the ring is drained. halt stops the device before setting the mark, so a
        // pass that sees it also sees the last samples; reading it after the drain could lose
        // samples pushed in between.
        const bool finishing = r.finishing.load(std::memory_order_acquire);
        size_t got = r.ring->pop(chunk.data(), chunk.size());
        while (got > 0) {
            // After a failure the ring is still emptied, but the samples are thrown away.
            if (!r.failed.load(std::memory_order_relaxed)) {
                const int frames = static_cast<int>(got / static_cast<size_t>(r.inputChannels));
                int rc = convert(r, chunk.data(), frames);
                if (rc >= 0)
                    rc = encodeQueued(r, false);
                if (rc < 0)
                    fail(r, rc);
            }
            got = r.ring->pop(chunk.data(), chunk.size());
        }
        if (finishing)
            break;
        std::this_thread::sleep_for(kWriterIdle);
    }
    // A failed recording gets no trailer, since stop deletes its file.
    if (r.failed.load(std::memory_order_relaxed))
        return;
    // The resampler holds back some input for its filter; without this flush the end of the note
    // would be missing.
    int rc = r.converter ? convert(r, nullptr, 0) : 0;
    if (rc >= 0)
        rc = encodeQueued(r, true);
    if (rc >= 0) {
        // A null frame puts the encoder into draining, so that writePackets receives the packets
        // it still holds.
        rc = avcodec_send_frame(r.encoder.get(), nullptr);
        if (rc >= 0 || rc == AVERROR_EOF)
            rc = writePackets(r);
    }
    if (rc >= 0)
        rc = av_write_trailer(r.output.get());
    if (rc < 0)
        fail(r, rc);
}

// Call only after halt: the writer uses the encoder, queue and ring without a lock, and they are
// freed here.
void resetState(Recorder& r)
{
    r.path.clear();
    r.ring.reset();
    r.output.reset();
    r.encoder.reset();
    r.converter.reset();
    r.fifo.reset();
    r.packetsWritten = 0;
    r.inputRate = r.inputChannels = 0;
    r.active = false;
    r.paused = false;
    r.failed = false;
    r.finishing = false;
    r.peak = 0;
    r.durationMs = 0;
    r.framesWritten = 0;
}

// Stops the device and the writer; the file is closed but not deleted.
void halt(Recorder& r)
{
    // Cleared first, so callbacks that still arrive are ignored while the device stops.
    r.active.store(false);
    if (r.capture) {
        // The device goes before the writer: once it is closed nothing more enters the ring, and
        // the writer's final drain is complete.
        media_io_stop(r.capture);
        media_io_close(r.capture);
        r.capture = nullptr;
    }
    if (r.writer.joinable()) {
        r.finishing.store(true, std::memory_order_release);
        r.writer.join();
    }
    r.output.reset(); // closes the file
}

// Abandons a recording: stops it, deletes its file and ends the media session. The path must still
// be set when the file is removed, so resetState comes last.
void recorder_teardown(Recorder& r)
{
    halt(r);
    if (!r.path.empty())
        std::remove(r.path.c_str());
    media_session_end();
    resetState(r);
}

// Prepares the encoder and the file up to the written header. On failure it returns at once and
// leaves what it made in r, for the caller's teardown to free.
int openOutput(Recorder& r)
{
    int rc = allocOutput(r.path.c_str(), r.output);
    if (rc < 0)
        return rc;
    const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_OPUS);
    if (!codec)
        return AVERROR_ENCODER_NOT_FOUND;
    r.encoder.reset(avcodec_alloc_context3(codec));
    if (!r.encoder)
        return AVERROR(ENOMEM);
    AVCodecContext* enc = r.encoder.get();
    enc->sample_fmt = AV_SAMPLE_FMT_FLT;
    const AVSampleFormat* formats = encoderSampleFormats(codec);
    // A missing format list is taken to mean that packed float is accepted. Otherwise the
    // encoder's first listed format is used, and makeConverter converts to it.
    bool hasFloat = !formats;
    for (const AVSampleFormat* f = formats; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        hasFloat = hasFloat || *f == AV_SAMPLE_FMT_FLT;
    if (!hasFloat)
        enc->sample_fmt = formats[0];
    enc->sample_rate = kFileRate;
    enc->bit_rate = kFileBitRate;
    av_channel_layout_default(&enc->ch_layout, 1);
    enc->time_base = AVRational{1, kFileRate};
    // Must be set before avcodec_open2, because the encoder decides there where its header data
    // goes.
    if (wantsGlobalHeader(r.output.get()))
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(enc, codec, nullptr);
    if (rc < 0)
        return rc;
    rc = addEncoderStream(r.output.get(), enc);
    if (rc < 0)
        return rc;
    rc = openOutputFile(r.output.get(), r.path.c_str());
    if (rc < 0)
        return rc;
    rc = avformat_write_header(r.output.get(), nullptr);
    // A successful header write may return a positive value, which is reduced to 0 here.
    return rc < 0 ? rc : 0;
}

bool makeConverter(Recorder& r)
{
    // Only a starting size of 3840 samples; the queue grows when a write needs more.
    r.fifo.reset(av_audio_fifo_alloc(r.encoder->sample_fmt, 1, kOpusFrame * 4));
    if (!r.fifo)
        return false;
    // Input already in the file's format needs no converter.
    if (r.inputRate == kFileRate && r.inputChannels == 1 && r.encoder->sample_fmt == AV_SAMPLE_FMT_FLT)
        return true;
    AVChannelLayout in{};
    av_channel_layout_default(&in, r.inputChannels);
    SwrContext* raw = nullptr;
    const int rc = allocResampler(&raw, &r.encoder->ch_layout, r.encoder->sample_fmt, kFileRate,
        &in, AV_SAMPLE_FMT_FLT, r.inputRate);
    av_channel_layout_uninit(&in);
    // Ownership passes before the result is checked, so a context that fails to initialise is
    // still freed.
    r.converter.reset(raw);
    return rc >= 0 && raw && swr_init(raw) >= 0;
}

// Brings up the parts in order of dependence: output and encoder, converter, ring, device, writer.
// Each failure after the session begins goes through recorder_teardown, which ends it again.
int start(const char* path)
{
    Recorder& r = gRec;
    if (r.active.load()) {
        // Starting over an active recording discards it together with its file.
        logLine("RECORDER: Discarding stale session");
        recorder_teardown(r);
    }
    // Clears what a session that never became active may have left, including a writer thread that
    // must be joined before a new one is assigned. After a teardown this finds nothing to do.
    halt(r);
    resetState(r);
    if (!path)
        return VM_ERROR;
    media_session_begin_record();
    r.path = path;
    logLine("RECORDER: Voice processing unavailable: %s", "no voice processing on this platform");
    if (!currentAudioDevice().defaultInputFormat(r.inputRate, r.inputChannels)
        || r.inputRate <= 0 || r.inputChannels <= 0) {
        logLine("RECORDER: No usable input device");
        recorder_teardown(r);
        return VM_ERROR;
    }
    int rc = openOutput(r);
    if (rc < 0) {
        logLine("RECORDER: Failed to create output file: %s", errorText(rc).c_str());
        recorder_teardown(r);
        return VM_ERROR;
    }
    if (!makeConverter(r)) {
        logLine("RECORDER: Failed to create format converter");
        recorder_teardown(r);
        return VM_ERROR;
    }
    // The ring must exist before the device starts, because onCapture uses it unchecked.
    r.ring = std::make_unique<SampleRing>(
        static_cast<size_t>(r.inputRate) * r.inputChannels * kRingSeconds);
    r.capture = media_io_open_capture(r.inputRate, r.inputChannels, onCapture, nullptr);
    if (!r.capture) {
        logLine("RECORDER: Failed to start engine: %s", "the capture device did not open");
        recorder_teardown(r);
        return VM_ERROR;
    }
    r.writer = std::thread(writerLoop);
    // Set before the device starts; otherwise the first buffers would be dropped as inactive.
    r.active.store(true);
    if (media_io_start(r.capture) != 0) {
        logLine("RECORDER: Failed to start engine: %s", "the capture device did not start");
        recorder_teardown(r);
        return VM_ERROR;
    }
    return VM_OK;
}

// Finishes the recording and keeps its file only if nothing failed. Without an active recording it
// returns an error and changes nothing.
int stop()
{
    Recorder& r = gRec;
    if (!r.active.load())
        return VM_ERROR;
    halt(r);
    // Read after halt because the writer can still fail while flushing or writing the trailer.
    const bool failed = r.failed.load();
    if (failed)
        std::remove(r.path.c_str());
    media_session_end();
    resetState(r);
    return failed ? VM_ERROR : VM_OK;
}

// Wraps a control export: body runs under gControl, and the lock sits inside the guard, so an
// exception from body has released it by the time it reaches guardedCode.
template <typename Body>
int32_t locked(Body body)
{
    return guardedCode([&] {
        std::lock_guard lock(gControl);
        return body(gRec);
    });
}

} // namespace

// The mark is process-wide and outlasts a recording, so a test that sets it must put it back to
// -1.
void testing::failRecorderWritesAfter(int packets)
{
    gFailWritesAfter.store(packets);
}

} // namespace varnel_media

using varnel_media::Recorder;
using varnel_media::locked;

extern "C" {

int32_t recorder_start(const char* path)
{
    return locked([&](Recorder&) { return varnel_media::start(path); });
}

int32_t recorder_pause(void)
{
    return locked([](Recorder& r) {
        if (!r.active.load())
            return VM_ERROR;
        // Set before the device stops, so buffers that arrive meanwhile stay out of the file.
        r.paused.store(true);
        media_io_stop(r.capture);
        // Cleared after the stop, so a callback running until then does not leave its level on
        // display.
        r.peak.store(0);
        return VM_OK;
    });
}

int32_t recorder_resume(void)
{
    return locked([](Recorder& r) {
        if (!r.active.load())
            return VM_ERROR;
        // If the device does not start, the recording stays paused and can be resumed again or
        // stopped.
        if (media_io_start(r.capture) != 0)
            return VM_ERROR;
        r.paused.store(false);
        return VM_OK;
    });
}

int32_t recorder_stop(void)
{
    return locked([](Recorder&) { return varnel_media::stop(); });
}

// Level in decibels relative to full scale, read without the control lock. A stored peak of 1000
// gives 0, 500 about -6 and 1 gives -60; a peak of 0 has no logarithm and is reported as -160.
double recorder_amplitude(void)
{
    const int32_t peak = varnel_media::gRec.peak.load(std::memory_order_relaxed);
    return peak < 1 ? -160.0 : 20.0 * std::log10(peak / 1000.0);
}

// Seconds encoded so far. It falls back to 0 once the recording is stopped, so a caller who wants
// the final length must read it before that.
double recorder_duration(void)
{
    return varnel_media::gRec.durationMs.load(std::memory_order_relaxed) / 1000.0;
}

}
