#pragma once

#include "core/async/Future.h"
#include "services/supabase/ClientContext.h"

#include <QtCore/QByteArray>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellum::supabase {

//! \brief Files of one storage bucket. Paths are "folder/name" relative to the bucket;
//! empty, "." and ".." segments are refused (ArgumentError). Failures: StorageException,
//! BackendNetworkError.
class StorageBucket
{
public:
    StorageBucket(std::shared_ptr<ClientContext> context, std::string bucket);

    //! Stores \a data at \a path and returns the object's key ("bucket/path").
    //! \a cacheControl, when given, is how many seconds caches may keep the object.
    Future<std::string> upload(const std::string& path, QByteArray data,
                               const std::string& contentType = "application/octet-stream", bool upsert = false,
                               const std::string& cacheControl = {}) const;
    Future<QByteArray> download(const std::string& path) const;
    //! Hands the object's bytes to \a onChunk as they arrive, never holding the whole body.
    //! A status other than 200 fails with StorageException and delivers nothing; a body that
    //! breaks off fails with BackendNetworkError after part of it was delivered.
    Future<void> downloadTo(const std::string& path, std::function<void(const QByteArray&)> onChunk) const;
    //! Removes the files; paths that do not exist are skipped.
    Future<void> remove(const std::vector<std::string>& paths) const;
    Future<void> move(const std::string& from, const std::string& to) const;

private:
    QByteArray objectPath(const std::string& path) const;

    std::shared_ptr<ClientContext> m_context;
    std::string m_bucket;
};

class StorageClient
{
public:
    explicit StorageClient(std::shared_ptr<ClientContext> context) : m_context(std::move(context)) {}
    StorageBucket from(const std::string& bucket) const { return StorageBucket(m_context, bucket); }

private:
    std::shared_ptr<ClientContext> m_context;
};

} // namespace pellum::supabase
