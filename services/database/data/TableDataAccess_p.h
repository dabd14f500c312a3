/*
 * Carries out the reads and writes of a table by joining the subclass's mapping to the SQL of
 * TableSql and the statement runners of the base class. Reads go from query to row to mapRow,
 * which fetches the additional data before building the object. Writes build a statement and run
 * it in a callback handed to the write queue. Those callbacks and the coroutines use this object
 * through its pointer, so it must stay alive until the returned future has completed.
 */
#pragma once

// Member templates of TableDataAccess; included by TableDataAccess.h only.

#include "services/database/data/TableDataAccess.h"

namespace pellum::database {

template<typename Domain>
Future<std::optional<Row>> TableDataAccess<Domain>::findByPrimaryKey(Value key)
{
    try {
        Statement where = primaryKeyPredicate(key);
        // Two rows are asked for so that a key matched twice (through a join) shows.
        Statement query{selectBuilder() + " WHERE " + where.sql + " LIMIT 2", std::move(where.args)};
        Future<Rows> lookup = lookupNow(std::move(query));
        Rows rows = co_await lookup;
        // Thrown inside the try block, so a doubled key is logged and passed on by the same
        // handler as a failed or timed-out query.
        if (rows.size() > 1)
            throw StateError("More than one row of " + sql().table() + " has the key " + toDebugString(key));
        if (rows.empty())
            co_return std::nullopt;
        co_return std::move(rows.front());
    } catch (...) {
        logFailure("TableDataAccess _findByPrimaryKey error: ", std::current_exception());
        throw;
    }
}

template<typename Domain>
Future<std::optional<Domain>> TableDataAccess<Domain>::select(Value key)
{
    Future<std::optional<Row>> found = findByPrimaryKey(std::move(key));
    // Awaited outside the try block below, because findByPrimaryKey has already logged its
    // failure; only mapping errors are logged here. The lookup time-out does not cover the
    // mapping.
    std::optional<Row> row = co_await found;
    if (!row)
        co_return std::nullopt;
    try {
        Future<Domain> mapped = mapRow(std::move(*row));
        co_return co_await mapped;
    } catch (...) {
        logFailure("TableDataAccess select error: ", std::current_exception());
        throw;
    }
}

// Takes the row by value so that it lives in the coroutine frame: additionalData receives a
// reference to it and may still be pending when this coroutine suspends.
template<typename Domain>
Future<Domain> TableDataAccess<Domain>::mapRow(Row row)
{
    Future<AdditionalData> extra = additionalData(row);
    AdditionalData data = co_await extra;
    co_return domainFromDataClass(row, data);
}

template<typename Domain>
Future<std::vector<Domain>> TableDataAccess<Domain>::getAll()
{
    // Uses selectNow, so reading the whole table is not subject to the lookup time-out.
    Future<Rows> query = selectNow(Statement{getAllBuilder(), {}});
    Rows rows = co_await query;
    std::vector<Future<Domain>> mapped;
    mapped.reserve(rows.size());
    // One mapping is created per row before they are awaited together, so the additionalData calls
    // of different rows must not depend on each other's order.
    for (auto& row : rows)
        mapped.push_back(mapRow(std::move(row)));
    Future<std::vector<Domain>> all = async::whenAll(std::move(mapped));
    co_return co_await all;
}

template<typename Domain>
Future<int64_t> TableDataAccess<Domain>::insert(Domain object, bool replace)
{
    return writeQueue().run([this, object = std::move(object), replace]() -> Future<int64_t> {
        const auto mode = replace ? TableSql::InsertMode::Replace : TableSql::InsertMode::Plain;
        // The object is mapped to columns inside the callback, that is when the write runs and not
        // when insert is called.
        return rowIdOf(executeNow(sql().insert(domainToInsertCompanion(object), mode)));
    });
}

template<typename Domain>
Future<void> TableDataAccess<Domain>::upsert(Domain object)
{
    return writeQueue().run([this, object = std::move(object)]() -> Future<void> {
        return doneOf(executeNow(sql().upsert(domainToInsertCompanion(object))));
    });
}

// When upsert is set, replace has no effect. The statements keep the order of the objects, so if
// two share a key, the later one is applied last.
template<typename Domain>
std::vector<Statement> TableDataAccess<Domain>::insertStatements(const std::vector<Domain>& objects, bool replace,
                                                                 bool upsert) const
{
    std::vector<Statement> statements;
    statements.reserve(objects.size());
    const auto mode = replace ? TableSql::InsertMode::Replace : TableSql::InsertMode::Plain;
    for (const auto& object : objects) {
        ChangeSet values = domainToInsertCompanion(object);
        statements.push_back(upsert ? sql().upsert(values) : sql().insert(values, mode));
    }
    return statements;
}

template<typename Domain>
Future<void> TableDataAccess<Domain>::insertMultiple(std::vector<Domain> objects, bool upsert)
{
    return writeQueue().run([this, objects = std::move(objects), upsert]() -> Future<void> {
        // Checked inside the callback, so an empty list still goes through the write queue.
        if (objects.empty())
            return Future<void>::ready();
        // The public flag named upsert is passed as replace here, which gives INSERT OR REPLACE;
        // upsertMultiple passes the arguments the other way round.
        return batchNow(insertStatements(objects, upsert, false));
    });
}

template<typename Domain>
Future<void> TableDataAccess<Domain>::upsertMultiple(std::vector<Domain> objects)
{
    return writeQueue().run([this, objects = std::move(objects)]() -> Future<void> {
        if (objects.empty())
            return Future<void>::ready();
        return batchNow(insertStatements(objects, false, true));
    });
}

template<typename Domain>
Future<int> TableDataAccess<Domain>::update(Domain object, bool insertOrReplace)
{
    if (insertOrReplace) {
        // A failed insert is reported as the failure it is: callers that read 0 as
        // "nothing to update" would otherwise lose the write without knowing.
        return oneWhenDone(insert(std::move(object), true), "TableDataAccess update error: ");
    }
    // The change set is built before queueing, so an empty one returns 0 without asking for a
    // write turn. This check is also what keeps TableSql::update from getting an empty SET list.
    ChangeSet values = domainToUpdateCompanion(object);
    if (values.isEmpty())
        return Future<int>::ready(0);
    Statement statement = sql().update(values, extractPrimaryKey(object));
    return writeQueue().run([this, statement = std::move(statement)]() -> Future<int> {
        return changesOf(executeNow(statement));
    });
}

template<typename Domain>
Future<bool> TableDataAccess<Domain>::remove(Domain object)
{
    Future<int> deleted = deleteByPrimaryKey(extractPrimaryKey(object));
    // co_await binds tighter than the comparison, so this tests the awaited number of deleted
    // rows.
    co_return co_await deleted > 0;
}

template<typename Domain>
Future<int> TableDataAccess<Domain>::deleteByPrimaryKey(Value key)
{
    return deleteAll(primaryKeyPredicate(key));
}

template<typename Domain>
Future<int> TableDataAccess<Domain>::deleteAll(Statement condition)
{
    // The WHERE keyword is added by deleteWhere; the condition holds only the expression and its
    // arguments.
    Statement statement = sql().deleteWhere(condition);
    return writeQueue().run([this, statement = std::move(statement)]() -> Future<int> {
        return changesOf(executeNow(statement));
    });
}

template<typename Domain>
Future<void> TableDataAccess<Domain>::recreate()
{
    return writeQueue().run([this]() -> Future<void> {
        return doneOf(executeNow(sql().deleteAll()));
    });
}

template<typename Domain>
Future<void> TableDataAccess<Domain>::transaction(std::function<Future<void>(TableDataAccess&)> action)
{
    return writeQueue().run([this, action = std::move(action)]() -> Future<void> {
        // The savepoint is opened inside the turn, so other queued writes stay out of it. The
        // inner lambda has its own copy of action, since inSavepoint may call it after this
        // callback has returned.
        return inSavepoint([this, action]() { return action(*this); });
    });
}

} // namespace pellum::database
