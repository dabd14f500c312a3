#pragma once

#include "core/async/Clock.h"
#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/data/repository/AnsweredDecisions.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/collection/data/repository/RecordFileStore.h"
#include "services/files/models/FileStorage.h"
#include "services/collection/data/repository/SyncCursor.h"
#include "services/collection/data/tables/RemovedRecord.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/Record.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

class CollectionAnalytics;
class LocalCollectionRepository;
class RemoteCollectionRepository;
class RemoteStorage;
class RecordResolver;
class UnitsDirectory;

//! \brief The one object that keeps the collection tables in step with the backend: a
//! local part (LocalCollectionRepository) and a remote part (RemoteCollectionRepository).
//!
//! Built by its holder (`CollectionObjects`) over the holder's current local part. A wipe
//! empties the local tables and every cursor, then resets: the holder lets the instance go
//! with its local part, and the next use builds fresh ones. The remote part is its own,
//! made with it.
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
        //! Default: ServiceRecordResolver over the program's services and `units`, which
        //! looks a server row's collection up in the cached collections of `environment`.
        std::shared_ptr<RecordResolver> resolver;
        //! The collection wiring's environment: its units are the ones a pushed number keeps
        //! and a pulled one is compared with. Unset: a new environment's (no collections, no
        //! units).
        std::shared_ptr<const CollectionEnvironment> environment;
        //! The unit types that number fields name are checked against it; without one
        //! every unit type passes.
        std::shared_ptr<UnitsDirectory> units;
        //! The files area's objects the program's own `files` and `storage` go through;
        //! without them those fail as they would before the file roots are known.
        files::FileStorage fileStorage;
        //! Default: the upload queue and storage folders of `fileStorage`.
        std::shared_ptr<RecordFileStore> files;
        //! The backend the remote part goes through, the signed-in member (`actor`) and
        //! what `currentOrganisation` defaults to: its current workspace. Its empty parts
        //! keep their defaults (`AccountsEnvironment::completed`): without a backend or a
        //! settings store, the backend calls or the current workspace fail with StateError,
        //! and nobody is signed in.
        user::AccountsEnvironment accounts;
        //! Default: the current workspace of `accounts`.
        std::function<std::optional<QString>()> currentOrganisation;
        //! A row of a pull given up (logged already). Default: error tracking.
        Skip reportSkipped;
        //! Uploads and deletes stored objects. Default: FileRemoteStorage over `fileStorage`.
        std::shared_ptr<RemoteStorage> storage;
        //! Where push refusals and synced decisions are reported. Default: a recorder of its
        //! own (RecordingCollectionAnalytics), which logs each event.
        std::shared_ptr<CollectionAnalytics> analytics;
        //! A push that failed other than by a refusal. Default: error tracking.
        std::function<void(std::exception_ptr)> reportError;
        //! Awaited before a full synchronisation: the start of the currency and units
        //! services. Default: nothing to wait for.
        std::function<Future<void>()> startReferenceData;
    };

    //! Record uid -> the local revision one push run sent.
    using Attempted = QHash<QString, int>;
    //! Record uid -> the text of its last failed push.
    using PushErrors = QHash<QString, QString>;
    using ReviewOutcomes = QHash<QString, RecordReviewOutcome>;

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
    //! Record uids per decision call.
    static constexpr int kDecisionSlice = 200;
    //! How long a decline waits on this device before it is sent (unless forced).
    static constexpr async::Clock::Duration kDeclineHold{6000};
    static constexpr int kDeletionsPageSize = 500;

    struct Dependencies
    {
        //! Awaited after synchronised data changed. Optional: unset, nothing is awaited.
        OnChanged onChanged;
        //! Optional: unset, every field is unknown (StateError "Field not found: <uid>").
        Record::FieldLookup findField;
        //! The current local part. Required.
        std::function<LocalCollectionRepository&()> local;
        Collaborators collaborators;
        //! Called by `reset` with this instance: its holder lets it go with its local part.
        //! Required.
        std::function<void(const CollectionRepository*)> retire;
    };

    //! ArgumentError when a required dependency is unset.
    explicit CollectionRepository(Dependencies dependencies);
    ~CollectionRepository() override;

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
    //! What runs when a push left edits made during it unsent; without it a records turn
    //! follows at once. The collection service sends them once the saves pause.
    void setUnsentAfterPush(std::function<void()> handler) { m_unsentAfterPush = std::move(handler); }
    SequentialLock<bool>& syncTurnLock() { return m_syncTurnLock; }
    SequentialLock<bool>& collectionsAndRecordsLock() { return m_collectionsAndRecordsLock; }
    SequentialLock<bool>& recordsLock() { return m_recordsLock; }
    SequentialLock<bool>& pushLock() { return m_pushLock; }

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
    //! stored together with its cursor; awaits onChanged after a change. A page naming a
    //! collection or field the device does not hold syncs the collections once, even when
    //! its turn synced them before the page was read; a row that stays unresolvable after
    //! that is skipped, logged and reported. Run by the synchronisation turns.
    Future<bool> pullRecords(bool orgsFetched = false);
    //! Applies server rows fetched elsewhere; unreadable rows are logged, skipped and
    //! handed to \a onSkipped. The uids whose local row changed.
    Future<QSet<QString>> applyServerRecords(std::vector<Json> rows,
                                             std::function<void(QSet<QString>)> onSkipped = {});
    //! Reads \a uids again from the backend and applies them; a uid the backend does not
    //! return is left alone. No request for an empty set.
    Future<QSet<QString>> refreshRecords(QSet<QString> uids);

    //! Writes \a records over the local rows (inside the caller's transaction when it holds
    //! one), keeping unpushed edits and pending decisions. With \a readAt (the count of review
    //! decisions the backend had answered when the rows were asked for), a row whose decision
    //! was answered after that is left alone: it may hold the record as it was before the
    //! decision, and the next pull brings it anew.
    Future<Applied> applyServerRecordsNow(std::vector<Record> records, QSet<QString> tombstones,
                                          std::optional<quint64> readAt = std::nullopt);
    //! The local row that keeps the device's unpushed edits and takes the rest from \a server.
    static Record mergeIntoDirty(const Record& local, const Record& server);
    //! Equal in everything a pull writes, times in whole seconds, values as they would be
    //! stored with \a environment's units.
    static bool sameRecord(const Record& a, const Record& b, const CollectionEnvironment& environment);
    //! Removes the local files of \a removed rows that no live record still references,
    //! with their queued uploads; logs and goes on after a failure.
    Future<void> purgeLocalFiles(std::vector<RemovedRecord> removed);
    //! The tombstones removed (declines kept), then their files purged.
    Future<std::vector<RemovedRecord>> applyTombstones(QSet<QString> uids, bool keepDeclines = true);

    // --- saving and pushing (CollectionRepositoryPush.cpp) ---

    //! Stores \a record and marks it for a push: as a new row with all its values, or over
    //! the stored row with \a changedFields (field uids, "__reference", "__chats"; none:
    //! everything) taking the edit and the rest kept. A changed field the record no longer
    //! holds loses its value row, and its push clears it on the backend. Files are staged
    //! at their storage place first. A row the user declined is answered unchanged.
    Future<Record> saveRecord(Record record, std::optional<QSet<QString>> changedFields = std::nullopt);
    //! Marks a reviewed record deleted for the next push; an unreviewed draft is declined
    //! instead: true when that decline touched it.
    Future<bool> deleteRecord(Record record);
    //! The stored row with the edited parts of \a edited (\a changed) over it.
    static Record withEditedFields(const Record& stored, const Record& edited, const QSet<QString>& changed);
    //! Sends the workspace's review decisions (declines past their hold), then pushes each
    //! waiting record, noting its revision in \a attempted. True when anything changed.
    //! Runs on the caller's push lock. Default workspace: the current one.
    Future<bool> pushPendingRecords(std::shared_ptr<Attempted> attempted, std::optional<QString> orgUid = std::nullopt);
    //! Published anew on every change.
    NotifiedValue<PushErrors>& pushErrors() { return m_pushErrors; }

    // --- review decisions (CollectionRepositoryDecisions.cpp) ---

    Future<QSet<QString>> acceptRecords(QStringList uids);
    Future<QSet<QString>> declineRecords(QStringList uids);
    //! Takes back the declines of \a uids that are not being sent.
    Future<QSet<QString>> undoDecline(QStringList uids);
    //! Sends the workspace's decisions now, declines without their hold; with
    //! \a acceptUids only those accepts (awaiting a send that has them in flight), and an
    //! accept already confirmed earlier answers "already".
    Future<ReviewOutcomes> flushReviewDecisions(std::optional<QString> organisation = std::nullopt,
                                                std::optional<QStringList> acceptUids = std::nullopt);
    //! The current workspace's uids whose decline waits to be sent; replaced on change.
    NotifiedValue<QSet<QString>>& declining() { return m_declining; }

    // --- synchronisation turns (CollectionRepositoryTurns.cpp) ---

    //! Collections, records and deletions, then decisions and pushes; true when anything
    //! changed. A pull error is raised here while the push of the same turn still runs.
    //! A sync asked for while a full turn waits behind the running one joins that turn
    //! (which has not read anything yet, so it pushes what was saved before the ask) and
    //! answers its result: a burst of saves costs the running turn and one more.
    Future<bool> sync();
    //! Records and deletions, then decisions and pushes.
    Future<bool> syncRecords();
    //! Sends what waits for \a organisation before it is left: its decisions without the
    //! hold, then its records; the first failure is raised after both were tried.
    Future<void> flushOrganisation(QString organisation);

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:

    //! The stored cursor of \a key looked back, or none.
    Future<std::optional<SyncCursor>> resumeFrom(std::string key);
    //! syncCollections, then onChanged when it reported a change.
    Future<void> syncCollectionsOnce();
    Future<bool> pullRecordPages(QString organisation, bool orgsFetched);
    Future<bool> pullTombstonePages(QString organisation);
    //! A page's rows, then its cursor (inside the page's transaction).
    Future<void> storePage(std::vector<Record> records, QSet<QString> tombstones, std::string key, SyncCursor cursor,
                           std::shared_ptr<Applied> applied, quint64 readAt);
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

    // Push.
    Future<void> stageFiles(std::vector<FieldValuePtr> values);
    //! The body of saveRecord, inside its write turn: the stored row read, then the record
    //! written as a new row or as an edit of it.
    Future<void> saveNow(Record record, std::optional<QSet<QString>> changed, std::shared_ptr<std::optional<Record>> result);
    //! The edit of the stored row \a stored, inside its transaction.
    Future<void> saveEdit(Record record, std::optional<QSet<QString>> changed, Record stored,
                          std::shared_ptr<std::optional<Record>> result);
    Future<void> deleteNow(Record record, std::shared_ptr<int> outcome);
    //! What one push sent (the row with its files uploaded) and what the backend answered.
    struct SentRecord
    {
        Record sending;
        RecordPushResult result;
    };
    //! Uploads the row's files and pushes it; writes nothing here but the files' values.
    Future<SentRecord> sendRecord(Record row);
    //! Takes in the backend's answer to the push of \a row: its number learnt, its files
    //! gone from storage, the row marked pushed, or removed when the backend has it no more.
    Future<bool> applyPushed(Record row, SentRecord sent);
    //! The row with its files uploaded (each value written back at the row's revision).
    Future<Record> uploadFiles(Record row);
    Future<bool> deleteRemoteFiles(Record row, bool allFiles);
    Future<void> handlePushFailure(Record row, std::exception_ptr error, std::shared_ptr<bool> changed);
    void setPushError(const QString& uid, std::optional<QString> text);
    void logPushRefused(const QString& uid, const std::string& code);
    CollectionAnalytics& analytics() const;
    RemoteStorage& storage() const;

    // Decisions.
    struct DecisionPlan;
    template<typename T>
    Future<T> inDecisionTurn(std::function<Future<T>()> action);
    Future<QSet<QString>> undoDeclineNow(QStringList uids);
    Future<ReviewOutcomes> sendDecisions(QString organisation, bool force, std::optional<QStringList> acceptUids);
    Future<void> chooseDecisions(QString organisation, bool force, std::optional<QStringList> acceptUids,
                                 async::Clock::Duration now, std::shared_ptr<DecisionPlan> plan);
    Future<void> sendSlices(std::shared_ptr<DecisionPlan> plan, bool rejects);
    Future<void> applyAcceptOutcome(RecordReviewResult result);
    Future<void> applyRejectOutcome(RecordReviewResult result);
    Future<void> restoreReviewed(QString uid, std::shared_ptr<const Json> record);
    //! A decision the backend answered as settled otherwise: the mark cleared, then the
    //! backend's copy (the answer's row, else a re-read) applied as a pull would.
    Future<void> settleDecision(QString uid, std::shared_ptr<const Json> record, bool wasReject);
    Future<void> refreshDeclining();
    void reportSynced(const std::vector<RecordReviewOutcome>& accepts, const std::vector<RecordReviewOutcome>& rejects);

    // Turns.
    Future<bool> fullTurn(std::shared_ptr<Completer<bool>> pulled, std::shared_ptr<Completer<bool>> pushed);
    Future<bool> recordsTurn(std::shared_ptr<Completer<bool>> pulled, std::shared_ptr<Completer<bool>> pushed);
    Future<bool> pullCollectionsAndRecords();
    Future<void> pushThenFollowUp(std::shared_ptr<Completer<bool>> pushed);
    Future<bool> hasUnattemptedPush(std::shared_ptr<Attempted> attempted);

    OnChanged m_onChanged;
    Record::FieldLookup m_findField;
    std::function<LocalCollectionRepository&()> m_local;
    std::function<void(const CollectionRepository*)> m_retire;
    std::unique_ptr<RemoteCollectionRepository> m_remote;
    Collaborators m_collaborators;
    std::function<void()> m_unsentAfterPush;
    SequentialLock<bool> m_syncTurnLock;
    //! The results of the full turn queued behind the running one that has not started yet.
    struct QueuedTurn
    {
        std::shared_ptr<Completer<bool>> pulled;
        std::shared_ptr<Completer<bool>> pushed;
    };
    std::optional<QueuedTurn> m_queuedFullTurn;
    SequentialLock<bool> m_collectionsAndRecordsLock{{.clearQueueOnAdd = true}};
    SequentialLock<bool> m_recordsLock{{.clearQueueOnAdd = true}};
    SequentialLock<bool> m_pushLock;
    NotifiedValue<PushErrors> m_pushErrors;
    QSet<QString> m_refusedUids;
    NotifiedValue<QSet<QString>> m_declining;
    //! Record uid -> the Clock time of its decline on this device (memory only).
    QHash<QString, async::Clock::Duration> m_declinedAt;
    QHash<QString, Future<std::optional<RecordReviewOutcome>>> m_inFlightDecisions;
    std::shared_ptr<AnsweredDecisions> m_answered = std::make_shared<AnsweredDecisions>();
    Future<void> m_decisionTail = Future<void>::ready();
};

} // namespace pellum::collection
