// The writes of CollectionRecordDataAccess that synchronisation makes: removing
// tombstoned rows and a deleted collection's records, and clearing confirmed accepts.

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "services/database/service/WriteQueue.h"

#include <algorithm>

namespace pellum::collection {

namespace record_sync {

// Three values give "?,?,?", and zero gives an empty string. Pass the size of the list that is
// bound, or placeholders and arguments won't match.
std::string placeholders(std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += i ? ",?" : "?";
    return out;
}

} // namespace record_sync

using database::Rows;
using database::Value;

Future<std::vector<RemovedRecord>> CollectionRecordDataAccess::deleteTombstoned(QSet<QString> uids, bool keepDeclines)
{
    if (uids.isEmpty())
        co_return std::vector<RemovedRecord>();
    // A QSet has no defined order; sorting makes the chunks the same for the same input.
    QStringList sorted(uids.begin(), uids.end());
    std::sort(sorted.begin(), sorted.end());
    // Shared between this coroutine and the queued work, which fills the list before it is read
    // after the await.
    auto removed = std::make_shared<std::vector<RemovedRecord>>();
    // One savepoint encloses the whole run over all chunks, not one per chunk.
    Future<void> done = writeQueue().run([this, sorted, keepDeclines, removed]() {
        return inSavepoint([this, sorted, keepDeclines, removed]() { return deleteTombstonedNow(sorted, keepDeclines, removed); });
    });
    co_await done;
    co_return *removed;
}

Future<void> CollectionRecordDataAccess::deleteTombstonedNow(QStringList uids, bool keepDeclines,
                                                             std::shared_ptr<std::vector<RemovedRecord>> removed)
{
    // Chunks bound the number of placeholders in a statement. mid() stops at the end of the list,
    // so the last chunk may be shorter.
    for (qsizetype start = 0; start < uids.size(); start += kTombstoneChunk) {
        const QStringList chunk = uids.mid(start, kTombstoneChunk);
        std::vector<Value> args;
        for (const QString& uid : chunk)
            args.emplace_back(uid);
        // Reads before deleting, since the collection and organisation to report are gone
        // afterwards. Uids that aren't stored drop out here and are not reported as removed.
        std::string select = R"(SELECT "uid", "collection", "organisation" FROM "collection_records" WHERE "uid" IN ()"
                             + record_sync::placeholders(std::size_t(chunk.size())) + ")";
        // The NULL test is needed: NULL <> 'reject' is not true in SQL, so without it records with
        // no pending review would be kept as well.
        if (keepDeclines)
            select += R"( AND ("pending_review" IS NULL OR "pending_review" <> 'reject'))";
        Future<Rows> query = selectNow({select, args});
        const Rows rows = co_await query;
        if (rows.empty())
            continue;
        std::vector<Value> found;
        QStringList foundUids;
        for (const database::Row& row : rows) {
            found.emplace_back(row.at("uid"));
            foundUids.push_back(row.at("uid").toQString());
            removed->push_back({row.at("collection").toQString(), row.at("organisation").toQString(),
                                row.at("uid").toQString()});
        }
        // The deletes use the uids found, not the requested chunk. A decline that is kept
        // therefore keeps its field values and search entry too.
        const std::string list = record_sync::placeholders(found.size());
        Future<database::ExecResult> values =
            executeNow({R"(DELETE FROM "collection_record_field_values" WHERE "entity" IN ()" + list + ")", found});
        co_await values;
        Future<database::ExecResult> records =
            executeNow({R"(DELETE FROM "collection_records" WHERE "uid" IN ()" + list + ")", found});
        co_await records;
        Future<void> search = deleteSearch(foundUids);
        co_await search;
    }
}

// Uids without a row are simply missing from the result, and the query sets no order, so match
// records by uid and not by position.
Future<std::vector<Record>> CollectionRecordDataAccess::storedByUid(QStringList uids)
{
    std::vector<Record> out;
    for (qsizetype start = 0; start < uids.size(); start += kTombstoneChunk) {
        const QStringList chunk = uids.mid(start, kTombstoneChunk);
        std::vector<Value> args;
        for (const QString& uid : chunk)
            args.emplace_back(uid);
        Future<Rows> query = selectNow(
            {selectAllBuilder() + R"( WHERE "collection_records"."uid" IN ()" + record_sync::placeholders(args.size()) + ")",
             args});
        Rows rows = co_await query;
        Future<std::vector<Record>> built = records(std::move(rows));
        std::vector<Record> found = co_await built;
        for (Record& record : found)
            out.push_back(std::move(record));
    }
    co_return out;
}

// The condition on 'accept' leaves the row alone if its pending review has meanwhile become a
// decline or was already cleared.
Future<void> CollectionRecordDataAccess::clearPendingAccept(QString uid)
{
    return writeQueue().run([this, uid]() {
        return doneOf(executeNow(
            {R"(UPDATE "collection_records" SET "pending_review" = NULL WHERE "uid" = ? AND "pending_review" = 'accept')",
             {Value(uid)}}));
    });
}

Future<void> CollectionRecordDataAccess::deleteByCollection(QString collection)
{
    return writeQueue().run([this, collection]() { return deleteByCollectionNow(collection); });
}

Future<void> CollectionRecordDataAccess::deleteByCollectionNow(QString collection)
{
    Future<Rows> query =
        selectNow({R"(SELECT "uid" FROM "collection_records" WHERE "collection" = ?)", {Value(collection)}});
    const Rows rows = co_await query;
    if (rows.empty())
        co_return;
    // The uids must be collected before the records are deleted, because the search entries are
    // removed by uid and the collection could no longer be used to find them.
    QStringList uids;
    for (const database::Row& row : rows)
        uids.push_back(row.at("uid").toQString());
    Future<void> search = deleteSearch(uids);
    co_await search;
    Future<database::ExecResult> removed =
        executeNow({R"(DELETE FROM "collection_records" WHERE "collection" = ?)", {Value(collection)}});
    co_await removed;
}

} // namespace pellum::collection
