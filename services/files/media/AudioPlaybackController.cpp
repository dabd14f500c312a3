/*
 * Drives the one native player and mirrors it into a state, a position and signals. `play` stops
 * the current audio, `start` turns the source into a local file, opens it and begins polling, and
 * `tick` follows the player until it ends. After a wait, a request compares its number with
 * `m_playGeneration` to learn whether a newer one replaced it; `m_pollGeneration` does the same
 * for scheduled ticks. Both are plain integers, so calls, continuations and ticks must share one
 * thread.
 */
#include "services/files/media/AudioPlaybackController.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/bindings/MediaCalls.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::files {

AudioPlaybackController::AudioPlaybackController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    requirePorts("AudioPlaybackController", {{"resolveChatMedia", bool(m_dependencies.resolveChatMedia)},
                                              {"media", bool(m_dependencies.media)}});
}

void AudioPlaybackController::publish(PlaybackState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void AudioPlaybackController::setProgress(double position, double duration)
{
    m_position = position;
    m_duration = duration;
    // An unknown duration gives 0 rather than a division by zero, and a position slightly past the
    // end gives 1: 3 of 12 seconds is 0.25, 12.1 of 12 is 1.0.
    m_progress = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
    emit progressChanged();
}

// Callers publish the new state first, so a `stateChanged` listener can still read which id ended.
// With the id gone, the next `play` of the same audio starts afresh.
void AudioPlaybackController::resetCurrent()
{
    m_currentId.reset();
    setProgress(0.0, 0.0);
}

Future<int> AudioPlaybackController::openNative(QString path)
{
    // The job copies the player's calls and the path, so it does not use the controller while it
    // waits its turn.
    return m_native.run([media = m_dependencies.media, path]() { return media.playerOpen(path); });
}

Future<int> AudioPlaybackController::stopNative()
{
    return m_native.run([media = m_dependencies.media]() { return media.playerStop(); });
}

Future<void> AudioPlaybackController::play(QString id, QString source, bool isLocal)
{
    // Only playing and paused toggle. A second `play` of an id that is still loading falls through
    // and starts again.
    if (isLoaded(id) && m_state == PlaybackState::playing) {
        Future<void> pausing = pause();
        co_await pausing;
        co_return;
    }
    if (isLoaded(id) && m_state == PlaybackState::paused) {
        Future<void> resuming = resume();
        co_await resuming;
        co_return;
    }
    // Raised before the first wait, so an older request sees it at its next check. If request 1 is
    // still downloading when request 2 arrives, 1 resumes, finds 2 in the counter and returns
    // without opening its file.
    const int generation = ++m_playGeneration;
    Future<void> stopping = stop();
    co_await stopping;
    if (generation != m_playGeneration)
        co_return;
    // Set before loading is published, so listeners can tell which item is loading.
    m_currentId = id;
    publish(PlaybackState::loading);
    Future<void> starting = start(source, isLocal, generation);
    std::exception_ptr failure;
    try {
        co_await starting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    qCCritical(lcFiles).noquote() << logging::text("Audio playback failed", failure);
    // A failure of a request that a newer one replaced must not end the newer one.
    if (generation == m_playGeneration) {
        publish(PlaybackState::error);
        resetCurrent();
    }
}

Future<void> AudioPlaybackController::start(QString source, bool isLocal, int generation)
{
    QString path = source;
    if (!isLocal) {
        if (!source.startsWith(QLatin1String("mxc://")))
            throw RecoverableError("Unsupported audio source: " + source.toStdString());
        Future<std::optional<QString>> resolving = m_dependencies.resolveChatMedia(source);
        const std::optional<QString> local = co_await resolving;
        if (!local)
            throw RecoverableError("Failed to download audio");
        path = *local;
    }
    const QFileInfo file(path);
    // Checked here so that a missing or empty file gets its own error instead of a bare code from
    // the player.
    if (!file.isFile() || file.size() <= 0)
        throw RecoverableError("Audio file is missing or empty: " + path.toStdString());
    // A newer play began while this one prepared its file: opening now would replace the
    // newer audio in the one native player.
    if (generation != m_playGeneration)
        co_return;
    Future<int> opening = openNative(path);
    if (co_await opening != 0)
        throw RecoverableError("Native player failed to open: " + path.toStdString());
    // The counter may have moved while the open waited or ran; the file just opened is then
    // unwanted and is closed without touching the state.
    if (generation != m_playGeneration) {
        Future<int> closing = stopNative();
        co_await closing;
        co_return;
    }
    if (m_dependencies.media.playerPlay() != 0)
        throw RecoverableError("Native player failed to start");
    // `tick` takes an idle player for the end of playback, so polling starts only once
    // `playerPlay` has succeeded.
    publish(PlaybackState::playing);
    startPolling();
}

Future<void> AudioPlaybackController::pause()
{
    // Polling goes on while paused, which is why `resume` does not start it again.
    if (m_currentId) {
        m_dependencies.media.playerPause();
        publish(PlaybackState::paused);
    }
    co_return;
}

Future<void> AudioPlaybackController::resume()
{
    // If the player refuses, the state stays paused and the user can try again.
    if (m_currentId && m_dependencies.media.playerPlay() == 0)
        publish(PlaybackState::playing);
    co_return;
}

Future<void> AudioPlaybackController::stop()
{
    // Polling ends first, or a tick during the wait could see the stopping player and publish an
    // end of its own.
    stopPolling();
    Future<int> stopping = stopNative();
    co_await stopping;
    publish(PlaybackState::idle);
    resetCurrent();
}

Future<void> AudioPlaybackController::seek(double seconds)
{
    if (m_currentId) {
        m_dependencies.media.playerSeek(seconds);
        // Shows the new position at once instead of at the next poll.
        setProgress(seconds, m_duration);
    }
    co_return;
}

void AudioPlaybackController::startPolling()
{
    // Makes callbacks of an earlier chain stale, so at most one chain keeps polling.
    stopPolling();
    schedulePoll(m_pollGeneration);
}

void AudioPlaybackController::schedulePoll(int generation)
{
    // Turns null when the controller is destroyed, as the scheduled callback can outlive it.
    QPointer<AudioPlaybackController> self(this);
    async::Clock::schedule(kPollInterval, [self, generation]() {
        if (!self || generation != self->m_pollGeneration)
            return;
        self->tick();
        // Checked again because `tick`, or a listener it called, may have ended polling.
        if (generation == self->m_pollGeneration)
            self->schedulePoll(generation);
    });
}

void AudioPlaybackController::tick()
{
    const PlayerState native = m_dependencies.media.playerState();
    setProgress(m_dependencies.media.playerPosition(), m_dependencies.media.playerDuration());
    switch (native) {
    case PlayerState::completed:
        stopPolling();
        publish(PlaybackState::completed);
        // `tick` cannot wait, so the stop runs detached; `m_native` still keeps it in order with
        // other opens and stops.
        async::detach(stopNative(), "AudioPlaybackController: stop after completion");
        resetCurrent();
        break;
    case PlayerState::error:
    case PlayerState::idle:
        stopPolling();
        publish(native == PlayerState::error ? PlaybackState::error : PlaybackState::idle);
        resetCurrent();
        break;
    default:
        break;
    }
}

} // namespace pellum::files
