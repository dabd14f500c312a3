/*
 * Translates upload rows between `UploadQueue` and the table, and holds the queries that pick rows
 * by status or path. Reads pass through `rowsWhere`, which turns each result row into a domain
 * object, while the bulk status change waits its turn in the write queue. Statuses are stored as
 * enum numbers, so the order of the enumerators is part of the stored data.
 */
#include "services/files/data/tables/UploadQueueDataAccess.h"

namespace pellum::files {

using database::ChangeSet;
using database::Row;
using database::Value;

namespace {

// Reordering the enumerators would change the meaning of existing rows. The range check in
// `domainFromDataClass` also takes `failed` as the highest value.
int position(UploadStatus status)
{
    return static_cast<int>(status);
}

} // namespace

UploadQueueDataAccess::UploadQueueDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "upload_queues", "id")
{
}

// Columns are read by position, so these indexes must follow the column order of the select.
UploadQueue UploadQueueDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    UploadQueue q;
    q.id = row.at(0).toQString();
    q.fileName = row.at(1).toQString();
    q.localPath = row.at(2).toQString();
    q.bucket = row.at(3).toQString();
    q.path = row.at(4).toQString();
    q.remoteUrl = row.at(5).toQString();
    q.mimeType = row.at(6).toQString();
    q.size = row.at(7).toInt();
    const std::int64_t status = row.at(8).toInt();
    // A number outside the enum reads as `failed`, so no status without a name gets into the
    // program.
    q.status = status >= 0 && status <= position(UploadStatus::failed) ? static_cast<UploadStatus>(status)
                                                                        : UploadStatus::failed;
    q.hasThumbnail = row.at(9).toInt() != 0;
    q.retryCount = static_cast<int>(row.at(10).toInt());
    // Times are stored in whole seconds, so a row read back has lost its milliseconds.
    q.createdAt = QDateTime::fromSecsSinceEpoch(row.at(11).toInt());
    if (!row.at(12).isNull())
        q.updatedAt = QDateTime::fromSecsSinceEpoch(row.at(12).toInt());
    return q;
}

// Leaves out "created_at", so an update cannot change the creation time. An unset `updatedAt` is
// written as null, which the read turns back into unset.
ChangeSet UploadQueueDataAccess::domainToUpdateCompanion(const UploadQueue& q) const
{
    ChangeSet c;
    c.set("id", q.id);
    c.set("file_name", q.fileName);
    c.set("local_path", q.localPath);
    c.set("bucket", q.bucket);
    c.set("path", q.path);
    c.set("remote_url", q.remoteUrl);
    c.set("mime_type", q.mimeType);
    c.set("size", q.size);
    c.set("status", position(q.status));
    c.set("has_thumbnail", q.hasThumbnail);
    c.set("retry_count", q.retryCount);
    c.set("updated_at", q.updatedAt ? Value(std::int64_t(q.updatedAt->toSecsSinceEpoch())) : Value());
    return c;
}

ChangeSet UploadQueueDataAccess::domainToInsertCompanion(const UploadQueue& q) const
{
    ChangeSet c = domainToUpdateCompanion(q);
    // An invalid creation time is replaced by the current time, as it has no usable number of
    // seconds.
    c.set("created_at", std::int64_t((q.createdAt.isValid() ? q.createdAt : QDateTime::currentDateTime()).toSecsSinceEpoch()));
    return c;
}

// The statements passed here set no ORDER BY, so callers must not rely on the order of the rows.
Future<std::vector<UploadQueue>> UploadQueueDataAccess::rowsWhere(database::Statement statement)
{
    Future<database::Rows> reading = selectNow(std::move(statement));
    const database::Rows rows = co_await reading;
    std::vector<UploadQueue> found;
    found.reserve(rows.size());
    for (const Row& row : rows)
        found.push_back(domainFromDataClass(row, {}));
    co_return found;
}

Future<std::vector<UploadQueue>> UploadQueueDataAccess::getReadyForUpload()
{
    // The retry limit applies to failed rows only; staged and pending rows are taken whatever
    // their count. With a limit of 3, a failed row with count 2 is picked and one with count 3 is
    // not.
    return rowsWhere({selectAllBuilder() + R"( WHERE "status" IN (?, ?) OR ("status" = ? AND "retry_count" < ?))",
                      {position(UploadStatus::staged), position(UploadStatus::pending), position(UploadStatus::failed),
                       UploadQueue::kMaxRetries}});
}

// Compares the first characters of the path: "org1/" has size 5 and matches "org1/a.png" but not
// "org10/a.png". Without the closing slash both would match.
Future<std::vector<UploadQueue>> UploadQueueDataAccess::underPrefix(QString prefix)
{
    // substr rather than LIKE: "%" and "_" in a path are plain characters.
    return rowsWhere({selectAllBuilder() + R"( WHERE "bucket" = 'organisations' AND substr("path", 1, ?) = ?)",
                      {static_cast<std::int64_t>(prefix.size()), prefix}});
}

Future<int> UploadQueueDataAccess::resumeInterrupted()
{
    // The update cannot tell an abandoned row from one being uploaded right now, so it belongs
    // before the first upload of a run.
    Future<database::ExecResult> running = writeQueue().run([this]() {
        return executeNow({R"(UPDATE "upload_queues" SET "status" = ? WHERE "status" IN (?, ?))",
                           {position(UploadStatus::pending), position(UploadStatus::processing),
                            position(UploadStatus::uploading)}});
    });
    return changesOf(std::move(running));
}

} // namespace pellum::files
