#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/FileStorage.h"

#include <functional>
#include <memory>

namespace pellum::chat {
class ChatRepository;
} // namespace pellum::chat

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::database {
class DatabaseService;
} // namespace pellum::database
namespace pellum::supabase {
class SupabaseService;
} // namespace pellum::supabase
namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::files {
class AudioPlaybackController;
class AudioRecordingController;
class FileDialogs;
class FilePaths;
class FilePicker;
class FileProcessor;
class FileRepository;
class FileService;
class MediaKitService;
class MediaService;
class MediaStreamProxy;
class RemoteFileRepository;
} // namespace pellum::files

namespace pellum::permissions {
class PermissionService;
} // namespace pellum::permissions

namespace pellum::chatui {
struct ProgramVideoSources;
} // namespace pellum::chatui

namespace pellum::app {

//! \brief The program's files area: the file roots, the backend's file storage, the upload
//! queue with its row store and the media processor before it, the file service, its picker
//! and the system's open and save dialogs, the voice-note player and recorder and the
//! forwarders over them, the loopback proxy that streams authenticated media, and the video
//! playback library's set-up, filled from the real neighbours. A sign-out's wipe retires the
//! file service and the upload queue and the next use builds fresh ones; the retired ones
//! stay alive until the process ends. Lives as long as the process.
class FileWiring
{
public:
    //! Chat media are downloaded through the chat client \a chats reaches and decrypted by
    //! the native core \a core; the recorder asks \a permissions for the microphone; uploads
    //! wait for the connection \a network watches, keep their rows in \a database and go to
    //! the storage of \a backend; all but \a chats outlive this. Picks are detected, and voice
    //! notes played and recorded, through \a media.
    FileWiring(std::function<chat::ChatRepository&()> chats, permissions::PermissionService& permissions,
               network::NetworkUtils& network, corelink::NativeCore& core, database::DatabaseService& database,
               supabase::SupabaseService& backend, files::MediaCalls media);
    ~FileWiring();
    FileWiring(const FileWiring&) = delete;
    FileWiring& operator=(const FileWiring&) = delete;

    //! The program's file roots, which the start-up starts.
    files::FilePaths& paths() { return *m_paths; }
    //! The roots, the backend's file storage and its address, and the current upload queue,
    //! as the file models' storage operations take them.
    files::FileStorage storage();

    //! The current file service, built on first use.
    files::FileService& service();
    //! Reaches the current file service.
    std::function<files::FileService&()> serviceAccess();
    //! The system's open and save dialogs, which the picker, the save actions and the
    //! screens that save files use.
    files::FileDialogs& dialogs() { return *m_dialogs; }
    files::FilePicker& picker() { return *m_picker; }
    //! The media library's calls it was given, which its users detect files through.
    const files::MediaCalls& mediaLibrary() const { return m_mediaLibrary; }
    files::AudioPlaybackController& playback() { return *m_playback; }
    files::AudioRecordingController& recording() { return *m_recording; }
    files::MediaService& media() { return *m_media; }
    files::MediaStreamProxy& streams() { return *m_streams; }
    files::MediaKitService& playbackLibrary() { return *m_playbackLibrary; }
    //! What the media viewers' video pages play through.
    chatui::ProgramVideoSources videoSources();

private:
    files::MediaCalls m_mediaLibrary;
    //! Where the stored files of the backend are published from.
    QString m_storageEndpoint;
    std::unique_ptr<files::FilePaths> m_paths;
    std::unique_ptr<files::RemoteFileRepository> m_remote;
    std::unique_ptr<files::FileProcessor> m_processor;
    lifecycle::RetiringSlot<files::FileRepository> m_uploads;
    std::unique_ptr<files::FileDialogs> m_dialogs;
    std::unique_ptr<files::FilePicker> m_picker;
    lifecycle::RetiringSlot<files::FileService> m_service;
    std::unique_ptr<files::AudioPlaybackController> m_playback;
    std::unique_ptr<files::AudioRecordingController> m_recording;
    std::unique_ptr<files::MediaService> m_media;
    std::unique_ptr<files::MediaStreamProxy> m_streams;
    std::unique_ptr<files::MediaKitService> m_playbackLibrary;
};

} // namespace pellum::app
