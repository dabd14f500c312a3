/*
 * Turns a queued upload into text and JSON and decides whether it may be tried again. The full
 * text form wraps the compact JSON form, which in turn writes the status through the free
 * toString, so a new field or status shows up in each once it is added at the bottom.
 */
#include "services/files/models/UploadQueue.h"

#include <QtCore/QJsonDocument>

namespace pellum::files {

QString toString(UploadStatus status)
{
    // Indexed by the enum's value, so the order must match UploadStatus exactly: synced is 4 and
    // gives "UploadStatus.synced".
    static const char* const kNames[] = {"staged", "pending", "processing", "uploading", "synced", "failed"};
    return QStringLiteral("UploadStatus.") + QLatin1String(kNames[static_cast<int>(status)]);
}

bool UploadQueue::isReady() const
{
    // A failed row with retryCount 2 is ready, one with 3 is not. Rows being processed or uploaded
    // are not ready, nor are synced ones.
    return status == UploadStatus::staged || status == UploadStatus::pending
        || (status == UploadStatus::failed && retryCount < kMaxRetries);
}

QJsonObject UploadQueue::toJson() const
{
    // The files:: prefix is needed because the member toString hides the free one. Size and times
    // become doubles, exact up to 2^53. An unset updatedAt keeps its key with a null value.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("localPath"), localPath},
            {QStringLiteral("bucket"), bucket},
            {QStringLiteral("path"), path},
            {QStringLiteral("remoteUrl"), remoteUrl},
            {QStringLiteral("mimeType"), mimeType},
            {QStringLiteral("size"), double(size)},
            {QStringLiteral("status"), files::toString(status)},
            {QStringLiteral("hasThumbnail"), hasThumbnail},
            {QStringLiteral("retryCount"), retryCount},
            {QStringLiteral("createdAt"), double(createdAt.toMSecsSinceEpoch())},
            {QStringLiteral("updatedAt"),
             updatedAt ? QJsonValue(double(updatedAt->toMSecsSinceEpoch())) : QJsonValue(QJsonValue::Null)}};
}

QString UploadQueue::toString() const
{
    return QStringLiteral("UploadQueue(") + QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact))
        + QLatin1Char(')');
}

} // namespace pellum::files
