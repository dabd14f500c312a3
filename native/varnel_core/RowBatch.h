#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace varnel {

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

//! Rows to write as statements with bound values. Statement texts are the core's own
//! constants; everything that came from the homeserver travels as a bound value.
class RowBatch
{
public:
    struct Statement
    {
        const char* sql;
        std::vector<SqlValue> args;
    };

    void add(const char* sql, std::vector<SqlValue> args) { m_statements.push_back({sql, std::move(args)}); }
    void append(RowBatch&& other);
    bool empty() const { return m_statements.empty(); }
    std::size_t size() const { return m_statements.size(); }
    const std::vector<Statement>& statements() const { return m_statements; }

    //! Runs every statement on \a db, in order, inside the caller's transaction; each text
    //! is prepared once. Throws std::runtime_error with SQLite's message.
    void apply(sqlite3* db) const;

private:
    std::vector<Statement> m_statements;
};

//! The first column of the first row of \a sql with its one argument \a arg, as text;
//! none without a row, a NULL or a connection.
std::optional<std::string> selectText(sqlite3* db, const char* sql, const std::string& arg);

} // namespace varnel
