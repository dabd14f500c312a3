/*
 * Records one voice note at a time. `startRecording` asks for the microphone and starts the native
 * recorder on a new file, `tick` samples level and duration, and then either `stopRecording`
 * checks the file and returns the note or `cancelRecording` deletes it. What listeners see is one
 * `RecordingState`, replaced as a whole through `publish`; `m_starting` covers the time before it
 * says that recording runs. Stopping and cancelling both end polling first and publish an empty
 * state last.
 */
#include "services/files/media/AudioRecordingController.h"
#include "services/files/models/FileUuid.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/paths/FilePaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

namespace pellum::files {

AudioRecordingController::AudioRecordingController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    requirePorts("AudioRecordingController", {{"microphoneGranted", bool(m_dependencies.microphoneGranted)},
                                               {"requireMicrophone", bool(m_dependencies.requireMicrophone)},
                                               {"paths", m_dependencies.paths != nullptr},
                                               {"media", bool(m_dependencies.media)}});
}

// Start and end of a recording both read this clock, so their difference holds with an injected
// one too.
QDateTime AudioRecordingController::now() const
{
    return m_dependencies.now ? m_dependencies.now() : QDateTime::currentDateTime();
}

void AudioRecordingController::publish(RecordingState state)
{
    // Compares the whole value, so a change in any compared field notifies once and an equal state
    // not at all.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

int AudioRecordingController::levelOf(double decibels)
{
    // Written as a negation so that NaN also gives 0; a plain "less than" would let it through to
    // the conversion to int.
    if (!(decibels >= -60.0))
        return 0;
    const double clamped = std::clamp(decibels, -60.0, 0.0);
    // Maps -60 to 0 dB onto 0 to 1, and the exponent below 1 lifts quiet sounds: -30 dB is 0.5,
    // raised to about 0.616, level 62. The ends stay at 0 and 100.
    const double normalised = std::pow((clamped + 60.0) / 60.0, 0.7);
    return std::clamp(static_cast<int>(std::round(normalised * 100.0)), 0, 100);
}

QList<int> AudioRecordingController::smoothed(const QList<int>& waveform)
{
    // The result has at least one element, even when recording ended before the first tick.
    if (waveform.isEmpty())
        return {0};
    QList<int> out = waveform;
    // Reads the original list, so smoothed values do not feed into their neighbours. The first and
    // last keep their own value: 0, 90, 0 becomes 0, 30, 0.
    for (qsizetype i = 1; i + 1 < waveform.size(); ++i)
        out[i] = static_cast<int>(std::round((waveform[i - 1] + waveform[i] + waveform[i + 1]) / 3.0));
    // Runs after the averaging and also covers the ends: 3, 3, 30 is first 3, 12, 30 and then 0,
    // 12, 30.
    for (int& v : out)
        if (v <= 4)
            v = 0;
    return out;
}

Future<void> AudioRecordingController::init()
{
    // A refusal or a failed check is only logged here, since `startRecording` asks again and
    // passes a refusal on.
    Future<bool> granted = m_dependencies.microphoneGranted();
    std::exception_ptr failure;
    try {
        if (!co_await granted)
            qCWarning(lcFiles).noquote() << logging::text("Microphone permission not granted");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCCritical(lcFiles).noquote() << logging::text("AudioRecordingController init failed", failure);
}

Future<void> AudioRecordingController::startRecording()
{
    // The permission prompt and the recorder's start take a while: a second tap meanwhile
    // must not start (and orphan) a second file.
    if (m_state.isRecording || m_starting)
        co_return;
    // Set before the first wait. Each way out has to clear it, or no further recording could
    // start.
    m_starting = true;
    Future<void> asked = m_dependencies.requireMicrophone();
    std::exception_ptr refused;
    try {
        co_await asked;
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        m_starting = false;
        std::rethrow_exception(refused);
    }
    QString path;
    try {
        const StorageLocation folder = m_dependencies.paths->storage().voiceNotes();
        if (!QDir().mkpath(folder.directory()))
            throw RecoverableError("cannot make " + folder.directory().toStdString());
        // A new id for each recording keeps it from overwriting an earlier note.
        path = folder.file(newFileUuid() + QStringLiteral(".caf"));
    } catch (...) {
        m_starting = false;
        throw;
    }
    Future<int> starting = m_dependencies.media.recorderStart(path);
    // An exception counts like a non-zero code, so both take the same failure path below.
    int code = -1;
    try {
        code = co_await starting;
    } catch (...) {
        code = -1;
    }
    // No wait follows before the recording state is published, so a second start cannot slip in
    // between.
    m_starting = false;
    if (code != 0) {
        qCCritical(lcFiles).noquote() << logging::text("Native recorder failed to start");
        publish(RecordingState{});
        throw RecoverableError("Recording failed to start");
    }
    RecordingState recording;
    recording.isRecording = true;
    // Taken after the recorder has started, so the time spent in the permission prompt does not
    // count.
    recording.startTime = now();
    recording.path = path;
    publish(std::move(recording));
    startPolling();
}

void AudioRecordingController::startPolling()
{
    stopPolling();
    schedulePoll(m_pollGeneration);
}

void AudioRecordingController::schedulePoll(int generation)
{
    QPointer<AudioRecordingController> self(this);
    async::Clock::schedule(kPollInterval, [self, generation]() {
        if (!self || generation != self->m_pollGeneration)
            return;
        self->tick();
        // No second check is needed: if `tick` led to polling being stopped, this last callback
        // finds a stale generation and returns.
        self->schedulePoll(generation);
    });
}

void AudioRecordingController::tick()
{
    if (!m_state.isRecording)
        return;
    // Works on a copy, so that `publish` can compare old and new and listeners get level, waveform
    // and duration in one signal.
    RecordingState next = m_state;
    const int level = levelOf(m_dependencies.media.recorderAmplitude());
    next.waveform.append(level);
    // Keeps the newest samples: one over the limit drops the oldest one.
    if (next.waveform.size() > RecordingState::kWaveformLength)
        next.waveform.remove(0, next.waveform.size() - RecordingState::kWaveformLength);
    next.currentAmplitude = level;
    // The recorder reports seconds: 1.25 becomes 1250 ms.
    next.duration = std::chrono::milliseconds(std::llround(m_dependencies.media.recorderDuration() * 1000.0));
    publish(std::move(next));
}

Future<RecordedVoiceNote> AudioRecordingController::stopRecording()
{
    if (!m_state.isRecording)
        throw StateError("No active recording to stop");
    stopPolling();
    // `finish` gets its own copy of the state. The published state still says recording during the
    // wait, which keeps `startRecording` from beginning another.
    Future<RecordedVoiceNote> finishing = finish(m_state);
    std::exception_ptr failure;
    RecordedVoiceNote note;
    try {
        note = co_await finishing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Published before the error is passed on, so a failed stop does not leave listeners showing a
    // running recording.
    publish(RecordingState{});
    if (failure)
        std::rethrow_exception(failure);
    co_return note;
}

Future<RecordedVoiceNote> AudioRecordingController::finish(RecordingState recorded)
{
    Future<int> stopping = m_dependencies.media.recorderStop();
    // The recorder has to finish before the file is examined, as its size is not final until then.
    if (co_await stopping != 0)
        throw RecoverableError("Native recorder failed to finalize");
    const QString path = recorded.path.value_or(QString());
    if (path.isEmpty())
        throw RecoverableError("Recording produced no file path");
    const QFileInfo file(path);
    if (!file.isFile())
        throw RecoverableError("Recording file not found at " + path.toStdString());
    if (file.size() <= 0)
        throw RecoverableError("Recording produced an empty file");
    // The value of the last tick, so it may lag the true end by about one poll interval.
    std::chrono::milliseconds duration = recorded.duration;
    // The recorder may not have reported time yet for a very short note.
    if (duration < std::chrono::milliseconds(1) && recorded.startTime)
        duration = std::chrono::milliseconds(recorded.startTime->msecsTo(now()));
    RecordedVoiceNote note;
    note.id = newFileUuid();
    note.path = path;
    note.fileName = QStringLiteral("Voice message.caf");
    // The clock may have been set back during the recording, which would make the difference
    // negative.
    note.duration = std::max(duration, std::chrono::milliseconds(0));
    note.size = file.size();
    note.mimeType = QStringLiteral("audio/x-caf");
    note.waveform = smoothed(recorded.waveform);
    co_return note;
}

Future<void> AudioRecordingController::cancelRecording()
{
    if (!m_state.isRecording)
        co_return;
    stopPolling();
    // Copied before the wait, so the right file is deleted even if the state changes meanwhile.
    const std::optional<QString> path = m_state.path;
    Future<int> stopping = m_dependencies.media.recorderStop();
    std::exception_ptr failure;
    try {
        // The recorder ends before its file is removed. A non-zero code is ignored, because the
        // recording is thrown away anyway.
        co_await stopping; // the file goes either way
        if (path && QFileInfo::exists(*path) && !QFile::remove(*path))
            throw RecoverableError("cannot delete " + path->toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCCritical(lcFiles).noquote() << logging::text("cancelRecording failed", failure);
    // Reached after a failure too: the error is only logged and the controller is ready for a new
    // recording.
    publish(RecordingState{});
}

} // namespace pellum::files
