#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"
#include "services/database/Statement.h"
#include "services/database/data/TableSql.h"
#include "services/database/service/DatabaseService.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::database {

//! \brief What every table access shares whatever its domain type: the way to the
//! current connection, the table's SQL and the statements that need no domain object.
//!
//! None of these take a write turn themselves; TableDataAccess wraps its writes.
class TableDataAccessBase
{
public:
    static constexpr std::chrono::milliseconds kLookupTimeout{10000};
    static constexpr const char* kLookupTimeoutMessage = "Database query timed out";

    TableDataAccessBase(ConnectionProvider connection, std::string table, std::string primaryKeyColumn);
    virtual ~TableDataAccessBase() = default;
    TableDataAccessBase(const TableDataAccessBase&) = delete;
    TableDataAccessBase& operator=(const TableDataAccessBase&) = delete;

    const TableSql& sql() const { return m_sql; }
    //! The connection of the database that is current now; hold it for one operation.
    std::shared_ptr<Connection> connection() const { return m_connection(); }
    //! The queue of this table's database, which every write of the table runs through.
    const WriteQueue& writeQueue() const { return m_connection.writeQueue(); }

    //! How long a lookup by primary key may take; kLookupTimeout unless changed.
    void setLookupTimeout(std::chrono::milliseconds limit) { m_lookupTimeout = limit; }

    //! Runs one write that returns rows (an UPDATE, INSERT or DELETE with a RETURNING
    //! clause), every value bound, inside a write turn (the caller's when it holds one),
    //! and answers the rows it returned. Failures propagate.
    Future<Rows> customWriteReturning(Statement statement) const;

protected:
    Future<ExecResult> executeNow(Statement statement) const;
    Future<Rows> selectNow(Statement statement) const;
    //! The rows of \a statement, failing with TimeoutError("Database query timed out")
    //! when they take longer than the lookup time-out.
    Future<Rows> lookupNow(Statement statement) const;
    Future<void> batchNow(std::vector<Statement> statements) const;
    //! Runs \a action inside a savepoint on the current connection: released when the
    //! action completes, rolled back when it (or the release) fails, which propagates.
    Future<void> inSavepoint(std::function<Future<void>()> action) const;

    static Future<int64_t> rowIdOf(Future<ExecResult> execution);
    static Future<int> changesOf(Future<ExecResult> execution);
    static Future<void> doneOf(Future<ExecResult> execution);
    //! 1 once \a write has succeeded; its failure is logged under \a prefix and propagates.
    static Future<int> oneWhenDone(Future<int64_t> write, std::string prefix);

    static void logFailure(const std::string& prefix, const std::exception_ptr& error);

private:
    ConnectionProvider m_connection;
    TableSql m_sql;
    std::chrono::milliseconds m_lookupTimeout = kLookupTimeout;
};

} // namespace pellum::database
