#pragma once

#include "core/async/Future.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::organisation {

//! An image file on this device as the logo steps see it.
struct ImageFile
{
    QString path;
    int width = 0;
    int height = 0;
    bool png = false;
    qint64 size = 0;
};

//! \brief The file steps of a workspace logo: inspecting and converting the picked
//! image, its place in local storage, and the upload to its bucket.
//!
//! Local files live under "<storage root>/storage/<bucket>/<path in the bucket>";
//! converted images are written to the temporary root first.
class LogoFiles
{
public:
    //! Uploads go through the backend \a backend reaches; unset, every upload fails (and
    //! is logged). Empty roots: the application's data folder and the system's temporary
    //! folder.
    explicit LogoFiles(std::function<supabase::SupabaseService&()> backend, QString storageRoot = {},
                       QString temporaryRoot = {});

    //! The image at \a path; none when it is not a readable image.
    static std::optional<ImageFile> inspect(const QString& path);
    //! A PNG of at most 512 x 512 pixels under a new name in the temporary root.
    //! StateError "Image conversion to PNG failed: " and the reason.
    ImageFile convertToPng(const ImageFile& image) const;
    //! Where the bucket file \a pathInBucket is kept on this device.
    QString localPath(const QString& bucket, const QString& pathInBucket) const;
    //! Moves \a from to \a to (creating its folder; see files::moveFile). Nothing
    //! happens when both are the same. False when the file could not be moved.
    static bool move(const QString& from, const QString& to);
    //! Stores the file's local copy in its bucket; true when stored (then marked
    //! uploaded), false on any failure, which is logged. Never fails.
    Future<bool> upload(files::RemoteFile& file) const;

private:
    std::function<supabase::SupabaseService&()> m_backend;
    QString m_storageRoot;
    QString m_temporaryRoot;
};

} // namespace pellum::organisation
