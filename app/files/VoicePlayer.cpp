/*
 * Presents the playback controller to the audio controls as a ui::VoiceNotePlayer. State, position
 * and duration are read from the controller on each call, and its signals are passed on; play()
 * and seek() start work there and return without waiting for it. The only state kept here is the
 * last announced id, which both signal handlers share.
 */
#include "app/files/VoicePlayer.h"

#include "core/async/Async.h"
#include "services/files/media/AudioPlaybackController.h"

namespace pellum::app {

using files::PlaybackState;

VoicePlayer::VoicePlayer(files::AudioPlaybackController& controller, QObject* parent)
    : ui::VoiceNotePlayer(parent), m_controller(controller)
{
    connect(&m_controller, &files::AudioPlaybackController::stateChanged, this, [this] {
        emit stateChanged(state(), currentId());
        // m_lastId is set before the signal, so a slot that causes another change does not get the
        // same id announced twice. Going from no id to "a" emits once; a later change still on "a"
        // emits nothing.
        if (currentId() != m_lastId) {
            m_lastId = currentId();
            emit currentIdChanged();
        }
    });
    connect(&m_controller, &files::AudioPlaybackController::progressChanged, this, [this] {
        emit progressChanged();
        // Checked here too, so a new id is announced by whichever controller signal comes first.
        if (currentId() != m_lastId) {
            m_lastId = currentId();
            emit currentIdChanged();
        }
    });
}

QString VoicePlayer::currentId() const
{
    return m_controller.currentId().value_or(QString());
}

ui::VoiceNotePlayer::State VoicePlayer::state() const
{
    switch (m_controller.state()) {
    case PlaybackState::loading:
        return State::Loading;
    case PlaybackState::playing:
        return State::Playing;
    case PlaybackState::paused:
        return State::Paused;
    case PlaybackState::completed:
        return State::Completed;
    case PlaybackState::error:
        return State::Error;
    // A controller state without a case above shows as idle.
    default:
        return State::Idle;
    }
}

double VoicePlayer::position() const
{
    return m_controller.position();
}

double VoicePlayer::duration() const
{
    return m_controller.duration();
}

void VoicePlayer::play(const QString& id, const QString& filePath, bool local)
{
    async::detach(m_controller.play(id, filePath, local), "VOICE PLAYER: play");
}

void VoicePlayer::seek(double seconds)
{
    async::detach(m_controller.seek(seconds), "VOICE PLAYER: seek");
}

} // namespace pellum::app
