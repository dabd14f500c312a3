#pragma once

#include "core/async/Future.h"
#include "core/async/SequentialLock.h"
#include "services/files/bindings/MediaCalls.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::files {

enum class PlaybackState { idle, loading, playing, paused, completed, error };

//! \brief Plays one audio file at a time through the media library's one player, under a
//! caller-chosen id, polling position and state every 100 ms.
//!
//! The most recent `play` wins: an older request that is still preparing its file never
//! opens it once a newer one began, and one whose open finished late stops it again and
//! leaves the state alone. Opens and stops of the native player run one at a time, so a
//! late stop can never close the newer file. Failures never reach the caller: they end in
//! the error state.
class AudioPlaybackController : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        //! The local copy of a chat attachment ("mxc://…"), from the file service's chat
        //! media cache. Required.
        std::function<Future<std::optional<QString>>(QString uri)> resolveChatMedia;
        //! The media library's player. Required.
        MediaCalls media;
    };

    //! Fails with ArgumentError when \a dependencies leave a required port unset.
    explicit AudioPlaybackController(Dependencies dependencies, QObject* parent = nullptr);

    //! Pauses \a id while it plays, resumes it while paused, else stops the current audio
    //! and plays \a source (a local path when \a isLocal, else an mxc URI).
    Future<void> play(QString id, QString source, bool isLocal);
    Future<void> pause();
    Future<void> resume();
    Future<void> stop();
    Future<void> seek(double seconds);

    bool isLoaded(const QString& id) const { return m_currentId && *m_currentId == id; }
    bool isPlaying(const QString& id) const { return isLoaded(id) && m_state == PlaybackState::playing; }
    const std::optional<QString>& currentId() const { return m_currentId; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double progress() const { return m_progress; }
    PlaybackState state() const { return m_state; }

    static constexpr std::chrono::milliseconds kPollInterval{100};

signals:
    void stateChanged();
    void progressChanged();

private:
    Future<void> start(QString source, bool isLocal, int generation);
    Future<int> openNative(QString path);
    Future<int> stopNative();
    void publish(PlaybackState state);
    void setProgress(double position, double duration);
    void resetCurrent();
    void startPolling();
    void stopPolling() { ++m_pollGeneration; }
    void schedulePoll(int generation);
    void tick();

    Dependencies m_dependencies;
    std::optional<QString> m_currentId;
    double m_position = 0.0;
    double m_duration = 0.0;
    double m_progress = 0.0;
    PlaybackState m_state = PlaybackState::idle;
    int m_pollGeneration = 0;
    int m_playGeneration = 0;
    SequentialLock<int> m_native;
};

} // namespace pellum::files
