#pragma once

// The bare baseline of the chat benchmarks: statements that a query ran, run again on a
// bare SQLite handle, prepared once, with every row read into plain values.
#include "services/database/Statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace pellum::bench {

using PlainValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using PlainRow = std::vector<PlainValue>;

//! Throws with SQLite's message unless \a rc is OK, DONE or ROW.
void check(int rc, sqlite3* db);

//! Runs \a sql once per call of \a bind with one prepared statement, for filling a store.
void bulk(sqlite3* db, const char* sql, int count, const std::function<void(sqlite3_stmt*, int)>& bind);
//! Binds \a v as text at \a index, copied.
void text(sqlite3_stmt* s, int index, const std::string& v);
//! The store file \a file opened for filling: no journal waits, one transaction begun.
sqlite3* beginFill(const std::string& file);
//! \a count rooms "!room<i>:x.org" named "Room <i>", of the type \a typeOf gives ("direct"
//! or "group"), the later the more recently active, each with "$e<i>_<eventsPerRoom - 1>"
//! as its latest event and one unread message.
void insertRooms(sqlite3* db, int count, int eventsPerRoom, const std::function<const char*(int)>& typeOf);

//! What one generated message holds beside its id and room.
struct FakeMessage
{
    std::string sender;
    std::string content;
    const char* type = "text";
    long long serverTs = 0;
};
//! \a eventsPerRoom sent messages "$e<room>_<n>" in each of \a rooms rooms, in turn over the
//! rooms; \a of gives the \a n th message of \a room, the \a i th written.
void insertMessages(sqlite3* db, int rooms, int eventsPerRoom, const std::function<FakeMessage(int room, int n, int i)>& of);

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
