// The pull side of CollectionRepository: record pages and deletion pages with their
// cursors, and the writing of server rows over local ones.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/database/data/ChangeSet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>

namespace pellum::collection {

namespace collection_repository_pull {

QString requiredText(const Json& row, const char* key, const char* what)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        throw FormatError(std::string(what) + " without a text \"" + key + "\"");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<std::int64_t> seconds(const std::optional<utils::Instant>& time)
{
    if (!time)
        return std::nullopt;
    return time->time_since_epoch().count() / 1000000;
}

//! The value's database columns without its identity and times.
std::vector<std::pair<std::string, database::Value>> storedForm(const FieldValue& value,
                                                                const CollectionEnvironment& environment)
{
    static const std::vector<std::string> kLeftOut = {"id", "entity", "field", "created_at", "updated_at", "rowid"};
    std::vector<std::pair<std::string, database::Value>> out;
    const database::ChangeSet row = value.toDb(environment);
    for (const auto& [column, stored] : row.columns())
        if (std::find(kLeftOut.begin(), kLeftOut.end(), column) == kLeftOut.end())
            out.emplace_back(column, stored);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

bool sameValue(const FieldValue& a, const FieldValue& b, const CollectionEnvironment& environment)
{
    if (a.field()->type() != b.field()->type())
        return false;
    const auto* fileA = dynamic_cast<const FileValue*>(&a);
    const auto* fileB = dynamic_cast<const FileValue*>(&b);
    if (fileA || fileB) {
        if (!fileA || !fileB || !fileA->pendingRemoval().empty() || !fileB->pendingRemoval().empty())
            return false;
        return a.toRemoteJson(environment) == b.toRemoteJson(environment);
    }
    return storedForm(a, environment) == storedForm(b, environment);
}

Future<void> keepApplied(Future<CollectionRepository::Applied> applying, std::shared_ptr<CollectionRepository::Applied> into)
{
    *into = co_await applying;
}

} // namespace collection_repository_pull

namespace crp = collection_repository_pull;

Future<bool> CollectionRepository::pullRecords(bool orgsFetched)
{
    const QString organisation = currentOrganisation();
    Future<bool> records = pullRecordPages(organisation, orgsFetched);
    const bool recordsChanged = co_await records;
    Future<bool> deletions = pullTombstonePages(organisation);
    const bool deletionsChanged = co_await deletions;
    if (recordsChanged || deletionsChanged) {
        Future<void> reloaded = m_onChanged();
        co_await reloaded;
    }
    co_return recordsChanged || deletionsChanged;
}

Future<std::optional<SyncCursor>> CollectionRepository::resumeFrom(std::string key)
{
    Future<std::optional<SyncCursor>> stored = readCursor(std::move(key));
    const std::optional<SyncCursor> cursor = co_await stored;
    if (!cursor)
        co_return std::nullopt;
    co_return cursor->lookedBack();
}

Future<bool> CollectionRepository::pullRecordPages(QString organisation, bool orgsFetched)
{
    const std::string key = recordsCursorKey(organisation);
    Future<std::optional<SyncCursor>> start = resumeFrom(key);
    std::optional<SyncCursor> cursor = co_await start;
    bool changed = false;
    // Each page after the first is asked for while the one before is written: its cursor is
    // known once that page is read, so the request and the reading of its answer overlap
    // the local write instead of waiting for it. Pages are still written in order, and a
    // write that fails ends the pull before the next page is written.
    auto asked = std::make_unique<AnsweredDecisions::Ask>(m_answered);
    Future<std::vector<Json>> request = remote().getRecordsPage(organisation, cursor, kRecordsPageSize);
    for (;;) {
        std::vector<Json> page = co_await request;
        if (page.empty())
            break;
        const std::size_t size = page.size();
        const SyncCursor next{crp::requiredText(page.back(), "modified_at", "A record row"),
                              crp::requiredText(page.back(), "uid", "A record row")};
        // The page was read after any collection sync of its turn: a collection or field
        // made in between is not on this device yet, and a row given up for it would be
        // passed by the cursor for good. So a page naming one syncs the collections once
        // more (no request when every row resolves).
        Future<Resolved> resolving = resolveRows(
            std::move(page), orgsFetched, [this](const QString& uid, std::exception_ptr error) { skippedByPull(uid, error); },
            false);
        Resolved resolved = co_await resolving;
        auto applied = std::make_shared<Applied>();
        Future<void> stored = local().records().transaction(
            [this, resolved = std::move(resolved), key, next, applied, readAt = asked->at()](auto&) -> Future<void> {
                return storePage(resolved.records, resolved.tombstones, key, next, applied, readAt);
            });
        const bool more = size >= std::size_t(kRecordsPageSize);
        std::unique_ptr<AnsweredDecisions::Ask> nextAsked;
        if (more) {
            nextAsked = std::make_unique<AnsweredDecisions::Ask>(m_answered);
            request = remote().getRecordsPage(organisation, next, kRecordsPageSize);
        }
        co_await stored;
        asked = std::move(nextAsked);
        Future<void> purged = purgeLocalFiles(applied->removed);
        co_await purged;
        changed = changed || !applied->changed.empty();
        if (!more)
            break;
    }
    co_return changed;
}

Future<void> CollectionRepository::storePage(std::vector<Record> records, QSet<QString> tombstones, std::string key,
                                             SyncCursor cursor, std::shared_ptr<Applied> applied, quint64 readAt)
{
    Future<Applied> applying = applyServerRecordsNow(std::move(records), std::move(tombstones), readAt);
    *applied = co_await applying;
    Future<void> advanced = advanceCursor(std::move(key), std::move(cursor));
    co_await advanced;
}

Future<void> CollectionRepository::storeDeletions(QSet<QString> uids, std::string key, SyncCursor cursor,
                                                  std::shared_ptr<std::vector<RemovedRecord>> removed)
{
    Future<std::vector<RemovedRecord>> removing = local().records().deleteTombstoned(std::move(uids), true);
    *removed = co_await removing;
    Future<void> advanced = advanceCursor(std::move(key), std::move(cursor));
    co_await advanced;
}

Future<bool> CollectionRepository::pullTombstonePages(QString organisation)
{
    const std::string key = recordDeletionsCursorKey(organisation);
    Future<std::optional<SyncCursor>> start = resumeFrom(key);
    std::optional<SyncCursor> cursor = co_await start;
    bool changed = false;
    for (;;) {
        Future<std::vector<Json>> request = remote().getRecordDeletionsPage(organisation, cursor, kDeletionsPageSize);
        const std::vector<Json> events = co_await request;
        if (events.empty())
            break;
        SyncCursor next{crp::requiredText(events.back(), "created_at", "A deletion event"), std::nullopt};
        const QString uid = crp::requiredText(events.back(), "uid", "A deletion event");
        if (RemoteCollectionRepository::isUuid(uid))
            next.uid = uid;
        else
            qCWarning(lcCollection).noquote() << logging::text("A deletion event's uid is not a UUID; the next page starts at its time");
        QSet<QString> records;
        for (const Json& event : events)
            records.insert(crp::requiredText(event, "record", "A deletion event"));
        auto removed = std::make_shared<std::vector<RemovedRecord>>();
        Future<void> written = local().records().transaction([this, records, key, next, removed](auto&) -> Future<void> {
            return storeDeletions(records, key, next, removed);
        });
        co_await written;
        Future<void> purged = purgeLocalFiles(*removed);
        co_await purged;
        changed = changed || !removed->empty();
        if (events.size() < std::size_t(kDeletionsPageSize))
            break;
    }
    co_return changed;
}

Future<CollectionRepository::Applied> CollectionRepository::applyServerRecordsNow(std::vector<Record> records,
                                                                                  QSet<QString> tombstones,
                                                                                  std::optional<quint64> readAt)
{
    CollectionRecordDataAccess& table = local().records();
    CollectionRecordFieldValueDataAccess& values = local().recordValues();
    QSet<QString> changed;
    // The stored rows of the whole page in a few queries, not one per row.
    QStringList uids;
    for (const Record& record : records)
        uids.push_back(record.uid());
    Future<std::vector<Record>> read = table.storedByUid(uids);
    std::vector<Record> found = co_await read;
    std::map<QString, Record> storedRows;
    for (Record& row : found) {
        const QString uid = row.uid();
        storedRows.emplace(uid, std::move(row));
    }
    // Rows new to the device are inserted together after the others.
    std::vector<Record> fresh;
    QStringList freshUids;
    std::vector<FieldValuePtr> freshValues;
    for (Record& record : records) {
        const QString uid = record.uid();
        // Read before the backend answered a decision on the record or a push of it: it may
        // show the record undecided, or with the values the push replaced.
        if (readAt && m_answered->answeredAfter(uid, *readAt))
            continue;
        const auto at = storedRows.find(uid);
        std::optional<Record> stored;
        if (at != storedRows.end())
            stored = at->second;
        if (!stored) {
            if (record.data().deletedOn)
                continue;
            fresh.push_back(record);
            freshUids.push_back(uid);
            freshValues.insert(freshValues.end(), record.values().begin(), record.values().end());
            changed.insert(uid);
            continue;
        }
        const std::optional<PendingReview> pending = stored->data().pendingReview;
        if (pending == PendingReview::reject)
            continue;
        if (pending == PendingReview::accept) {
            if (!record.data().reviewed)
                continue;
            Future<void> cleared = table.clearPendingAccept(uid);
            co_await cleared;
            changed.insert(uid);
            // On by the row's id: a confirmed row takes the server's copy, an unpushed
            // one keeps its edits.
        }
        if (!stored->data().id) {
            Record merged = mergeIntoDirty(*stored, record);
            if (sameRecord(*stored, merged, *m_collaborators.environment))
                continue;
            Future<void> written = table.applyServerRow(merged, false);
            co_await written;
            Future<void> replaced = values.replaceForRecord(uid, merged.values());
            co_await replaced;
            changed.insert(uid);
            continue;
        }
        if (record.data().deletedOn) {
            tombstones.insert(uid);
            continue;
        }
        if (sameRecord(*stored, record, *m_collaborators.environment))
            continue;
        Future<void> written = table.applyServerRow(record, true);
        co_await written;
        Future<void> replaced = values.replaceForRecord(uid, record.values());
        co_await replaced;
        changed.insert(uid);
    }
    Future<void> inserted = table.insertMultiple(std::move(fresh));
    co_await inserted;
    Future<void> insertedValues = values.replaceForNewRecords(std::move(freshUids), std::move(freshValues));
    co_await insertedValues;
    Applied out;
    Future<std::vector<RemovedRecord>> removing = table.deleteTombstoned(tombstones, true);
    out.removed = co_await removing;
    Future<void> indexed = table.reindexSearch(changed);
    co_await indexed;
    for (const RemovedRecord& removed : out.removed)
        changed.insert(removed.uid);
    out.changed = std::move(changed);
    co_return out;
}

Record CollectionRepository::mergeIntoDirty(const Record& local, const Record& server)
{
    const Record::Make& l = local.data();
    const Record::Make& s = server.data();
    const std::optional<QSet<QString>>& dirty = l.dirtyFields;
    const auto isDirty = [&dirty](const QString& key) { return !dirty || dirty->contains(key); };
    Record::Make m;
    m.collection = l.collection;
    m.id = std::nullopt;
    m.seqNo = l.seqNo ? l.seqNo : s.seqNo;
    m.uid = l.uid;
    m.organisationId = l.organisationId;
    m.createdAt = l.createdAt;
    m.updatedAt = l.updatedAt;
    m.updatedByUid = l.updatedByUid;
    m.reference = isDirty(QLatin1String(Record::kReferenceKey)) ? l.reference : s.reference;
    m.chats = isDirty(QLatin1String(Record::kChatsKey)) ? l.chats : s.chats;
    m.createdByUid = s.createdByUid ? s.createdByUid : l.createdByUid;
    m.deletedOn = s.deletedOn ? s.deletedOn : l.deletedOn;
    m.run = s.run ? s.run : l.run;
    m.conversation = s.conversation ? s.conversation : l.conversation;
    m.reviewed = s.reviewed;
    for (const FieldValuePtr& value : l.values)
        if (isDirty(value->fieldUid()))
            m.values.push_back(value);
    if (dirty)
        for (const FieldValuePtr& value : s.values)
            if (!dirty->contains(value->fieldUid()))
                m.values.push_back(value);
    m.pendingReview = l.pendingReview;
    m.dirtyFields = l.dirtyFields;
    m.localRev = l.localRev;
    return Record::make(std::move(m));
}

bool CollectionRepository::sameRecord(const Record& a, const Record& b, const CollectionEnvironment& environment)
{
    const Record::Make& x = a.data();
    const Record::Make& y = b.data();
    if (x.id != y.id || x.seqNo != y.seqNo || x.uid != y.uid || x.reference != y.reference
        || x.organisationId != y.organisationId || x.collection != y.collection || x.createdByUid != y.createdByUid
        || x.updatedByUid != y.updatedByUid || x.reviewed != y.reviewed || x.run != y.run
        || x.conversation != y.conversation)
        return false;
    if (crp::seconds(x.createdAt) != crp::seconds(y.createdAt) || crp::seconds(x.updatedAt) != crp::seconds(y.updatedAt)
        || crp::seconds(x.deletedOn) != crp::seconds(y.deletedOn))
        return false;
    if (x.chats != y.chats || x.values.size() != y.values.size())
        return false;
    for (const FieldValuePtr& value : x.values) {
        const auto match = std::find_if(y.values.begin(), y.values.end(), [&value](const FieldValuePtr& other) {
            return other->fieldUid() == value->fieldUid();
        });
        if (match == y.values.end() || !crp::sameValue(*value, **match, environment))
            return false;
    }
    return true;
}

Future<std::vector<RemovedRecord>> CollectionRepository::applyTombstones(QSet<QString> uids, bool keepDeclines)
{
    Future<std::vector<RemovedRecord>> removing = local().records().deleteTombstoned(std::move(uids), keepDeclines);
    std::vector<RemovedRecord> removed = co_await removing;
    Future<void> purged = purgeLocalFiles(removed);
    co_await purged;
    co_return removed;
}

Future<QSet<QString>> CollectionRepository::applyServerRecords(std::vector<Json> rows,
                                                               std::function<void(QSet<QString>)> onSkipped)
{
    auto skipped = std::make_shared<QSet<QString>>();
    Future<Resolved> resolving = resolveRows(
        std::move(rows), false,
        [skipped](const QString& uid, std::exception_ptr error) {
            qCWarning(lcCollection).noquote() << logging::text("Could not read record " + uid.toStdString()
                                                               + " from the server: " + errorText(error));
            skipped->insert(uid);
        },
        false);
    Resolved resolved = co_await resolving;
    if (!skipped->isEmpty() && onSkipped)
        onSkipped(*skipped);
    if (resolved.records.empty() && resolved.tombstones.isEmpty())
        co_return QSet<QString>();
    auto applied = std::make_shared<Applied>();
    Future<void> stored = local().records().transaction([this, resolved = std::move(resolved), applied](auto&) {
        return crp::keepApplied(applyServerRecordsNow(resolved.records, resolved.tombstones), applied);
    });
    co_await stored;
    Future<void> purged = purgeLocalFiles(applied->removed);
    co_await purged;
    co_return applied->changed;
}

Future<QSet<QString>> CollectionRepository::refreshRecords(QSet<QString> uids)
{
    if (uids.isEmpty())
        co_return QSet<QString>();
    Future<void> started = remote().initialize();
    co_await started;
    Future<std::vector<Json>> fetched = remote().getRecordsByUid(std::move(uids));
    std::vector<Json> rows = co_await fetched;
    Future<QSet<QString>> applied = applyServerRecords(std::move(rows));
    co_return co_await applied;
}

} // namespace pellum::collection
