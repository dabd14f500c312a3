/*
 * Wraps a SQLite prepared statement so that it is finalized with its owner and errors in preparing
 * or stepping become exceptions. Callers bind values from index 1, then either call run for a
 * statement whose rows they don't need, or loop on step and read columns from index 0. The
 * connection is borrowed and must outlive the statement.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace varnel {

//! One prepared statement; throws with SQLite's message.
class SqlStatement
{
public:
    SqlStatement(sqlite3* db, const char* sql) : m_db(db)
    {
        // A throw from a constructor skips the destructor, but SQLite leaves the statement null
        // when preparing fails, so nothing is left to finalize.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqlStatement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement twice.
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    SqlStatement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may be a temporary.
        sqlite3_bind_text(m_stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqlStatement& bind(int index, const std::optional<std::string>& text)
    {
        if (text)
            return bind(index, *text);
        sqlite3_bind_null(m_stmt, index);
        return *this;
    }
    SqlStatement& bind(int index, int64_t value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    //! True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // Steps once, then resets and clears the bindings so the statement can be bound and run again.
    // step alone does not reset it.
    void run()
    {
        step();
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::optional<std::string> text(int column) const
    {
        // Tested first because sqlite3_column_text returns null for a NULL value, from which no
        // std::string can be built; integer reads such a value as 0.
        if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)));
    }

private:
    [[noreturn]] void fail() const { throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(m_db)); }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

//! Runs \a sql on \a db; throws std::runtime_error with SQLite's message.
inline void execSql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

} // namespace varnel
