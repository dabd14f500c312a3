#include "app/startup/FileWiring.h"

#include "app/files/ChatMediaStore.h"
#include "app/files/QtFileDialogs.h"
#include "features/chat/media_viewer/ProgramVideoPorts.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/media/AudioPlaybackController.h"
#include "services/files/media/AudioRecordingController.h"
#include "services/files/media/MediaService.h"
#include "services/files/media/MediaStreamProxy.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/FilePicker.h"
#include "services/files/service/FileService.h"
#include "services/files/service/MediaKitService.h"
#include "services/permissions/PermissionService.h"

namespace pellum::app {

namespace {

files::AudioPlaybackController::Dependencies playbackDependencies(std::function<files::FileService&()> service,
                                                                 files::MediaCalls media)
{
    files::AudioPlaybackController::Dependencies d;
    d.media = std::move(media);
    d.resolveChatMedia = [service = std::move(service)](QString uri) {
        return service().resolveChatMedia(files::MatrixFile::fromMxcUri(uri));
    };
    return d;
}

files::AudioRecordingController::Dependencies recordingDependencies(permissions::PermissionService& permissions,
                                                                   files::MediaCalls media)
{
    files::AudioRecordingController::Dependencies d;
    d.media = std::move(media);
    d.microphoneGranted = [&permissions]() -> Future<bool> {
        Future<permissions::PermissionStatus> status = permissions.microphone().getStatus();
        co_return co_await status == permissions::PermissionStatus::authorised;
    };
    d.requireMicrophone = [&permissions] { return permissions.requireMicrophone(); };
    return d;
}

} // namespace

FileWiring::FileWiring(std::function<chat::ChatRepository&()> chats, permissions::PermissionService& permissions,
                       network::NetworkUtils& network, corelink::NativeCore& core, files::MediaCalls media)
    : m_mediaLibrary(std::move(media)),
      m_dialogs(std::make_unique<QtFileDialogs>()),
      m_picker(std::make_unique<files::FilePicker>(*m_dialogs, m_mediaLibrary)),
      m_service([this, chats = std::move(chats), network = &network, &core] {
          // The upload queue and the chat media cache behind the file service.
          files::FileService::Dependencies service;
          service.repository = files::FileRepository::driver();
          service.network = network;
          service.chatMedia = ChatMediaStore::access(chats, core);
          service.picker = m_picker.get();
          service.retire = m_service.retirement();
          return std::make_unique<files::FileService>(std::move(service));
      }),
      m_playback(std::make_unique<files::AudioPlaybackController>(playbackDependencies(m_service.accessor(), m_mediaLibrary))),
      m_recording(std::make_unique<files::AudioRecordingController>(recordingDependencies(permissions, m_mediaLibrary))),
      m_media(std::make_unique<files::MediaService>(*m_playback, *m_recording)),
      m_streams(std::make_unique<files::MediaStreamProxy>()),
      m_playbackLibrary(std::make_unique<files::MediaKitService>())
{
}

FileWiring::~FileWiring() = default;

files::FileService& FileWiring::service()
{
    return m_service.get();
}

std::function<files::FileService&()> FileWiring::serviceAccess()
{
    return m_service.accessor();
}

chatui::ProgramVideoSources FileWiring::videoSources()
{
    chatui::ProgramVideoSources sources;
    sources.files = m_service.accessor();
    sources.playback = m_playbackLibrary.get();
    sources.streams = m_streams.get();
    return sources;
}

} // namespace pellum::app
