/*
 * Stores what sync found in two SQLite databases, in a fixed order: the change's rows are
 * committed to the app connection in one transaction, then its sync state goes into the kv table
 * on the matrix connection. The two commits are separate, so a failure between them leaves the
 * rows in and the old sync state in place. SQLite failures surface as std::runtime_error, and the
 * injected faults can stop a write at its start or between the two commits.
 */
#include "native/varnel_core/RowWriter.h"

#include <sqlite3.h>

#include <stdexcept>

namespace varnel {

namespace {

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the error text, so it is copied and freed before the throw. It can be
        // null, and then the connection's own message is used.
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

//! BEGIN IMMEDIATE ... COMMIT around \a body; rolls back and rethrows when it fails.
template<typename Body>
void inTransaction(sqlite3* db, Body&& body)
{
    // Outside the try, because a failed BEGIN leaves no transaction of ours to roll back.
    // IMMEDIATE takes the write lock here and not at the first write.
    exec(db, "BEGIN IMMEDIATE");
    try {
        body();
        exec(db, "COMMIT");
    } catch (...) {
        // Not run through exec, whose throw would replace the error being passed on; SQLite may
        // also have rolled back by itself already, which makes this fail harmlessly.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

void writeRows(sqlite3* db, const std::string& sql)
{
    if (!db)
        throw std::runtime_error("the core has no connection to app.sqlite");
    inTransaction(db, [&] { exec(db, sql.c_str()); });
}

void SqlRowWriter::clearFaults()
{
    m_failNext = 0;
    m_crashAfterRows = false;
}

void SqlRowWriter::write(const SyncChange& change, const Connections& db)
{
    if (m_failNext.load() > 0) {
        --m_failNext;
        throw std::runtime_error("disk I/O error (injected)");
    }
    // A change that carries sync state alone skips this block and needs no app connection.
    if (!change.appRows.empty() || !change.rows.empty() || change.stream) {
        if (!db.app)
            throw std::runtime_error("the core has no connection to app.sqlite");
        inTransaction(db.app, [&] {
            if (!change.appRows.empty())
                exec(db.app, change.appRows.c_str());
            // Shared by the bound rows and the streamed parts, so a text is prepared once per
            // write. It is destroyed when the lambda returns, before COMMIT runs.
            RowBatch::Prepared prepared(db.app);
            change.rows.apply(prepared);
            if (change.stream)
                change.stream->produce([&](RowBatch& part) { part.writeOut(prepared); });
        });
    }
    // exchange reads and clears the flag in one step, so one request causes one failure.
    if (m_crashAfterRows.exchange(false))
        throw std::runtime_error("stopped before the sync position was stored (injected)");
    for (const auto& [key, value] : change.syncState)
        writeSyncState(db.matrix, key, value);
}

std::optional<std::string> readSyncState(sqlite3* matrix, const char* key)
{
    if (!matrix)
        throw std::runtime_error("the core has no connection to matrix.sqlite");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(matrix, "SELECT value FROM kv WHERE key = ?1", -1, &stmt, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(matrix);
        sqlite3_finalize(stmt);
        throw std::runtime_error("cannot read the sync state: " + message);
    }
    sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
    std::optional<std::string> value;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        // SQLite returns a null pointer for a NULL or zero-length value, and both become an empty
        // string; without a row the result stays unset.
        value.emplace(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return value;
}

void writeSyncState(sqlite3* matrix, const char* key, const std::string& value)
{
    if (!matrix)
        throw std::runtime_error("the core has no connection to matrix.sqlite");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(matrix,
                           "INSERT INTO kv (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                           -1, &stmt, nullptr)
        != SQLITE_OK) {
        std::string message = sqlite3_errmsg(matrix);
        sqlite3_finalize(stmt);
        throw std::runtime_error("cannot store the sync state: " + message);
    }
    sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    // Copied before sqlite3_finalize, since the message belongs to the connection and later calls
    // on it may change it.
    std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(matrix);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("cannot store the sync state: " + message);
}

} // namespace varnel
