#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/ChatMediaAccess.h"

#include <QtCore/QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::network {
class NetworkUtils;
}

namespace pellum::files {

class ChatMediaDownloads;
class FilePicker;
class UploadQueueDriver;

//! \brief The file facade that screens and services use: picking, saving to the user's
//! storage, and the upload queue's lifecycle (started once, drained whenever the network
//! returns, emptied at sign-out).
class FileService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        //! The upload queue; none leaves uploads out.
        std::shared_ptr<UploadQueueDriver> repository;
        //! Connectivity, which drains the queue when the network returns; outlives the
        //! service. Required.
        network::NetworkUtils* network = nullptr;
        //! The chat client and core behind chat media downloads.
        ChatMediaAccess chatMedia;
        //! The open dialog and the private copies of picked files; outlives the service.
        //! Required.
        FilePicker* picker = nullptr;
        //! The holder's retirement of this instance, which `reset` calls; unset, the reset
        //! leaves the instance where it is.
        std::function<void(const FileService*)> retire;
        //! The files area's objects; the chat media cache lies below their file roots, and
        //! without them no attachment is cached or downloaded (every answer is none).
        FileStorage storage;
    };

    //! Fails with ArgumentError when \a dependencies leave a required port unset.
    explicit FileService(Dependencies dependencies);
    ~FileService() override;

    Future<std::vector<PickedFileRef>> pickFileRefs(std::vector<FileType> types = {});
    Future<std::shared_ptr<AppFile>> resolveFileRef(PickedFileRef ref, std::vector<FileType> types = {});
    Future<std::vector<std::shared_ptr<AppFile>>> pickFromFiles();
    //! Offers the local file in the save dialog as \a fileName, copying it there by
    //! stream. True when saved, false when cancelled; a missing file fails.
    Future<bool> exportToUserStorage(QString fileName, QString localPath);

    //! The local path of the chat attachment, downloading (and decrypting) it when it is
    //! not cached: one download per attachment, three at a time. None when it fails.
    Future<std::optional<QString>> resolveChatMedia(MatrixFile file, MatrixFile::Progress onProgress = {});
    //! The local path when the attachment is already cached; never downloads.
    Future<std::optional<QString>> cachedChatMedia(MatrixFile file);
    ChatMediaDownloads& chatMedia() { return *m_chatMedia; }
    //! The files area's objects it was given, which the file models' storage operations take.
    const FileStorage& storage() const { return m_dependencies.storage; }

    //! Stops listening for connectivity, resets the upload queue and retires the instance.
    void reset() override;
    bool listening() const { return static_cast<bool>(m_connectivity); }

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    void drain();

    Dependencies m_dependencies;
    QMetaObject::Connection m_connectivity;
    std::unique_ptr<ChatMediaDownloads> m_chatMedia;
};

} // namespace pellum::files
