#pragma once

#include "core/async/Future.h"
#include "core/async/Scheduler.h"
#include "services/database/ConnectionOptions.h"
#include "services/database/Row.h"
#include "services/database/Session.h"
#include "services/database/Statement.h"

#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace pellum::database {

class ConnectionWorker;

//! \brief A named connection to one SQLite file, running its statements in order on its
//! own worker thread and delivering every result as a Future on the UI thread.
//!
//! Nothing is opened by the constructor: the first statement opens the file, runs the
//! set-up pragmas of the options on the new handle, then the schema hooks chosen on
//! `user_version` (see SchemaHooks), and only then itself. A failed open fails that
//! statement with the open's error; the next statement tries the open again.
//!
//! `close` closes the handle in place after everything queued before it; the same
//! object then reopens on its next statement, so holders of a Connection never keep a
//! dead handle. Results are fresh values (Rows of Values) that share nothing with the
//! worker. Call from the UI thread only.
class Connection
{
public:
    explicit Connection(ConnectionOptions options);
    //! Runs what is still queued, then closes the handle. Blocks until it has.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return m_options.name; }
    QString filePath() const { return m_options.filePath(); }

    Future<Rows> select(std::string sql, std::vector<Value> args = {});
    Future<ExecResult> execute(std::string sql, std::vector<Value> args = {});
    //! Runs every statement in order in one transaction: all or nothing.
    Future<void> batch(std::vector<Statement> statements);
    //! Runs \a sql once per argument list in one transaction, with one prepared statement.
    Future<void> executeMany(std::string sql, std::vector<std::vector<Value>> argLists);
    //! Closes the handle once the statements queued before have run. Never fails.
    Future<void> close();

    //! Sees each statement that select, execute, batch and executeMany queue, on the
    //! calling thread, before it runs (bodies of run() and transaction() are not seen).
    //! Tests count statements and read query plans with it; null removes it.
    using StatementObserver = std::function<void(const Statement&)>;
    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }

    //! Runs \a body (Session& -> R) on the worker thread, on the open handle. \a body
    //! must capture only values it owns: it runs on another thread.
    template<typename F>
    auto run(F body) -> Future<std::invoke_result_t<F&, Session&>>;

    //! As run(), inside one transaction that commits when \a body returns and rolls back
    //! when it throws.
    template<typename F>
    auto transaction(F body) -> Future<std::invoke_result_t<F&, Session&>>
    {
        return run([body = std::move(body)](Session& s) mutable { return s.transaction(body); });
    }

private:
    void submit(std::function<void(Session&)> work, std::function<void(std::exception_ptr)> failure);
    void observe(const std::string& sql, const std::vector<Value>& args) const;

    ConnectionOptions m_options;
    StatementObserver m_observer;
    std::unique_ptr<ConnectionWorker> m_worker;
};

template<typename F>
auto Connection::run(F body) -> Future<std::invoke_result_t<F&, Session&>>
{
    using R = std::invoke_result_t<F&, Session&>;
    // The completer crosses to the worker and back inside one slot that the worker
    // empties before posting, so only the UI thread ever holds it afterwards.
    auto slot = std::make_shared<std::shared_ptr<Completer<R>>>(std::make_shared<Completer<R>>());
    Future<R> future = (*slot)->future();
    auto fail = [slot](std::exception_ptr error) {
        async::Scheduler::post([c = std::move(*slot), error]() { c->completeError(error); });
    };
    auto work = [slot, fail, body = std::move(body)](Session& session) mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                body(session);
                async::Scheduler::post([c = std::move(*slot)]() { c->complete(); });
            } else {
                auto value = std::make_shared<R>(body(session));
                async::Scheduler::post([c = std::move(*slot), value]() { c->complete(std::move(*value)); });
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };
    submit(std::move(work), std::move(fail));
    return future;
}

} // namespace pellum::database
