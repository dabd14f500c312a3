#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
    //! One row for \a setSql, a statement that writes many rows at once: its ?1 is a JSON
    //! array of the rows, each an array of its values. The row runs later than its place, after
    //! every statement added before it: at the end of the batch or where `settle` is next
    //! called. Rows of one \a table keep their order; tables must not read each other's rows.
    //! For the full-text tables: a statement that writes one makes every later statement under
    //! a statement journal write out the text the table holds in memory, so their rows go
    //! together, in one statement each.
    void addDeferred(const char* table, const char* setSql, std::vector<SqlValue> row);
    //! Runs the deferred rows here, before any statement added from now on.
    void settle();
    //! Appends \a other's statements, deferred ones included, after this batch's own.
    void append(RowBatch&& other);
    bool empty() const { return m_statements.empty() && m_deferred.empty(); }
    //! Statements and deferred rows.
    std::size_t size() const { return m_statements.size() + m_deferredRows; }

    //! Runs every statement on \a db, in order, inside the caller's transaction; each text
    //! is prepared once. Throws std::runtime_error with SQLite's message.
    void apply(sqlite3* db) const;

    //! Statements run on one connection, each text prepared once for as long as this lives.
    class Prepared
    {
    public:
        explicit Prepared(sqlite3* db) : m_db(db) {}
        ~Prepared();
        Prepared(const Prepared&) = delete;
        Prepared& operator=(const Prepared&) = delete;
        void run(const Statement& statement);

    private:
        sqlite3* m_db;
        std::map<const char*, sqlite3_stmt*> m_statements;
    };
    //! Runs every statement on \a prepared, deferred rows included, as `apply` does.
    void apply(Prepared& prepared) const;
    //! Runs the statements so far on \a prepared and forgets them; deferred rows stay.
    void writeOut(Prepared& prepared);

private:
    std::vector<Statement> m_statements;
    struct Deferred
    {
        const char* table;
        const char* sql;
        std::vector<std::vector<SqlValue>> rows;
        Statement statement() const;
    };
    //! The set statements to run, one per table and statement text in a row.
    std::vector<Deferred> m_deferred;
    std::size_t m_deferredRows = 0;
};

//! The first column of the first row of \a sql with its one argument \a arg, as text;
//! none without a row, a NULL or a connection.
std::optional<std::string> selectText(sqlite3* db, const char* sql, const std::string& arg);

} // namespace varnel
