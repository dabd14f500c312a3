#pragma once

#include "core/async/Future.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"

#include <memory>
#include <vector>

namespace pellum::files {

class FileDialogs;
class FilePaths;

//! \brief Lets the user pick files of allowed kinds and turns each pick into a private copy
//! in the temporary root. The kind of a picked file comes from its content; the file the
//! user picked is never changed or moved.
class FilePicker
{
public:
    //! Picks through the open dialog of \a dialogs, copies into the temporary root of
    //! \a paths, and detects each pick's kind through \a media; \a dialogs and \a paths must
    //! outlive this.
    FilePicker(FileDialogs& dialogs, FilePaths& paths, MediaCalls media)
        : m_dialogs(dialogs), m_paths(paths), m_media(std::move(media))
    {
    }

    //! The dialogs it picks through, which the save actions of its users share.
    FileDialogs& dialogs() const { return m_dialogs; }

    //! Shows the open dialog (several files at once), filtered by the extensions of
    //! \a types; an empty list or one holding other offers every file. Empty when cancelled.
    Future<std::vector<PickedFileRef>> pickFileRefs(std::vector<FileType> types);
    //! The private copy "<uuid>-<name>" of \a ref. Fails, copying nothing, with "Picked file
    //! "<name>" is not one of the allowed types [FileType.x, ...] (detected: FileType.y)"
    //! when its kind is not allowed.
    Future<std::shared_ptr<AppFile>> resolveFileRef(PickedFileRef ref, std::vector<FileType> types);
    //! Picks images and answers their private copies in the picked order; one refusal
    //! fails the whole pick.
    Future<std::vector<std::shared_ptr<AppFile>>> pickFromFiles();

    //! The extensions offered for \a types: in the given order, each once; empty for all.
    static QStringList extensionsFor(const std::vector<FileType>& types);

private:
    FileDialogs& m_dialogs;
    FilePaths& m_paths;
    MediaCalls m_media;
};

} // namespace pellum::files
