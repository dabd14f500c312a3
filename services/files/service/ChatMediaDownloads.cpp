/*
 * Answers requests for chat attachments from the disk cache first and from a pooled download
 * otherwise. The first caller for a key registers its task in m_inFlight, later callers await the
 * same task, and the first one removes the entry when it ends.
 */
#include "services/files/service/ChatMediaDownloads.h"

#include "services/files/models/AppFile.h"

namespace pellum::files {

namespace {

// The cache location wins; the file's own loaded path is the fallback when there is none.
std::optional<QString> pathOf(const MatrixFile& file, const FileStorage& storage)
{
    if (auto path = file.localPath(storage))
        return path;
    if (file.localFile())
        return file.localFile()->path();
    return std::nullopt;
}

} // namespace

ChatMediaDownloads::PathResult ChatMediaDownloads::resolve(MatrixFile file, MatrixFile::Progress onProgress)
{
    if (file.isLocallyCached(m_storage))
        co_return file.localPath(m_storage);
    const QString key = file.key();
    if (const auto found = m_inFlight.constFind(key); found != m_inFlight.constEnd()) {
        // Copied out of the hash before waiting, because the entry may be removed while this
        // caller is suspended.
        PathResult shared = *found;
        co_return co_await shared;
    }
    // The key was read above, before this move. Shared ownership keeps the file alive while the
    // task waits for a free slot in the pool.
    auto held = std::make_shared<MatrixFile>(std::move(file));
    PathResult task = m_pool.withResource<std::optional<QString>>(
        [this, held, onProgress = std::move(onProgress)]() { return downloadOne(held, onProgress); });
    // No suspension lies between the lookup and this insert, so a later call for the same key
    // finds the task.
    m_inFlight.insert(key, task);
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        result = co_await task;
    } catch (...) {
        // Held back so that the entry is removed on failure too; otherwise later requests would
        // keep getting the failed task instead of trying again.
        failure = std::current_exception();
    }
    m_inFlight.remove(key);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

ChatMediaDownloads::PathResult ChatMediaDownloads::downloadOne(std::shared_ptr<MatrixFile> file,
                                                              MatrixFile::Progress onProgress)
{
    Future<bool> downloading = file->download(m_storage, m_access, std::move(onProgress));
    if (!co_await downloading)
        co_return std::nullopt;
    co_return pathOf(*file, m_storage);
}

ChatMediaDownloads::PathResult ChatMediaDownloads::cached(MatrixFile file)
{
    if (file.isLocallyCached(m_storage))
        co_return file.localPath(m_storage);
    // Gives a file that the cache check did not find a second chance to turn up locally.
    Future<void> loading = file.loadLocal(m_storage);
    co_await loading;
    if (!file.localFile())
        co_return std::nullopt;
    co_return pathOf(file, m_storage);
}

} // namespace pellum::files
