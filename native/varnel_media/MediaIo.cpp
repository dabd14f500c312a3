// Device audio: capture and playback streams of 32-bit float interleaved samples on the
// default devices, through PortAudio (or the null device of the tests).

#include "native/varnel_media/MediaIo.h"

#include <portaudio.h>

#include <cstring>
#include <mutex>
#include <new>

#include "native/varnel_media/Guard.h"
#include "native/varnel_media/Log.h"

// Each open stream is one heap record that joins the caller's callbacks to a device back-end.
// openStream fills the record and hands it to the current back-end, which keeps its address;
// PortAudio later passes that address to portAudioCallback, which forwards samples through
// deliverCapture or deliverRender. The record must therefore stay in place and outlive its device
// stream, and media_io_close stops and destroys the device before deleting it. The C functions at
// the end wrap calls that could throw in guarded().
struct media_io_stream
{
    int32_t sampleRate = 0;
    int32_t channels = 0;
    bool capture = false;
    media_io_capture_cb captureCallback = nullptr;
    media_io_render_cb renderCallback = nullptr;
    void* userData = nullptr;
    std::vector<float> captureBuffer;
    // Counted in frames, while captureBuffer is sized in floats: frames times channels.
    uint32_t captureCapacity = 0;
    int growths = 0;
    // Declared last, so it is destroyed first, while the fields its callback reads still exist.
    std::unique_ptr<varnel_media::DeviceStream> device;
};

namespace varnel_media {
namespace {

// In frames, so a stereo stream starts with 8192 floats.
constexpr uint32_t kFirstCaptureCapacity = 4096;

// Owns the PaStream: it is closed exactly once, when this object is destroyed.
class PortAudioStream final : public DeviceStream
{
public:
    explicit PortAudioStream(PaStream* stream) : m_stream(stream) {}
    ~PortAudioStream() override { Pa_CloseStream(m_stream); }
    int start() override { return Pa_StartStream(m_stream) == paNoError ? 0 : -1; }
    // PortAudio's stop waits for the running callback to return.
    int stop() override
    {
        // PortAudio reports an error when asked to stop a stream that is not running, so that case
        // is answered as success. It lets media_io_close call stop() without knowing whether the
        // stream ever started.
        if (Pa_IsStreamStopped(m_stream) == 1)
            return 0;
        return Pa_StopStream(m_stream) == paNoError ? 0 : -1;
    }

private:
    PaStream* m_stream;
};

// Called by PortAudio while the stream runs, with user being the record given at opening. A
// capture call without input data is dropped without reaching the caller's callback.
int portAudioCallback(const void* input, void* output, unsigned long frames,
    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
{
    auto& stream = *static_cast<media_io_stream*>(user);
    if (stream.capture) {
        // PortAudio's own buffer is handed over in place.
        if (input)
            deliverCapture(stream, static_cast<const float*>(input), static_cast<int32_t>(frames));
    } else {
        deliverRender(stream, static_cast<float*>(output), static_cast<int32_t>(frames));
    }
    return paContinue;
}

class PortAudioDevice final : public AudioDevice
{
public:
    std::unique_ptr<DeviceStream> open(media_io_stream& stream, int& status) override
    {
        status = initialise();
        if (status != paNoError)
            return nullptr;
        PaStream* pa = nullptr;
        // Zero channels in one direction makes the stream one-way. The block size is left to
        // PortAudio and may vary, so callbacks must rely on the frame count they receive.
        status = Pa_OpenDefaultStream(&pa, stream.capture ? stream.channels : 0,
            stream.capture ? 0 : stream.channels, paFloat32, stream.sampleRate,
            paFramesPerBufferUnspecified, portAudioCallback, &stream);
        if (status != paNoError)
            return nullptr;
        return std::make_unique<PortAudioStream>(pa);
    }

    bool defaultInputFormat(int& sampleRate, int& channels) override
    {
        if (initialise() != paNoError)
            return false;
        const PaDeviceIndex index = Pa_GetDefaultInputDevice();
        const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
        if (!info)
            return false;
        sampleRate = static_cast<int>(info->defaultSampleRate);
        // Recording is offered in mono when the device has several inputs: 2 becomes 1. A device
        // with none stays at 0 and fails the check below.
        channels = info->maxInputChannels > 1 ? 1 : info->maxInputChannels;
        return sampleRate > 0 && channels > 0;
    }

private:
    // Once per process, on first use; the library has no initialisation call.
    static int initialise()
    {
        static std::once_flag once;
        // Static so that later calls see the first result, including a failure, which is not
        // retried. call_once keeps threads opening their first streams together from initialising
        // twice.
        static int status = paNotInitialized;
        std::call_once(once, [] { status = Pa_Initialize(); });
        return status;
    }
};

// Only the callback for the chosen direction is required. Returns null after logging on failure,
// and the unique_ptr then frees the half-built record.
media_io_stream* openStream(int32_t rate, int32_t channels, bool capture,
    media_io_capture_cb captureCb, media_io_render_cb renderCb, void* user)
{
    const char* kind = capture ? "capture" : "playback";
    if (rate <= 0 || channels <= 0 || (capture ? !captureCb : !renderCb)) {
        logLine("MEDIA_IO: Failed to open %s stream (%d)", kind, -1);
        return nullptr;
    }
    auto stream = std::make_unique<media_io_stream>();
    stream->sampleRate = rate;
    stream->channels = channels;
    stream->capture = capture;
    stream->captureCallback = captureCb;
    stream->renderCallback = renderCb;
    stream->userData = user;
    if (capture) {
        // Allocated before the stream runs, so requests up to the first capacity need no
        // allocation during capture.
        stream->captureBuffer.assign(static_cast<size_t>(channels) * kFirstCaptureCapacity, 0.0f);
        stream->captureCapacity = kFirstCaptureCapacity;
    }
    int status = 0;
    // The record is complete by now because the back-end reads the format from it and may keep its
    // address for callbacks.
    stream->device = currentAudioDevice().open(*stream, status);
    if (!stream->device) {
        logLine("MEDIA_IO: Failed to open %s stream (%d)", kind, status);
        return nullptr;
    }
    // Ownership passes to the caller, who gives it back through media_io_close.
    return stream.release();
}

} // namespace

AudioDevice& portAudioDevice()
{
    static PortAudioDevice device;
    return device;
}

// The returned pointer holds until a later call grows the buffer. A stereo request for 6000 frames
// resizes it to 12000 floats and counts one growth; a following request for 5000 reuses it.
float* captureBuffer(media_io_stream& stream, int32_t frames)
{
    if (frames <= 0)
        return stream.captureBuffer.data();
    if (static_cast<uint32_t>(frames) > stream.captureCapacity) {
        try {
            stream.captureBuffer.resize(static_cast<size_t>(stream.channels) * frames);
        } catch (const std::bad_alloc&) {
            // A failed resize leaves the old buffer and capacity unchanged, so smaller requests
            // still work.
            return nullptr;
        }
        stream.captureCapacity = static_cast<uint32_t>(frames);
        stream.growths += 1;
    }
    return stream.captureBuffer.data();
}

void deliverCapture(media_io_stream& stream, const float* samples, int32_t frames)
{
    stream.captureCallback(stream.userData, samples, frames);
}

// A negative answer counts as nothing written, which silences the whole block. If a stereo
// callback fills 300 of 512 frames, zeros start at float 600 and cover 212 * 2 floats, so stale
// data is not played.
void deliverRender(media_io_stream& stream, float* out, int32_t frames)
{
    int32_t written = stream.renderCallback(stream.userData, out, frames);
    if (written < 0)
        written = 0;
    if (written < frames)
        std::memset(out + static_cast<size_t>(written) * stream.channels, 0,
            static_cast<size_t>(frames - written) * stream.channels * sizeof(float));
}

int32_t streamSampleRate(const media_io_stream& stream) { return stream.sampleRate; }
int32_t streamChannels(const media_io_stream& stream) { return stream.channels; }
bool isCaptureStream(const media_io_stream& stream) { return stream.capture; }
int captureGrowths(const media_io_stream& stream) { return stream.growths; }

} // namespace varnel_media

using varnel_media::guarded;

extern "C" {

media_io_stream* media_io_open_capture(int32_t sample_rate, int32_t channels,
    media_io_capture_cb callback, void* user_data)
{
    return guarded<media_io_stream*>(nullptr, [&] {
        return varnel_media::openStream(sample_rate, channels, true, callback, nullptr, user_data);
    });
}

media_io_stream* media_io_open_playback(int32_t sample_rate, int32_t channels,
    media_io_render_cb callback, void* user_data)
{
    return guarded<media_io_stream*>(nullptr, [&] {
        return varnel_media::openStream(sample_rate, channels, false, nullptr, callback, user_data);
    });
}

int32_t media_io_start(media_io_stream* stream)
{
    if (!stream)
        return VM_ERROR;
    // The device needs no check: openStream returns a record only once its device is set.
    return guarded<int32_t>(VM_ERROR, [&] { return stream->device->start(); });
}

int32_t media_io_stop(media_io_stream* stream)
{
    if (!stream)
        return VM_ERROR;
    return guarded<int32_t>(VM_ERROR, [&] { return stream->device->stop(); });
}

void media_io_close(media_io_stream* stream)
{
    if (!stream)
        return;
    // Stopping first waits for a running callback, so none can touch the record while it is torn
    // down. The delete stands outside guarded(), so the record is freed even if stopping throws.
    guarded<int>(0, [&] {
        stream->device->stop();
        stream->device.reset();
        return 0;
    });
    delete stream;
}

// A null stream reads as 0, which no open stream can have because openStream refuses rates and
// channel counts below 1.
int32_t media_io_sample_rate(media_io_stream* stream) { return stream ? stream->sampleRate : 0; }

int32_t media_io_channels(media_io_stream* stream) { return stream ? stream->channels : 0; }

// Nothing to claim on this platform: no audio session exists.
void media_session_begin_record(void) {}
void media_session_begin_playback(void) {}
void media_session_end(void) {}

}
