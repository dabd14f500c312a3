#pragma once

// The device audio layer's inside: the stream record, the device back-ends behind it, and
// what the recorder asks of the capture device before it opens a stream.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "native/varnel_media/VarnelMediaAbi.h"

namespace varnel_media {

// One open stream of a device back-end.
class DeviceStream
{
public:
    virtual ~DeviceStream() = default;
    virtual int start() = 0;
    // Returns only once no callback of the stream runs any more.
    virtual int stop() = 0;
};

class AudioDevice
{
public:
    virtual ~AudioDevice() = default;
    // The stream runs the stream record's callbacks through deliverCapture/deliverRender.
    // NULL with a device status on failure.
    virtual std::unique_ptr<DeviceStream> open(media_io_stream& stream, int& status) = 0;
    // Rate and channels of the default capture device; false when there is none.
    virtual bool defaultInputFormat(int& sampleRate, int& channels) = 0;
};

// The back-end new streams open on: PortAudio, unless a test chose the null device.
AudioDevice& currentAudioDevice();
AudioDevice& portAudioDevice();

// Frames of the stream's own capture buffer, grown once to the largest request seen, for
// back-ends that must produce the samples themselves. NULL when the growth fails.
float* captureBuffer(media_io_stream& stream, int32_t frames);
// Hands captured samples to the stream's callback; they stay valid only during the call.
void deliverCapture(media_io_stream& stream, const float* samples, int32_t frames);
// Asks the stream's callback for frames and silences what it did not write.
void deliverRender(media_io_stream& stream, float* out, int32_t frames);
int32_t streamSampleRate(const media_io_stream& stream);
int32_t streamChannels(const media_io_stream& stream);
bool isCaptureStream(const media_io_stream& stream);
// How often the capture buffer grew (a test reading).
int captureGrowths(const media_io_stream& stream);

} // namespace varnel_media
