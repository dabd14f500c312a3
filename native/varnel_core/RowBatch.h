#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
    struct Deferred;
    struct Statement
    {
        const char* sql;
        std::vector<SqlValue> args;
        //! Set: running the statement leaves here the rowid of the row it inserted, or none.
        std::shared_ptr<std::optional<int64_t>> inserted;
        //! Set: the statement is this set of deferred rows, turned into statements when it runs.
        std::shared_ptr<const Deferred> deferred;
    };

    void add(const char* sql, std::vector<SqlValue> args, std::shared_ptr<std::optional<int64_t>> inserted = {})
    {
        m_statements.push_back({sql, std::move(args), std::move(inserted), {}});
    }
    //! One row for \a setSql, a statement that writes many rows at once: its ?1 is a JSON
    //! array of the rows, each an array of its values. The row runs later than its place, after
    //! every statement added before it: at the end of the batch or where `settle` is next
    //! called. Rows of one \a table keep their order; tables must not read each other's rows.
    //! For the full-text tables: a statement that writes one makes every later statement under
    //! a statement journal write out the text the table holds in memory, so their rows go
    //! together, in one statement each.
    void addDeferred(const char* table, const char* setSql, std::vector<SqlValue> row);
    //! As `addDeferred`, for a row that depends on whether an earlier statement inserted its
    //! row (`add` with \a inserted): if it did, \a row goes to \a insertedSql with the inserted
    //! rowid in front, so that the set statement can find the row by its rowid; if it did
    //! not, \a fallback goes to \a setSql.
    void addDeferred(const char* table, const char* setSql, std::vector<SqlValue> fallback, const char* insertedSql,
                     std::shared_ptr<const std::optional<int64_t>> inserted, std::vector<SqlValue> row);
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
        void step(const char* sql, const std::vector<SqlValue>& args, std::optional<int64_t>* inserted);

        sqlite3* m_db;
        std::map<const char*, sqlite3_stmt*> m_statements;
    };
    //! Runs every statement on \a prepared, deferred rows included, as `apply` does.
    void apply(Prepared& prepared) const;
    //! Runs the statements so far on \a prepared and forgets them; deferred rows stay.
    void writeOut(Prepared& prepared);

    //! Rows for one set statement (and its inserted form), kept until it runs.
    struct Deferred
    {
        struct Row
        {
            std::vector<SqlValue> values;
            std::shared_ptr<const std::optional<int64_t>> inserted;
            std::vector<SqlValue> insertedValues;
        };
        const char* table;
        const char* sql;
        const char* insertedSql;
        std::vector<Row> rows;
    };

private:
    std::vector<Statement> m_statements;
    //! The set statements to run, one per table and statement text in a row.
    std::vector<std::shared_ptr<Deferred>> m_deferred;
    std::size_t m_deferredRows = 0;
};

//! The first column of the first row of \a sql with its one argument \a arg, as text;
//! none without a row, a NULL or a connection.
std::optional<std::string> selectText(sqlite3* db, const char* sql, const std::string& arg);

} // namespace varnel
