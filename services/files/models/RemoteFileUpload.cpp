// The upload of a storage file through the persistent queue.
#include "services/files/models/RemoteFile.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QFileInfo>

namespace pellum::files {

namespace {

//! The queue row of \a file's upload from \a localPath.
UploadQueue uploadRow(const RemoteFile& file, const QString& localPath, const QString& mimeType)
{
    // The object path fills both id and path, so the same storage file yields the same id each
    // time, and upload() can ask failureOf(path) about this very row. An unknown size is written
    // as 0.
    UploadQueue row;
    row.id = file.path;
    row.path = file.path;
    row.fileName = file.name;
    row.localPath = localPath;
    row.bucket = file.bucket;
    row.mimeType = mimeType;
    row.size = file.size.value_or(0);
    row.status = UploadStatus::staged;
    row.createdAt = QDateTime::currentDateTime();
    return row;
}

} // namespace

// The outcome comes back as a bool, with the reason for a false left in uploadFailure. The
// coroutine works on the object's own members across its suspensions, so the object must stay
// alive until the result is in.
Future<bool> RemoteFile::upload(FileStorage storage)
{
    if (uploaded)
        co_return true;
    if (isUploading) {
        uploadFailure = QStringLiteral("another upload of this file was still running");
        co_return false;
    }
    // Set before the first co_await, so a second call arriving while this one is suspended meets
    // the check above instead of queueing the file twice.
    isUploading = true;
    uploadFailure.reset();
    // Kept for after the block, so a failure still reaches the reset of isUploading below and the
    // caller gets false rather than an exception.
    std::exception_ptr error;
    bool stored = false;
    try {
        if (!localFile) {
            const QString local = localPath(storage);
            if (QFileInfo(local).isFile())
                localFile = local;
        }
        if (!localFile) {
            uploadFailure = QStringLiteral("the file was not on this device");
        } else {
            // An empty type counts as a missing one; only then is the file itself examined.
            QString type = mimeType.value_or(QString());
            if (type.isEmpty()) {
                Future<std::shared_ptr<AppFile>> detected = AppFile::fromFile(storage.media, *localFile, name);
                type = (co_await detected)->mimeType();
            }
            FileRepository& queue = storage.requireUploads();
            Future<std::optional<UploadQueue>> queued = queue.enqueueAndUpload(uploadRow(*this, *localFile, type));
            const std::optional<UploadQueue> synced = co_await queued;
            if (!synced) {
                uploadFailure = queue.failureOf(path).value_or(QStringLiteral("storage did not take the file"));
            } else {
                // The finished row is the authority: its localPath replaces the queued one because
                // the queue may have worked on another copy, such as a compressed one.
                storedUrl = synced->remoteUrl;
                hasThumbnail = synced->hasThumbnail;
                localFile = synced->localPath;
                uploaded = true;
                stored = true;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCDebug(lcFiles).noquote() << logging::text("Failed to upload \"" + name.toStdString() + "\": " + errorText(error) + "\n");
        uploadFailure = FileRepository::describeUploadFailure(error);
    }
    isUploading = false;
    co_return stored;
}

} // namespace pellum::files
