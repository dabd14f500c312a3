#include "services/files/service/ChatMediaDownloads.h"

#include "services/files/models/AppFile.h"

namespace pellum::files {

namespace {

std::optional<QString> pathOf(const MatrixFile& file)
{
    if (auto path = file.localPath())
        return path;
    if (file.localFile())
        return file.localFile()->path();
    return std::nullopt;
}

} // namespace

ChatMediaDownloads::PathResult ChatMediaDownloads::resolve(MatrixFile file, MatrixFile::Progress onProgress)
{
    if (file.isLocallyCached())
        co_return file.localPath();
    const QString key = file.key();
    if (const auto found = m_inFlight.constFind(key); found != m_inFlight.constEnd()) {
        PathResult shared = *found;
        co_return co_await shared;
    }
    auto held = std::make_shared<MatrixFile>(std::move(file));
    PathResult task = m_pool.withResource<std::optional<QString>>(
        [this, held, onProgress = std::move(onProgress)]() { return downloadOne(held, onProgress); });
    m_inFlight.insert(key, task);
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        result = co_await task;
    } catch (...) {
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
    Future<bool> downloading = file->download(m_access, std::move(onProgress));
    if (!co_await downloading)
        co_return std::nullopt;
    co_return pathOf(*file);
}

ChatMediaDownloads::PathResult ChatMediaDownloads::cached(MatrixFile file)
{
    if (file.isLocallyCached())
        co_return file.localPath();
    Future<void> loading = file.loadLocal();
    co_await loading;
    if (!file.localFile())
        co_return std::nullopt;
    co_return pathOf(file);
}

} // namespace pellum::files
