#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/data/repository/LocalFileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/models/FileStorage.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileProcessor.h"

#include <functional>
#include <memory>
#include <utility>

namespace pellum::test {

//! \brief The upload queue as the program's files wiring builds it, over a test's own file
//! roots, backend and database: the backend's file storage, the media processor and the
//! current queue in its slot (a reset retires it and the next use builds a fresh one).
class UploadQueueParts
{
public:
    //! Over the roots \a paths, which outlive this; \a backend and \a database are reached
    //! at each use; media are re-encoded and detected through \a media.
    UploadQueueParts(files::FilePaths& paths, files::RemoteFileRepository::Backend backend,
                     files::LocalFileRepository::DatabaseSource database, files::MediaCalls media)
        : m_paths(paths), m_media(std::move(media)), m_remote(std::move(backend)), m_processor(paths, m_media),
          m_uploads([this, database = std::move(database)] {
              files::FileRepository::Dependencies uploads;
              uploads.paths = &m_paths;
              uploads.remote = &m_remote;
              uploads.processor = &m_processor;
              uploads.database = database;
              uploads.retire = m_uploads.retirement();
              return std::make_unique<files::FileRepository>(std::move(uploads));
          })
    {
    }
    UploadQueueParts(const UploadQueueParts&) = delete;
    UploadQueueParts& operator=(const UploadQueueParts&) = delete;

    files::RemoteFileRepository& remote() { return m_remote; }
    //! The current queue, built on first use.
    files::FileRepository& queue() { return m_uploads.get(); }
    std::function<files::FileRepository&()> access() { return m_uploads.accessor(); }
    //! The roots, the backend's file storage, the current queue and the media calls, as the
    //! file models take them.
    files::FileStorage storage() { return {&m_paths, &m_remote, m_uploads.accessor(), m_media}; }

private:
    files::FilePaths& m_paths;
    files::MediaCalls m_media;
    files::RemoteFileRepository m_remote;
    files::FileProcessor m_processor;
    lifecycle::RetiringSlot<files::FileRepository> m_uploads;
};

} // namespace pellum::test
