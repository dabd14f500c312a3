#include "services/files/media/MediaService.h"

namespace pellum::files {

MediaService::MediaService()
    : m_playback(DeprecatedAudioPlaybackController::instance()), m_recording(DeprecatedAudioRecordingController::instance())
{
}

MediaService& MediaService::instance()
{
    static MediaService s_instance;
    return s_instance;
}

} // namespace pellum::files
