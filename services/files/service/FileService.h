#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/ChatMediaAccess.h"

#include <QtCore/QMetaObject>

#include <memory>
#include <vector>

namespace pellum::network {
class NetworkUtils;
}

namespace pellum::files {

class ChatMediaDownloads;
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
        //! Connectivity; the process-wide instance when null.
        network::NetworkUtils* network = nullptr;
        //! The chat client and core behind chat media downloads.
        ChatMediaAccess chatMedia;
    };

    //! The one instance, made on first use; `reset` drops it.
    static FileService& instance();
    //! What the next instance is made with; set by the program before first use.
    static void setDependencies(Dependencies dependencies);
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

    //! Stops listening for connectivity, resets the upload queue and drops the instance.
    void reset() override;
    bool listening() const { return static_cast<bool>(m_connectivity); }

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    explicit FileService(Dependencies dependencies);
    void drain();

    Dependencies m_dependencies;
    QMetaObject::Connection m_connectivity;
    std::unique_ptr<ChatMediaDownloads> m_chatMedia;
};

} // namespace pellum::files
