#pragma once

#include "services/files/media/DeprecatedAudioPlaybackController.h"
#include "services/files/media/DeprecatedAudioRecordingController.h"

namespace pellum::files {

//! \brief Where player views take their controller from: the playback forwarder, with the
//! recording forwarder made alongside.
class MediaService
{
public:
    static MediaService& instance();
    DeprecatedAudioPlaybackController& playback() { return m_playback; }
    DeprecatedAudioRecordingController& recording() { return m_recording; }

private:
    MediaService();

    DeprecatedAudioPlaybackController& m_playback;
    DeprecatedAudioRecordingController& m_recording;
};

} // namespace pellum::files
