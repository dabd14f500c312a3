/*
 * Hands each request to the file itself together with the files objects held here, and turns a
 * false upload result into an empty optional.
 */
#include "services/collection/data/repository/RemoteStorage.h"

namespace pellum::collection {

Future<std::optional<files::RemoteFile>> FileRemoteStorage::upload(files::RemoteFile file)
{
    Future<bool> uploading = file.upload(m_files);
    const bool uploaded = co_await uploading;
    if (!uploaded)
        co_return std::nullopt;
    co_return file;
}

Future<bool> FileRemoteStorage::deleteRemote(files::RemoteFile file)
{
    Future<bool> deleting = file.deleteRemote(m_files);
    co_return co_await deleting;
}

} // namespace pellum::collection
