#pragma once

#include "core/async/Future.h"
#include "features/collection/field_editors/FileOpening.h"
#include "features/collection/field_editors/MediaViewerState.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::collection {

//! What the file editor needs from the rest of the program.
struct FileWidgetPorts
{
    //! Required: the system open dialog, several files at once, offering \a types (all
    //! files for none); empty when cancelled.
    std::function<Future<std::vector<files::PickedFileRef>>(std::vector<files::FileType> types)> pickFileRefs;
    //! Required: the private copy of one picked file; fails for a kind not in \a types.
    std::function<Future<std::shared_ptr<files::AppFile>>(files::PickedFileRef ref, std::vector<files::FileType> types)>
        resolveFileRef;
    //! Required: shows a text of the error message bar by its key.
    std::function<void(const QString& key)> showError;
    //! Where files open from and the opener.
    FileOpening opening;
    //! The media viewer's video playback.
    MediaViewerPorts viewer;
};

} // namespace pellum::collection
