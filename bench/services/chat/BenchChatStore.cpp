/*
 * Prepares one database file for benchmarks. A first query makes the app database create it, and
 * the database is closed before the generator fills the file with bare SQLite. Only then are the
 * table objects and the read-only handle set up; the table objects reach each other through
 * callbacks into this store.
 */
#include "bench/services/chat/BenchChatStore.h"

#include "bench/services/chat/RawReplay.h"

namespace pellum::bench {

using namespace pellum::chat;

BenchChatStore::BenchChatStore(const std::function<void(const QString& file)>& generate)
{
    app = std::make_unique<database::AppDatabase>(dir.path());
    wait(app->connection().select("SELECT 1"));
    wait(app->close());
    generate(app->connection().filePath());
    members = std::make_unique<ChatRoomMemberDataAccess>(app->connection(), [] { return QString(); });
    events = std::make_unique<ChatEventDataAccess>(app->connection(), [this]() -> ChatRoomMemberDataAccess& { return *members; });
    reactions = std::make_unique<ChatReactionDataAccess>(app->connection(), [this]() -> ChatRoomMemberDataAccess& { return *members; });
    rooms = std::make_unique<ChatRoomDataAccess>(
        app->connection(),
        ChatRoomDataAccess::Siblings{[this]() -> ChatRoomMemberDataAccess& { return *members; },
                                     [this]() -> ChatEventDataAccess& { return *events; },
                                     [this]() -> ChatReactionDataAccess& { return *reactions; }},
        [] { return std::optional<QString>(QStringLiteral("@u0:x.org")); }, nullptr);
    sqlite3_open_v2(app->connection().filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
}

BenchChatStore::~BenchChatStore()
{
    // Runs before the members are destroyed, so the handle is closed before the temporary folder
    // is removed.
    sqlite3_close(raw);
}

} // namespace pellum::bench
