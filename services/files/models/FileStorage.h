#pragma once

#include "services/files/bindings/MediaCalls.h"

#include <QtCore/QString>

#include <functional>

namespace pellum::files {

class FilePaths;
class FileRepository;
class RemoteFileRepository;

//! \brief The files area's objects that the storage operations of the file models
//! (`RemoteFile`, `MatrixFile`) work through. The program builds one set for the process
//! (`app::FileWiring::storage()`) and gives it to what calls those operations, which pass
//! it on; a test gives its own roots, backend and queue.
//!
//! Each member may be missing: an operation that needs it then fails as that operation
//! fails (an answer of none or false, with a log line), never reaching another object.
struct FileStorage
{
    //! The file roots every local copy and cached attachment lies below.
    FilePaths* paths = nullptr;
    //! The backend's file storage: downloads and removals of stored objects.
    RemoteFileRepository* remote = nullptr;
    //! The current upload queue; a sign-out replaces it.
    std::function<FileRepository&()> uploads;
    //! The media library's calls, which local copies and downloaded attachments are detected
    //! through; without a library each gets the default detection.
    MediaCalls media;
    //! The storage API's address of the backend (`RemoteFile::storageEndpointOf`), which the
    //! public addresses of stored files are made from; empty when there is none.
    QString storageEndpoint{};

    //! The member, or StateError naming it when it is missing.
    FilePaths& requirePaths() const;
    RemoteFileRepository& requireRemote() const;
    FileRepository& requireUploads() const;
};

} // namespace pellum::files
