#include "native/varnel_core/RowWriter.h"

#include <sqlite3.h>

#include <stdexcept>

namespace varnel {

namespace {

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

} // namespace

void writeRows(sqlite3* db, const std::string& sql)
{
    if (!db)
        throw std::runtime_error("the core has no connection to app.sqlite");
    exec(db, "BEGIN IMMEDIATE");
    try {
        exec(db, sql.c_str());
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db, "COMMIT");
}

void SqlRowWriter::write(const SyncChange& change, const Connections& db)
{
    if (!change.appRows.empty())
        writeRows(db.app, change.appRows);
}

} // namespace varnel
