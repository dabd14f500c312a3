#pragma once

#include "core/async/Future.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/media/RecordingState.h"
#include "services/files/models/RecordedVoiceNote.h"

#include <QtCore/QObject>

#include <functional>

namespace pellum::files {

class FilePaths;

//! \brief Records voice notes with the media library's one recorder, polling the input
//! level and the recorded time every 50 ms for a live waveform.
//!
//! Notes are written to voice_notes/ below the program's permanent root (removed at
//! sign-out), never into the user's documents. The polls run on the async clock, so tests
//! drive them with a fake one.
class AudioRecordingController : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        //! The microphone status without asking. Required.
        std::function<Future<bool>()> microphoneGranted;
        //! Asks for the microphone ("voice_message") and fails with
        //! MicrophonePermissionException unless authorised. Required.
        std::function<Future<void>()> requireMicrophone;
        //! The media library's recorder. Required.
        MediaCalls media;
        //! The wall clock; the system's when unset.
        std::function<QDateTime()> now;
        //! The file roots the recorded notes are kept below; outlives the controller.
        //! Required.
        FilePaths* paths = nullptr;
    };

    //! Fails with ArgumentError when \a dependencies leave a required port unset.
    explicit AudioRecordingController(Dependencies dependencies, QObject* parent = nullptr);

    const RecordingState& state() const { return m_state; }

    //! Checks the microphone without asking; logs when it is not granted. Never fails.
    Future<void> init();
    //! Starts a recording; does nothing while one runs or is starting. Fails with
    //! MicrophonePermissionException, or "Recording failed to start" in the idle state.
    Future<void> startRecording();
    //! Ends the recording and hands the note over; the state is idle afterwards, also when
    //! this fails ("No active recording to stop", "Native recorder failed to finalize",
    //! "Recording produced no file path", "Recording file not found at <path>",
    //! "Recording produced an empty file").
    Future<RecordedVoiceNote> stopRecording();
    //! Ends the recording and deletes its file. Never fails.
    Future<void> cancelRecording();

    //! The level 0 to 100 of an input level in dB: 0 below -60 dB, else ((dB + 60) / 60)^0.7.
    static int levelOf(double decibels);
    //! Each inner value the rounded mean of itself and its neighbours, then 4 or less made 0;
    //! [0] for an empty waveform.
    static QList<int> smoothed(const QList<int>& waveform);

    static constexpr std::chrono::milliseconds kPollInterval{50};

signals:
    void stateChanged();

private:
    void publish(RecordingState state);
    void startPolling();
    void stopPolling() { ++m_pollGeneration; }
    void schedulePoll(int generation);
    void tick();
    QDateTime now() const;
    Future<RecordedVoiceNote> finish(RecordingState recorded);

    Dependencies m_dependencies;
    RecordingState m_state;
    int m_pollGeneration = 0;
    bool m_starting = false;
};

} // namespace pellum::files
