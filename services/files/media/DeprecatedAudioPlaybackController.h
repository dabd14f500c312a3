#pragma once

#include "services/files/media/AudioPlaybackController.h"

namespace pellum::files {

//! \brief The playback controller as older callers reach it: every call goes unchanged to
//! the real controller.
class DeprecatedAudioPlaybackController
{
public:
    explicit DeprecatedAudioPlaybackController(AudioPlaybackController& controller) : m_controller(controller) {}

    AudioPlaybackController& controller() { return m_controller; }
    Future<void> play(QString id, QString source, bool isLocal) { return m_controller.play(id, source, isLocal); }
    Future<void> stop() { return m_controller.stop(); }
    Future<void> seek(double seconds) { return m_controller.seek(seconds); }
    bool isLoaded(const QString& id) const { return m_controller.isLoaded(id); }
    bool isPlaying(const QString& id) const { return m_controller.isPlaying(id); }

private:
    AudioPlaybackController& m_controller;
};

} // namespace pellum::files
