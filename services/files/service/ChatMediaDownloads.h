#pragma once

#include "core/async/Future.h"
#include "core/async/Pool.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/ChatMediaAccess.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace pellum::files {

//! \brief The chat media cache as the file service runs it: at most three downloads at
//! once, and one download per attachment however many views ask for it.
class ChatMediaDownloads
{
public:
    using PathResult = Future<std::optional<QString>>;

    //! Downloads through \a access into the cache below the roots of \a storage.
    ChatMediaDownloads(ChatMediaAccess access, FileStorage storage)
        : m_access(std::move(access)), m_storage(std::move(storage))
    {
    }

    //! The local path of the attachment, downloading it when needed; none when the
    //! download fails. A caller that finds the same attachment in flight shares that
    //! download and its outcome (without progress reports of its own).
    PathResult resolve(MatrixFile file, MatrixFile::Progress onProgress = {});
    //! The local path when the attachment is already on disk; never downloads.
    PathResult cached(MatrixFile file);

    std::size_t running() const { return m_pool.running(); }
    std::size_t waiting() const { return m_pool.waiting(); }
    //! Attachments with a download in flight.
    std::size_t inFlight() const { return std::size_t(m_inFlight.size()); }

    static constexpr std::size_t kConcurrentDownloads = 3;
    //! The homeserver and token downloads go to, for players that stream an attachment.
    const ChatMediaAccess& access() const { return m_access; }
    //! The files area's objects the cache lies below.
    const FileStorage& storage() const { return m_storage; }

private:
    PathResult downloadOne(std::shared_ptr<MatrixFile> file, MatrixFile::Progress onProgress);

    ChatMediaAccess m_access;
    FileStorage m_storage;
    async::Pool m_pool{kConcurrentDownloads};
    QHash<QString, PathResult> m_inFlight;
};

} // namespace pellum::files
