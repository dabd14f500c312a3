#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::files {

//! \brief Where one queued upload stands. Stored as its position, not its name.
enum class UploadStatus { staged, pending, processing, uploading, synced, failed };

//! "UploadStatus.staged" and so on.
QString toString(UploadStatus status);

//! \brief A row of the upload queue: one object on its way to a storage bucket.
struct UploadQueue
{
    //! For uploads of storage files, the object path.
    QString id;
    //! A compressed copy carries its new extension.
    QString fileName;
    QString localPath;
    QString bucket;
    QString path;
    //! The public address once uploaded; empty before.
    QString remoteUrl;
    QString mimeType;
    std::int64_t size = 0;
    UploadStatus status = UploadStatus::staged;
    bool hasThumbnail = false;
    int retryCount = 0;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    //! Tries that may still come from the queue's own runs.
    static constexpr int kMaxRetries = 3;

    //! Staged or pending, or failed fewer than three times.
    bool isReady() const;
    //! The keys are the field names; times are epoch milliseconds.
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const UploadQueue&) const = default;
};

} // namespace pellum::files
