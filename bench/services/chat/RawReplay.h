#pragma once

// The bare baseline of the chat benchmarks: statements that a query ran, run again on a
// bare SQLite handle, prepared once, with every row read into plain values.
#include "services/database/Statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pellum::bench {

using PlainValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using PlainRow = std::vector<PlainValue>;

//! Throws with SQLite's message unless \a rc is OK, DONE or ROW.
void check(int rc, sqlite3* db);

//! \a statements prepared on \a db; run() binds their arguments and reads every row.
class RawReplay
{
public:
    RawReplay(sqlite3* db, std::vector<database::Statement> statements);
    ~RawReplay();
    RawReplay(const RawReplay&) = delete;
    RawReplay& operator=(const RawReplay&) = delete;

    std::vector<std::vector<PlainRow>> run();
    std::size_t size() const { return m_statements.size(); }

private:
    sqlite3* m_db;
    std::vector<database::Statement> m_statements;
    std::vector<sqlite3_stmt*> m_prepared;
};

} // namespace pellum::bench
