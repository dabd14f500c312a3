/*
 * Turns each call into a task for the worker thread and returns its Future at once. select and
 * execute go through run, batch and executeMany through transaction; both end in submit, so tasks
 * run in the order they were queued. close queues an entry of its own kind, which has no failure
 * path.
 */
#include "services/database/Connection.h"

#include "services/database/ConnectionWorker.h"

namespace pellum::database {

Connection::Connection(ConnectionOptions options)
    : m_options(std::move(options)), m_worker(std::make_unique<ConnectionWorker>(m_options))
{
}

// Defined here because unique_ptr can delete ConnectionWorker only where that type is complete.
Connection::~Connection() = default;

void Connection::submit(std::function<void(Session&)> work, std::function<void(std::exception_ptr)> failure)
{
    m_worker->submit(std::move(work), std::move(failure));
}

void Connection::observe(const std::string& sql, const std::vector<Value>& args) const
{
    if (m_observer)
        m_observer(Statement{sql, args});
}

Future<Rows> Connection::select(std::string sql, std::vector<Value> args)
{
    // Must come before the next line, which moves both strings and arguments into the closure.
    observe(sql, args);
    return run([sql = std::move(sql), args = std::move(args)](Session& s) { return s.select(sql, args); });
}

Future<ExecResult> Connection::execute(std::string sql, std::vector<Value> args)
{
    observe(sql, args);
    return run([sql = std::move(sql), args = std::move(args)](Session& s) { return s.execute(sql, args); });
}

Future<void> Connection::batch(std::vector<Statement> statements)
{
    for (const auto& statement : statements)
        observe(statement.sql, statement.args);
    return transaction([statements = std::move(statements)](Session& s) {
        for (const auto& statement : statements)
            s.execute(statement.sql, statement.args);
    });
}

Future<void> Connection::executeMany(std::string sql, std::vector<std::vector<Value>> argLists)
{
    for (const auto& args : argLists)
        observe(sql, args);
    return transaction(
        [sql = std::move(sql), argLists = std::move(argLists)](Session& s) { s.executeMany(sql, argLists); });
}

Future<void> Connection::close()
{
    auto slot = std::make_shared<std::shared_ptr<Completer<void>>>(std::make_shared<Completer<void>>());
    Future<void> future = (*slot)->future();
    // Moving the completer out of the slot leaves the worker's closure with an empty pointer, so
    // the worker no longer holds it once the post is made.
    m_worker->submitClose([slot]() { async::Scheduler::post([c = std::move(*slot)]() { c->complete(); }); });
    return future;
}

} // namespace pellum::database
