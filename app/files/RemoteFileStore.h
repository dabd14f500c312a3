#pragma once

#include "core/ui/ImageFileState.h"
#include "services/files/models/FileStorage.h"

namespace pellum::app {

//! \brief The backend's file storage as the image file view sees it. A view's file id is
//! the stored JSON form of a `files::RemoteFile` (what record values, workspaces and users
//! keep); an id that does not read as one names no file.
class RemoteFileStore : public ui::RemoteFiles
{
public:
    //! Over the local copies and the backend storage of the files area's \a storage.
    explicit RemoteFileStore(files::FileStorage storage) : m_storage(std::move(storage)) {}

    std::optional<QString> existingPath(const QString& fileId) const override;
    Future<void> download(const QString& fileId) override;

private:
    files::FileStorage m_storage;
};

} // namespace pellum::app
