#pragma once

#include <memory>

namespace pellum::files {
class AudioPlaybackController;
class AudioRecordingController;
class MediaKitService;
class MediaService;
class MediaStreamProxy;
} // namespace pellum::files

namespace pellum::chatui {
struct ProgramVideoSources;
} // namespace pellum::chatui

namespace pellum::app {

//! \brief The program's files area: the voice-note player and recorder and the forwarders
//! over them, the loopback proxy that streams authenticated media, and the video playback
//! library's set-up, filled from the real neighbours. Lives as long as the process.
class FileWiring
{
public:
    FileWiring();
    ~FileWiring();
    FileWiring(const FileWiring&) = delete;
    FileWiring& operator=(const FileWiring&) = delete;

    files::AudioPlaybackController& playback() { return *m_playback; }
    files::AudioRecordingController& recording() { return *m_recording; }
    files::MediaService& media() { return *m_media; }
    files::MediaStreamProxy& streams() { return *m_streams; }
    files::MediaKitService& playbackLibrary() { return *m_playbackLibrary; }
    //! What the media viewers' video pages play through.
    chatui::ProgramVideoSources videoSources();

private:
    std::unique_ptr<files::AudioPlaybackController> m_playback;
    std::unique_ptr<files::AudioRecordingController> m_recording;
    std::unique_ptr<files::MediaService> m_media;
    std::unique_ptr<files::MediaStreamProxy> m_streams;
    std::unique_ptr<files::MediaKitService> m_playbackLibrary;
};

} // namespace pellum::app
