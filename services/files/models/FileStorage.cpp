/*
 * Hands out the storage's members as references and turns a missing one into a StateError.
 */
#include "services/files/models/FileStorage.h"

#include "core/errors/Errors.h"

namespace pellum::files {

FilePaths& FileStorage::requirePaths() const
{
    if (!paths)
        throw StateError("FileStorage: no file roots were given");
    return *paths;
}

RemoteFileRepository& FileStorage::requireRemote() const
{
    if (!remote)
        throw StateError("FileStorage: no backend file storage was given");
    return *remote;
}

FileRepository& FileStorage::requireUploads() const
{
    if (!uploads)
        throw StateError("FileStorage: no upload queue was given");
    // Asked for anew on each call, so a queue replaced at sign-out is not kept.
    return uploads();
}

} // namespace pellum::files
