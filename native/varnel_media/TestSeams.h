#pragma once

// Seams for the library's own tests and benchmarks. Nothing here is exported from the
// shared library, and no user setting reaches it.

#include <cstdint>
#include <string>
#include <vector>

namespace varnel_media::testing {

enum class NullPacing
{
    RealTime, // one block per block period of a steady clock
    FlatOut,  // blocks back to back
    Stepped,  // blocks only when stepNullDevice asks for them
};

enum class NullSource
{
    Silence,
    Sine,
    Wav,
};

// A sound device without a sound server: a driver thread per running stream calls the
// stream's callbacks on a virtual clock.
struct NullDeviceOptions
{
    NullPacing pacing = NullPacing::Stepped;
    std::vector<int32_t> blockFrames{512}; // cycled; up to 8,192
    NullSource source = NullSource::Silence;
    double sineAmplitude = 1.0;
    double sineHz = 440.0;
    std::string wavPath; // 16-bit or float PCM; its rate and channels become the input's
    int32_t inputSampleRate = 48000;
    int32_t inputChannels = 1;
    int64_t captureFrameLimit = -1; // the capture source ends after this many frames
    int64_t renderFrameLimit = -1;  // playback stops asking after this many frames
    bool failOpen = false;
    bool failStart = false;
    bool failStop = false;
    bool keepRendered = false; // keep what playback streams render, for takeRenderedSamples
};

// Streams opened from now on use the null device (or the default device again).
void useNullDevice(const NullDeviceOptions& options);
void useDefaultDevice();

// Stepped pacing: runs blocks callbacks on the driver thread of the stream started last
// and returns how many ran (fewer when it stops or has nothing left to deliver).
int stepNullDevice(int blocks);
// Waits until the stream started last has delivered its frame limit, or has stopped.
void waitNullDeviceIdle();

struct NullDeviceCounters
{
    int callbacksInProgress = 0;
    int64_t callbacks = 0;
    int64_t frames = 0;
    int stopsEntered = 0;
    // Callbacks that took longer than the period of the frames they were asked for: on a
    // real device each of those is an under-run.
    int64_t overruns = 0;
    int64_t longestCallbackNs = 0;
    int64_t totalCallbackNs = 0;
};
NullDeviceCounters nullDeviceCounters();
std::vector<float> takeRenderedSamples();

// The recorder's writer fails every packet write after the first packets (-1: never).
void failRecorderWritesAfter(int packets);

} // namespace varnel_media::testing
