#pragma once

#include "core/lifecycle/Initializer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::files {

//! \brief The thin layer over the backend's file storage: upload, removal and download
//! of objects. Every failure of the backend or the file system reaches the caller.
//!
//! It keeps no state of its own, so the program builds one for the process
//! (`app::FileWiring`) and the upload queue and the file models share it.
class RemoteFileRepository : public lifecycle::Initializer
{
public:
    using Backend = std::function<supabase::SupabaseService&()>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    //! Talks to the backend client holder \a backend reaches. Fails with ArgumentError
    //! when \a backend is unset.
    explicit RemoteFileRepository(Backend backend);

    //! Stores the file at \a localPath as \a objectPath (replacing an object there) and
    //! answers its public address at the backend it went to. Without a content type the file name's extension
    //! decides.
    Future<QString> uploadFile(QString bucket, QString localPath, QString objectPath,
                               std::optional<QString> contentType = std::nullopt, Progress progress = {});
    //! uploadFile through the given backend client holder.
    static Future<QString> uploadThrough(supabase::SupabaseService& backend, QString bucket, QString localPath,
                                         QString objectPath, std::optional<QString> contentType = std::nullopt,
                                         Progress progress = {});
    //! Removes the objects in one request.
    Future<void> deleteFiles(QString bucket, QStringList objectPaths);
    //! Streams the object into \a localPath. The bytes go to "<localPath>.part", renamed
    //! into place only once complete, so a download that breaks off leaves nothing at
    //! \a localPath. Fails with "Failed to download file: status <code>" for any status
    //! but 200.
    Future<QString> downloadFile(QString bucket, QString localPath, QString objectPath);

protected:
    Future<void> onInitialize() override;

private:
    Backend m_backend;
};

} // namespace pellum::files
