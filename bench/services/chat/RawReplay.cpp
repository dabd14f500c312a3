/*
 * Fills a chat store with generated rooms and messages, and replays recorded statements directly
 * through the SQLite C API. For filling, beginFill hands back a handle with a transaction open,
 * insertRooms and insertMessages send their rows through bulk, and the caller has to commit and
 * close. For replaying, RawReplay prepares its statements on construction, and run() binds, steps
 * and resets them, so it can be repeated. It does not own the handle, which has to stay open until
 * the destructor has finalized the statements.
 */
#include "bench/services/chat/RawReplay.h"

#include <stdexcept>

namespace pellum::bench {

namespace {

PlainValue plainColumn(sqlite3_stmt* p, int c)
{
    switch (sqlite3_column_type(p, c)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(p, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(p, c);
    case SQLITE_NULL:
        return {};
    default: {
        // Blobs land here as well as text. The byte count is asked for after the text, since that
        // call may convert the value and change its length; passing the count keeps embedded zero
        // bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(p, c));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(p, c)));
    }
    }
}

void bindPlain(sqlite3_stmt* p, int index, const database::Value& v)
{
    switch (v.type()) {
    case database::Value::Type::Null:
        sqlite3_bind_null(p, index);
        break;
    case database::Value::Type::Integer:
        sqlite3_bind_int64(p, index, v.toInt());
        break;
    case database::Value::Type::Real:
        sqlite3_bind_double(p, index, v.toReal());
        break;
    case database::Value::Type::Text:
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the value has to stay
        // put while the statement uses it; run() passes values held in m_statements.
        sqlite3_bind_text(p, index, v.textIf()->data(), static_cast<int>(v.textIf()->size()), SQLITE_STATIC);
        break;
    case database::Value::Type::Blob:
        sqlite3_bind_blob(p, index, v.blobIf()->data(), static_cast<int>(v.blobIf()->size()), SQLITE_STATIC);
        break;
    }
}

} // namespace

// The message belongs to the latest call on the handle, so check has to follow directly on the
// call it judges.
void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void bulk(sqlite3* db, const char* sql, int count, const std::function<void(sqlite3_stmt*, int)>& bind)
{
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    for (int i = 0; i < count; ++i) {
        bind(s, i);
        check(sqlite3_step(s), db);
        // A stepped statement refuses new bindings until it is reset. The reset keeps the old
        // ones, so bind has to set whatever changes between rows.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

void text(sqlite3_stmt* s, int index, const std::string& v)
{
    // Callers pass temporaries that are gone before the step, hence the copy.
    sqlite3_bind_text(s, index, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

sqlite3* beginFill(const std::string& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    return db;
}

void insertRooms(sqlite3* db, int count, int eventsPerRoom, const std::function<const char*(int)>& typeOf)
{
    bulk(db, "INSERT INTO chat_rooms (room_id, name, type, last_activity, latest_event_id, unread_count) VALUES (?, ?, ?, ?, ?, 1)",
         count, [&](sqlite3_stmt* s, int i) {
             text(s, 1, "!room" + std::to_string(i) + ":x.org");
             text(s, 2, "Room " + std::to_string(i));
             text(s, 3, typeOf(i));
             sqlite3_bind_int64(s, 4, 1700000000000LL + i);
             text(s, 5, "$e" + std::to_string(i) + "_" + std::to_string(eventsPerRoom - 1));
         });
}

void insertMessages(sqlite3* db, int rooms, int eventsPerRoom, const std::function<FakeMessage(int room, int n, int i)>& of)
{
    bulk(db, "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
             "VALUES (?, ?, ?, ?, ?, ?, 'sent')",
         rooms * eventsPerRoom, [&](sqlite3_stmt* s, int i) {
             // With 3 rooms, i = 7 gives room 1 and n = 2, so "$e1_2". The highest n is
             // eventsPerRoom - 1, the id insertRooms stores as the latest event.
             const int room = i % rooms;
             const int n = i / rooms;
             const FakeMessage message = of(room, n, i);
             text(s, 1, "$e" + std::to_string(room) + "_" + std::to_string(n));
             text(s, 2, "!room" + std::to_string(room) + ":x.org");
             text(s, 3, message.sender);
             text(s, 4, message.content);
             text(s, 5, message.type);
             sqlite3_bind_int64(s, 6, message.serverTs);
         });
}

RawReplay::RawReplay(sqlite3* db, std::vector<database::Statement> statements)
    : m_db(db), m_statements(std::move(statements))
{
    for (const auto& st : m_statements) {
        sqlite3_stmt* p = nullptr;
        check(sqlite3_prepare_v2(m_db, st.sql.c_str(), -1, &p, nullptr), m_db);
        m_prepared.push_back(p);
    }
}

RawReplay::~RawReplay()
{
    for (auto* p : m_prepared)
        sqlite3_finalize(p);
}

std::vector<std::vector<PlainRow>> RawReplay::run()
{
    std::vector<std::vector<PlainRow>> results(m_prepared.size());
    for (std::size_t i = 0; i < m_prepared.size(); ++i) {
        sqlite3_stmt* p = m_prepared[i];
        const auto& args = m_statements[i].args;
        for (std::size_t a = 0; a < args.size(); ++a)
            bindPlain(p, static_cast<int>(a) + 1, args[a]);
        const int columns = sqlite3_column_count(p);
        while (sqlite3_step(p) == SQLITE_ROW) {
            PlainRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(plainColumn(p, c));
            results[i].push_back(std::move(row));
        }
        sqlite3_reset(p);
    }
    return results;
}

} // namespace pellum::bench
