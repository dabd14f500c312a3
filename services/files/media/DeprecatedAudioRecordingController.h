#pragma once

#include "services/files/media/AudioRecordingController.h"

namespace pellum::files {

//! \brief The recording controller as older callers reach it: every call goes unchanged to
//! the real controller.
class DeprecatedAudioRecordingController
{
public:
    explicit DeprecatedAudioRecordingController(AudioRecordingController& controller) : m_controller(controller) {}

    AudioRecordingController& controller() { return m_controller; }
    Future<void> init() { return m_controller.init(); }
    Future<void> startRecording() { return m_controller.startRecording(); }
    Future<RecordedVoiceNote> stopRecording() { return m_controller.stopRecording(); }
    Future<void> cancelRecording() { return m_controller.cancelRecording(); }

private:
    AudioRecordingController& m_controller;
};

} // namespace pellum::files
