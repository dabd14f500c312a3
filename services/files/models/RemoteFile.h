#pragma once

#include "core/async/Future.h"
#include "services/files/models/FileKinds.h"
#include "services/files/models/FileStorage.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace pellum::files {

class AppFile;
class ImageFile;

//! The record a file is added to: where its object goes in the bucket.
struct RecordPlace
{
    QString organisation;
    QString collection;
    QString record;
};

//! \brief A file in a storage bucket of the backend (a record's file, a workspace logo, a
//! profile picture, an export), with the local copy it may have on this device.
//!
//! Only the storage description travels in JSON; the local state (copy, flags, stored
//! address, upload failure) lives on this device. Bucket and path come from JSON that
//! other users and AI work write, so every use that turns them into a local path or an
//! address first checks them (`checkLocation`): buckets "organisations" and "users" only,
//! no empty, "." or ".." segment, no backslash.
//!
//! The operations that reach the file roots or the backend take the files area's objects
//! as a `FileStorage`, which their caller holds.
class RemoteFile
{
public:
    QString name;
    //! Path inside the bucket: "<folder>/<name>".
    QString path;
    QString bucket = QStringLiteral("organisations");
    FileType fileType = FileType::other;
    std::optional<QString> mimeType;
    std::optional<std::int64_t> size;
    std::optional<int> width;
    std::optional<int> height;
    //! Milliseconds.
    std::optional<std::int64_t> duration;
    bool hasThumbnail = false;
    bool downloaded = false;
    bool uploaded = false;
    //! The public address an upload recorded; empty when none.
    QString storedUrl;
    //! Path of the copy on this device, if there is one.
    std::optional<QString> localFile;
    bool isUploading = false;
    //! Why the last upload failed, in words for people.
    std::optional<QString> uploadFailure;

    //! A file added to a record: <workspace>/<collection>/<record>/<uuid><extension>.
    static RemoteFile fromAppFile(const AppFile& file, const RecordPlace& record);
    //! An exported CSV or XLSX file. Its MIME type is the export format's, never the
    //! detection's (which knows no CSV).
    static RemoteFile collectionExport(const AppFile& file, SheetFormat format, const QString& collectionUid,
                                       const QString& organisationUid);
    static RemoteFile organisationLogo(const ImageFile& png, const QString& organisationUid);
    static RemoteFile userProfilePic(const ImageFile& png, const QString& userUid);

    //! "name" and "path" are required text; other keys are optional. FormatError on a
    //! value of the wrong type.
    //! A new PNG image for \a bucket, "<folder>/<new uuid>.png", whose local copy is
    //! \a localPath; not uploaded yet.
    static RemoteFile newPng(const QString& bucket, const QString& folder, const QString& localPath);
    static RemoteFile fromJson(const QJsonObject& json);
    //! As fromJson, for a file the backend already holds: marked as uploaded.
    static RemoteFile fromRemoteJson(const QJsonObject& json);

    //! The storage form sent to the backend.
    QJsonObject toJson() const;
    //! toJson plus the "downloaded" and "uploaded" flags when set.
    QJsonObject toLocalJson() const;

    //! ArgumentError unless the bucket and path are safe to turn into a local path or an
    //! address.
    static void checkLocation(const QString& bucket, const QString& path);
    //! Where the object is kept on this device: <storage root>/storage/<bucket>/<path> of
    //! the roots of \a storage. ArgumentError for an unsafe bucket or path.
    QString localPath(const FileStorage& storage) const;
    //! storedUrl when set; empty without a path; else the object's public address at the
    //! storage API \a storageEndpoint (`storageEndpointOf` the backend's address), each
    //! segment percent-encoded. Empty for an unsafe bucket or path.
    QString url(const QString& storageEndpoint) const;
    //! The thumbnail object beside this one, or none; its local copy is looked for below
    //! the roots of \a storage.
    std::optional<RemoteFile> thumbnail(const FileStorage& storage) const;
    //! ".pdf" for "Report.PDF"; empty unless the last extension is 1 to 8 letters or digits.
    static QString safeExtension(const QString& fileName);

    //! Makes sure a local copy exists, fetching it when none is at the local path. False
    //! (with a log line) on any failure; never fails.
    Future<bool> download(FileStorage storage);
    //! Uploads the local copy through the persistent queue (which then owns the staged
    //! file). True once stored; false with the reason in `uploadFailure`. Never fails.
    Future<bool> upload(FileStorage storage);
    //! Deletes the local copy when there is one, then forgets it; `downloaded` is
    //! cleared. Nothing happens without a local copy.
    void deleteLocal();
    //! Removes the object and its thumbnail from the bucket; the local copy stays. False
    //! (with a log line) on any failure; never fails.
    Future<bool> deleteRemote(FileStorage storage) const;
    //! Puts the local copy at \a target before an upload: moved when it lies in the
    //! temporary root, copied otherwise (it may be the user's own file).
    Future<void> stageLocal(FileStorage storage, QString target);

    //! Equal in the stored description and the stored address; the local state takes no
    //! part. A stored address that is the object's own public address at a storage API (what
    //! an upload records) counts as none, so a file read back without it is the same file;
    //! with the one backend a program talks to, this is equality of the addresses `url`
    //! answers.
    bool operator==(const RemoteFile& other) const;

    //! The storage API's address of the backend at \a backendUrl ("<backend>/storage/v1").
    static QString storageEndpointOf(const QString& backendUrl);

private:
    QString thumbnailPath() const;
    //! "/object/public/<bucket>/<path>", each segment percent-encoded; empty without a
    //! path or for an unsafe bucket or path.
    QString publicObjectPath() const;
    //! storedUrl, or empty when it is the object's own public address.
    QString distinctStoredUrl() const;

    friend std::size_t qHash(const RemoteFile& file, std::size_t seed);
};

//! Combines the same values as equality.
std::size_t qHash(const RemoteFile& file, std::size_t seed = 0);

} // namespace pellum::files
