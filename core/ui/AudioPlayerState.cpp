/*
 * Narrows a player that many clips may share down to one clip: the getters ask the player about
 * m_clipId on each read and hold no copy of its state. Setters, drags and player signals all end
 * in the one changed() signal, which makes QML read the properties again. A drag only stores a
 * ratio that shownProgress() prefers to the real one; the player is moved once, when the drag
 * ends.
 */
#include "core/ui/AudioPlayerState.h"

#include "core/ui/QmlProgramObjects.h"
#include "core/ui/WaveformMath.h"

#include <QtQml/QQmlEngine>

#include <algorithm>

namespace pellum::ui {

double VoiceNotePlayer::progress() const
{
    const double length = duration();
    return length > 0 ? std::clamp(position() / length, 0.0, 1.0) : 0.0;
}

AudioPlayerState::AudioPlayerState(QObject* parent)
    : QObject(parent), m_playerFromEngine(true)
{
}

AudioPlayerState::AudioPlayerState(VoiceNotePlayer* player, QObject* parent)
    : QObject(parent)
{
    attach(player);
}

void AudioPlayerState::componentComplete()
{
    // One that QML made knows its engine by now.
    if (m_playerFromEngine) {
        // Properties read before this point saw no player, so changed() has to follow the attach.
        attach(QmlProgramObjects::provided<VoiceNotePlayer>(qmlEngine(this)));
        emit changed();
    }
}

void AudioPlayerState::attach(VoiceNotePlayer* player)
{
    m_player = player;
    if (!player)
        return;
    connect(player, &VoiceNotePlayer::progressChanged, this, &AudioPlayerState::changed);
    connect(player, &VoiceNotePlayer::currentIdChanged, this, &AudioPlayerState::changed);
    // The error must name this clip, since the player reports failures of other clips here too. An
    // unset clip id never counts as failed. The flag then stays until the next handlePlayPause().
    connect(player, &VoiceNotePlayer::stateChanged, this, [this](VoiceNotePlayer::State state, const QString& currentId) {
        if (state == VoiceNotePlayer::State::Error && !m_clipId.isEmpty() && currentId == m_clipId)
            m_unavailable = true;
        emit changed();
    });
}

void AudioPlayerState::setClipId(const QString& id)
{
    if (id == m_clipId)
        return;
    m_clipId = id;
    emit changed();
}

void AudioPlayerState::setFilePath(const QString& path)
{
    if (path == m_filePath)
        return;
    m_filePath = path;
    emit changed();
}

void AudioPlayerState::setDurationMs(double ms)
{
    if (ms == m_durationMs)
        return;
    m_durationMs = ms;
    emit changed();
}

void AudioPlayerState::setBubble(bool bubble)
{
    if (bubble == m_bubble)
        return;
    m_bubble = bubble;
    emit changed();
}

bool AudioPlayerState::active() const
{
    return m_player && m_player->isLoaded(m_clipId);
}

bool AudioPlayerState::playing() const
{
    return m_player && m_player->isPlaying(m_clipId);
}

double AudioPlayerState::shownProgress() const
{
    if (m_dragRatio)
        return *m_dragRatio;
    return active() ? m_player->progress() : 0.0;
}

// An active clip shows its position, an idle one its length. With m_durationMs at 30000, an idle
// clip formats 30 seconds; at the default -1 the length stays 0 and the second argument is false.
QString AudioPlayerState::timeText() const
{
    const bool isActive = active();
    const double position = isActive ? m_player->position() : 0.0;
    double length = 0;
    if (isActive && m_player->duration() > 0)
        length = m_player->duration();
    else if (m_durationMs >= 1)
        length = m_durationMs / 1000.0;
    return WaveformMath::formatTime(isActive ? position : length, length > 0);
}

void AudioPlayerState::handlePlayPause()
{
    if (!m_player)
        return;
    if (m_unavailable) {
        m_unavailable = false;
        emit changed();
    }
    // Must come before play(), while currentId() still names the previous clip.
    if (m_player->currentId() != m_clipId)
        emit playStart();
    m_player->play(m_clipId, m_filePath, true);
}

void AudioPlayerState::handleSeek(double fraction)
{
    if (!m_player || !m_player->isLoaded(m_clipId))
        return;
    // The player's own length wins; until it has one, the length given in milliseconds stands in.
    // At 40000 ms and a fraction of 0.25 the seek goes to second 10.
    double length = m_player->duration();
    if (length <= 0)
        length = m_durationMs > 0 ? m_durationMs / 1000.0 : 0.0;
    if (length > 0)
        m_player->seek(length * fraction);
}

void AudioPlayerState::tapDown(double x, double width)
{
    if (active())
        handleSeek(WaveformMath::ratioAt(x, width, m_bubble));
}

void AudioPlayerState::dragTo(double x, double width)
{
    if (!dragSeeking())
        return;
    m_dragRatio = WaveformMath::ratioAt(x, width, m_bubble);
    emit changed();
}

void AudioPlayerState::dragEnd()
{
    // Copied before the reset, because the seek needs the ratio after dragging has ended. Without
    // a preceding dragTo() there is nothing to seek to.
    const auto last = m_dragRatio;
    m_dragRatio.reset();
    emit changed();
    if (last)
        handleSeek(*last);
}

void AudioPlayerState::dragCancel()
{
    m_dragRatio.reset();
    emit changed();
}

} // namespace pellum::ui
