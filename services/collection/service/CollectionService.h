#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/async/SequentialLock.h"
#include "core/lifecycle/Listener.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/collection/service/FieldIndex.h"
#include "services/collection/service/SchemaSavedRemotelyError.h"
#include "services/collection/models/CollectionViewPreference.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellum::collection {

class FileSchemaField;

//! \brief What `CollectionService::searchCollections` found.
struct CollectionSearchAnswer
{
    std::vector<Collection> collections;
    std::vector<RecordSearchHit> records;
};

//! \brief The one facade through which screens, the extraction runner and the assistant
//! read and change the current workspace's collections and records.
//!
//! It keeps the workspace's collections and their saved views in memory, replaced as a
//! whole by each reload (a reader never sees a half-filled cache), and calls its named
//! listeners after every change others must see, once the reload that follows the change
//! is done. Storage and synchronisation go to the collection repository.
//!
//! Collection and schema-field changes write the backend first and only then the device
//! (the local rows as upserts by uid): a failing backend call leaves the device as it was
//! and reaches the caller, and a retry of the same change never clashes on a key.
//!
//! Built by its holder (`CollectionObjects`) over the holder's current repository; `reset`
//! has the holder let it go together with the collection repositories, so the next use
//! builds a fresh, uninitialised service that binds its own callbacks again.
class CollectionService : public lifecycle::Wipe, public lifecycle::Reset, public lifecycle::ServiceListener
{
public:
    //! What the service needs of the rest of the program; every port is required.
    struct Ports
    {
        //! Starts the currency, workspace and user services.
        std::function<Future<void>()> startNeighbours;
        //! Registers a callback the workspace service awaits whenever the current
        //! workspace is set or changed.
        std::function<void(const std::string& name, std::function<Future<void>()>)> onWorkspaceChanged;
        //! Registers a callback run after each reload of the user and the members.
        std::function<void(const std::string& name, std::function<void()>)> onMembersReloaded;
        //! The current collection repository.
        std::function<CollectionRepository&()> repository;
        //! Called by `reset` with this instance: its holder lets it go with both
        //! repositories.
        std::function<void(const CollectionService*)> retire;
    };

    static constexpr const char* kNoOrganisation = "No organisation is currently selected";
    static constexpr const char* kNoOrganisationAtStart =
        "Current Organisation must be selected to initialize EntityService.";

    //! How long after a decline its sync starts: past the repository's hold, so the
    //! decline goes with it unless it was undone.
    static constexpr async::Clock::Duration kSyncAfterDecline{7000};
    //! Saves made while the sync of earlier saves runs are sent by one more sync, which
    //! starts once the saves pause this long, or at the latest kSaveBurstWait after the
    //! one before ended: fast edits of a record go out in one or two turns. Saves made
    //! together (one ending while others are still being written) wait for no pause: their
    //! sync starts as the first of them ends.
    static constexpr async::Clock::Duration kSaveBurstPause{250};
    static constexpr async::Clock::Duration kSaveBurstWait{2000};

    //! ArgumentError when a required port is unset.
    explicit CollectionService(Ports ports);

    //! The repository the service works on (the holder's current one).
    CollectionRepository& repository() const { return m_ports.repository(); }

    // --- cache ---

    //! Runs a full synchronisation; after a change, reloads the cache and calls the
    //! listeners. Answers whether anything changed.
    Future<bool> sync();
    //! A copy of the cached collections, in the store's order.
    std::vector<Collection> types() const { return m_collections; }
    //! The first cached field with \a uid (collections in cache order, fields in schema
    //! order), from an index kept with the cache. StateError "Field not found: <uid>".
    SchemaFieldPtr findField(const QString& uid) const;
    //! What the signed-in user sees: reviewed records and their own drafts; reviewed
    //! records only when nobody is signed in.
    ReviewScope mine() const;
    //! The signed-in backend user's id, or none: its repository's `actor`.
    std::optional<QString> me() const;
    std::optional<CollectionViewPreference> viewPreference(const QString& collectionUid) const;
    //! Answered at once from memory; stored in the background, where a failure is logged.
    Future<void> saveViewPreference(QString collectionUid, std::optional<QString> layout = std::nullopt,
                                    std::optional<QStringList> tableHidden = std::nullopt,
                                    std::optional<QStringList> galleryVisible = std::nullopt);
    //! Reloads the cache from the store, one reload at a time in order. StateError
    //! "No organisation is currently selected" keeps the cache as it was.
    Future<void> refreshData();
    //! True while a reload runs or waits (a sync that changed something reloads when it ends).
    bool isReloading() const { return m_reloadLock.isBusy(); }

    // --- collections and schema fields ---

    Future<Collection> createCollection(Collection collection);
    //! An empty list answers at once, without a backend call.
    Future<std::vector<Collection>> createCollections(std::vector<Collection> collections);
    Future<Collection> updateCollection(Collection collection);
    //! The stored collection \a uid with only \a changes applied, pushed and stored. The
    //! service's collection writes run one after another and this one reads the copy the
    //! writes before it stored, so two quick edits of different settings both stay.
    //! StateError when no such collection is stored.
    Future<Collection> editCollection(QString uid, Collection::Changes changes);
    //! The stored collection \a uid's fields numbered in the order of \a fieldUids (fields
    //! it does not name follow in their stored order) and stored as updateCollectionSchema
    //! stores changed fields; nothing is written when no index changes. Read and written in
    //! turn, as editCollection.
    Future<Collection> reorderFields(QString uid, QStringList fieldUids);
    //! Deletes on the backend first and then on this device; a failure leaves both.
    Future<void> deleteCollection(QString uid);
    //! The collection with \a removed fields dropped, \a changed ones replaced (by uid)
    //! and \a added ones appended; indexes are the caller's. A failing backend call
    //! reaches the caller as it is; a failing local write after the backend took the
    //! change raises SchemaSavedRemotelyError.
    Future<Collection> updateCollectionSchema(Collection collection, std::vector<SchemaFieldPtr> added,
                                              QStringList removed, std::vector<SchemaFieldPtr> changed);
    //! Reads the workspace's collections changed on the backend into this device, then
    //! reloads and calls the listeners.
    Future<void> refreshCollections();
    //! Per field uid, the distinct records of \a collection in \a scope holding a value in
    //! it; fields nobody holds are absent; an empty list answers at once.
    Future<QHash<QString, int>> countHolding(QString collection, QStringList fields, ReviewScope scope);
    //! Per location field uid, the records of \a collection in \a scope with coordinates
    //! there; an empty list answers at once.
    Future<QHash<QString, int>> countPositioned(QString collection, QStringList fields, ReviewScope scope);
    //! The records of \a collection in \a scope whose value of \a field holds \a option.
    Future<int> countHoldingOption(QString collection, QString field, QString option, ReviewScope scope);
    //! The records of \a collection in \a scope whose files in \a field (with its new
    //! settings) no longer fit it.
    Future<QSet<QString>> holdingMisfitFiles(QString collection, std::shared_ptr<const FileSchemaField> field,
                                             ReviewScope scope);
    //! Every option value the records of \a collection in \a scope hold in \a field: single
    //! values and the elements of stored lists.
    Future<QSet<QString>> heldOptionValues(QString collection, QString field, ReviewScope scope);
    //! The records of \a collection in \a scope drafted from chats that lack a value row for
    //! one of \a fields or hold one of \a staleOptions' values in that field, latest
    //! activity first.
    Future<std::vector<Record>> recordsNeedingRefill(QSet<QString> fields, QString collection, ReviewScope scope,
                                                     QHash<QString, QStringList> staleOptions);
    Future<SchemaFieldPtr> createSchemaField(SchemaFieldPtr field);
    Future<SchemaFieldPtr> updateSchemaField(SchemaFieldPtr field);
    //! Nothing happens when no such field is stored.
    Future<void> deleteSchemaField(QString uid);

    //! Saves each record of \a recordUids (as `mine` shows it) whose value of \a field
    //! holds files that no longer fit the field, with that value fitted to it. A failure
    //! does not stop the others; the first one is raised after the last record.
    Future<void> trimFiles(std::shared_ptr<const FileSchemaField> field, QSet<QString> recordUids);

    // --- records ---

    //! writeRecord, then recordsWritten.
    Future<Record> saveRecord(Record record, std::optional<QSet<QString>> changedFields = std::nullopt);
    //! Stamps the record as created (by its own creator, else the signed-in member) or as
    //! updated over the stored row, and stores it for the next push. Calls no listener and
    //! starts no sync: batches call recordsWritten once at their end.
    Future<Record> writeRecord(Record record, std::optional<QSet<QString>> changedFields = std::nullopt);
    //! Calls the listeners, then starts a sync without waiting for it (while the sync of
    //! earlier saves runs, one more follows it; see kSaveBurstPause).
    Future<void> recordsWritten();
    Future<void> deleteRecord(Record record);
    Future<QSet<QString>> refreshRecords(QSet<QString> uids);
    Future<QSet<QString>> applyServerRecords(std::vector<Json> rows,
                                             std::function<void(QSet<QString>)> onSkipped = {});
    //! The stored row whatever its review or deletion state.
    Future<std::optional<Record>> getAnyByUid(QString uid);

    // --- review decisions ---

    Future<QSet<QString>> acceptRecords(QStringList uids);
    Future<QSet<QString>> declineRecords(QStringList uids);
    Future<QSet<QString>> undoDecline(QStringList uids);
    Future<CollectionRepository::ReviewOutcomes> flushReviewDecisions(QStringList acceptUids);
    //! The review state of each of \a uids that has a row.
    Future<QHash<QString, RecordReviewState>> reviewStatesOf(QStringList uids);
    // The signed-in user's drafts in the current workspace; empty when nobody is signed in.
    Future<QSet<QString>> ownUnreviewedUids(std::optional<QString> collection = std::nullopt);
    Future<std::optional<utils::Instant>> oldestUnreviewedCreatedAt();
    //! The runs that made the signed-in user's live drafts; empty when nobody is signed in.
    Future<QSet<QString>> ownDraftRuns();
    Future<QHash<QString, int>> unreviewedCountsByCollection();
    //! The live records of a run, or of a conversation, that \a scope shows.
    Future<std::vector<Record>> recordsByRun(QString run, ReviewScope scope);
    Future<std::vector<Record>> recordsByConversation(QString conversation, ReviewScope scope);
    //! A page of the current workspace's records (the query's workspace is set here).
    Future<std::vector<Record>> getEntities(EntityQuery query);
    //! The contact uids that \a record's contact and several-contacts values refer to, in
    //! value order.
    static QStringList referencedContactUids(const Record& record);
    //! The current workspace's live records of \a collection in \a scope that hold a value
    //! referring to one of \a contactUids: latest activity first, then by uid; at most
    //! \a limit; nothing for an empty set.
    Future<std::vector<Record>> recordsLinkedToContacts(QString collection, QSet<QString> contactUids, int limit,
                                                        ReviewScope scope);
    //! The current workspace's live records of \a collection in \a scope with a chat for one
    //! of \a eventIds of \a roomId, each once (the ids asked 50 at a time); nothing for an
    //! empty list.
    Future<std::vector<Record>> recordsLinkedToEvents(QString collection, QStringList eventIds, QString roomId,
                                                      ReviewScope scope);
    //! The current workspace's live records of \a collection in \a scope with a chat link
    //! into \a roomId: latest activity first, then by uid; at most \a limit.
    Future<std::vector<Record>> recordsLinkedToRoom(QString collection, int limit, QString roomId, ReviewScope scope);
    //! The number of the current workspace's records the query selects (the query's
    //! workspace is set here; its scope defaults to reviewed records only).
    Future<int> countEntities(EntityQuery query);
    //! The cached collections whose name or description holds the trimmed \a query
    //! (ignoring case), by name, at most \a limit; and at most \a limit full-text hits of
    //! the current workspace's live records that \a scope shows and that wait for no
    //! decline, best first. Nothing for a blank query; StateError kNoOrganisation without
    //! a workspace (CollectionSearch.cpp).
    Future<CollectionSearchAnswer> searchCollections(QString query, int limit, ReviewScope scope);
    //! What of \a organisation has not reached the backend yet: records waiting for a
    //! push and review decisions waiting to be sent.
    Future<int> unsentCount(QString organisation);
    //! Starts a sync kSyncAfterDecline from now, unless reset comes first.
    void syncAfterHold();
    //! Starts a sync without waiting for it.
    void startSync();
    //! The sync of saved records: started now, or after the one running.
    void syncAfterSave();
    Future<void> runSaveSync();
    //! One more save sync once the saves pause: after the running one, if any.
    void syncWhenSavesPause();
    //! Starts the next save sync once the saves have paused (see kSaveBurstPause).
    void startSaveSyncWhenPaused(quint64 timer, async::Clock::Duration endedAt);
    //! The uids whose decline waits to be sent.
    QSet<QString> declining() const;

    // --- fill offers ---

    static std::string fillOfferKey(const QString& organisation);
    //! Stores the offer, or removes it for none.
    Future<void> writeFillOffer(QString organisation, std::optional<QJsonObject> offer);
    Future<std::optional<QJsonObject>> readFillOffer(QString organisation);

    //! Forgets every hold timer and retires the service with both repositories.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    //! The reload's body, run on the reload lock.
    Future<void> reloadNow();
    //! Reload, then listeners.
    Future<void> changed();
    //! The collection upserted on the backend, then its row and fields upserted here, the
    //! cache reloaded and the listeners called.
    Future<Collection> writeCollection(Collection collection);
    // The bodies of the writes, each run on the write lock: no listener is called there, so
    // a listener that writes again cannot wait on itself.
    Future<Collection> pushAndStore(Collection collection);
    Future<Collection> editStored(QString uid, Collection::Changes changes);
    Future<Collection> reorderStored(QString uid, QStringList fieldUids);
    Future<Collection> reshapeNow(Collection collection, std::vector<SchemaFieldPtr> added, QStringList removed,
                                  std::vector<SchemaFieldPtr> changedFields);
    using FieldsChange = std::function<std::vector<SchemaFieldPtr>(std::vector<SchemaFieldPtr>)>;
    //! Upserts the stored collection on the backend with its fields changed by \a change
    //! and answers what it pushed; nothing is written here. StateError when no such
    //! collection is stored.
    Future<Collection> pushReshaped(QString collectionUid, FieldsChange change);
    using FieldPlace = std::function<std::vector<SchemaFieldPtr>(std::vector<SchemaFieldPtr>, const SchemaFieldPtr&)>;
    //! The collection pushed with \a field put in by \a place, then the field's row
    //! upserted, the cache reloaded and the listeners called.
    Future<SchemaFieldPtr> writeSchemaField(SchemaFieldPtr field, FieldPlace place);
    Future<Collection> placeField(SchemaFieldPtr field, FieldPlace place);
    Future<Collection> dropField(QString collectionUid, QString fieldUid);
    //! The local rows of a schema change the backend already holds.
    Future<void> storeSchemaChange(Collection updated, std::vector<SchemaFieldPtr> added, QStringList removed,
                                   std::vector<SchemaFieldPtr> changedFields);
    //! Calls the listeners when \a changes answers any uid.
    Future<QSet<QString>> toldIfAny(Future<QSet<QString>> changes);
    //! The stored collection with its fields, or none.
    Future<std::optional<Collection>> storedCollection(QString uid);
    //! The same; StateError when no such collection is stored.
    Future<Collection> requireStored(QString uid);
    //! The collection row and each of its fields as upserts.
    Future<void> storeCollection(Collection collection);

    Ports m_ports;
    std::vector<Collection> m_collections;
    FieldIndex m_fieldIndex;
    std::vector<std::pair<QString, CollectionViewPreference>> m_preferences;
    SequentialLock<void> m_reloadLock;
    //! The collection and schema writes, one at a time.
    SequentialLock<Collection> m_writes;
    //! Ids of the hold timers still to fire; a timer whose id is gone does nothing.
    QSet<quint64> m_holdTimers;
    quint64 m_nextTimer = 0;
    //! Set once reset has retired this instance.
    bool m_retired = false;
    //! Whether a save sync runs or waits for the saves to pause, whether records were
    //! saved since it started, and when the last save was.
    enum class SaveSync { idle, running, waiting };
    SaveSync m_saveSync = SaveSync::idle;
    bool m_savedSinceSaveSync = false;
    //! The hold timer of the save sync that waits for the saves to pause.
    quint64 m_saveSyncTimer = 0;
    //! Saves started and not yet written.
    int m_savesWriting = 0;
    async::Clock::Duration m_lastSave{0};
};

} // namespace pellum::collection
