#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/data/repository/SyncCursor.h"
#include "services/collection/data/tables/RemovedRecord.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/Record.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

class LocalCollectionRepository;
class RemoteCollectionRepository;
class RecordResolver;
class UnitsDirectory;

//! \brief Where the files of records live on the device and in the upload queue.
class RecordFileStore
{
public:
    virtual ~RecordFileStore() = default;
    //! The local folder of the storage bucket "organisations".
    virtual QString bucketFolder() const = 0;
    //! Drops the queued uploads whose path starts with \a prefix, except those in \a keep.
    virtual Future<void> cancelUploadsUnder(QString prefix, QSet<QString> keep) = 0;
};

//! \brief The one object that keeps the collection tables in step with the backend: a
//! local part (LocalCollectionRepository) and a remote part (RemoteCollectionRepository).
//!
//! One process-wide instance, built by the first `instance` with its arguments (later
//! calls ignore theirs). A wipe empties the local tables and every cursor, then drops
//! the instance with its local and remote parts; the next use builds fresh ones.
//!
//! Record pulls resume from cursors of server times kept per workspace in the
//! collection settings table, 120 s earlier; collections and their deletion events
//! resume from cursors of the server times they carried, so a device clock that runs
//! ahead or behind never hides a change.
class CollectionRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! Awaited after synchronised data changed (the collection service reloads its cache).
    using OnChanged = std::function<Future<void>()>;
    //! Called for each server row given up, with the row's uid and the reason.
    using Skip = std::function<void(const QString& uid, std::exception_ptr error)>;

    //! What the repository works with besides its two arguments; an unset part takes
    //! the program's own.
    struct Collaborators
    {
        //! Default: ServiceRecordResolver over the program's services and `units`.
        std::shared_ptr<RecordResolver> resolver;
        //! The unit types that number fields name are checked against it; without one
        //! every unit type passes.
        std::shared_ptr<UnitsDirectory> units;
        //! Default: the file service's upload queue and storage folders.
        std::shared_ptr<RecordFileStore> files;
        //! Default: the current workspace of the account services.
        std::function<std::optional<QString>()> currentOrganisation;
        //! A row of a pull given up (logged already). Default: error tracking.
        Skip reportSkipped;
    };

    //! What resolving server rows gives: the rows that parsed, in row order, and the uids
    //! of rows that could not be resolved but carry "deleted_on" (removed as tombstones).
    struct Resolved
    {
        std::vector<Record> records;
        QSet<QString> tombstones;
    };

    //! What applying server records changed.
    struct Applied
    {
        QSet<QString> changed;
        std::vector<RemovedRecord> removed;
    };

    static constexpr int kRecordsPageSize = 500;
    static constexpr int kDeletionsPageSize = 500;

    static CollectionRepository& instance(OnChanged onChanged = {}, Record::FieldLookup findField = {},
                                          Collaborators collaborators = {});
    static bool exists();

    LocalCollectionRepository& local() const;
    RemoteCollectionRepository& remote() const;
    const Record::FieldLookup& findField() const { return m_findField; }
    //! The user uid of the signed-in member (the updater of saved records); none when
    //! nobody is signed in.
    std::optional<QString> actor() const;
    //! The current workspace; StateError "No organisation is currently selected".
    QString currentOrganisation() const;

    // The locks of the synchronisation turns (first in first out), of the pulls (waiting
    // callers get the newest pull's result) and of the pushes.
    SequentialLock<bool>& syncTurnLock() { return m_syncTurnLock; }
    SequentialLock<bool>& collectionsAndRecordsLock() { return m_collectionsAndRecordsLock; }
    SequentialLock<bool>& recordsLock() { return m_recordsLock; }
    SequentialLock<void>& pushLock() { return m_pushLock; }

    // --- collections ---

    //! Stores the current workspace's collections and fields changed since its
    //! collections cursor and applies its collection deletion events since the deletions
    //! cursor, then purges the files of deleted collections. True when the backend
    //! reported any collection or deletion event. Run by the synchronisation turns and
    //! once by a pull that meets an unknown collection or field.
    Future<bool> syncCollections();
    //! One backend call for all; the answer stored with its fields in one transaction.
    Future<std::vector<Collection>> createCollections(std::vector<Collection> collections);
    Future<void> upsertCollection(Collection collection);
    Future<void> deleteCollection(QString uid);
    //! Removes the collection with its records, values, search rows and fields in one
    //! transaction, then its queued uploads and local folder.
    Future<void> deleteCollectionLocally(Collection collection);

    // --- resolution ---

    //! The rows that resolve against the collections, workspaces, currencies and units,
    //! syncing each missing kind at most once. A row given up goes to \a skip (with its
    //! "uid" and the reason) or, without \a skip, fails the whole call; a given-up row
    //! carrying "deleted_on" is a tombstone instead. A value of a field still unknown
    //! after the collections were synced is dropped with a log line.
    Future<Resolved> resolveRows(std::vector<Json> rows, bool orgsFetched, Skip skip, bool typesFetched);

    // --- pull ---

    static std::string recordsCursorKey(const QString& organisation);
    static std::string recordDeletionsCursorKey(const QString& organisation);
    static std::string collectionsCursorKey(const QString& organisation);
    static std::string collectionDeletionsCursorKey(const QString& organisation);
    Future<std::optional<SyncCursor>> readCursor(std::string key);

    //! Pulls the current workspace's changed records, then its record deletions, each page
    //! stored together with its cursor; awaits onChanged after a change. A row that stays
    //! unresolvable after its one sync is skipped, logged and reported. Run by the
    //! synchronisation turns; \a typesFetched: the turn synced the collections already.
    Future<bool> pullRecords(bool orgsFetched = false, bool typesFetched = false);
    //! Applies server rows fetched elsewhere; unreadable rows are logged, skipped and
    //! handed to \a onSkipped. The uids whose local row changed.
    Future<QSet<QString>> applyServerRecords(std::vector<Json> rows,
                                             std::function<void(QSet<QString>)> onSkipped = {});
    //! Reads \a uids again from the backend and applies them; a uid the backend does not
    //! return is left alone. No request for an empty set.
    Future<QSet<QString>> refreshRecords(QSet<QString> uids);

    //! Writes \a records over the local rows (inside the caller's transaction when it holds
    //! one), keeping unpushed edits and pending decisions.
    Future<Applied> applyServerRecordsNow(std::vector<Record> records, QSet<QString> tombstones);
    //! The local row that keeps the device's unpushed edits and takes the rest from \a server.
    static Record mergeIntoDirty(const Record& local, const Record& server);
    //! Equal in everything a pull writes, times in whole seconds.
    static bool sameRecord(const Record& a, const Record& b);
    //! Removes the local files of \a removed rows that no live record still references,
    //! with their queued uploads; logs and goes on after a failure.
    Future<void> purgeLocalFiles(std::vector<RemovedRecord> removed);
    //! The tombstones removed (declines kept), then their files purged.
    Future<std::vector<RemovedRecord>> applyTombstones(QSet<QString> uids, bool keepDeclines = true);

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    CollectionRepository(OnChanged onChanged, Record::FieldLookup findField, Collaborators collaborators);

    //! The stored cursor of \a key looked back, or none.
    Future<std::optional<SyncCursor>> resumeFrom(std::string key);
    //! syncCollections, then onChanged when it reported a change.
    Future<void> syncCollectionsOnce();
    Future<bool> pullRecordPages(QString organisation, bool orgsFetched, bool typesFetched);
    Future<bool> pullTombstonePages(QString organisation);
    //! A page's rows, then its cursor (inside the page's transaction).
    Future<void> storePage(std::vector<Record> records, QSet<QString> tombstones, std::string key, SyncCursor cursor,
                           std::shared_ptr<Applied> applied);
    Future<void> storeDeletions(QSet<QString> uids, std::string key, SyncCursor cursor,
                                std::shared_ptr<std::vector<RemovedRecord>> removed);
    //! Stores \a cursor under \a key unless the stored one is not earlier.
    Future<void> advanceCursor(std::string key, SyncCursor cursor);
    Future<void> purgeRecordFiles(RemovedRecord removed);
    Future<void> purgeCollectionFiles(Collection collection);
    //! Stores the collection's fields (known kinds updated or inserted, unknown kinds
    //! upserted as read) and deletes those of \a storedUids it no longer has.
    Future<void> applyFields(Collection collection, QSet<QString> storedUids);
    //! The rows of a collection sync, then its cursors (inside its transaction).
    Future<void> storeCollections(std::vector<Collection> remote, std::vector<Json> events, QString organisation,
                                  std::shared_ptr<std::vector<Collection>> deleted);
    Future<void> storeCreated(std::vector<Collection> created);
    Future<void> deleteCollectionRows(Collection collection);
    Future<void> checkUnitTypes(const std::vector<Collection>& collections);
    //! Logs and reports a row given up by a pull.
    void skippedByPull(const QString& uid, std::exception_ptr error);

    OnChanged m_onChanged;
    Record::FieldLookup m_findField;
    Collaborators m_collaborators;
    SequentialLock<bool> m_syncTurnLock;
    SequentialLock<bool> m_collectionsAndRecordsLock{{.clearQueueOnAdd = true}};
    SequentialLock<bool> m_recordsLock{{.clearQueueOnAdd = true}};
    SequentialLock<void> m_pushLock;
};

} // namespace pellum::collection
