#pragma once

#include "services/collection/data/enums/EntitySort.h"
#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/data/tables/RemovedRecord.h"
#include "services/collection/models/Record.h"
#include "services/database/data/TableDataAccess.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

class CollectionRecordFieldValueDataAccess;
class FileSchemaField;

// --- record listing, search and lookups: types ---

//! \brief One full-text hit of `search`.
struct RecordSearchHit
{
    QString collectionUid;
    //! The indexed text of the record.
    QString content;
    QString recordUid;
    //! "" when the record has none.
    QString reference;
    bool reviewed = false;
    //! The bm25 rank (lower is better), 0.0 when the query had no full-text part.
    double score = 0.0;

    bool operator==(const RecordSearchHit& other) const = default;
};

//! \brief The review state of one record (`reviewStatesOf`).
struct RecordReviewState
{
    QString collection;
    std::optional<QString> createdBy;
    //! A decline waits to be sent.
    bool declining = false;
    bool reviewed = false;
    //! `deleted_on` is set.
    bool softDeleted = false;

    bool operator==(const RecordReviewState& other) const = default;
};

//! \brief What one page or count of records is asked for. Empty lists add no condition.
struct EntityQuery
{
    QString organisation;
    ReviewScope scope = ReviewScope::reviewedOnly();
    //! Collection uids.
    QStringList entityTypeUids;
    //! Record uids.
    QStringList entityUids;
    //! Filter kinds (FieldFilter values), applied in the order given.
    std::vector<FieldValuePtr> fieldFilters;
    std::optional<QString> textQuery;
    //! Pages only: records that need the scope's user first (scopes with a user).
    bool attentionFirst = false;
    //! Pages only; createdAtDesc when none.
    std::optional<EntitySort> sort;
    //! Pages only; a negative limit reads every row.
    int limit = -1;
    int offset = 0;
};

//! \brief The local table "collection_records": rows to the domain Record (with its
//! values) and back, and the revision bookkeeping of local edits.
//!
//! A row with a NULL `id` holds a local change the backend has not confirmed;
//! `dirty_fields` says what changed (NULL: the whole record; a sorted list of field uids
//! and the markers "__reference" and "__chats"); `local_rev` rises with every local
//! change and every pulled copy written over the row. `reviewed`, `pending_review`,
//! `local_rev` and `dirty_fields` are written by inserts and by the operations here,
//! never by the generic update. An operation that checks the row and then writes it
//! holds one write turn and one transaction for both.
class CollectionRecordDataAccess : public database::TableDataAccess<Record>
{
public:
    CollectionRecordDataAccess(database::ConnectionProvider connection, CollectionRecordFieldValueDataAccess& values);

    CollectionRecordFieldValueDataAccess& values() const { return m_values; }

    //! NULL for NULL, else the elements sorted ascending by plain text comparison.
    static std::optional<QStringList> sortedFields(const std::optional<QSet<QString>>& fields);
    //! The records of \a rows (whole rows of collection_records), values read for all of
    //! them at once, in row order.
    Future<std::vector<Record>> records(database::Rows rows) const;

    //! Records a local change of the row: `local_rev` + 1 and the new dirty set (NULL
    //! given or already whole: NULL; a confirmed row: \a dirty; else the union). Nothing
    //! for a uid without a row.
    Future<void> markDirty(QString uid, std::optional<QSet<QString>> dirty);
    //! Writes \a value (replacing the row of its field) only while the row still has
    //! \a localRev; true when written.
    Future<bool> writeValueAtRev(QString uid, int localRev, FieldValuePtr value);
    //! Writes the backend's copy over a pushed row that still has \a localRev: its
    //! content and values, `dirty_fields` NULL; `reviewed` taken only when no decision
    //! waits; a waiting "accept" cleared when the copy is reviewed; `local_rev` kept.
    //! False, writing nothing, when the row is gone or has changed since; ArgumentError
    //! when \a backend is a copy of another record.
    Future<bool> markPushed(QString uid, int localRev, Record backend);
    //! Stores \a record as a new row with its values (each replacing any row of its field)
    //! and its search rows, in one trip to the database and one transaction (a savepoint
    //! inside the caller's).
    Future<void> insertNew(Record record);
    //! Sets `seq_no` where the row has none yet; an existing number is kept.
    Future<void> learnSeqNo(QString uid, std::int64_t seqNo);
    //! learnSeqNo (with \a seqNo), markPushed and, when the copy was written and \a reindex,
    //! the record's search rows rewritten, in one write turn and one transaction; true when
    //! written. Without \a reindex the caller knows the search rows hold what the copy
    //! would give them.
    Future<bool> takePushedCopy(QString uid, int localRev, std::optional<std::int64_t> seqNo, Record backend,
                                bool reindex = true);
    //! Writes a pulled copy's content and `reviewed` over the row, `dirty_fields` NULL
    //! when \a clean, then raises `local_rev`. The values are the caller's to replace.
    Future<void> applyServerRow(Record record, bool clean);
    //! `local_rev` + 1, inside the caller's write turn and transaction when it holds one.
    Future<void> bumpRev(QString uid);
    //! The records of the workspace that wait for a push (NULL `id`, no decision or
    //! "accept"), deleted ones included, oldest first, ties in insertion order.
    Future<std::vector<Record>> getPendingPush(QString organisation);
    //! The records matching \a condition that are not deleted and that \a scope shows,
    //! oldest first, ties in insertion order. The workspace is the condition's to limit.
    Future<std::vector<Record>> liveWhere(database::Statement condition, ReviewScope scope);

    // --- record listing, search and lookups (CollectionRecordQueries.cpp,
    // RecordSearchIndex.cpp, CollectionRecordLookups.cpp) ---

    //! Uid lists are bound in statements of at most this many uids.
    static constexpr int kUidChunk = 200;
    //! From this many records on, a search rewrite tells its values' field types through
    //! lists of the fields of each type, read once per statement, instead of a join per value.
    static constexpr int kSearchListsFrom = 32;
    //! A record read asks for the values of this many records per statement. The parts
    //! are all asked for at once, and each is built into values on the program's thread
    //! while the database reads the next: the smaller the part, the less of a large read
    //! waits on one side alone, the first part's read and the last one's building.
    static constexpr int kValueReadPart = 100;
    //! linkedToEvents asks for this many event ids per statement.
    static constexpr int kEventSlice = 50;

    //! The WHERE condition of a listing, its parts joined with AND in this order: the
    //! workspace, not deleted, the scope, the record uids, the collection uids, one
    //! condition per field filter, the text query. Every value is bound.
    static database::Statement buildGetFilters(const QString& organisation, const QStringList& collectionUids,
                                               const ReviewScope& scope, const QStringList& recordUids = {},
                                               const std::vector<FieldValuePtr>& fieldFilters = {},
                                               const std::optional<QString>& textQuery = std::nullopt);
    //! The ORDER BY terms of \a sort (createdAtDesc when none), the last always uid
    //! ascending; nearby measures from the first location filter of \a fieldFilters.
    static database::Statement buildOrderingTerms(std::optional<EntitySort> sort,
                                                  const std::vector<FieldValuePtr>& fieldFilters);
    //! The SELECT of one page (tests and benchmarks read it; getEntities runs it).
    static database::Statement entitiesStatement(const EntityQuery& query);

    //! One page of records: one SELECT without joins, each row then mapped with its values.
    Future<std::vector<Record>> getEntities(EntityQuery query);
    //! The number of records under the query's conditions (limit, offset, order and
    //! attention play no part).
    Future<int> countEntities(EntityQuery query);
    //! Full-text hits over every record of the workspace the scope shows, best first;
    //! none for a query without usable terms.
    Future<std::vector<RecordSearchHit>> search(QString query, int limit, QString organisation, ReviewScope scope);
    //! Rewrites the search rows of \a uids: deleted records lose theirs, live ones get
    //! their reference and value texts. Takes no write turn: callers run it inside their
    //! own turn or right after it.
    Future<void> reindexSearch(QSet<QString> uids);
    //! The statements of reindexSearch in their order; none for no uids.
    static std::vector<database::Statement> searchRewrite(const QSet<QString>& uids);
    //! Deletes the search rows of \a uids; no write turn of its own either.
    Future<void> deleteSearch(QStringList uids);
    //! The record with \a uid if it is not deleted and \a scope shows it; any workspace.
    Future<std::optional<Record>> getVisibleByUid(QString uid, ReviewScope scope);

    //! Records of the collection with a contact or contacts value naming one of
    //! \a contactUids, latest activity first; \a limit applies before the exact check.
    Future<std::vector<Record>> linkedToContacts(QString collection, QSet<QString> contactUids, int limit,
                                                 QString organisation, ReviewScope scope);
    //! Records of the collection drafted from one of \a eventIds in \a roomId, in the
    //! order first found.
    Future<std::vector<Record>> linkedToEvents(QString collection, QStringList eventIds, QString organisation,
                                               QString roomId, ReviewScope scope);
    //! Records of the collection with a chat link into \a roomId, latest activity first.
    Future<std::vector<Record>> linkedToRoom(QString collection, int limit, QString organisation, QString roomId,
                                             ReviewScope scope);
    //! Every option value the field's rows hold (single values and list elements).
    Future<QSet<QString>> heldOptionValues(QString collection, QString field, QString organisation, ReviewScope scope);
    //! Per field, the number of records holding a value; fields nobody holds are absent.
    Future<QHash<QString, int>> countHolding(QString collection, QStringList fields, QString organisation,
                                             ReviewScope scope);
    //! The number of value rows of \a field holding \a option (alone or in a list).
    Future<int> countHoldingOption(QString collection, QString field, QString option, QString organisation,
                                   ReviewScope scope);
    //! The records whose files no longer suit \a field.
    Future<QSet<QString>> holdingMisfitFiles(QString collection, std::shared_ptr<const FileSchemaField> field,
                                             QString organisation, ReviewScope scope);
    //! Per location field, the number of records with coordinates in it.
    Future<QHash<QString, int>> countPositioned(QString collection, QStringList fields, QString organisation,
                                                ReviewScope scope);
    //! Records drafted from chats that lack a value row for one of \a fields or hold one
    //! of the stale options of \a staleOptions, latest activity first.
    Future<std::vector<Record>> needingRefill(QSet<QString> fields, QString collection, QString organisation,
                                              ReviewScope scope, QHash<QString, QStringList> staleOptions);
    //! Storage paths (bucket "organisations") under \a prefix that a record of the
    //! workspace still names, deleted records included.
    Future<QSet<QString>> referencedFilePaths(QString organisation, QString prefix);
    //! The contact uids \a record names, in value order, duplicates kept.
    static QStringList referencedContactUids(const Record& record);

private:
    //! The records of the whole rows \a statement selects, in row order.
    Future<std::vector<Record>> recordsOf(database::Statement statement) const;
    //! The records of every statement (each selecting whole rows), each once, latest
    //! activity first then uid; the first \a limit when it is not negative.
    Future<std::vector<Record>> latestOf(std::vector<database::Statement> statements, int limit) const;
    //! Per field of \a fields (cut in chunks), the records of the collection whose row
    //! for it meets \a condition; fields without one are absent.
    Future<QHash<QString, int>> countPerField(QString collection, QStringList fields, std::string condition,
                                              QString organisation, ReviewScope scope);

public:
    // --- end of record listing, search and lookups ---

    // --- synchronisation: tombstones, collection removal and decisions the server confirmed ---

    static constexpr int kTombstoneChunk = 200;
    //! In one write turn and one transaction, 200 uids a statement: removes the rows of
    //! \a uids with their values and search rows; with \a keepDeclines a row the user
    //! declined on this device stays until its decline is answered. The removed rows.
    Future<std::vector<RemovedRecord>> deleteTombstoned(QSet<QString> uids, bool keepDeclines = true);
    //! The stored records of \a uids with their values, any workspace, 200 uids a query.
    Future<std::vector<Record>> storedByUid(QStringList uids);
    //! Clears a waiting "accept" of \a uid; nothing for any other state.
    Future<void> clearPendingAccept(QString uid);
    //! Removes every record of \a collection with its search rows (values go through the
    //! cascade), inside the caller's write turn when it holds one.
    Future<void> deleteByCollection(QString collection);

    // --- review decisions (CollectionRecordDecisions.cpp) ---

    //! Marks the undecided drafts among \a uids accepted ("accept", reviewed); the uids
    //! changed. One write turn and one transaction, 200 uids a statement.
    Future<QSet<QString>> accept(QStringList uids);
    //! Marks the undecided drafts among \a uids declined ("reject", deleted at \a now).
    Future<QSet<QString>> decline(QStringList uids, utils::Instant now);
    //! Takes back the declines among \a uids that wait to be sent.
    Future<QSet<QString>> undoDecline(QStringList uids);
    //! Rows of the workspace with a waiting "accept" that the backend knows (a seq_no),
    //! only those of \a uids when given.
    Future<QSet<QString>> pendingAcceptUids(QString organisation, std::optional<QStringList> uids = std::nullopt);
    Future<QSet<QString>> pendingRejectUids(QString organisation);
    //! Writes the backend's copy over the row with its uid, settled: no decision waiting,
    //! nothing dirty, its values, `local_rev` + 1 and a new search row. False without a row.
    Future<bool> restoreFromServer(Record record);
    //! The review state of each of \a uids that has a row, any workspace, deleted or not.
    //! Reads at most kReviewStatePart uids a statement, so a piece of that many is one.
    Future<QHash<QString, RecordReviewState>> reviewStatesOf(QStringList uids);
    static constexpr int kReviewStatePart = 2000;
    //! \a uids without repeats, in lists of at most kUidChunk.
    static std::vector<QStringList> chunks(const QStringList& uids);
    //! The workspace's live drafts of \a me, in \a collection when given.
    static database::Statement ownDrafts(const QString& organisation, const QString& me,
                                         const std::optional<QString>& collection = std::nullopt);
    Future<QSet<QString>> ownUnreviewedUids(QString organisation, QString me, std::optional<QString> collection);
    Future<std::optional<utils::Instant>> oldestUnreviewedCreatedAt(QString organisation, QString me);
    //! The distinct runs of the user's live drafts in the workspace.
    Future<QSet<QString>> ownDraftRuns(QString organisation, QString me);
    //! Drafts per collection; collections without drafts are absent.
    Future<QHash<QString, int>> unreviewedCountsByCollection(QString organisation, QString me);
    //! The live records of a run (or a conversation) that \a scope shows, oldest first.
    Future<std::vector<Record>> byRun(QString run, ReviewScope scope);
    Future<std::vector<Record>> byConversation(QString conversation, ReviewScope scope);

protected:
    Future<AdditionalData> additionalData(const database::Row& row) const override;
    Record domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const Record& record) const override;
    //! The content columns only: never `reviewed`, `pending_review`, `local_rev` or
    //! `dirty_fields`.
    database::ChangeSet domainToUpdateCompanion(const Record& record) const override;
    database::Value extractPrimaryKey(const Record& record) const override { return record.uid(); }

private:
    Record recordFromRow(const database::Row& row, std::vector<FieldValuePtr> values) const;
    //! Runs \a body in one write turn and one transaction and answers its result.
    Future<bool> guarded(std::function<Future<bool>()> body);
    Future<void> guardedVoid(std::function<Future<void>()> body);
    Future<std::optional<database::Row>> revisionState(QString uid) const;

    Future<void> markDirtyNow(QString uid, std::optional<QSet<QString>> dirty);
    Future<bool> writeValueAtRevNow(QString uid, int localRev, FieldValuePtr value);
    //! markPushed, with learnSeqNo first when \a seqNo is set and the search rows
    //! rewritten when \a reindex: one write turn, one transaction and one call of the
    //! connection's worker, the statements built here beforehand.
    Future<bool> writePushedCopy(QString uid, int localRev, std::optional<std::int64_t> seqNo, Record backend,
                                 bool reindex);
    Future<void> applyServerRowNow(Record record, bool clean);

    // Synchronisation writes (CollectionRecordSync.cpp).
    Future<void> deleteTombstonedNow(QStringList uids, bool keepDeclines,
                                     std::shared_ptr<std::vector<RemovedRecord>> removed);
    Future<void> deleteByCollectionNow(QString collection);
    //! One guarded UPDATE ... RETURNING uid per chunk of \a uids, in one turn.
    Future<QSet<QString>> decide(QStringList uids, std::string assignments, std::string guard,
                                 std::vector<database::Value> leading);
    Future<void> decideNow(std::vector<QStringList> chunks, std::string assignments, std::string guard,
                           std::vector<database::Value> leading, std::shared_ptr<QSet<QString>> changed);
    Future<void> restoreNow(Record record, std::shared_ptr<bool> restored);

    CollectionRecordFieldValueDataAccess& m_values;
};

} // namespace pellum::collection
