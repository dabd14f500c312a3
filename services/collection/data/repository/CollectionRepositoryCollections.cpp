// The collections side of CollectionRepository: the delta sync of collections and their
// schema fields with the deletion events, and the direct writes to the backend.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace pellum::collection {

namespace collection_repository_collections {

//! Whether every number field that names a unit type finds a unit of it.
bool unitTypesResolvable(const std::vector<Collection>& collections, const UnitsDirectory& units)
{
    // Fields of other kinds and number fields without a unit type key do not count, so an empty
    // list or a schema without units gives true. The first type without a unit ends the search.
    for (const Collection& collection : collections)
        for (const SchemaFieldPtr& field : collection.fields())
            if (const auto* number = dynamic_cast<const NumberSchemaField*>(field.get()))
                if (const auto& type = number->settings().unitTypeKey; type && units.getUnitsByType(*type).empty())
                    return false;
    return true;
}

// The time of a deletion event, which storeCollections uses both to judge the event and to move
// the deletions cursor.
utils::Instant eventTime(const Json& event)
{
    const auto it = event.find("created_at");
    // Stays empty in three cases: the key is absent, its value is not text, or the text does not
    // parse. The one check below turns all three into a FormatError, which ends storeCollections
    // before either cursor moves.
    std::optional<utils::Instant> at;
    if (it != event.end() && it->is_string())
        at = utils::parseIsoTime(it->get<std::string>());
    if (!at)
        throw FormatError("A collection deletion event without a readable \"created_at\"");
    return *at;
}

// The uid of the deleted collection, in the form the collections table is searched by. A missing
// or non-text value throws rather than being skipped, so no event is silently passed over.
QString eventRecord(const Json& event)
{
    const auto it = event.find("record");
    if (it == event.end() || !it->is_string())
        throw FormatError("A collection deletion event without a text \"record\"");
    return QString::fromStdString(it->get<std::string>());
}

// A cursor that holds a time alone; its second part stays unset.
SyncCursor timeCursor(utils::Instant time)
{
    return SyncCursor{QString::fromStdString(utils::isoTimeText(time)), std::nullopt};
}

// Takes the read as a future, so a caller can wrap readCursor directly. Where no cursor is stored
// the result is nullopt, and syncCollections passes that on as it is.
Future<std::optional<utils::Instant>> cursorTime(Future<std::optional<SyncCursor>> read)
{
    const std::optional<SyncCursor> cursor = co_await read;
    if (!cursor)
        co_return std::nullopt;
    co_return cursor->moment();
}

} // namespace collection_repository_collections

namespace crc = collection_repository_collections;

// Works in a fixed order: read both cursors, fetch, check the units, store everything in one
// transaction, then purge files. The result is true as soon as the backend sent anything, even if
// every event turned out to concern a collection not held here.
Future<bool> CollectionRepository::syncCollections()
{
    // Read once and reused throughout: the cursors read here and those advanced in
    // storeCollections must belong to the same organisation, even if the current one changes
    // during a wait.
    const QString organisation = currentOrganisation();
    Future<std::optional<utils::Instant>> collectionsSince = crc::cursorTime(readCursor(collectionsCursorKey(organisation)));
    const std::optional<utils::Instant> since = co_await collectionsSince;
    Future<std::optional<utils::Instant>> deletionsSince =
        crc::cursorTime(readCursor(collectionDeletionsCursorKey(organisation)));
    const std::optional<utils::Instant> deletedSince = co_await deletionsSince;
    // Changes and deletions have a cursor each, so either can move on while the other stays where
    // it was.
    Future<std::pair<std::vector<Collection>, std::vector<Json>>> requests =
        async::whenBoth(remote().getCollections(since, organisation),
                          remote().getCollectionDeleteEvents(deletedSince, organisation));
    auto [collections, events] = co_await requests;
    // Comes before the transaction: if a unit type stays unknown this throws, no row is written
    // and no cursor moves, so the next sync asks from the same point.
    Future<void> checked = checkUnitTypes(collections);
    co_await checked;
    const bool reported = !collections.empty() || !events.empty();
    // Shared between this coroutine and the transaction's callback, which fills it; it is read
    // only after the transaction has ended.
    auto deleted = std::make_shared<std::vector<Collection>>();
    Future<void> stored = local().collections().transaction(
        [this, collections = collections, events = events, organisation, deleted](auto&) -> Future<void> {
            return storeCollections(collections, events, organisation, deleted);
        });
    co_await stored;
    // Files go only after the transaction succeeded. If it fails, the wait above throws and the
    // files of collections that are still stored are left alone.
    for (const Collection& collection : *deleted) {
        Future<void> purged = purgeCollectionFiles(collection);
        co_await purged;
    }
    co_return reported;
}

// Holds a reference across its waits, so the caller must keep the vector alive until the future
// completes, as syncCollections does. Without a units directory there is nothing to check against
// and the sync goes on.
Future<void> CollectionRepository::checkUnitTypes(const std::vector<Collection>& collections)
{
    const std::shared_ptr<UnitsDirectory> units = m_collaborators.units;
    if (!units || crc::unitTypesResolvable(collections, *units))
        co_return;
    // The units are synced only when a type is missing, and at most once per call; a type still
    // missing afterwards is an error.
    Future<void> synced = units->sync();
    co_await synced;
    if (!crc::unitTypesResolvable(collections, *units))
        throw StateError("Collection sync failed: unit types could not be resolved.");
}

// Must run inside a transaction on the collections table. Collections are written before the
// events are read, so a collection that arrives in both lists is judged by the times it has just
// been given. The arguments are taken by value so that they outlive the callback that passes them.
Future<void> CollectionRepository::storeCollections(std::vector<Collection> remote, std::vector<Json> events,
                                                    QString organisation,
                                                    std::shared_ptr<std::vector<Collection>> deleted)
{
    CollectionDataAccess& table = local().collections();
    std::optional<utils::Instant> newest;
    for (const Collection& collection : remote) {
        // Read before the write: the old row decides between update and insert, and its fields are
        // needed to find those that have since been dropped.
        Future<std::optional<Collection>> read = table.select(collection.uid());
        const std::optional<Collection> stored = co_await read;
        // Uids of all fields held before, of known and unknown kinds alike. Leaving out the
        // unknown ones would keep them stored after the backend has dropped them.
        QSet<QString> storedUids;
        if (stored) {
            Future<int> updated = table.update(collection);
            co_await updated;
            for (const SchemaFieldPtr& field : stored->fields())
                storedUids.insert(field->uid());
            for (const Json& field : stored->unknownFields())
                if (const auto uid = field.find("uid"); uid != field.end() && uid->is_string())
                    storedUids.insert(QString::fromStdString(uid->get<std::string>()));
        } else {
            Future<int64_t> inserted = table.insert(collection);
            co_await inserted;
        }
        Future<void> fields = applyFields(collection, storedUids);
        co_await fields;
        // The later of creation and update, or the creation alone if there was no update: created
        // at 10:00 and updated at 12:00 gives 12:00. Taking the maximum over the batch makes the
        // cursor independent of the order of the answer.
        const utils::Instant changed = std::max(collection.createdAt(), collection.updatedAt().value_or(collection.createdAt()));
        newest = newest ? std::max(*newest, changed) : changed;
    }
    std::optional<utils::Instant> newestEvent;
    for (const Json& event : events) {
        const utils::Instant at = crc::eventTime(event);
        // Counted before the event is judged, so that an event skipped below still moves the
        // cursor.
        newestEvent = newestEvent ? std::max(*newestEvent, at) : at;
        // An unknown uid is skipped, which also covers a second event for a collection just
        // removed. The time comparison is strict: an event at 12:00 removes a collection last
        // changed at 12:00 but not one changed at 12:01.
        Future<std::optional<Collection>> read = table.select(crc::eventRecord(event));
        const std::optional<Collection> stored = co_await read;
        if (!stored)
            continue;
        // A collection changed after its deletion event stays.
        if (at < stored->updatedAt().value_or(stored->createdAt()))
            continue;
        Future<void> removed = deleteCollectionRows(*stored);
        co_await removed;
        // The copy read before the deletion is handed back, since the row is gone when the files
        // are purged.
        deleted->push_back(*stored);
    }
    // The cursors move last, after every row is written. An empty list leaves its cursor
    // untouched.
    if (newest) {
        Future<void> advanced = advanceCursor(collectionsCursorKey(organisation), crc::timeCursor(*newest));
        co_await advanced;
    }
    if (newestEvent) {
        Future<void> advanced = advanceCursor(collectionDeletionsCursorKey(organisation), crc::timeCursor(*newestEvent));
        co_await advanced;
    }
}

// Brings the stored fields in line with the collection. With A, B and C stored and A, C and D
// sent, A and C are updated, D is inserted, and B is left in the set and deleted.
Future<void> CollectionRepository::applyFields(Collection collection, QSet<QString> storedUids)
{
    CollectionSchemaFieldDataAccess& fields = local().schemaFields();
    for (const SchemaFieldPtr& field : collection.fields()) {
        // The removal is also the test: it returns true only if the uid was stored, and ticks it
        // off the deletion list at the same time.
        if (storedUids.remove(field->uid())) {
            Future<int> updated = fields.update(field);
            co_await updated;
        } else {
            Future<int64_t> inserted = fields.insert(field);
            co_await inserted;
        }
    }
    // Fields of kinds this build does not know are kept as the backend sent them.
    for (const Json& field : collection.unknownFields())
        if (const auto uid = field.find("uid"); uid != field.end() && uid->is_string())
            storedUids.remove(QString::fromStdString(uid->get<std::string>()));
    Future<void> unknown = fields.upsertUnknownFields(collection);
    co_await unknown;
    // What remains was stored before but is no longer part of the collection.
    for (const QString& uid : storedUids) {
        Future<int> removed = fields.deleteByPrimaryKey(uid);
        co_await removed;
    }
}

// Removes what refers to the collection before the collection itself. It opens no transaction;
// both callers run it inside one, so that the three deletions belong together.
Future<void> CollectionRepository::deleteCollectionRows(Collection collection)
{
    Future<void> records = local().records().deleteByCollection(collection.uid());
    co_await records;
    Future<void> fields = local().schemaFields().deleteByCollection(collection.uid());
    co_await fields;
    Future<int> row = local().collections().deleteByPrimaryKey(collection.uid());
    co_await row;
}

// The backend goes first and its answer, not the argument, is stored and returned. If the call
// fails, nothing is written here.
Future<std::vector<Collection>> CollectionRepository::createCollections(std::vector<Collection> collections)
{
    Future<std::vector<Collection>> call = remote().createCollections(std::move(collections));
    std::vector<Collection> created = co_await call;
    Future<void> stored = local().collections().transaction(
        [this, created](auto&) -> Future<void> { return storeCreated(created); });
    co_await stored;
    co_return created;
}

// Inserts without looking for existing rows. The empty set passed to applyFields makes it insert
// each known field and delete none.
Future<void> CollectionRepository::storeCreated(std::vector<Collection> created)
{
    for (const Collection& collection : created) {
        Future<int64_t> inserted = local().collections().insert(collection);
        co_await inserted;
        Future<void> fields = applyFields(collection, {});
        co_await fields;
    }
}

// Writes to the backend only; the local rows are not touched here.
Future<void> CollectionRepository::upsertCollection(Collection collection)
{
    return remote().upsertCollection(std::move(collection));
}

// Local rows and files stay until a deletion event arrives through syncCollections or
// deleteCollectionLocally is called.
Future<void> CollectionRepository::deleteCollection(QString uid)
{
    return remote().deleteCollection(std::move(uid));
}

// The local counterpart, without a call to the backend. As in the sync, files are purged only once
// the rows are gone.
Future<void> CollectionRepository::deleteCollectionLocally(Collection collection)
{
    Future<void> removed = local().collections().transaction(
        [this, collection](auto&) -> Future<void> { return deleteCollectionRows(collection); });
    co_await removed;
    Future<void> purged = purgeCollectionFiles(collection);
    co_await purged;
}

} // namespace pellum::collection
