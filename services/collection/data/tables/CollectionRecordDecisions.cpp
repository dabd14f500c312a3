// The review decisions of CollectionRecordDataAccess: the guarded marks that accept,
// decline and take back, the rows waiting to be sent, the restore of a row the backend
// says was reviewed, and the review queries of the signed-in user's drafts.

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "core/async/Async.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/RecordQueryParts_p.h"
#include "services/collection/data/tables/StoredColumns_p.h"
#include "services/database/service/WriteQueue.h"

namespace pellum::collection {

namespace record_decisions {

// Rows that nobody has decided yet. Both halves are needed: a declined row keeps reviewed = 0 and
// is ruled out by its pending_review, while a row restored by restoreNow has no pending_review and
// may be ruled out by reviewed = 1.
constexpr const char* kUndecided = "reviewed = 0 AND pending_review IS NULL";

// Three values give "?,?,?". The caller binds exactly that many arguments at this place in the
// statement.
std::string questionMarks(qsizetype count)
{
    std::string out;
    for (qsizetype i = 0; i < count; ++i)
        out += i ? ",?" : "?";
    return out;
}

//! The review states of \a read's rows, added to \a into.
Future<void> takeStates(Future<database::Rows> read, std::shared_ptr<QHash<QString, RecordReviewState>> into)
{
    const database::Rows rows = co_await std::move(read);
    // Thousands of rows name a few collections and authors: each text is made once and
    // shared while the next row repeats it.
    const auto sharedText = [](const database::Value& value, std::string& lastBytes, QString& last) {
        // A value that is not stored as text takes the plain conversion and leaves the remembered
        // text alone.
        const std::string* bytes = value.textIf();
        if (!bytes)
            return value.toQString();
        // The null check covers the first text: lastBytes starts out empty, so an empty first text
        // would otherwise count as a repeat and come back as a null string.
        if (last.isNull() || *bytes != lastBytes) {
            lastBytes = *bytes;
            last = QString::fromStdString(*bytes);
        }
        return last;
    };
    // Collection and author are remembered apart, since each repeats at its own pace. Rows in
    // mixed order still give right states; they only share less.
    std::string collectionBytes, authorBytes;
    QString collection, author;
    for (const database::Row& row : rows) {
        RecordReviewState state;
        state.collection = sharedText(row.at(1), collectionBytes, collection);
        // A row without an author leaves createdBy as RecordReviewState sets it.
        if (!row.at(2).isNull())
            state.createdBy = sharedText(row.at(2), authorBytes, author);
        // Only a waiting decline is reported from pending_review. A waiting accept shows through
        // reviewed, which accept() sets to 1 in the same update.
        const std::string* pending = row.at(3).textIf();
        state.declining = pending && *pending == "reject";
        state.reviewed = row.at(4).toInt() != 0;
        state.softDeleted = !row.at(5).isNull();
        into->emplace(row.at(0).toQString(), std::move(state));
    }
}

// Reads the first column whatever its name is, so ownDraftRuns can use it for runs as well. A
// query handed to it must select the wanted text first.
QSet<QString> uidsOf(const database::Rows& rows)
{
    QSet<QString> out;
    for (const database::Row& row : rows)
        out.insert(row.at(0).toQString());
    return out;
}

} // namespace record_decisions

namespace rd = record_decisions;

using database::Rows;
using database::Statement;
using database::Value;

// Repeated uids are dropped before the cut, so each uid is bound once and lands in one chunk only.
// kUidChunk bounds the placeholders of each statement built from a chunk.
std::vector<QStringList> CollectionRecordDataAccess::chunks(const QStringList& uids)
{
    return recordquery::chunked(recordquery::distinct(uids), kUidChunk);
}

Future<QSet<QString>> CollectionRecordDataAccess::accept(QStringList uids)
{
    // The row counts as reviewed locally at once, while 'accept' marks it for pendingAcceptUids. A
    // uid that was already accepted or declined fails the guard and is missing from the returned
    // set.
    return decide(std::move(uids), "reviewed = 1, pending_review = 'accept'", rd::kUndecided, {});
}

Future<QSet<QString>> CollectionRecordDataAccess::decline(QStringList uids, utils::Instant now)
{
    // The row stays in the table: deleted_on takes it out of the queries that ask for undeleted
    // rows, and reviewed stays 0. The single leading value fills the placeholder of deleted_on.
    return decide(std::move(uids), "pending_review = 'reject', deleted_on = ?", rd::kUndecided,
                  {Value(storedcolumn::seconds(now))});
}

Future<QSet<QString>> CollectionRecordDataAccess::undoDecline(QStringList uids)
{
    // The guard limits this to rows with a waiting decline, so a row with deleted_on set for
    // another reason is not brought back. As decline() took only rows with reviewed = 0, an undone
    // row meets kUndecided again and can be decided anew.
    return decide(std::move(uids), "pending_review = NULL, deleted_on = NULL", "pending_review = 'reject'", {});
}

// The shared path of the three marks; the answer is the set of uids that really changed. The
// leading values fill the placeholders in assignments, which come before the uids in the SQL. The
// guard must have no placeholders of its own, because nothing is bound after the uids.
Future<QSet<QString>> CollectionRecordDataAccess::decide(QStringList uids, std::string assignments, std::string guard,
                                                         std::vector<Value> leading)
{
    std::vector<QStringList> parts = chunks(uids);
    // Without uids no write turn is taken.
    if (parts.empty())
        co_return QSet<QString>();
    // Shared with the queued work, which fills it; it is read only once that work has been
    // awaited.
    auto changed = std::make_shared<QSet<QString>>();
    // All chunks run in one turn of the queue and inside one savepoint, so a long list is still
    // one decision. The lambdas hold copies because they run after this call has handed them over.
    Future<void> done = writeQueue().run([this, parts, assignments, guard, leading, changed]() {
        return inSavepoint([this, parts, assignments, guard, leading, changed]() {
            return decideNow(parts, assignments, guard, leading, changed);
        });
    });
    co_await done;
    co_return *changed;
}

Future<void> CollectionRecordDataAccess::decideNow(std::vector<QStringList> parts, std::string assignments,
                                                   std::string guard, std::vector<Value> leading,
                                                   std::shared_ptr<QSet<QString>> changed)
{
    for (const QStringList& chunk : parts) {
        // Accepting two uids gives "UPDATE collection_records SET reviewed = 1, pending_review =
        // 'accept', local_rev = local_rev + 1 WHERE uid IN (?,?) AND reviewed = 0 AND
        // pending_review IS NULL RETURNING uid". RETURNING names just the rows that passed the
        // guard, and local_rev grows in those rows alone.
        Statement update{"UPDATE collection_records SET " + assignments + ", local_rev = local_rev + 1 WHERE uid IN ("
                             + rd::questionMarks(chunk.size()) + ") AND " + guard + " RETURNING uid",
                         leading};
        for (const QString& uid : chunk)
            update.args.emplace_back(uid);
        Future<Rows> written = customWriteReturning(std::move(update));
        const Rows rows = co_await written;
        changed->unite(rd::uidsOf(rows));
    }
}

Future<QSet<QString>> CollectionRecordDataAccess::pendingAcceptUids(QString organisation,
                                                                    std::optional<QStringList> uids)
{
    QSet<QString> out;
    // An accepted row is left out as long as it has no seq_no; its mark stays and is found by a
    // later call once the number is there.
    const std::string base = R"(SELECT uid FROM collection_records WHERE organisation = ? AND pending_review = 'accept')"
                             R"( AND seq_no IS NOT NULL)";
    // A missing list asks about the whole organisation; a given one narrows the answer to its
    // uids.
    if (!uids) {
        Future<Rows> read = selectNow({base, {Value(organisation)}});
        const Rows rows = co_await read;
        co_return rd::uidsOf(rows);
    }
    for (const QStringList& chunk : chunks(*uids)) {
        Statement query{base + " AND uid IN (" + rd::questionMarks(chunk.size()) + ")", {Value(organisation)}};
        for (const QString& uid : chunk)
            query.args.emplace_back(uid);
        Future<Rows> read = selectNow(std::move(query));
        const Rows rows = co_await read;
        out.unite(rd::uidsOf(rows));
    }
    co_return out;
}

Future<QSet<QString>> CollectionRecordDataAccess::pendingRejectUids(QString organisation)
{
    // Unlike the accepts, declines are listed without regard to seq_no. There is no deleted_on
    // condition, since decline() sets that column on the very rows wanted here.
    Future<Rows> read = selectNow(
        {"SELECT uid FROM collection_records WHERE organisation = ? AND pending_review = 'reject'", {Value(organisation)}});
    const Rows rows = co_await read;
    co_return rd::uidsOf(rows);
}

Future<bool> CollectionRecordDataAccess::restoreFromServer(Record record)
{
    auto restored = std::make_shared<bool>(false);
    // The row, its values, its revision and its search entry are written in one turn and one
    // savepoint. The flag is shared with that work and turns true only after the last step.
    Future<void> done = writeQueue().run([this, record, restored]() {
        return inSavepoint([this, record, restored]() { return restoreNow(record, restored); });
    });
    co_await done;
    co_return *restored;
}

Future<void> CollectionRecordDataAccess::restoreNow(Record record, std::shared_ptr<bool> restored)
{
    database::ChangeSet changes = domainToUpdateCompanion(record);
    // Set on top of the record's own columns: the review state comes from the given record, and no
    // waiting decision or dirty field is left behind.
    changes.set("reviewed", record.data().reviewed);
    changes.set("pending_review", Value());
    changes.set("dirty_fields", Value());
    Future<database::ExecResult> written = executeNow(sql().update(changes, Value(record.uid())));
    const int rows = co_await changesOf(std::move(written));
    // No stored row has this uid. Stopping here keeps value rows from being written for a record
    // that does not exist, and the caller gets false.
    if (rows == 0)
        co_return;
    // Each step is awaited before the next one starts, so the search entry is renewed after the
    // new values and the new revision are in place.
    Future<void> replaced = m_values.replaceForRecord(record.uid(), record.values());
    co_await replaced;
    Future<void> bumped = bumpRev(record.uid());
    co_await bumped;
    Future<void> indexed = reindexSearch({record.uid()});
    co_await indexed;
    *restored = true;
}

Future<QHash<QString, RecordReviewState>> CollectionRecordDataAccess::reviewStatesOf(QStringList uids)
{
    // Uids without a stored row get no entry, so a caller has to tell "not found" from a state
    // with all flags off.
    auto states = std::make_shared<QHash<QString, RecordReviewState>>();
    if (uids.isEmpty())
        co_return *states;
    states->reserve(uids.size());
    // A few statements for any number of uids, all asked for at once: the states of one
    // part are taken while the database reads the next. A uid given twice is matched once.
    std::vector<Future<void>> parts;
    // Each part travels as one JSON array in a single bound value, so its size is not tied to
    // SQLite's limit on variables.
    for (const QStringList& part : recordquery::chunked(uids, kReviewStatePart))
        parts.push_back(rd::takeStates(
            selectNow({"SELECT uid, collection, created_by, pending_review, reviewed, deleted_on FROM collection_records"
                       " WHERE uid IN (SELECT value FROM json_each(?))",
                       {Value(recordquery::jsonArray(part))}}),
            states));
    Future<void> all = async::whenAll(std::move(parts));
    co_await all;
    // Moving the map out is possible here because every part has finished writing to it.
    co_return std::move(*states);
}

// The condition shared by three of the draft queries: undeleted rows of the organisation that are
// the user's own and unreviewed, of one collection if given. The columns carry the full table
// name, so the query around it must not give the table an alias.
Statement CollectionRecordDataAccess::ownDrafts(const QString& organisation, const QString& me,
                                                const std::optional<QString>& collection)
{
    std::vector<Statement> parts;
    parts.push_back({R"("collection_records"."organisation" = ?)", {Value(organisation)}});
    parts.push_back({R"("collection_records"."deleted_on" IS NULL)", {}});
    parts.push_back(ReviewScope::unreviewedMine(me).filter());
    if (collection)
        parts.push_back({R"("collection_records"."collection" = ?)", {Value(*collection)}});
    return recordquery::allOf(std::move(parts));
}

Future<QSet<QString>> CollectionRecordDataAccess::ownUnreviewedUids(QString organisation, QString me,
                                                                    std::optional<QString> collection)
{
    Statement where = ownDrafts(organisation, me, collection);
    Future<Rows> read = selectNow({R"(SELECT "collection_records"."uid" FROM "collection_records" WHERE )" + where.sql,
                                   std::move(where.args)});
    const Rows rows = co_await read;
    co_return rd::uidsOf(rows);
}

Future<QSet<QString>> CollectionRecordDataAccess::ownDraftRuns(QString organisation, QString me)
{
    // The table is called r in this query, so the conditions of ownDrafts cannot be used; the
    // scope's sql() stands in for the filter() used there.
    Statement scope = ReviewScope::unreviewedMine(std::move(me)).sql();
    Statement query{"SELECT DISTINCT r.run AS run FROM collection_records r WHERE r.organisation = ? AND "
                    "r.deleted_on IS NULL AND r.run IS NOT NULL AND " + scope.sql,
                    {Value(std::move(organisation))}};
    // The organisation's placeholder comes first in the text, so the scope's values follow it.
    for (Value& arg : scope.args)
        query.args.push_back(std::move(arg));
    Future<Rows> read = selectNow(std::move(query));
    const Rows rows = co_await read;
    co_return rd::uidsOf(rows);
}

Future<std::optional<utils::Instant>> CollectionRecordDataAccess::oldestUnreviewedCreatedAt(QString organisation,
                                                                                           QString me)
{
    Statement where = ownDrafts(organisation, me);
    // Without GROUP BY, min() gives one row even when no draft matches, and that row holds NULL.
    // That is why the value goes through optionalInstant rather than a plain conversion.
    Future<Rows> read = selectNow(
        {R"(SELECT min("collection_records"."created_at") FROM "collection_records" WHERE )" + where.sql,
         std::move(where.args)});
    const Rows rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    co_return storedcolumn::optionalInstant(rows.front().at(0));
}

Future<QHash<QString, int>> CollectionRecordDataAccess::unreviewedCountsByCollection(QString organisation, QString me)
{
    Statement where = ownDrafts(organisation, me);
    // A collection without drafts forms no group and is absent from the answer, not present with
    // 0.
    Future<Rows> read = selectNow({R"(SELECT "collection_records"."collection", count("collection_records"."uid"))"
                                   R"( FROM "collection_records" WHERE )"
                                       + where.sql + R"( GROUP BY "collection_records"."collection")",
                                   std::move(where.args)});
    const Rows rows = co_await read;
    QHash<QString, int> out;
    for (const database::Row& row : rows)
        out.insert(row.at(0).toQString(), int(row.at(1).toInt()));
    co_return out;
}

Future<std::vector<Record>> CollectionRecordDataAccess::byRun(QString run, ReviewScope scope)
{
    // The caller chooses the scope, so this is not bound to the user's own drafts as ownDraftRuns
    // is.
    return liveWhere({R"("collection_records"."run" = ?)", {Value(run)}}, std::move(scope));
}

Future<std::vector<Record>> CollectionRecordDataAccess::byConversation(QString conversation, ReviewScope scope)
{
    return liveWhere({R"("collection_records"."conversation" = ?)", {Value(conversation)}}, std::move(scope));
}

} // namespace pellum::collection
