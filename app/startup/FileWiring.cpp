/*
 * Builds the files area's objects over one another in the constructor and hands out access to
 * them. The upload queue and the file service sit in retiring slots whose builders run on first
 * use and again after a retirement, so what depends on them holds an accessor to the current one,
 * not a reference. The other objects are built once, in member order, and the later ones borrow
 * pointers or references to the earlier ones.
 */
#include "app/startup/FileWiring.h"

#include "app/files/ChatMediaStore.h"
#include "app/files/QtFileDialogs.h"
#include "features/chat/media_viewer/ProgramVideoPorts.h"
#include "services/database/service/DatabaseService.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/media/AudioPlaybackController.h"
#include "services/files/media/AudioRecordingController.h"
#include "services/files/media/MediaService.h"
#include "services/files/media/MediaStreamProxy.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FilePicker.h"
#include "services/files/service/FileProcessor.h"
#include "services/files/service/FileService.h"
#include "services/files/service/MediaKitService.h"
#include "services/permissions/PermissionService.h"
#include "services/supabase/SupabaseService.h"

namespace pellum::app {

namespace {

// The file service is looked up again for each chat media address, so a player that outlives a
// wipe resolves through the service built afterwards.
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

// Keeps the addresses of \a permissions and \a paths, so both must outlive the recorder.
files::AudioRecordingController::Dependencies recordingDependencies(permissions::PermissionService& permissions,
                                                                   files::FilePaths& paths, files::MediaCalls media)
{
    files::AudioRecordingController::Dependencies d;
    d.paths = &paths;
    d.media = std::move(media);
    // Any status but authorised counts as not granted. After the wait the coroutine compares
    // values of its own frame and no longer needs the capture.
    d.microphoneGranted = [&permissions]() -> Future<bool> {
        Future<permissions::PermissionStatus> status = permissions.microphone().getStatus();
        co_return co_await status == permissions::PermissionStatus::authorised;
    };
    d.requireMicrophone = [&permissions] { return permissions.requireMicrophone(); };
    return d;
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order here, so a
// member may use just those declared above it. The media calls come first because the processor,
// the picker, the player and the recorder each take them from the member once \a media is moved
// away.
FileWiring::FileWiring(std::function<chat::ChatRepository&()> chats, permissions::PermissionService& permissions,
                       network::NetworkUtils& network, corelink::NativeCore& core, database::DatabaseService& database,
                       supabase::SupabaseService& backend, files::MediaCalls media)
    : m_mediaLibrary(std::move(media)),
      m_storageEndpoint(files::RemoteFile::storageEndpointOf(QString::fromStdString(backend.url()))),
      m_paths(std::make_unique<files::FilePaths>()),
      m_remote(std::make_unique<files::RemoteFileRepository>(
          [&backend]() -> supabase::SupabaseService& { return backend; })),
      m_processor(std::make_unique<files::FileProcessor>(*m_paths, m_mediaLibrary)),
      m_uploads([this, &database] {
          files::FileRepository::Dependencies uploads;
          uploads.paths = m_paths.get();
          uploads.remote = m_remote.get();
          uploads.processor = m_processor.get();
          uploads.database = [&database]() -> database::DatabaseService& { return database; };
          uploads.retire = m_uploads.retirement();
          return std::make_unique<files::FileRepository>(std::move(uploads));
      }),
      m_dialogs(std::make_unique<QtFileDialogs>()),
      m_picker(std::make_unique<files::FilePicker>(*m_dialogs, *m_paths, m_mediaLibrary)),
      m_service([this, chats = std::move(chats), network = &network, &core] {
          // The upload queue and the chat media cache behind the file service.
          files::FileService::Dependencies service;
          // Through the accessor the service follows a queue that was retired and rebuilt without
          // being rebuilt itself.
          service.repository = files::FileRepository::driver(m_uploads.accessor());
          service.network = network;
          // Passed on without a move, since this builder runs again after a wipe and needs the
          // chats then too.
          service.chatMedia = ChatMediaStore::access(chats, core);
          service.picker = m_picker.get();
          service.retire = m_service.retirement();
          service.storage = storage();
          return std::make_unique<files::FileService>(std::move(service));
      }),
      m_playback(std::make_unique<files::AudioPlaybackController>(playbackDependencies(m_service.accessor(), m_mediaLibrary))),
      m_recording(std::make_unique<files::AudioRecordingController>(
          recordingDependencies(permissions, *m_paths, m_mediaLibrary))),
      m_media(std::make_unique<files::MediaService>(*m_playback, *m_recording)),
      m_streams(std::make_unique<files::MediaStreamProxy>()),
      m_playbackLibrary(std::make_unique<files::MediaKitService>())
{
}

// Defaulted here, where the types the header merely declares are complete, which the unique
// pointers need to delete them.
FileWiring::~FileWiring() = default;

// Borrows the roots and the remote store as raw pointers, so the result must not outlive this.
files::FileStorage FileWiring::storage()
{
    return {m_paths.get(), m_remote.get(), m_uploads.accessor(), m_mediaLibrary, m_storageEndpoint};
}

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
