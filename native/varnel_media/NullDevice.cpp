// The null sound device of the tests: each running stream gets a driver thread that calls
// its callbacks in blocks on a virtual clock, capturing silence, a sine or a WAV file.
// Also the choice between it and PortAudio.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

#include "native/varnel_media/Bytes.h"
#include "native/varnel_media/MediaIo.h"
#include "native/varnel_media/TestSeams.h"

namespace varnel_media {
namespace {

using testing::NullDeviceOptions;
using testing::NullPacing;
using testing::NullSource;

// An unreadable file leaves every field at its default. Rate and channels of 0 then make
// defaultInputFormat report no input. A readable file in an unsupported sample format keeps its
// rate and channels but has no samples, so it plays as silence.
struct WavData
{
    int32_t sampleRate = 0;
    int32_t channels = 0;
    std::vector<float> samples; // interleaved
};

WavData readWav(const std::string& path)
{
    WavData wav;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return wav;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return wav;
    int format = 0;
    int bits = 0;
    size_t pos = 12;
    // Walks the RIFF chunks, each an 8-byte header (id, little-endian size) followed by its body.
    // Chunks with other ids are stepped over.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* c = bytes.data() + pos;
        const size_t size = le32(c + 4);
        const size_t body = pos + 8;
        // A chunk that claims more bytes than the file holds ends the walk; whatever was read
        // before it is kept.
        if (body + size > bytes.size())
            break;
        if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16) {
            format = le16(c + 8);
            wav.channels = le16(c + 10);
            wav.sampleRate = static_cast<int32_t>(le32(c + 12));
            bits = le16(c + 22);
        } else if (std::memcmp(c, "data", 4) == 0) {
            const uint8_t* d = bytes.data() + body;
            // The format fields come from an earlier "fmt " chunk. If none has been seen, format
            // is still 0 and the data is skipped.
            if (format == 1 && bits == 16) {
                // The cast to int16_t restores the sign before scaling: 0x8000 becomes -32768 and
                // then -1.0, while 16384 becomes 0.5.
                for (size_t i = 0; i + 2 <= size; i += 2)
                    wav.samples.push_back(static_cast<int16_t>(le16(d + i)) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                for (size_t i = 0; i + 4 <= size; i += 4) {
                    float v;
                    std::memcpy(&v, d + i, 4);
                    wav.samples.push_back(v);
                }
            }
        }
        // Chunks are padded to an even length, and the pad byte is not part of size: a 5-byte body
        // at 20 puts the next chunk at 26.
        pos = body + size + (size & 1);
    }
    return wav;
}

class NullStream;

// State shared by the tests, the device and the driver threads. The mutex guards the plain fields;
// the counters are atomics, so a driver can update them without taking it.
struct NullState
{
    std::mutex mutex;
    bool active = false;
    NullDeviceOptions options;
    WavData wav;
    // Not owned: start sets it and the stream's destructor clears it.
    NullStream* last = nullptr; // the stream started last
    std::vector<float> rendered;
    std::atomic<int> inProgress{0};
    std::atomic<int64_t> callbacks{0};
    std::atomic<int64_t> frames{0};
    std::atomic<int> stopsEntered{0};
    std::atomic<int64_t> overruns{0};
    std::atomic<int64_t> longestNs{0};
    std::atomic<int64_t> totalNs{0};
};

NullState& state()
{
    static NullState s;
    return s;
}

// A stream whose driver thread lives from start to stop. It holds its own copy of the options and
// the WAV data, so a later useNullDevice does not change a stream that is already open. m_mutex
// guards the running, exhausted, budget and stepped fields, which the driver shares with the
// threads that control it.
class NullStream final : public DeviceStream
{
public:
    NullStream(media_io_stream& stream, NullDeviceOptions options, WavData wav)
        : m_stream(stream), m_options(std::move(options)), m_wav(std::move(wav))
    {
        // drive indexes this list modulo its size, so it must not be empty.
        if (m_options.blockFrames.empty())
            m_options.blockFrames.push_back(512);
    }

    ~NullStream() override
    {
        // The driver is joined before the shared lock is taken. A render callback may need that
        // lock to store its samples, so joining while holding it could deadlock. This also ends
        // the thread of a stream whose stop was made to fail.
        halt();
        std::lock_guard lock(state().mutex);
        if (state().last == this)
            state().last = nullptr;
    }

    int start() override
    {
        if (m_options.failStart)
            return -1;
        // A stream that is already running keeps its driver, and the call still succeeds.
        if (m_thread.joinable())
            return 0;
        {
            std::lock_guard lock(m_mutex);
            // Must be set before the thread exists: drive leaves its loop as soon as it sees
            // m_running false.
            m_running = true;
            m_budget = 0;
        }
        m_thread = std::thread([this] { drive(); });
        std::lock_guard lock(state().mutex);
        state().last = this;
        return 0;
    }

    int stop() override
    {
        // Counted on entry, so a stop that is made to fail is counted too.
        state().stopsEntered.fetch_add(1);
        if (m_options.failStop)
            return -1;
        halt();
        return 0;
    }

    // Adds to the budget and sleeps until the driver has used it up. With 512-frame blocks and a
    // limit of 1024, step(3) runs two callbacks; the third pass finds the limit reached, zeroes
    // the budget, and the result is 2.
    int step(int blocks)
    {
        std::unique_lock lock(m_mutex);
        if (!m_running)
            return 0;
        const int64_t before = m_stepped;
        m_budget += blocks;
        m_wake.notify_all();
        m_done.wait(lock, [&] { return !m_running || m_budget == 0; });
        return static_cast<int>(m_stepped - before);
    }

    // Without a frame limit only a stop ends this wait. Under Stepped pacing the driver notices
    // the limit only on a pass that a step has paid for.
    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return !m_running || m_exhausted; });
    }

private:
    // Can be called repeatedly, since a joined thread is no longer joinable. It must not run on
    // the driver thread, which would then be joining itself.
    void halt()
    {
        {
            std::lock_guard lock(m_mutex);
            // Changed under the lock so that a driver between testing its condition and going to
            // sleep cannot miss the wake-up.
            m_running = false;
        }
        m_wake.notify_all();
        // Joining the driver is what makes stop wait for a callback in progress.
        if (m_thread.joinable())
            m_thread.join();
    }

    // A negative limit means the stream never runs out.
    int64_t limit() const
    {
        return isCaptureStream(m_stream) ? m_options.captureFrameLimit : m_options.renderFrameLimit;
    }

    // The driver's loop: decide under the lock, run the callback without it, then account for the
    // block under the lock again. Holding the lock during a callback would block step and halt for
    // as long as the callback takes.
    void drive()
    {
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now();
        size_t blockIndex = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                if (m_options.pacing == NullPacing::Stepped) {
                    m_wake.wait(lock, [&] { return !m_running || m_budget > 0; });
                }
                if (!m_running)
                    break;
                if (limit() >= 0 && m_delivered >= limit()) {
                    m_exhausted = true;
                    m_budget = 0;
                    m_done.notify_all();
                    // The other pacings sleep here until the stream stops, as they would otherwise
                    // spin on the reached limit. Stepped pacing goes back to waiting for a budget.
                    if (m_options.pacing != NullPacing::Stepped)
                        m_wake.wait(lock, [&] { return !m_running; });
                    continue;
                }
            }
            int32_t frames = std::min<int32_t>(8192,
                m_options.blockFrames[blockIndex++ % m_options.blockFrames.size()]);
            // Shortens the last block to land exactly on the limit: a limit of 1000 with 512-frame
            // blocks gives 512 and then 488.
            if (limit() >= 0)
                frames = static_cast<int32_t>(std::min<int64_t>(frames, limit() - m_delivered));
            runCallback(frames);
            m_delivered += frames;
            {
                std::lock_guard lock(m_mutex);
                m_stepped += 1;
                if (m_budget > 0 && --m_budget == 0)
                    m_done.notify_all();
            }
            if (m_options.pacing == NullPacing::RealTime) {
                // The deadline advances from the previous deadline, not from the current time, so
                // a late callback does not shift the later ones. 512 frames at 48000 Hz add 10666
                // microseconds.
                next += std::chrono::microseconds(
                    static_cast<int64_t>(frames) * 1000000 / std::max(1, streamSampleRate(m_stream)));
                std::unique_lock lock(m_mutex);
                // Waiting on the condition instead of sleeping lets halt cut the period short.
                m_wake.wait_until(lock, next, [&] { return !m_running; });
            }
        }
        std::lock_guard lock(m_mutex);
        // Releases callers still blocked in step or waitIdle once no further block will come.
        m_done.notify_all();
    }

    // Runs one block and records its timing. inProgress is raised for the whole of it, so a test
    // can check that no callback is still running after a stop returns. A block for which there is
    // no capture buffer is not delivered but still counts.
    void runCallback(int32_t frames)
    {
        NullState& s = state();
        s.inProgress.fetch_add(1);
        const auto started = std::chrono::steady_clock::now();
        const size_t channels = static_cast<size_t>(streamChannels(m_stream));
        if (isCaptureStream(m_stream)) {
            float* buffer = captureBuffer(m_stream, frames);
            if (buffer) {
                fillCapture(buffer, frames, channels);
                deliverCapture(m_stream, buffer, frames);
            }
        } else {
            // Stale samples, so that frames the callback leaves are seen to be silenced.
            m_out.assign(static_cast<size_t>(frames) * channels, 1.0f);
            deliverRender(m_stream, m_out.data(), frames);
            if (m_options.keepRendered) {
                std::lock_guard lock(s.mutex);
                s.rendered.insert(s.rendered.end(), m_out.begin(), m_out.end());
            }
        }
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - started).count();
        // The time the block's audio would last: 512 frames at 48000 Hz give 10,666,666 ns.
        const int64_t periodNs = static_cast<int64_t>(frames) * 1000000000
            / std::max(1, streamSampleRate(m_stream));
        if (ns > periodNs)
            s.overruns.fetch_add(1);
        int64_t longest = s.longestNs.load();
        // A failed exchange reloads longest, so the loop ends once this value is stored or another
        // thread has stored one at least as large.
        while (ns > longest && !s.longestNs.compare_exchange_weak(longest, ns)) {
        }
        s.totalNs.fetch_add(ns);
        s.callbacks.fetch_add(1);
        s.frames.fetch_add(frames);
        s.inProgress.fetch_sub(1);
    }

    void fillCapture(float* buffer, int32_t frames, size_t channels)
    {
        for (int32_t i = 0; i < frames; ++i) {
            float value = 0.0f;
            float* frame = buffer + static_cast<size_t>(i) * channels;
            if (m_options.source == NullSource::Sine) {
                // The phase is a whole frame count, so the sine runs on across block borders
                // without a jump or accumulated rounding.
                value = static_cast<float>(m_options.sineAmplitude
                    * std::sin(2.0 * std::numbers::pi * m_options.sineHz * static_cast<double>(m_phase)
                        / streamSampleRate(m_stream)));
                ++m_phase;
            } else if (m_options.source == NullSource::Wav && m_wav.channels > 0) {
                const size_t at = static_cast<size_t>(m_phase) * m_wav.channels;
                // Past the end of the file, control falls through to the loop below, which writes
                // silence. File frames map one to one to stream frames, with no rate conversion.
                if (at + m_wav.channels <= m_wav.samples.size()) {
                    // Channels the file lacks repeat its last one: a mono file fills both sides of
                    // a stereo stream, while a mono stream takes just the first channel of a
                    // stereo file.
                    for (size_t c = 0; c < channels; ++c)
                        frame[c] = m_wav.samples[at + std::min<size_t>(c, m_wav.channels - 1)];
                    ++m_phase;
                    continue;
                }
            }
            for (size_t c = 0; c < channels; ++c)
                frame[c] = value;
        }
    }

    media_io_stream& m_stream;
    NullDeviceOptions m_options;
    WavData m_wav;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_running = false;
    bool m_exhausted = false;
    int m_budget = 0;
    int64_t m_stepped = 0;
    // start does not reset this, so a frame limit spans a stop and a restart.
    int64_t m_delivered = 0; // driver thread only
    int64_t m_phase = 0;     // driver thread only
    std::vector<float> m_out;
};

class NullDevice final : public AudioDevice
{
public:
    // Options and WAV data are copied under the lock, so a stream never gets a mix of two
    // useNullDevice calls.
    std::unique_ptr<DeviceStream> open(media_io_stream& stream, int& status) override
    {
        std::lock_guard lock(state().mutex);
        if (state().options.failOpen) {
            status = -10851; // what a refused format looks like on a real device
            return nullptr;
        }
        status = 0;
        return std::make_unique<NullStream>(stream, state().options, state().wav);
    }

    bool defaultInputFormat(int& sampleRate, int& channels) override
    {
        std::lock_guard lock(state().mutex);
        const bool fromWav = state().options.source == NullSource::Wav;
        sampleRate = fromWav ? state().wav.sampleRate : state().options.inputSampleRate;
        channels = fromWav ? state().wav.channels : state().options.inputChannels;
        return sampleRate > 0 && channels > 0;
    }
};

NullDevice& nullDevice()
{
    static NullDevice device;
    return device;
}

// Runs fn on the stream started last, or returns none if there is none. The lock is released first
// because fn may wait for the driver, and the driver may need the same lock to store rendered
// samples.
template <typename Fn>
auto withLast(Fn fn, decltype(fn(nullptr)) none)
{
    NullStream* last = nullptr;
    {
        std::lock_guard lock(state().mutex);
        last = state().last;
    }
    return last ? fn(last) : none;
}

} // namespace

// The choice is made per call, so streams that are already open stay on the device that opened
// them.
AudioDevice& currentAudioDevice()
{
    std::lock_guard lock(state().mutex);
    return state().active ? static_cast<AudioDevice&>(nullDevice()) : portAudioDevice();
}

namespace testing {

void useNullDevice(const NullDeviceOptions& options)
{
    // The file is read before the lock is taken, so slow file work does not hold up the driver
    // threads.
    WavData wav = options.source == NullSource::Wav ? readWav(options.wavPath) : WavData{};
    std::lock_guard lock(state().mutex);
    state().options = options;
    state().wav = std::move(wav);
    state().active = true;
    state().rendered.clear();
    // inProgress is deliberately not among the counters reset here: it is a live count, and
    // zeroing it during a callback would leave it at -1 when that callback ends.
    state().callbacks = 0;
    state().frames = 0;
    state().stopsEntered = 0;
    state().overruns = 0;
    state().longestNs = 0;
    state().totalNs = 0;
}

// Options, counters and rendered samples are left in place, so they can still be read after
// switching back.
void useDefaultDevice()
{
    std::lock_guard lock(state().mutex);
    state().active = false;
}

int stepNullDevice(int blocks)
{
    return withLast([&](NullStream* s) { return s->step(blocks); }, 0);
}

void waitNullDeviceIdle()
{
    withLast([](NullStream* s) { s->waitIdle(); return 0; }, 0);
}

// The counters are loaded one by one, so while a stream runs they need not all belong to the same
// moment.
NullDeviceCounters nullDeviceCounters()
{
    NullDeviceCounters c;
    c.callbacksInProgress = state().inProgress.load();
    c.callbacks = state().callbacks.load();
    c.frames = state().frames.load();
    c.stopsEntered = state().stopsEntered.load();
    c.overruns = state().overruns.load();
    c.longestCallbackNs = state().longestNs.load();
    c.totalCallbackNs = state().totalNs.load();
    return c;
}

// Hands over what has gathered since the last call and leaves the store empty.
std::vector<float> takeRenderedSamples()
{
    std::lock_guard lock(state().mutex);
    return std::exchange(state().rendered, {});
}

} // namespace testing
} // namespace varnel_media
