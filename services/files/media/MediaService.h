#pragma once

#include "services/files/media/DeprecatedAudioPlaybackController.h"
#include "services/files/media/DeprecatedAudioRecordingController.h"

namespace pellum::files {

//! \brief Where player views take their controller from: the playback forwarder, with the
//! recording forwarder made alongside, over the controllers it is given (which outlive it).
class MediaService
{
public:
    MediaService(AudioPlaybackController& playback, AudioRecordingController& recording)
        : m_playback(playback), m_recording(recording)
    {
    }

    DeprecatedAudioPlaybackController& playback() { return m_playback; }
    DeprecatedAudioRecordingController& recording() { return m_recording; }

private:
    DeprecatedAudioPlaybackController m_playback;
    DeprecatedAudioRecordingController m_recording;
};

} // namespace pellum::files
