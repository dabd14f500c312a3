// The decoding player: any file FFmpeg decodes, played at 48 kHz stereo float through a
// device playback stream. The device thread decodes just enough to answer each request.
//
// Threads: the device thread runs onRender; the exports run on the program's threads
// (open from a worker, the rest from its main thread). The exports are serialised by a
// lock the device thread never takes. While the stream runs only onRender touches the
// decoder; while it is stopped only the exports do, media_io_stop returning after the last
// callback. Position, state and a seek asked for while playing cross between the two as
// atomics.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "native/varnel_media/FfmpegCompat.h"
#include "native/varnel_media/FfmpegHandles.h"
#include "native/varnel_media/Guard.h"
#include "native/varnel_media/Log.h"
#include "native/varnel_media/VarnelMediaAbi.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace varnel_media {
namespace {

// Plays one file at a time through the single gPlayer. ff_player_open builds the chain of input,
// decoder, resampler and FIFO, and leaves it paused with an output stream whose callback is
// onRender. On each callback onRender applies a waiting seek, lets fill decode until the FIFO can
// serve the request, and publishes position and state. The exports stop the stream before they
// touch the decoder, or else leave a seek in pendingSeek for onRender to carry out.
constexpr int kRate = 48000;
constexpr int kChannels = 2;
// 48 frames last one millisecond, which is how delivered frames become a position.
constexpr int kFramesPerMs = kRate / 1000;
// A quarter of a second at 48 kHz. This is only a starting size, as av_audio_fifo_write enlarges
// the FIFO when needed.
constexpr int kFirstFifoSamples = 12000;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(float));

// The plain fields belong to whichever side may use the decoder at the time. The atomics may be
// read at any moment. pendingSeek is a target in milliseconds, with -1 for none.
struct Player
{
    media_io_stream* output = nullptr;
    InputPtr input;
    CodecPtr decoder;
    ResamplerPtr resampler;
    FifoPtr fifo;
    FramePtr frame;
    PacketPtr packet;
    std::vector<uint8_t> conversion;
    int streamIndex = -1;
    bool inputEnded = false;
    bool decoderDrained = false;
    bool open = false;
    int64_t framesSinceBase = 0;
    int32_t basePosition = 0;
    int32_t duration = 0;
    std::atomic<int32_t> position{0};
    std::atomic<int32_t> state{VM_PLAYER_IDLE};
    std::atomic<int32_t> pendingSeek{-1};
};

std::mutex gControl;
Player gPlayer;

void player_free()
{
    Player& p = gPlayer;
    // The stream goes first, so that no callback is left to use the objects released after it.
    media_io_close(p.output);
    p.output = nullptr;
    p.decoder.reset();
    p.input.reset();
    p.resampler.reset();
    p.fifo.reset();
    p.frame.reset();
    p.packet.reset();
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<uint8_t>().swap(p.conversion);
    p.streamIndex = -1;
    p.inputEnded = p.decoderDrained = p.open = false;
    p.framesSinceBase = 0;
    p.basePosition = 0;
    p.duration = 0;
    p.position.store(0, std::memory_order_relaxed);
    p.state.store(VM_PLAYER_IDLE, std::memory_order_relaxed);
    p.pendingSeek.store(-1, std::memory_order_relaxed);
}

// Must run on the side that currently owns the decoder: onRender while the stream runs, an export
// once it is stopped.
void seekInput(int32_t ms)
{
    Player& p = gPlayer;
    // Stream -1 means microseconds, so 90500 ms becomes 90500000. The cast comes first because 32
    // bits would overflow past about 35 minutes.
    av_seek_frame(p.input.get(), -1, static_cast<int64_t>(ms) * 1000, AVSEEK_FLAG_BACKWARD);
    // Also takes a drained decoder out of its end state, without which it would accept no packets
    // after a seek back from the end.
    avcodec_flush_buffers(p.decoder.get());
    av_audio_fifo_reset(p.fifo.get());
    p.inputEnded = p.decoderDrained = false;
    p.basePosition = ms;
    p.position.store(ms, std::memory_order_relaxed);
    p.framesSinceBase = 0;
}

void queueFrame(const AVFrame* frame)
{
    Player& p = gPlayer;
    // Upper bound for the converted samples, including those still held in the resampler: 1024 at
    // 44100 Hz with no delay are 1114.6 at 48000 Hz, rounded up to 1115.
    const int64_t count = av_rescale_rnd(swr_get_delay(p.resampler.get(), frame->sample_rate)
            + frame->nb_samples, kRate, frame->sample_rate, AV_ROUND_UP);
    if (count <= 0)
        return;
    const size_t bytes = static_cast<size_t>(count) * kBytesPerFrame;
    // The buffer only grows, so after the first frames the device thread seldom allocates here.
    if (p.conversion.size() < bytes)
        p.conversion.resize(bytes);
    uint8_t* out[1] = {p.conversion.data()};
    const int made = swr_convert(p.resampler.get(), out, static_cast<int>(count),
        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made > 0)
        av_audio_fifo_write(p.fifo.get(), reinterpret_cast<void**>(out), made);
}

// Reads and decodes until the FIFO holds frames samples or the decoder has ended.
void fill(int32_t frames)
{
    Player& p = gPlayer;
    while (av_audio_fifo_size(p.fifo.get()) < frames && !p.decoderDrained) {
        if (!p.inputEnded) {
            if (av_read_frame(p.input.get(), p.packet.get()) < 0) {
                // A null packet tells the decoder to hand out the frames it still holds. Any read
                // error is treated like the end of the file.
                avcodec_send_packet(p.decoder.get(), nullptr);
                p.inputEnded = true;
            } else {
                // Packets of other streams, such as video, are dropped. The decoder has room for
                // this one because the loop below empties it after every send.
                if (p.packet->stream_index == p.streamIndex)
                    avcodec_send_packet(p.decoder.get(), p.packet.get());
                av_packet_unref(p.packet.get());
            }
        }
        for (;;) {
            const int rc = avcodec_receive_frame(p.decoder.get(), p.frame.get());
            if (rc >= 0) {
                queueFrame(p.frame.get());
                av_frame_unref(p.frame.get());
                continue;
            }
            // After the end of input nothing but frames and the end may come; anything
            // else would spin here forever.
            if (rc == AVERROR_EOF || p.inputEnded)
                p.decoderDrained = true;
            break;
        }
    }
}

int32_t onRender(void*, float* out, int32_t frames)
{
    Player& p = gPlayer;
    if (!p.open)
        return 0;
    // The acquire pairs with the release in ff_player_seek.
    const int32_t seek = p.pendingSeek.load(std::memory_order_acquire);
    if (seek >= 0) {
        seekInput(seek);
        p.pendingSeek.store(-1, std::memory_order_relaxed);
        // The track may have completed between the request and this callback; the seek makes it
        // play again.
        p.state.store(VM_PLAYER_PLAYING, std::memory_order_relaxed);
    }
    try {
        fill(frames);
    } catch (...) {
        // No room for more samples: play what is queued.
    }
    void* data[1] = {out};
    int32_t delivered = av_audio_fifo_read(p.fifo.get(), data, frames);
    if (delivered < 0)
        delivered = 0;
    // Position comes from the running total and not from a sum of rounded steps: 512 frames are
    // 10.67 ms, and dropping the fraction each time would add up. With base 5000, 96000 frames
    // give 7000.
    p.framesSinceBase += delivered;
    p.position.store(p.basePosition + static_cast<int32_t>(p.framesSinceBase / kFramesPerMs),
        std::memory_order_relaxed);
    // A last, partly filled buffer is still delivered; completion is reported by the next
    // callback, which finds nothing.
    if (delivered == 0 && p.decoderDrained
        && p.state.load(std::memory_order_relaxed) == VM_PLAYER_PLAYING) {
        p.position.store(p.duration, std::memory_order_relaxed);
        p.state.store(VM_PLAYER_COMPLETED, std::memory_order_relaxed);
    }
    return delivered;
}

int openLocked(const char* path)
{
    Player& p = gPlayer;
    if (p.open) {
        media_io_stop(p.output);
        player_free();
    }
    // Runs also when nothing was open, which clears the VM_PLAYER_ERROR of an earlier failed open.
    player_free();
    media_session_begin_playback();
    auto fail = [&] {
        player_free();
        media_session_end();
        // Must follow player_free, which sets the state to idle.
        p.state.store(VM_PLAYER_ERROR, std::memory_order_relaxed);
        return VM_ERROR;
    };
    if (!path || openInput(path, p.input) < 0) {
        logLine("PLAYER: Failed to open input: %s", path ? path : "(null)");
        return fail();
    }
    if (avformat_find_stream_info(p.input.get(), nullptr) < 0)
        return fail();
    const AVCodec* codec = nullptr;
    // Passing codec limits the choice to streams that FFmpeg has a decoder for.
    p.streamIndex = av_find_best_stream(p.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    bool decodable = p.streamIndex >= 0;
    if (decodable) {
        p.decoder.reset(avcodec_alloc_context3(codec));
        decodable = p.decoder
            && avcodec_parameters_to_context(p.decoder.get(),
                   p.input->streams[p.streamIndex]->codecpar) >= 0
            && avcodec_open2(p.decoder.get(), codec, nullptr) >= 0;
    }
    if (!decodable) {
        logLine("PLAYER: No decodable audio stream in: %s", path);
        return fail();
    }
    if (p.input->duration > 0)
        p.duration = static_cast<int32_t>(p.input->duration / 1000);

    AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inLayout{};
    // Some files give only a channel count. The resampler needs a real layout, so the default one
    // for that count is used, with at least one channel.
    if (p.decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, std::max(1, p.decoder->ch_layout.nb_channels));
    else if (av_channel_layout_copy(&inLayout, &p.decoder->ch_layout) < 0)
        return fail();
    SwrContext* raw = nullptr;
    const int rc = allocResampler(&raw, &outLayout, AV_SAMPLE_FMT_FLT, kRate, &inLayout,
        p.decoder->sample_fmt, p.decoder->sample_rate);
    av_channel_layout_uninit(&inLayout);
    // Ownership is taken before rc is checked, so a context that fails in swr_init is freed too.
    p.resampler.reset(raw);
    if (rc < 0 || !raw || swr_init(raw) < 0)
        return fail();
    p.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, kChannels, kFirstFifoSamples));
    p.frame.reset(av_frame_alloc());
    p.packet.reset(av_packet_alloc());
    if (!p.fifo || !p.frame || !p.packet)
        return fail();
    p.output = media_io_open_playback(kRate, kChannels, onRender, nullptr);
    if (!p.output) {
        logLine("PLAYER: Failed to open playback stream");
        return fail();
    }
    p.pendingSeek.store(-1, std::memory_order_relaxed);
    p.state.store(VM_PLAYER_PAUSED, std::memory_order_relaxed);
    // Set last: until then onRender returns 0 and touches none of the objects built above.
    p.open = true;
    return VM_OK;
}

int32_t targetMs(double seconds)
{
    if (!(seconds > 0.0)) // negative and NaN
        return 0;
    const double ms = std::trunc(seconds * 1000.0);
    // Clamped before the cast, which is undefined for values out of range; infinity ends up here
    // as well. 1.2345 seconds give 1234.
    return ms >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
}

// Every export that changes the player goes through here. The lock is taken inside guardedCode, so
// a failure to lock is covered as well.
template <typename Body>
int32_t locked(Body body)
{
    return guardedCode([&] {
        std::lock_guard lock(gControl);
        return body(gPlayer);
    });
}

} // namespace
} // namespace varnel_media

using varnel_media::Player;
using varnel_media::locked;

extern "C" {

int32_t ff_player_open(const char* path)
{
    return locked([&](Player&) { return varnel_media::openLocked(path); });
}

int32_t ff_player_play(void)
{
    return locked([](Player& p) {
        if (!p.open)
            return VM_ERROR;
        if (p.state.load(std::memory_order_relaxed) == VM_PLAYER_COMPLETED) {
            // The stream is still running after completion, so it has to stop before seekInput may
            // use the decoder.
            media_io_stop(p.output);
            varnel_media::seekInput(0);
        }
        if (media_io_start(p.output) != 0)
            return VM_ERROR;
        p.state.store(VM_PLAYER_PLAYING, std::memory_order_relaxed);
        return VM_OK;
    });
}

int32_t ff_player_pause(void)
{
    return locked([](Player& p) {
        if (!p.open)
            return VM_ERROR;
        media_io_stop(p.output);
        int32_t playing = VM_PLAYER_PLAYING;
        // Changes only a playing state. A completed track stays completed, so the next play starts
        // again from 0.
        p.state.compare_exchange_strong(playing, VM_PLAYER_PAUSED, std::memory_order_relaxed);
        return VM_OK;
    });
}

int32_t ff_player_stop(void)
{
    return locked([](Player& p) {
        if (!p.open)
            return VM_ERROR;
        media_io_stop(p.output);
        varnel_media::player_free();
        media_session_end();
        return VM_OK;
    });
}

int32_t ff_player_seek(double seconds)
{
    return locked([&](Player& p) {
        if (!p.open)
            return VM_ERROR;
        const int32_t target = varnel_media::targetMs(seconds);
        const int32_t state = p.state.load(std::memory_order_relaxed);
        // onRender owns the decoder now, so the target is only posted. Position is updated at
        // once, so that a reader needn't wait for the next callback.
        if (state == VM_PLAYER_PLAYING) {
            p.position.store(target, std::memory_order_relaxed);
            p.pendingSeek.store(target, std::memory_order_release);
            return VM_OK;
        }
        if (state == VM_PLAYER_COMPLETED) {
            media_io_stop(p.output);
            // Paused replaces completed, otherwise ff_player_play would rewind to 0 and lose the
            // target.
            p.state.store(VM_PLAYER_PAUSED, std::memory_order_relaxed);
        }
        // Drops a seek posted while playing but not yet applied when pause came; it would override
        // this newer one on the next callback.
        p.pendingSeek.store(-1, std::memory_order_relaxed);
        varnel_media::seekInput(target);
        return VM_OK;
    });
}

double ff_player_position(void)
{
    // Takes no lock, so it can be polled while an open is still holding it.
    return varnel_media::gPlayer.position.load(std::memory_order_relaxed) / 1000.0;
}

double ff_player_duration(void)
{
    // duration is a plain field, so reading it needs the lock and waits for an open in progress.
    std::lock_guard lock(varnel_media::gControl);
    return varnel_media::gPlayer.duration / 1000.0;
}

int32_t ff_player_state(void)
{
    return varnel_media::gPlayer.state.load(std::memory_order_relaxed);
}

}
