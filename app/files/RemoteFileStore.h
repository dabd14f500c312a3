#pragma once

#include "core/ui/ImageFileState.h"

namespace pellum::app {

//! \brief The backend's file storage as the image file view sees it. A view's file id is
//! the stored JSON form of a `files::RemoteFile` (what record values, workspaces and users
//! keep); an id that does not read as one names no file.
class RemoteFileStore : public ui::RemoteFiles
{
public:
    std::optional<QString> existingPath(const QString& fileId) const override;
    Future<void> download(const QString& fileId) override;
};

} // namespace pellum::app
