/*
 * Reads and writes record rows with their field values, and keeps late answers from overwriting
 * newer local edits. Bulk reads take the rows first, then ask for the values in parts and pair
 * them with the rows by position. Writes take turns on the write queue, and "local_rev" links
 * them: markDirty raises it, while writeValueAtRev and the write of a pushed copy store their
 * content when the row still holds the revision they were given. markDirtyNow and
 * writeValueAtRevNow rely on their caller having taken the turn.
 */
#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/collection/data/enums/PendingReviewName.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/RecordQueryParts_p.h"
#include "services/collection/data/tables/StoredColumns_p.h"
#include "services/database/Connection.h"
#include "services/database/convert/StringListConverter.h"

#include <nlohmann/json.hpp>

#include <QtCore/QVariant>

#include <algorithm>
#include <exception>
#include <type_traits>

// Needed so that additionalData can put the value list into a QVariant and domainFromDataClass can
// take it out again.
Q_DECLARE_METATYPE(std::vector<pellum::collection::FieldValuePtr>)

namespace pellum::collection {

namespace record_access {

constexpr const char* kDatas = "datas";

// A record without chats is stored as the text [] and not as NULL; chatsFromColumn reads both as
// an empty list.
database::Value chatsColumn(const std::vector<RecordChat>& chats)
{
    Json list = Json::array();
    for (const RecordChat& chat : chats)
        list.push_back(chat.toJson());
    return database::Value(list.dump());
}

std::vector<RecordChat> chatsFromColumn(const database::Value& value)
{
    const Json list = storedcolumn::parse(value, "chats");
    std::vector<RecordChat> chats;
    if (list.is_null())
        return chats;
    if (!list.is_array())
        throw FormatError("The chats of a record are not a JSON array");
    for (const Json& chat : list)
        chats.push_back(RecordChat::fromJson(chat));
    return chats;
}

// Keeps an absent set apart from an empty one: absent becomes NULL, while an empty set is stored
// as the converter's text for an empty list. dirtyFromColumn makes the same distinction when
// reading.
database::Value dirtyColumn(const std::optional<QSet<QString>>& dirty)
{
    const auto sorted = CollectionRecordDataAccess::sortedFields(dirty);
    return sorted ? database::Value(database::StringListConverter::toSql(*sorted)) : database::Value();
}

std::optional<QSet<QString>> dirtyFromColumn(const database::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    const QStringList list = database::StringListConverter::fromSql(value.toQString());
    return QSet<QString>(list.begin(), list.end());
}

database::Value pendingColumn(const std::optional<PendingReview>& review)
{
    return review ? database::Value(pendingReviewName(*review)) : database::Value();
}

//! The new dirty set of markDirty, from the set given and the row read.
std::optional<QSet<QString>> mergedDirty(const std::optional<QSet<QString>>& given, const database::Row& row)
{
    if (!given)
        return std::nullopt;
    if (!row.at("id").isNull())
        return given;
    std::optional<QSet<QString>> stored = dirtyFromColumn(row.at("dirty_fields"));
    if (!stored)
        return std::nullopt;
    stored->unite(*given);
    return stored;
}

// Bridges a body that answers a bool to inSavepoint, which is given a future without a value. The
// answer is stored through the shared pointer, which this coroutine's frame keeps alive until the
// body ends; if the body fails, nothing is stored and the failure passes on.
Future<void> keepAnswer(Future<bool> answer, std::shared_ptr<bool> result)
{
    *result = co_await answer;
}

//! The records of the rows \a source holds or will hold (Rows, or a Future of them), each
//! made by \a make from its row and value lists. The value parts are all asked for at once:
//! the worker reads the next part while this thread builds the values of the one before.
//! Each part is awaited as the only holder of its lists, so they are handed over rather
//! than copied, and moved into place. The first failure, in part order, is rethrown once
//! every part has ended.
template<typename Source, typename Make>
Future<std::vector<Record>> recordsWithValues(CollectionRecordFieldValueDataAccess& access, Source source, Make make)
{
    database::Rows rows;
    // Rows already in hand are moved in, while a query under way is awaited first. The choice is
    // made at compile time, so one body serves both records and recordsOf.
    if constexpr (std::is_same_v<Source, database::Rows>)
        rows = std::move(source);
    else
        rows = co_await std::move(source);
    // The uids follow the row order, which the pairing by index at the end depends on.
    QStringList uids;
    uids.reserve(static_cast<qsizetype>(rows.size()));
    for (const database::Row& row : rows)
        uids.append(row.at("uid").toQString());
    std::vector<Future<std::vector<std::vector<FieldValuePtr>>>> parts;
    for (const QStringList& part : recordquery::chunked(uids, CollectionRecordDataAccess::kValueReadPart))
        parts.push_back(access.getRecordFieldValuesByRecords(part));
    std::vector<std::vector<FieldValuePtr>> values;
    values.reserve(rows.size());
    std::exception_ptr failure;
    // Parts are awaited in the order they were asked for, so the lists line up with the rows even
    // if a later part finishes first. For rows A, B, C read in parts of two, the lists of A and B
    // are appended before that of C.
    for (Future<std::vector<std::vector<FieldValuePtr>>>& part : parts) {
        try {
            std::vector<std::vector<FieldValuePtr>> lists = co_await std::move(part);
            for (std::vector<FieldValuePtr>& list : lists)
                values.push_back(std::move(list));
        } catch (...) {
            // Later failures are dropped, but the loop goes on, so no part is still running when
            // this coroutine ends.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    std::vector<Record> out;
    out.reserve(rows.size());
    // Relies on exactly one list for each row, an empty one included for a record without values;
    // a skipped list would shift the values of the records after it.
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back(make(rows[i], std::move(values[i])));
    co_return out;
}

} // namespace record_access

using database::ChangeSet;
using database::Row;
using database::Rows;
using database::Statement;
using database::Value;

// The value access is held by reference and not owned, so it has to outlive this object and the
// reads still running on it.
CollectionRecordDataAccess::CollectionRecordDataAccess(database::ConnectionProvider connection,
                                                       CollectionRecordFieldValueDataAccess& values)
    : TableDataAccess(std::move(connection), "collection_records", "uid"), m_values(values)
{
}

// QSet has no fixed iteration order, so the names are sorted to give equal sets the same stored
// text: {"b", "a"} and {"a", "b"} both become "a", "b". An absent set stays absent.
std::optional<QStringList> CollectionRecordDataAccess::sortedFields(const std::optional<QSet<QString>>& fields)
{
    if (!fields)
        return std::nullopt;
    QStringList list(fields->begin(), fields->end());
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return list;
}

// Leaves out "reviewed", "pending_review", "local_rev" and "dirty_fields", so an update built from
// this alone cannot disturb a waiting decision or the edit tracking. Callers that mean to change
// one of these add it to the set themselves. A column added here also reaches inserts and the
// write of a pushed copy.
ChangeSet CollectionRecordDataAccess::domainToUpdateCompanion(const Record& record) const
{
    const Record::Make& d = record.data();
    ChangeSet c;
    c.set("id", storedcolumn::integer(d.id));
    c.set("uid", record.uid());
    c.set("seq_no", storedcolumn::integer(d.seqNo));
    c.set("reference", storedcolumn::text(d.reference));
    c.set("organisation", record.organisationId());
    c.set("collection", d.collection);
    // A record without a creation time gets the default Instant, so the column is not written as
    // NULL.
    c.set("created_at", storedcolumn::seconds(d.createdAt.value_or(utils::Instant{})));
    c.set("updated_at", storedcolumn::seconds(d.updatedAt));
    c.set("created_by", storedcolumn::text(d.createdByUid));
    c.set("updated_by", storedcolumn::text(d.updatedByUid));
    c.set("deleted_on", storedcolumn::seconds(d.deletedOn));
    c.set("chats", record_access::chatsColumn(d.chats));
    c.set("run", storedcolumn::text(d.run));
    c.set("conversation", storedcolumn::text(d.conversation));
    return c;
}

ChangeSet CollectionRecordDataAccess::domainToInsertCompanion(const Record& record) const
{
    const Record::Make& d = record.data();
    ChangeSet c;
    const ChangeSet content = domainToUpdateCompanion(record);
    // An absent "id" or "seq_no" is left out of the insert altogether, whereas an update would
    // write it as NULL. The four columns of local state follow below, since a new row has nothing
    // of its own to preserve.
    for (const auto& [column, value] : content.columns()) {
        if ((column == "id" && !d.id) || (column == "seq_no" && !d.seqNo))
            continue;
        c.set(column, value);
    }
    c.set("reviewed", d.reviewed);
    c.set("pending_review", record_access::pendingColumn(d.pendingReview));
    c.set("local_rev", d.localRev);
    c.set("dirty_fields", record_access::dirtyColumn(d.dirtyFields));
    return c;
}

// Shared by the single row path through domainFromDataClass and the bulk path through
// recordsWithValues, so both build the same record. The values are passed in, and nothing is
// queried here.
Record CollectionRecordDataAccess::recordFromRow(const Row& row, std::vector<FieldValuePtr> values) const
{
    Record::Make m;
    m.collection = row.at("collection").toQString();
    m.values = std::move(values);
    m.id = storedcolumn::optionalInteger(row.at("id"));
    m.seqNo = storedcolumn::optionalInteger(row.at("seq_no"));
    m.uid = row.at("uid").toQString();
    m.reference = storedcolumn::optionalText(row.at("reference"));
    m.organisationId = row.at("organisation").toQString();
    m.createdAt = storedcolumn::instant(row.at("created_at"));
    m.updatedAt = storedcolumn::optionalInstant(row.at("updated_at"));
    m.createdByUid = storedcolumn::optionalText(row.at("created_by"));
    m.updatedByUid = storedcolumn::optionalText(row.at("updated_by"));
    m.deletedOn = storedcolumn::optionalInstant(row.at("deleted_on"));
    m.chats = record_access::chatsFromColumn(row.at("chats"));
    m.reviewed = row.at("reviewed").toInt() != 0;
    m.run = storedcolumn::optionalText(row.at("run"));
    m.conversation = storedcolumn::optionalText(row.at("conversation"));
    // The name is looked up when the column holds one; NULL leaves the record without a waiting
    // decision.
    if (!row.at("pending_review").isNull())
        m.pendingReview = pendingReviewFromName(row.at("pending_review").toQString());
    m.localRev = static_cast<int>(row.at("local_rev").toInt());
    m.dirtyFields = record_access::dirtyFromColumn(row.at("dirty_fields"));
    return Record::make(std::move(m));
}

// Costs one value query for each row. The bulk reads go through recordsWithValues instead, which
// asks for the values of many records at a time.
Future<CollectionRecordDataAccess::AdditionalData> CollectionRecordDataAccess::additionalData(const Row& row) const
{
    Future<std::vector<FieldValuePtr>> read = m_values.getRecordFieldValuesByRecord(row.at("uid").toQString());
    std::vector<FieldValuePtr> values = co_await read;
    AdditionalData data;
    data.insert(record_access::kDatas, QVariant::fromValue(std::move(values)));
    co_return data;
}

Record CollectionRecordDataAccess::domainFromDataClass(const Row& row, const AdditionalData& data) const
{
    std::vector<FieldValuePtr> values;
    if (const auto it = data.find(record_access::kDatas); it != data.end())
        values = it->value<std::vector<FieldValuePtr>>();
    return recordFromRow(row, std::move(values));
}

// For rows that have already been read. The lambda is kept in the coroutine's frame but holds a
// bare this pointer, so this object has to live until the future ends.
Future<std::vector<Record>> CollectionRecordDataAccess::records(Rows rows) const
{
    return record_access::recordsWithValues(m_values, std::move(rows),
                                            [this](const Row& row, std::vector<FieldValuePtr> values) {
                                                return recordFromRow(row, std::move(values));
                                            });
}

// Like records, but the query is issued first and its future handed over, which spares the caller
// a separate wait for the rows.
Future<std::vector<Record>> CollectionRecordDataAccess::recordsOf(Statement statement) const
{
    return record_access::recordsWithValues(m_values, selectNow(std::move(statement)),
                                            [this](const Row& row, std::vector<FieldValuePtr> values) {
                                                return recordFromRow(row, std::move(values));
                                            });
}

// --- revisions ---

Future<bool> CollectionRecordDataAccess::guarded(std::function<Future<bool>()> body)
{
    // The result lives in a shared pointer because the body runs in a later turn, after this
    // coroutine has suspended. A failing body is rethrown by the await below, so the initial false
    // is not mistaken for an answer.
    auto result = std::make_shared<bool>(false);
    // Taking the turn first and opening the savepoint inside it keeps the body's reading of the
    // row and its write together, with no other queued write between them.
    Future<void> done = writeQueue().run([this, body = std::move(body), result]() {
        return inSavepoint([body, result]() { return record_access::keepAnswer(body(), result); });
    });
    co_await done;
    co_return *result;
}

Future<void> CollectionRecordDataAccess::guardedVoid(std::function<Future<void>()> body)
{
    return writeQueue().run([this, body = std::move(body)]() { return inSavepoint(body); });
}

// Reads the few columns a revision check needs, without building the record or its values. The
// answer holds for a later write if both happen in the same turn. An unknown uid gives none.
Future<std::optional<Row>> CollectionRecordDataAccess::revisionState(QString uid) const
{
    Future<Rows> query = selectNow(
        {R"(SELECT "id", "dirty_fields", "local_rev", "pending_review" FROM "collection_records" WHERE "uid" = ?)",
         {Value(uid)}});
    Rows rows = co_await query;
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

Future<void> CollectionRecordDataAccess::markDirty(QString uid, std::optional<QSet<QString>> dirty)
{
    return guardedVoid([this, uid, dirty]() { return markDirtyNow(uid, dirty); });
}

// Takes its parameters by value, so they live in the coroutine's frame after the lambda that
// started it is gone. A uid without a row is passed over silently.
Future<void> CollectionRecordDataAccess::markDirtyNow(QString uid, std::optional<QSet<QString>> dirty)
{
    Future<std::optional<Row>> read = revisionState(uid);
    const std::optional<Row> row = co_await read;
    if (!row)
        co_return;
    const auto merged = record_access::mergedDirty(dirty, *row);
    // The revision goes up by one even if the named fields were dirty before: from 4 to 5, say. A
    // push that started at 4 then finds 5 and leaves the row's content alone.
    Future<database::ExecResult> written =
        executeNow({R"(UPDATE "collection_records" SET "local_rev" = ?, "dirty_fields" = ? WHERE "uid" = ?)",
                    {Value(row->at("local_rev").toInt() + 1), record_access::dirtyColumn(merged), Value(uid)}});
    co_await written;
}

Future<bool> CollectionRecordDataAccess::writeValueAtRev(QString uid, int localRev, FieldValuePtr value)
{
    // Checked before queueing, as the value is dereferenced later inside the turn. The error
    // arrives through the future and is not thrown at the caller.
    if (!value)
        return Future<bool>::failed(std::make_exception_ptr(ArgumentError("writeValueAtRev: no value")));
    return guarded([this, uid, localRev, value]() { return writeValueAtRevNow(uid, localRev, value); });
}

Future<bool> CollectionRecordDataAccess::writeValueAtRevNow(QString uid, int localRev, FieldValuePtr value)
{
    Future<std::optional<Row>> read = revisionState(uid);
    const std::optional<Row> row = co_await read;
    // A caller that worked from revision 4 gets false when the row has reached 5, and likewise
    // when the row is gone. Nothing is written in either case.
    if (!row || row->at("local_rev").toInt() != localRev)
        co_return false;
    // Replace lets the value take the place of one already stored under the same key. The record's
    // revision is not raised here, so another write prepared for the same revision can still
    // succeed.
    Future<database::ExecResult> written = executeNow(
        m_values.sql().insert(value->toDb(m_values.environment()), database::TableSql::InsertMode::Replace));
    co_await written;
    co_return true;
}

Future<bool> CollectionRecordDataAccess::markPushed(QString uid, int localRev, Record backend)
{
    // The update is keyed by uid and writes the copy's uid: another record's copy would
    // rename this row (and, through the cascades, its values).
    if (backend.uid() != uid)
        return Future<bool>::failed(
            std::make_exception_ptr(ArgumentError("markPushed: the backend's copy is of another record")));
    // No sequence number is learnt on this path and the search rows are not rewritten;
    // takePushedCopy lets its caller choose both.
    return writePushedCopy(std::move(uid), localRev, std::nullopt, std::move(backend), false);
}

namespace record_access {

// The NULL condition makes this safe to repeat: a row that already holds 41 keeps it whatever
// number is passed, and an unknown uid changes nothing.
database::Statement learnSeqNoStatement(const QString& uid, std::int64_t seqNo)
{
    return {R"(UPDATE "collection_records" SET "seq_no" = ? WHERE "uid" = ? AND "seq_no" IS NULL)",
            {Value(seqNo), Value(uid)}};
}

//! The statements of one pushed copy, built on the UI thread and run on the worker: which
//! update applies depends on the decision the row holds when it is written.
struct PushedCopyWrite
{
    std::optional<database::Statement> learnt;
    // Selects the revision and the waiting decision, the two facts the worker decides by.
    database::Statement state;
    // The revision the pushed content was taken from; the row has to hold it still for the copy to
    // be written.
    int localRev = 0;
    //! No decision waits: the copy's `reviewed` is taken.
    database::Statement undecided;
    //! A waiting "accept" the reviewed copy settles, which is cleared; none when the copy
    //! is not reviewed.
    std::optional<database::Statement> acceptSettled;
    //! Any other decision stays as it is.
    database::Statement decided;
    //! After the row: its values replaced, then its search rows when asked.
    std::vector<database::Statement> after;
};

bool runPushedCopyWrite(database::Session& session, const PushedCopyWrite& write)
{
    // Learnt whether or not the copy is written: a row changed meanwhile still tells the
    // backend at its next push that it holds the record.
    if (write.learnt)
        session.execute(write.learnt->sql, write.learnt->args);
    const database::Rows rows = session.select(write.state.sql, write.state.args);
    // False tells the caller that the copy was not taken, because the record is gone or was edited
    // since the push began. Local content and dirty fields then stay as they are.
    if (rows.empty() || rows.front().at("local_rev").toInt() != write.localRev)
        return false;
    const Value& pending = rows.front().at("pending_review");
    // With nothing waiting the first update runs. A waiting "accept" meets a reviewed copy in the
    // second, while "accept" with an unreviewed copy, or another decision, falls to the third and
    // keeps waiting.
    const database::Statement& update = pending.isNull()                                     ? write.undecided
                                        : pending.toText() == "accept" && write.acceptSettled ? *write.acceptSettled
                                                                                              : write.decided;
    session.execute(update.sql, update.args);
    // These follow the row's update in list order, so the search rows, when asked for, are
    // rewritten after the new values are in place.
    for (const database::Statement& statement : write.after)
        session.execute(statement.sql, statement.args);
    return true;
}

} // namespace record_access

Future<void> CollectionRecordDataAccess::insertNew(Record record)
{
    // Built before the turn is taken, as writePushedCopy does: a value that cannot be
    // written fails with nothing queued.
    std::vector<database::Statement> statements;
    // Gathers the record row, its values and then its search rows, in the order they are to run.
    try {
        statements.push_back(sql().insert(domainToInsertCompanion(record), database::TableSql::InsertMode::Plain));
        for (const FieldValuePtr& value : record.values())
            statements.push_back(
                m_values.sql().insert(value->toDb(m_values.environment()), database::TableSql::InsertMode::Replace));
        for (database::Statement& statement : searchRewrite({record.uid()}))
            statements.push_back(std::move(statement));
    } catch (...) {
        // This is no coroutine, so an exception would escape to the caller directly; it is turned
        // into a failed future to give callers a single way to meet errors.
        return Future<void>::failed(std::current_exception());
    }
    return writeQueue().run([this, statements = std::move(statements)]() { return batchNow(statements); });
}

Future<void> CollectionRecordDataAccess::learnSeqNo(QString uid, std::int64_t seqNo)
{
    // doneOf reduces the statement's result to plain completion, so the caller cannot tell whether
    // a row was changed.
    return writeQueue().run(
        [this, uid, seqNo]() { return doneOf(executeNow(record_access::learnSeqNoStatement(uid, seqNo))); });
}

Future<bool> CollectionRecordDataAccess::takePushedCopy(QString uid, int localRev, std::optional<std::int64_t> seqNo,
                                                        Record backend, bool reindex)
{
    // Compared before anything is built, because the update finds the row by uid but writes the
    // copy's own uid into it.
    if (backend.uid() != uid)
        return Future<bool>::failed(
            std::make_exception_ptr(ArgumentError("takePushedCopy: the backend's copy is of another record")));
    return writePushedCopy(std::move(uid), localRev, seqNo, std::move(backend), reindex);
}

Future<bool> CollectionRecordDataAccess::writePushedCopy(QString uid, int localRev, std::optional<std::int64_t> seqNo,
                                                         Record backend, bool reindex)
{
    // Every statement is built before the turn is taken, so a value that cannot be written
    // fails with nothing queued, and the whole write is one trip to the worker: a push
    // waits on it before the answer to the next one is taken in.
    record_access::PushedCopyWrite write;
    try {
        if (seqNo)
            write.learnt = record_access::learnSeqNoStatement(uid, *seqNo);
        write.state = {R"(SELECT "local_rev", "pending_review" FROM "collection_records" WHERE "uid" = ?)", {Value(uid)}};
        write.localRev = localRev;
        // One change set is extended step by step, and each update is built from its state at that
        // moment, so the order matters. "reviewed" is added last and thus appears in the undecided
        // update alone; the other two leave that column untouched.
        ChangeSet changes = domainToUpdateCompanion(backend);
        // Clearing the dirty fields loses no edit, since the update runs under the revision check:
        // an edit marked after the push began has raised the revision and stops the write.
        changes.set("dirty_fields", Value());
        write.decided = sql().update(changes, Value(uid));
        // An unreviewed copy gives no such update, so a waiting "accept" stays in the row.
        if (backend.data().reviewed) {
            ChangeSet settled = changes;
            settled.set("pending_review", Value());
            write.acceptSettled = sql().update(settled, Value(uid));
        }
        changes.set("reviewed", backend.data().reviewed);
        write.undecided = sql().update(changes, Value(uid));
        write.after = m_values.replacementFor(uid, backend.values());
        if (reindex)
            for (database::Statement& statement : searchRewrite({uid}))
                write.after.push_back(std::move(statement));
    } catch (...) {
        return Future<bool>::failed(std::current_exception());
    }
    // The connection is captured as a shared pointer in place of this, so it stays alive until the
    // transaction has run. Reading the revision and writing the copy share that transaction, which
    // leaves no gap for another write between check and update.
    std::shared_ptr<database::Connection> c = connection();
    return writeQueue().run([c, write = std::move(write)]() {
        return c->transaction([write](database::Session& session) { return record_access::runPushedCopyWrite(session, write); });
    });
}

Future<void> CollectionRecordDataAccess::applyServerRow(Record record, bool clean)
{
    return guardedVoid([this, record, clean]() { return applyServerRowNow(record, clean); });
}

Future<void> CollectionRecordDataAccess::applyServerRowNow(Record record, bool clean)
{
    ChangeSet changes = domainToUpdateCompanion(record);
    changes.set("reviewed", record.data().reviewed);
    // When not clean, the column is missing from the change set and the stored dirty fields
    // survive the update.
    if (clean)
        changes.set("dirty_fields", Value());
    Future<database::ExecResult> written = executeNow(sql().update(changes, Value(record.uid())));
    co_await written;
    Future<void> bumped = bumpRev(record.uid());
    co_await bumped;
}

Future<void> CollectionRecordDataAccess::bumpRev(QString uid)
{
    return writeQueue().run([this, uid]() {
        return doneOf(executeNow({"UPDATE collection_records SET local_rev = local_rev + 1 WHERE uid = ?", {Value(uid)}}));
    });
}

Future<std::vector<Record>> CollectionRecordDataAccess::getPendingPush(QString organisation)
{
    // Picks records without a backend id, leaving out those with a waiting decision other than
    // "accept". The oldest come first, and rowid settles equal creation times so that the order is
    // repeatable.
    Future<Rows> query = selectNow(
        {selectAllBuilder()
             + R"( WHERE "collection_records"."id" IS NULL AND "collection_records"."organisation" = ?)"
               R"( AND ("collection_records"."pending_review" IS NULL OR "collection_records"."pending_review" = ?))"
               R"( ORDER BY "collection_records"."created_at" ASC, "collection_records".rowid ASC)",
         {Value(organisation), Value("accept")}});
    Rows rows = co_await query;
    Future<std::vector<Record>> built = records(std::move(rows));
    co_return co_await built;
}

Future<std::vector<Record>> CollectionRecordDataAccess::liveWhere(Statement condition, ReviewScope scope)
{
    Statement visible = scope.filter();
    // The parentheses keep an OR inside the condition or the filter from escaping its part. Both
    // texts have to be complete expressions, as an empty one would leave "()" in the query.
    Statement query{selectAllBuilder() + " WHERE ((" + condition.sql
                        + R"() AND "collection_records"."deleted_on" IS NULL) AND ()" + visible.sql + ")"
                        + R"( ORDER BY "collection_records"."created_at" ASC, "collection_records".rowid ASC)",
                    std::move(condition.args)};
    // The placeholders are filled by position, so the filter's arguments come after the
    // condition's, as in the text: a condition with one argument and a filter with two give the
    // order condition, filter, filter.
    query.args.insert(query.args.end(), visible.args.begin(), visible.args.end());
    Future<Rows> read = selectNow(std::move(query));
    Rows rows = co_await read;
    Future<std::vector<Record>> built = records(std::move(rows));
    co_return co_await built;
}

} // namespace pellum::collection
