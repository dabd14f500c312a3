#include "app/startup/FileWiring.h"

#include "features/chat/media_viewer/ProgramVideoPorts.h"
#include "services/files/media/AudioPlaybackController.h"
#include "services/files/media/AudioRecordingController.h"
#include "services/files/media/MediaService.h"
#include "services/files/media/MediaStreamProxy.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/FileService.h"
#include "services/files/service/MediaKitService.h"
#include "services/permissions/PermissionService.h"

namespace pellum::app {

namespace {

files::AudioPlaybackController::Dependencies playbackDependencies()
{
    files::AudioPlaybackController::Dependencies d;
    d.resolveChatMedia = [](QString uri) {
        return files::FileService::instance().resolveChatMedia(files::MatrixFile::fromMxcUri(uri));
    };
    return d;
}

files::AudioRecordingController::Dependencies recordingDependencies()
{
    files::AudioRecordingController::Dependencies d;
    d.microphoneGranted = []() -> Future<bool> {
        Future<permissions::PermissionStatus> status = permissions::PermissionService::instance().microphone().getStatus();
        co_return co_await status == permissions::PermissionStatus::authorised;
    };
    d.requireMicrophone = [] { return permissions::PermissionService::instance().requireMicrophone(); };
    return d;
}

} // namespace

FileWiring::FileWiring()
    : m_playback(std::make_unique<files::AudioPlaybackController>(playbackDependencies())),
      m_recording(std::make_unique<files::AudioRecordingController>(recordingDependencies())),
      m_media(std::make_unique<files::MediaService>(*m_playback, *m_recording)),
      m_streams(std::make_unique<files::MediaStreamProxy>()),
      m_playbackLibrary(std::make_unique<files::MediaKitService>())
{
}

FileWiring::~FileWiring() = default;

chatui::ProgramVideoSources FileWiring::videoSources()
{
    chatui::ProgramVideoSources sources;
    sources.files = []() -> files::FileService& { return files::FileService::instance(); };
    sources.playback = m_playbackLibrary.get();
    sources.streams = m_streams.get();
    return sources;
}

} // namespace pellum::app
