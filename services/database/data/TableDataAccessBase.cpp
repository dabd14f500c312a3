/*
 * Runs prepared statements on whichever connection is current when the call is made, and reports
 * the outcome through futures. The functions ending in Now take no write turn, so writes through
 * them belong inside one, as customWriteReturning does for its own statement. Savepoints wrap an
 * action in begin, release and, on failure, rollback. The small static helpers reduce a pending
 * result to the part a caller wants.
 */
#include "services/database/data/TableDataAccessBase.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/database/service/WriteQueue.h"

namespace pellum::database {

namespace {

// Shared by all tables, so that a nested savepoint gets a different name from the one around it
// and ROLLBACK TO reaches the right level.
int s_savepoints = 0;

// ROLLBACK TO undoes the work but leaves the savepoint open; the RELEASE after it closes it, and
// ends the transaction when it was the outermost.
Future<void> rollBack(std::shared_ptr<Connection> connection, std::string name)
{
    try {
        Future<ExecResult> undone = connection->execute("ROLLBACK TO " + name);
        co_await undone;
        Future<ExecResult> released = connection->execute("RELEASE " + name);
        co_await released;
    } catch (...) {
        // SQLite has already rolled the whole transaction back on some errors, and
        // the savepoint is gone with it; the caller reports the original failure.
    }
}

} // namespace

TableDataAccessBase::TableDataAccessBase(ConnectionProvider connection, std::string table, std::string primaryKeyColumn)
    : m_connection(std::move(connection)), m_sql(std::move(table), std::move(primaryKeyColumn))
{
}

Future<ExecResult> TableDataAccessBase::executeNow(Statement statement) const
{
    std::shared_ptr<Connection> c = connection();
    Future<ExecResult> done = c->execute(std::move(statement.sql), std::move(statement.args));
    co_return co_await done;
}

Future<Rows> TableDataAccessBase::selectNow(Statement statement) const
{
    // The connection's own future, not one awaited and returned again: a coroutine here
    // would copy every row once more on its way to the caller.
    try {
        std::shared_ptr<Connection> c = connection();
        Future<Rows> rows = c->select(std::move(statement.sql), std::move(statement.args));
        // The callback does nothing but own the connection, which keeps it alive until the query
        // completes, after this function has returned.
        rows.onComplete([c] {});
        return rows;
    } catch (...) {
        return Future<Rows>::failed(std::current_exception());
    }
}

Future<Rows> TableDataAccessBase::lookupNow(Statement statement) const
{
    try {
        std::shared_ptr<Connection> c = connection();
        Future<Rows> rows = c->select(std::move(statement.sql), std::move(statement.args));
        // Attached to the query's own future, not the timed one, so the connection stays held for
        // a query that outlasts the time-out.
        rows.onComplete([c] {});
        return async::withTimeout(rows, m_lookupTimeout, kLookupTimeoutMessage);
    } catch (...) {
        return Future<Rows>::failed(std::current_exception());
    }
}

Future<Rows> TableDataAccessBase::customWriteReturning(Statement statement) const
{
    // The connection's select steps the statement to its end, so the write completes
    // and every returned row is read before the turn is given back.
    return writeQueue().run([this, statement = std::move(statement)]() -> Future<Rows> { return selectNow(statement); });
}

Future<void> TableDataAccessBase::batchNow(std::vector<Statement> statements) const
{
    std::shared_ptr<Connection> c = connection();
    Future<void> done = c->batch(std::move(statements));
    co_await done;
}

Future<void> TableDataAccessBase::inSavepoint(std::function<Future<void>()> action) const
{
    std::shared_ptr<Connection> c = connection();
    const std::string name = "pellum_access_tx" + std::to_string(++s_savepoints);
    // Awaited outside the try block: if the savepoint cannot be opened, there is nothing to roll
    // back.
    Future<ExecResult> begun = c->execute("SAVEPOINT " + name);
    co_await begun;
    std::exception_ptr failure;
    try {
        Future<void> work = action();
        co_await work;
        // Inside the try block because a release can fail too, for example on a deferred foreign
        // key when it commits the outermost savepoint.
        Future<ExecResult> released = c->execute("RELEASE " + name);
        co_await released;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is carried out of the handler because C++ does not allow co_await inside a catch
    // block.
    if (failure) {
        Future<void> undone = rollBack(c, name);
        co_await undone;
        std::rethrow_exception(failure);
    }
}

Future<int64_t> TableDataAccessBase::rowIdOf(Future<ExecResult> execution)
{
    const ExecResult result = co_await execution;
    co_return result.lastInsertRowId;
}

Future<int> TableDataAccessBase::changesOf(Future<ExecResult> execution)
{
    const ExecResult result = co_await execution;
    co_return result.changes;
}

Future<void> TableDataAccessBase::doneOf(Future<ExecResult> execution)
{
    // The result is dropped, but a failed execution still throws here and so fails the returned
    // future.
    co_await execution;
}

Future<int> TableDataAccessBase::oneWhenDone(Future<int64_t> write, std::string prefix)
{
    try {
        co_await write;
    } catch (...) {
        logFailure(prefix, std::current_exception());
        throw;
    }
    co_return 1;
}

void TableDataAccessBase::logFailure(const std::string& prefix, const std::exception_ptr& error)
{
    qCInfo(lcDatabase).noquote() << logging::text(prefix + errorText(error));
}

} // namespace pellum::database
