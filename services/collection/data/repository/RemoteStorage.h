#pragma once

#include "core/async/Future.h"
#include "services/files/models/RemoteFile.h"

#include <optional>

namespace pellum::collection {

//! \brief The storage operations of a record push: uploads of files not yet stored and
//! deletions of stored objects.
class RemoteStorage
{
public:
    virtual ~RemoteStorage() = default;
    //! Queues the file's local copy for upload and waits for its end: the file as
    //! uploaded, or none when the upload failed. At once for a file already uploaded.
    virtual Future<std::optional<files::RemoteFile>> upload(files::RemoteFile file) = 0;
    //! Deletes the object and its thumbnail; false (with a log line) on failure.
    virtual Future<bool> deleteRemote(files::RemoteFile file) = 0;
};

//! \brief RemoteStorage over the files area: the upload queue and the storage bucket.
class FileRemoteStorage final : public RemoteStorage
{
public:
    //! Through the files area's objects \a files.
    explicit FileRemoteStorage(files::FileStorage files) : m_files(std::move(files)) {}

    Future<std::optional<files::RemoteFile>> upload(files::RemoteFile file) override;
    Future<bool> deleteRemote(files::RemoteFile file) override;

private:
    files::FileStorage m_files;
};

} // namespace pellum::collection
