#pragma once

#include "core/async/Future.h"
#include "services/files/media/RecordingState.h"
#include "services/files/models/RecordedVoiceNote.h"

#include <QtCore/QObject>

namespace pellum::files {
class AudioRecordingController;
} // namespace pellum::files

namespace pellum::chatui {

//! \brief The voice recorder as the composer uses it; stateChanged() follows every new
//! RecordingState (every 50 ms while recording).
class ComposerRecorder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const files::RecordingState& state() const = 0;
    virtual Future<void> init() = 0;
    virtual Future<void> startRecording() = 0;
    virtual Future<files::RecordedVoiceNote> stopRecording() = 0;
    //! Stops a running recording and deletes its file. Never fails.
    virtual Future<void> cancelRecording() = 0;

signals:
    void stateChanged();
};

//! \brief The program's shared recorder behind the composer's interface.
class AppComposerRecorder : public ComposerRecorder
{
    Q_OBJECT

public:
    explicit AppComposerRecorder(files::AudioRecordingController& recorder, QObject* parent = nullptr);

    const files::RecordingState& state() const override;
    Future<void> init() override;
    Future<void> startRecording() override;
    Future<files::RecordedVoiceNote> stopRecording() override;
    Future<void> cancelRecording() override;

private:
    files::AudioRecordingController& m_recorder;
};

} // namespace pellum::chatui
