/*
 * Serves the current organisation's collections, schema fields, view preferences and records on
 * top of a repository that has a local store and a backend. Collections, the field index and
 * preferences are held in memory and replaced as a whole by a reload, while records are read from
 * the local store on request. A schema write goes to the backend first, then to the local rows,
 * then through a cache reload, and listeners hear of it last. Record saves skip the reload: they
 * call the listeners and then feed a small state machine (idle, waiting, running) that folds
 * bursts of saves into few syncs. Initialisation must finish before other calls, and a wipe ends
 * by retiring the instance for good.
 */
#include "services/collection/service/CollectionService.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"

#include <QtCore/QScopeGuard>

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

namespace pellum::collection {

namespace collection_service {

//! The collection's fields with \a removed dropped, \a changed put in place by uid (a
//! later entry of one uid wins) and \a added appended.
std::vector<SchemaFieldPtr> reshapedFields(const Collection& collection, const std::vector<SchemaFieldPtr>& added,
                                           const QStringList& removed, const std::vector<SchemaFieldPtr>& changed)
{
    // With fields a, b, c, removed b, changed c' and added d, the result is a, c', d. The order of
    // the surviving fields is kept, because a changed field takes the slot of the one it replaces.
    QHash<QString, SchemaFieldPtr> byUid;
    for (const SchemaFieldPtr& field : changed)
        byUid.insert(field->uid(), field);
    const QSet<QString> dropped(removed.begin(), removed.end());
    std::vector<SchemaFieldPtr> out;
    for (const SchemaFieldPtr& field : collection.fields()) {
        // Removal is tested before replacement, so a uid listed both as removed and as changed is
        // dropped. A changed field whose uid the collection does not hold is never looked up and
        // has no effect.
        if (dropped.contains(field->uid()))
            continue;
        out.push_back(byUid.value(field->uid(), field));
    }
    // Added fields are not compared with the existing ones: a uid that is already present would
    // appear twice in the result.
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

} // namespace collection_service

namespace cs = collection_service;

CollectionService::CollectionService(Ports ports) : Wipe("CollectionService"), m_ports(std::move(ports))
{
    // The check reads m_ports, since the parameter has already been moved from at this point. A
    // port added to the struct is checked only if it is also listed here.
    requirePorts("CollectionService", {{"startNeighbours", bool(m_ports.startNeighbours)},
                                       {"onWorkspaceChanged", bool(m_ports.onWorkspaceChanged)},
                                       {"onMembersReloaded", bool(m_ports.onMembersReloaded)},
                                       {"repository", bool(m_ports.repository)},
                                       {"retire", bool(m_ports.retire)}});
}

// --- lifecycle ---

Future<void> CollectionService::onInitialize()
{
    // The neighbours and the repository start side by side, and both must be done before anything
    // below reads the repository or registers a hook.
    Future<void> neighbours =
        async::whenAll(std::vector<Future<void>>{m_ports.startNeighbours(), repository().initialize()});
    co_await neighbours;
    // Edits made while their push ran go out once the saves pause, not in a turn each.
    repository().setUnsentAfterPush([this]() { syncWhenSavesPause(); });
    // The hooks stay registered under this name until the next instance starts; a retired
    // instance ignores them, since its repository is gone and asking for one would build a
    // new, unstarted one (and fail the workspace change that called it).
    m_ports.onWorkspaceChanged("collection_service", [this]() { return m_retired ? Future<void>::ready() : refreshData(); });
    m_ports.onMembersReloaded("collection_service", [this]() {
        // The members hook cannot wait for a result, so the reload is detached here, whereas the
        // workspace hook above returns the reload's future to its caller.
        if (!m_retired)
            async::detach(refreshData(), "CollectionService reload");
    });
    // Asks for the organisation only to learn whether there is one. A StateError is replaced by
    // one with the start-up message, and an exception of another type passes through unchanged.
    bool selected = true;
    try {
        (void)repository().currentOrganisation();
    } catch (const StateError&) {
        selected = false;
    }
    if (!selected)
        throw StateError(kNoOrganisationAtStart);
    Future<void> loaded = refreshData();
    co_await loaded;
    // With collections already on the device the start does not wait for the sync, and a failing
    // sync does not fail the start. With an empty cache the sync is awaited below, so the first
    // data is there when initialisation ends, and its failure becomes the failure of the start.
    if (!m_collections.empty()) {
        async::detach(sync(), "CollectionService sync");
        co_return;
    }
    Future<bool> synced = sync();
    co_await synced;
}

// Empties the memory first, so readers find nothing of the old data while the repository is being
// wiped. The reset comes last because it retires the instance, and the wipe still needs the
// repository.
Future<void> CollectionService::onWipe()
{
    m_collections.clear();
    m_fieldIndex = {};
    m_preferences.clear();
    Future<bool> wiped = repository().wipe();
    co_await wiped;
    reset();
}

// Clearing the timer ids disarms the callbacks already scheduled: each looks up its own id before
// acting and finds it gone. The hand-over to the retire port stays last, after the state is
// settled, so that no member is touched once the port has been given this instance.
void CollectionService::reset()
{
    m_holdTimers.clear();
    m_saveSync = SaveSync::idle;
    m_retired = true;
    m_ports.retire(this);
}

// --- cache ---

Future<void> CollectionService::refreshData()
{
    // Reloads go through m_reloadLock, so callers use this method and not reloadNow directly.
    return m_reloadLock.run([this]() { return reloadNow(); });
}

Future<void> CollectionService::reloadNow()
{
    // The organisation is read once and used for both queries. Asking again after the first wait
    // could pair the collections of one workspace with the preferences of another if it was
    // switched in between.
    const QString organisation = repository().currentOrganisation();
    LocalCollectionRepository& local = repository().local();
    Future<std::vector<Collection>> read = local.getEntityTypesByOrg(organisation);
    std::vector<Collection> collections = co_await read;
    Future<LocalCollectionRepository::ViewPreferences> readPreferences = local.getViewPreferences(organisation);
    LocalCollectionRepository::ViewPreferences preferences = co_await readPreferences;
    // Nothing suspends from here to the end: no reader sees a half-filled cache.
    FieldIndex index(collections);
    // The index had to be built before this move, which empties the local vector. Both reads and
    // the index are complete by now, so a failure in any of them leaves the previous cache in
    // place.
    m_collections = std::move(collections);
    m_fieldIndex = std::move(index);
    m_preferences = std::move(preferences);
}

// Used after writes that touch collections or fields. The reload comes first so that listeners
// asking this service for data get the new state, and if the reload fails they are not called.
Future<void> CollectionService::changed()
{
    Future<void> reloaded = refreshData();
    co_await reloaded;
    Future<void> called = callListeners();
    co_await called;
}

// The repository's answer tells whether the sync brought anything. When it is false the reload and
// the listeners are skipped, and the answer is passed on to the caller either way.
Future<bool> CollectionService::sync()
{
    Future<bool> synced = repository().sync();
    const bool anything = co_await synced;
    if (anything) {
        Future<void> done = changed();
        co_await done;
    }
    co_return anything;
}

// Answers from the index of the last reload, so a field that was just written is found only once
// changed() has reloaded the cache.
SchemaFieldPtr CollectionService::findField(const QString& uid) const
{
    return m_fieldIndex.find(uid);
}

std::optional<QString> CollectionService::me() const
{
    return repository().actor();
}

// Without a signed-in user no record can count as one's own, so the scope falls back to reviewed
// records only.
ReviewScope CollectionService::mine() const
{
    const std::optional<QString> user = me();
    return user ? ReviewScope::withMine(*user) : ReviewScope::reviewedOnly();
}

std::optional<CollectionViewPreference> CollectionService::viewPreference(const QString& collectionUid) const
{
    for (const auto& [uid, preference] : m_preferences)
        if (uid == collectionUid)
            return preference;
    return std::nullopt;
}

// Updates the cached preference at once and then writes the whole list, not just this entry. The
// new layout is therefore readable through viewPreference before the write has finished.
Future<void> CollectionService::saveViewPreference(QString collectionUid, std::optional<QString> layout,
                                                   std::optional<QStringList> tableHidden,
                                                   std::optional<QStringList> galleryVisible)
{
    // The argument order of copyWith differs from that of this method: gallery fields, layout,
    // table fields. The first and last have the same type, so swapping them would still compile.
    const CollectionViewPreference updated = viewPreference(collectionUid)
                                                 .value_or(CollectionViewPreference{})
                                                 .copyWith(std::move(galleryVisible), std::move(layout),
                                                           std::move(tableHidden));
    bool placed = false;
    for (auto& [uid, preference] : m_preferences)
        if (uid == collectionUid) {
            preference = updated;
            placed = true;
        }
    if (!placed)
        m_preferences.emplace_back(collectionUid, updated);
    QSet<QString> cached;
    for (const Collection& collection : m_collections)
        cached.insert(collection.uid());
    // Preferences of collections that are no longer cached are dropped before saving. With a and b
    // cached and preferences for a and c, saving one for b leaves a and b. A preference for an
    // uncached collection is dropped too, even the one just placed.
    std::erase_if(m_preferences, [&cached](const auto& entry) { return !cached.contains(entry.first); });
    // A failed write, or a missing organisation, is logged and not passed on. The choice then
    // stays in memory and holds until the next reload reads the stored list again.
    try {
        const QString organisation = repository().currentOrganisation();
        Future<void> saved = repository().local().saveViewPreferences(organisation, m_preferences);
        co_await saved;
    } catch (...) {
        qCCritical(lcCollection).noquote() << logging::text("saving view preference failed", std::current_exception());
    }
}

// --- collections and schema fields ---

Future<std::optional<Collection>> CollectionService::storedCollection(QString uid)
{
    Future<std::optional<Collection>> read = repository().local().collections().select(uid);
    co_return co_await read;
}

// Only upserts, so field rows that the given collection no longer lists are not deleted here.
// Deleting rows is the work of dropField and storeSchemaChange.
Future<void> CollectionService::storeCollection(Collection collection)
{
    LocalCollectionRepository& local = repository().local();
    Future<void> row = local.collections().upsert(collection);
    co_await row;
    for (const SchemaFieldPtr& field : collection.fields()) {
        Future<void> stored = local.schemaFields().upsert(field);
        co_await stored;
    }
}

// Turns a missing row into a StateError, so pushReshaped never builds a field list from nothing
// and pushes it over the backend's collection.
Future<Collection> CollectionService::requireStored(QString uid)
{
    Future<std::optional<Collection>> read = storedCollection(uid);
    std::optional<Collection> stored = co_await read;
    if (!stored)
        throw StateError("No stored collection " + uid.toStdString());
    co_return std::move(*stored);
}

// Reads the collection from the local store and not from the cache, because the cache is reloaded
// only after a write has left m_writes and could lack the write just before this one. It changes
// the backend only: placeField and dropField, which call it, update the single field row
// themselves.
Future<Collection> CollectionService::pushReshaped(QString collectionUid, FieldsChange change)
{
    Future<Collection> read = requireStored(collectionUid);
    const Collection stored = co_await read;
    Collection::Changes changes;
    changes.fields = change(stored.fields());
    const Collection reshaped = stored.copyWith(changes);
    Future<void> pushed = repository().upsertCollection(reshaped);
    co_await pushed;
    co_return reshaped;
}

// Takes the same upsert path as updateCollection, and nothing on it checks here that the uid is
// new.
Future<Collection> CollectionService::createCollection(Collection collection)
{
    return writeCollection(std::move(collection));
}

Future<Collection> CollectionService::writeCollection(Collection collection)
{
    // The push and the local write form one job in m_writes. The reload and the listeners follow
    // after that job has ended, so a listener that itself writes a collection does not do so from
    // inside the job.
    Future<Collection> stored = m_writes.run([this, collection] { return pushAndStore(collection); });
    Collection written = co_await stored;
    Future<void> done = changed();
    co_await done;
    co_return written;
}

// The backend comes first: if the push throws, the local rows stay as they were.
Future<Collection> CollectionService::pushAndStore(Collection collection)
{
    Future<void> pushed = repository().upsertCollection(collection);
    co_await pushed;
    Future<void> stored = storeCollection(collection);
    co_await stored;
    co_return collection;
}

Future<std::vector<Collection>> CollectionService::createCollections(std::vector<Collection> collections)
{
    // An empty list ends here without a backend call, a reload or a notice to the listeners.
    if (collections.empty())
        co_return {};
    Future<std::vector<Collection>> call = repository().createCollections(std::move(collections));
    std::vector<Collection> created = co_await call;
    Future<void> done = changed();
    co_await done;
    co_return created;
}

Future<Collection> CollectionService::updateCollection(Collection collection)
{
    return writeCollection(std::move(collection));
}

// Deletes on the backend first, so a failure there leaves the local copy whole.
Future<void> CollectionService::deleteCollection(QString uid)
{
    Future<void> remote = repository().deleteCollection(uid);
    co_await remote;
    Future<std::optional<Collection>> read = storedCollection(uid);
    const std::optional<Collection> stored = co_await read;
    // A collection that was never stored on this device leaves nothing to remove, so the cache is
    // not reloaded and the listeners are not called.
    if (!stored)
        co_return;
    Future<void> removed = repository().deleteCollectionLocally(*stored);
    co_await removed;
    Future<void> done = changed();
    co_await done;
}

// The new field list is computed from the collection passed in, not from the stored row as in
// pushReshaped. The caller must pass a current copy, because fields missing from it are missing
// from what is pushed.
Future<Collection> CollectionService::updateCollectionSchema(Collection collection, std::vector<SchemaFieldPtr> added,
                                                             QStringList removed, std::vector<SchemaFieldPtr> changedFields)
{
    Future<Collection> stored = m_writes.run([this, collection, added, removed, changedFields] {
        return reshapeNow(collection, added, removed, changedFields);
    });
    Collection updated = co_await stored;
    Future<void> done = changed();
    co_await done;
    co_return updated;
}

Future<Collection> CollectionService::reshapeNow(Collection collection, std::vector<SchemaFieldPtr> added,
                                                 QStringList removed, std::vector<SchemaFieldPtr> changedFields)
{
    Collection::Changes changes;
    changes.fields = cs::reshapedFields(collection, added, removed, changedFields);
    const Collection updated = collection.copyWith(changes);
    Future<void> pushed = repository().upsertCollection(updated);
    co_await pushed;
    // The backend holds the change from here on: a failing local write is told apart, so
    // the caller reports it as saved and reads the collection again.
    Future<void> stored = storeSchemaChange(updated, added, removed, changedFields);
    // Only the local write lies inside the try. A failed push above leaves with its own exception,
    // so SchemaSavedRemotelyError always means that the backend has accepted the change. Since it
    // is thrown, updateCollectionSchema skips its reload in that case.
    try {
        co_await stored;
    } catch (...) {
        const std::string reason = errorText(std::current_exception());
        qCWarning(lcCollection).noquote() << logging::text("the schema of " + updated.uid().toStdString()
                                                           + " is saved on the server, but not on this device: " + reason);
        throw SchemaSavedRemotelyError("The schema was saved on the server but not on this device: " + reason);
    }
    co_return updated;
}

// Mirrors locally what reshapedFields did to the list: the collection row first, then a row
// inserted, rewritten or deleted for each field named. Fields that did not change are not written
// again.
Future<void> CollectionService::storeSchemaChange(Collection updated, std::vector<SchemaFieldPtr> added, QStringList removed,
                                                  std::vector<SchemaFieldPtr> changedFields)
{
    LocalCollectionRepository& local = repository().local();
    Future<int> row = local.collections().update(updated);
    co_await row;
    for (const SchemaFieldPtr& field : added) {
        Future<int64_t> inserted = local.schemaFields().insert(field);
        co_await inserted;
    }
    for (const SchemaFieldPtr& field : changedFields) {
        Future<int> rewritten = local.schemaFields().update(field);
        co_await rewritten;
    }
    for (const QString& uid : removed) {
        Future<int> deleted = local.schemaFields().deleteByPrimaryKey(uid);
        co_await deleted;
    }
}

// Reloads and calls the listeners whatever the sync answers, unlike sync(), which does so only
// when something came in.
Future<void> CollectionService::refreshCollections()
{
    Future<bool> synced = repository().syncCollections();
    co_await synced;
    Future<void> done = changed();
    co_await done;
}

// An empty field list is answered at once, before the organisation is asked for, so it works even
// with no workspace selected. With fields given, a missing workspace throws from the call itself,
// because this is not a coroutine.
Future<QHash<QString, int>> CollectionService::countHolding(QString collection, QStringList fields, ReviewScope scope)
{
    if (fields.isEmpty())
        return Future<QHash<QString, int>>::ready({});
    return repository().local().records().countHolding(std::move(collection), std::move(fields),
                                                       repository().currentOrganisation(), std::move(scope));
}

Future<QHash<QString, int>> CollectionService::countPositioned(QString collection, QStringList fields, ReviewScope scope)
{
    if (fields.isEmpty())
        return Future<QHash<QString, int>>::ready({});
    return repository().local().records().countPositioned(std::move(collection), std::move(fields),
                                                          repository().currentOrganisation(), std::move(scope));
}

Future<int> CollectionService::countHoldingOption(QString collection, QString field, QString option, ReviewScope scope)
{
    return repository().local().records().countHoldingOption(std::move(collection), std::move(field), std::move(option),
                                                             repository().currentOrganisation(), std::move(scope));
}

Future<QSet<QString>> CollectionService::holdingMisfitFiles(QString collection, std::shared_ptr<const FileSchemaField> field,
                                                            ReviewScope scope)
{
    return repository().local().records().holdingMisfitFiles(std::move(collection), std::move(field),
                                                             repository().currentOrganisation(), std::move(scope));
}

Future<QSet<QString>> CollectionService::heldOptionValues(QString collection, QString field, ReviewScope scope)
{
    // A coroutine, so that a missing workspace fails the answer rather than the call.
    Future<QSet<QString>> read = repository().local().records().heldOptionValues(
        std::move(collection), std::move(field), repository().currentOrganisation(), std::move(scope));
    co_return co_await read;
}

// As a coroutine it reports a missing workspace through the returned future, in the same way as
// heldOptionValues.
Future<std::vector<Record>> CollectionService::recordsNeedingRefill(QSet<QString> fields, QString collection,
                                                                    ReviewScope scope,
                                                                    QHash<QString, QStringList> staleOptions)
{
    Future<std::vector<Record>> read = repository().local().records().needingRefill(
        std::move(fields), std::move(collection), repository().currentOrganisation(), std::move(scope),
        std::move(staleOptions));
    co_return co_await read;
}

// A field with the same uid is removed before the new one is appended, so repeating a create
// leaves no duplicate. It does move the field to the end: creating a again in the list a, b gives
// b, a.
Future<SchemaFieldPtr> CollectionService::createSchemaField(SchemaFieldPtr field)
{
    return writeSchemaField(std::move(field), [](std::vector<SchemaFieldPtr> fields, const SchemaFieldPtr& added) {
        std::erase_if(fields, [&added](const SchemaFieldPtr& f) { return f->uid() == added->uid(); });
        fields.push_back(added);
        return fields;
    });
}

// Replaces the field where it stands, which keeps the order of the others. If the list holds no
// such uid it is pushed as it was.
Future<SchemaFieldPtr> CollectionService::updateSchemaField(SchemaFieldPtr field)
{
    return writeSchemaField(std::move(field), [](std::vector<SchemaFieldPtr> fields, const SchemaFieldPtr& changed) {
        for (SchemaFieldPtr& f : fields)
            if (f->uid() == changed->uid())
                f = changed;
        return fields;
    });
}

// Shared by create and update, which differ only in how place puts the field into the list. The
// field must not be null, since its uid and its collection are read. The result is the field as
// given, not one read back from the store.
Future<SchemaFieldPtr> CollectionService::writeSchemaField(SchemaFieldPtr field, FieldPlace place)
{
    Future<Collection> written = m_writes.run([this, field, place] { return placeField(field, place); });
    co_await written;
    Future<void> done = changed();
    co_await done;
    co_return field;
}

// The whole collection with its new field list is pushed first, and the local row is written only
// once that has succeeded. A failed push therefore leaves no field on the device that the backend
// lacks.
Future<Collection> CollectionService::placeField(SchemaFieldPtr field, FieldPlace place)
{
    Future<Collection> pushed = pushReshaped(field->collection(), [place, field](std::vector<SchemaFieldPtr> fields) {
        return place(std::move(fields), field);
    });
    const Collection reshaped = co_await pushed;
    Future<void> upserted = repository().local().schemaFields().upsert(field);
    co_await upserted;
    co_return reshaped;
}

// The caller knows only the field's uid, so the stored row is read to learn which collection must
// be pushed again.
Future<void> CollectionService::deleteSchemaField(QString uid)
{
    LocalCollectionRepository& local = repository().local();
    Future<std::optional<SchemaFieldPtr>> read = local.schemaFields().select(uid);
    const std::optional<SchemaFieldPtr> field = co_await read;
    // Both the optional and the pointer inside it can be empty. An unknown uid counts as already
    // deleted and causes no push, no reload and no notice.
    if (!field || !*field)
        co_return;
    Future<Collection> written =
        m_writes.run([this, collection = (*field)->collection(), uid] { return dropField(collection, uid); });
    co_await written;
    Future<void> done = changed();
    co_await done;
}

// Keeps the same order as placeField: the row goes only after the backend has accepted the list
// without the field.
Future<Collection> CollectionService::dropField(QString collectionUid, QString fieldUid)
{
    Future<Collection> pushed = pushReshaped(collectionUid, [fieldUid](std::vector<SchemaFieldPtr> fields) {
        std::erase_if(fields, [&fieldUid](const SchemaFieldPtr& f) { return f->uid() == fieldUid; });
        return fields;
    });
    const Collection reshaped = co_await pushed;
    Future<int> deleted = repository().local().schemaFields().deleteByPrimaryKey(fieldUid);
    co_await deleted;
    co_return reshaped;
}

// Brings the stored files of the given records in line with a field whose settings have become
// narrower. The records are handled one after another, and one that fails does not stop those
// after it.
Future<void> CollectionService::trimFiles(std::shared_ptr<const FileSchemaField> field, QSet<QString> recordUids)
{
    std::exception_ptr first;
    for (const QString& uid : recordUids) {
        try {
            Future<std::optional<Record>> read = repository().local().records().getVisibleByUid(uid, mine());
            const std::optional<Record> record = co_await read;
            // The record may be gone or outside what this user can see, and is then passed over
            // without counting as a failure.
            if (!record)
                continue;
            Record::Make make = record->data();
            bool trimmed = false;
            for (FieldValuePtr& value : make.values) {
                const auto* files = value && value->fieldUid() == field->uid() ? dynamic_cast<const FileValue*>(value.get())
                                                                               : nullptr;
                if (!files)
                    continue;
                // A field that takes a single file is broken by two or more. With three files in
                // such a field the value is replaced by what fittedTo makes of them, while an
                // empty value or one file passes this test.
                const bool tooMany = !field->multiple() && files->files().size() > 1;
                // The type test is skipped for FileType::other, so such a field can only be
                // trimmed for its number of files.
                const bool misfit =
                    field->fileType() != files::FileType::other && !FileValue::fits(*field, files->files());
                if (tooMany || misfit) {
                    value = files->fittedTo(field);
                    trimmed = true;
                }
            }
            if (!trimmed)
                continue;
            // Only this field is named as changed, and records that needed no trimming never get
            // here, so they cause no save. Going through saveRecord means that listeners are told
            // for each record and the syncs are grouped.
            Future<Record> saved = saveRecord(Record::make(std::move(make)), QSet<QString>{field->uid()});
            co_await saved;
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    // The first failure is reported only after the remaining records have had their turn. Later
    // failures are not kept.
    if (first)
        std::rethrow_exception(first);
}

// --- records ---

Future<Record> CollectionService::writeRecord(Record record, std::optional<QSet<QString>> changedFields)
{
    // Whether the record counts as new is decided by the local store, not by the caller: a stored
    // row leads to setUpdated, none to setCreated. Without a signed-in user the actor is an empty
    // string.
    Future<std::optional<Record>> read = getAnyByUid(record.uid());
    const std::optional<Record> stored = co_await read;
    const QString actor = repository().actor().value_or(QString());
    if (stored)
        record.setUpdated(*stored, actor);
    else
        record.setCreated(actor);
    Future<Record> saved = repository().saveRecord(std::move(record), std::move(changedFields));
    co_return co_await saved;
}

Future<Record> CollectionService::saveRecord(Record record, std::optional<QSet<QString>> changedFields)
{
    std::optional<Record> stored;
    {
        // Counted while being written, failed or not: a save that ends sees the others.
        ++m_savesWriting;
        // The guard lowers the count at the end of this block, before recordsWritten runs. If a
        // save still counted itself there, syncAfterSave would take a lone save for part of a
        // batch. It also lowers the count when the write throws, in which case no listener is
        // called and no sync starts.
        const auto written = qScopeGuard([this] { --m_savesWriting; });
        Future<Record> writing = writeRecord(std::move(record), std::move(changedFields));
        stored.emplace(co_await writing);
    }
    Future<void> told = recordsWritten();
    co_await told;
    co_return std::move(*stored);
}

// Starts a sync at once without touching the state that groups the syncs after saves, so it
// neither waits for a pause nor is held back by one.
void CollectionService::startSync()
{
    async::detach(sync(), "CollectionService sync");
}

// Calls the listeners without reloading, because the cache holds collections, fields and
// preferences but no records.
Future<void> CollectionService::recordsWritten()
{
    Future<void> called = callListeners();
    co_await called;
    syncAfterSave();
}

// Starts a sync right away when idle, so a single save goes out without delay. Saves that end
// during a running sync only leave a mark. For example, if three saves are in progress while a
// pause is awaited, the first to end still counts two others and starts the sync, and the other
// two then find it running and leave the mark for a follow-up.
void CollectionService::syncAfterSave()
{
    m_lastSave = async::Clock::now();
    if (m_saveSync == SaveSync::waiting && m_savesWriting > 0 && !m_retired) {
        // Saves still being written beside this one were made together (an import, a
        // change to many records): the batch is all there is, and waiting for a pause only
        // holds it back. The sync starts now and the batch's other saves join it.
        m_holdTimers.remove(m_saveSyncTimer);
        // The id of the waiting timer has just been withdrawn, so when its callback fires it finds
        // nothing and does not start a second sync.
        async::detach(runSaveSync(), "CollectionService sync after a batch of saves");
        return;
    }
    if (m_saveSync != SaveSync::idle) {
        // While waiting, the time noted above already pushes the pause back. While running, this
        // mark makes runSaveSync arrange another sync, since the one under way may have passed
        // this record by.
        m_savedSinceSaveSync = true;
        return;
    }
    async::detach(runSaveSync(), "CollectionService sync after a save");
}

Future<void> CollectionService::runSaveSync()
{
    m_saveSync = SaveSync::running;
    // Cleared before the sync begins, so a mark found afterwards belongs to a save that ended
    // during it.
    m_savedSinceSaveSync = false;
    Future<bool> synced = sync();
    // The failure is held until the state is idle again. Otherwise one failed sync would leave the
    // state at running, and later saves would only set their mark without a sync ever starting.
    std::exception_ptr failure;
    try {
        co_await synced;
    } catch (...) {
        failure = std::current_exception();
    }
    // The state must be idle before the next call, because syncWhenSavesPause returns early in any
    // other state. A failed sync also gets its follow-up if saves ended meanwhile, but without
    // such a save it is not repeated from here.
    m_saveSync = SaveSync::idle;
    if (m_savedSinceSaveSync)
        syncWhenSavesPause();
    if (failure)
        std::rethrow_exception(failure);
}

void CollectionService::syncWhenSavesPause()
{
    // Set before the early return on purpose: if a sync is running, runSaveSync finds the mark at
    // its end and comes back here. The repository's hook for edits made during a push relies on
    // this as well.
    m_savedSinceSaveSync = true;
    if (m_saveSync != SaveSync::idle || m_retired)
        return;
    m_saveSync = SaveSync::waiting;
    const quint64 id = ++m_nextTimer;
    m_holdTimers.insert(id);
    m_saveSyncTimer = id;
    // If the last save is long enough ago, no timer is scheduled and the sync starts within this
    // call.
    startSaveSyncWhenPaused(id, async::Clock::now());
}

// Checks on each wake-up whether saves have paused, and otherwise sleeps again for the time left.
// The endedAt value stays the same across these rounds, which is what bounds the total wait.
void CollectionService::startSaveSyncWhenPaused(quint64 timer, async::Clock::Duration endedAt)
{
    const async::Clock::Duration now = async::Clock::now();
    // Waits for a quiet spell after the last save, but no longer than a fixed time after endedAt.
    // Taking a pause of 2 and a limit of 10 as an example, with endedAt 100 and a last save at
    // 107, it is due at 109. Another save at 108.5 would ask for 110.5, but the limit holds it to
    // 110.
    const async::Clock::Duration due = std::min(m_lastSave + kSaveBurstPause, endedAt + kSaveBurstWait);
    if (now < due) {
        async::Clock::schedule(due - now, [this, timer, endedAt]() {
            // The id is missing if a batch has started the sync early or the instance has been
            // reset, and the callback then does nothing.
            if (m_holdTimers.contains(timer))
                startSaveSyncWhenPaused(timer, endedAt);
        });
        return;
    }
    m_holdTimers.remove(timer);
    async::detach(runSaveSync(), "CollectionService sync after a burst of saves");
}

// Syncs at once in either case. When the repository reports the deletion as a decline, a second
// sync is set for after the hold, because the immediate one can come before the decline may be
// sent.
Future<void> CollectionService::deleteRecord(Record record)
{
    Future<bool> deleted = repository().deleteRecord(std::move(record));
    const bool declined = co_await deleted;
    Future<void> called = callListeners();
    co_await called;
    if (declined)
        syncAfterHold();
    startSync();
}

Future<QSet<QString>> CollectionService::refreshRecords(QSet<QString> uids)
{
    return toldIfAny(repository().refreshRecords(std::move(uids)));
}

Future<QSet<QString>> CollectionService::applyServerRecords(std::vector<Json> rows,
                                                            std::function<void(QSet<QString>)> onSkipped)
{
    return toldIfAny(repository().applyServerRecords(std::move(rows), std::move(onSkipped)));
}

// Reports the changed uids and calls the listeners only if there are some, so a refresh that finds
// nothing new causes no work for them.
Future<QSet<QString>> CollectionService::toldIfAny(Future<QSet<QString>> changes)
{
    const QSet<QString> changedUids = co_await changes;
    if (!changedUids.isEmpty()) {
        Future<void> called = callListeners();
        co_await called;
    }
    co_return changedUids;
}

// Applies no review scope, so it also finds records that getVisibleByUid would withhold.
// writeRecord depends on that: an existing record hidden from the user would otherwise be stamped
// as newly created.
Future<std::optional<Record>> CollectionService::getAnyByUid(QString uid)
{
    repository();
    Future<std::optional<Record>> read = repository().local().records().select(uid);
    co_return co_await read;
}

// --- review decisions ---

Future<QSet<QString>> CollectionService::acceptRecords(QStringList uids)
{
    return repository().acceptRecords(std::move(uids));
}

Future<QSet<QString>> CollectionService::declineRecords(QStringList uids)
{
    Future<QSet<QString>> declining = repository().declineRecords(std::move(uids));
    const QSet<QString> changed = co_await declining;
    if (!changed.isEmpty()) {
        Future<void> called = callListeners();
        co_await called;
        // Nothing else may sync before the undo window closes: the declines would wait
        // on the device until some later change.
        syncAfterHold();
    }
    co_return changed;
}

Future<QSet<QString>> CollectionService::undoDecline(QStringList uids)
{
    return toldIfAny(repository().undoDecline(std::move(uids)));
}

Future<CollectionRepository::ReviewOutcomes> CollectionService::flushReviewDecisions(QStringList acceptUids)
{
    return repository().flushReviewDecisions(std::nullopt, std::move(acceptUids));
}

Future<QHash<QString, RecordReviewState>> CollectionService::reviewStatesOf(QStringList uids)
{
    return repository().local().records().reviewStatesOf(std::move(uids));
}

// Without a user the answer is an empty set, given before the organisation is asked for. With a
// user but no workspace, the call itself throws.
Future<QSet<QString>> CollectionService::ownUnreviewedUids(std::optional<QString> collection)
{
    const std::optional<QString> user = me();
    if (!user)
        return Future<QSet<QString>>::ready({});
    return repository().local().records().ownUnreviewedUids(repository().currentOrganisation(), *user,
                                                            std::move(collection));
}

// An empty result can mean either that no user is signed in or that nothing of theirs awaits
// review.
Future<std::optional<utils::Instant>> CollectionService::oldestUnreviewedCreatedAt()
{
    const std::optional<QString> user = me();
    if (!user)
        return Future<std::optional<utils::Instant>>::ready(std::nullopt);
    return repository().local().records().oldestUnreviewedCreatedAt(repository().currentOrganisation(), *user);
}

Future<QSet<QString>> CollectionService::ownDraftRuns()
{
    const std::optional<QString> user = me();
    if (!user)
        return Future<QSet<QString>>::ready({});
    return repository().local().records().ownDraftRuns(repository().currentOrganisation(), *user);
}

Future<QHash<QString, int>> CollectionService::unreviewedCountsByCollection()
{
    const std::optional<QString> user = me();
    if (!user)
        return Future<QHash<QString, int>>::ready({});
    return repository().local().records().unreviewedCountsByCollection(repository().currentOrganisation(), *user);
}

Future<std::vector<Record>> CollectionService::recordsByRun(QString run, ReviewScope scope)
{
    return repository().local().records().byRun(std::move(run), std::move(scope));
}

Future<std::vector<Record>> CollectionService::recordsByConversation(QString conversation, ReviewScope scope)
{
    return repository().local().records().byConversation(std::move(conversation), std::move(scope));
}

// Overwrites the organisation in the query, so a caller cannot read from another workspace by
// setting it. countEntities does the same, which keeps a count and a list made from one query in
// the same workspace.
Future<std::vector<Record>> CollectionService::getEntities(EntityQuery query)
{
    query.organisation = repository().currentOrganisation();
    return repository().local().records().getEntities(std::move(query));
}

QStringList CollectionService::referencedContactUids(const Record& record)
{
    return CollectionRecordDataAccess::referencedContactUids(record);
}

Future<std::vector<Record>> CollectionService::recordsLinkedToContacts(QString collection, QSet<QString> contactUids,
                                                                       int limit, ReviewScope scope)
{
    // A coroutine, so that a missing workspace fails the answer rather than the call.
    Future<std::vector<Record>> read = repository().local().records().linkedToContacts(
        std::move(collection), std::move(contactUids), limit, repository().currentOrganisation(), std::move(scope));
    co_return co_await read;
}

Future<std::vector<Record>> CollectionService::recordsLinkedToEvents(QString collection, QStringList eventIds,
                                                                     QString roomId, ReviewScope scope)
{
    Future<std::vector<Record>> read = repository().local().records().linkedToEvents(
        std::move(collection), std::move(eventIds), repository().currentOrganisation(), std::move(roomId),
        std::move(scope));
    co_return co_await read;
}

Future<std::vector<Record>> CollectionService::recordsLinkedToRoom(QString collection, int limit, QString roomId,
                                                                   ReviewScope scope)
{
    Future<std::vector<Record>> read = repository().local().records().linkedToRoom(
        std::move(collection), limit, repository().currentOrganisation(), std::move(roomId), std::move(scope));
    co_return co_await read;
}

Future<int> CollectionService::countEntities(EntityQuery query)
{
    query.organisation = repository().currentOrganisation();
    return repository().local().records().countEntities(std::move(query));
}

// Takes the organisation from the caller and not from the current workspace. It adds up three
// lists without comparing them: 2 pushes, 1 accept and 0 rejects give 3, and a record in two of
// the lists counts twice. The lists are read one after another, so a change in between can show in
// one and not in another.
Future<int> CollectionService::unsentCount(QString organisation)
{
    CollectionRecordDataAccess& records = repository().local().records();
    Future<std::vector<Record>> pushes = records.getPendingPush(organisation);
    const std::size_t waiting = (co_await pushes).size();
    Future<QSet<QString>> accepts = records.pendingAcceptUids(organisation);
    const int accepted = int((co_await accepts).size());
    Future<QSet<QString>> rejects = records.pendingRejectUids(organisation);
    const int rejected = int((co_await rejects).size());
    co_return int(waiting) + accepted + rejected;
}

QSet<QString> CollectionService::declining() const
{
    return repository().declining().value();
}

// Each call gets a timer of its own, so two declines lead to two syncs. Ids come from the same
// counter as those of the save timers, which keeps them distinct in the shared set.
void CollectionService::syncAfterHold()
{
    const quint64 id = ++m_nextTimer;
    m_holdTimers.insert(id);
    async::Clock::schedule(kSyncAfterDecline, [this, id]() {
        // Removing the id both tests and uses it up: after a reset the set is empty, the removal
        // fails and no sync starts on a retired instance.
        if (!m_holdTimers.remove(id))
            return;
        async::detach(sync(), "CollectionService: sync after a decline failed");
    });
}

// --- fill offers ---

std::string CollectionService::fillOfferKey(const QString& organisation)
{
    return "fill_offer:" + organisation.toStdString();
}

// Offers are kept per organisation, under a key such as fill_offer:abc for the organisation abc.
// Without an offer an empty value is passed on for that key. Reading must build its key the same
// way and expects a JSON object.
Future<void> CollectionService::writeFillOffer(QString organisation, std::optional<QJsonObject> offer)
{
    repository();
    std::optional<database::KvValue> value;
    if (offer)
        value = *offer;
    return repository().local().writeKv(fillOfferKey(organisation), std::move(value));
}

Future<std::optional<QJsonObject>> CollectionService::readFillOffer(QString organisation)
{
    repository();
    return repository().local().readKv<QJsonObject>(fillOfferKey(organisation));
}

} // namespace pellum::collection
