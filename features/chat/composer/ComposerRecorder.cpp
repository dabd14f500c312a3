/*
 * Passes the composer's recorder calls straight on to a recording controller held by reference,
 * and relays that controller's change signal as its own. No state is kept here, so a listener that
 * reads state() sees the controller's current one.
 */
#include "features/chat/composer/ComposerRecorder.h"

#include "services/files/media/AudioRecordingController.h"

namespace pellum::chatui {

// The controller is not owned and must outlive this object.
AppComposerRecorder::AppComposerRecorder(files::AudioRecordingController& recorder, QObject* parent)
    : ComposerRecorder(parent), m_recorder(recorder)
{
    connect(&m_recorder, &files::AudioRecordingController::stateChanged, this, &ComposerRecorder::stateChanged);
}

const files::RecordingState& AppComposerRecorder::state() const
{
    return m_recorder.state();
}

Future<void> AppComposerRecorder::init()
{
    return m_recorder.init();
}

Future<void> AppComposerRecorder::startRecording()
{
    return m_recorder.startRecording();
}

Future<files::RecordedVoiceNote> AppComposerRecorder::stopRecording()
{
    return m_recorder.stopRecording();
}

Future<void> AppComposerRecorder::cancelRecording()
{
    return m_recorder.cancelRecording();
}

} // namespace pellum::chatui
