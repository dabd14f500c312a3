/*
 * Declares the adapter through which the audio controls use a playback controller that it does not
 * own.
 */
#pragma once

#include "core/ui/VoiceNotePlayer.h"

namespace pellum::files {
class AudioPlaybackController;
}

namespace pellum::app {

//! \brief The audio controls' one player: the media service's playback controller.
class VoicePlayer : public ui::VoiceNotePlayer
{
public:
    explicit VoicePlayer(files::AudioPlaybackController& controller, QObject* parent = nullptr);

    QString currentId() const override;
    State state() const override;
    double position() const override;
    double duration() const override;
    void play(const QString& id, const QString& filePath, bool local) override;
    void seek(double seconds) override;

private:
    // Held by reference, so the controller must outlive this object.
    files::AudioPlaybackController& m_controller;
    // The id last announced through currentIdChanged; empty until the first one.
    QString m_lastId;
};

} // namespace pellum::app
