/*
 * Sets up a temporary database with the chat query objects on one connection and records the
 * statements that connection runs. The insert helpers go through `exec()`, which empties the
 * record afterwards, so that a test counts its queries and not its preparations. The query objects
 * reach each other and the current user through callbacks, which lets a test change `workspace` or
 * `currentUser` after set-up.
 */
#include "tests/services/chat/ChatQueryFixture.h"

namespace pellum::test {

void ChatQueryTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    app = std::make_unique<database::AppDatabase>(dir.path());
    // Waits for a first answer, so the database is open before the query objects are built on its
    // connection.
    await(app->connection().select("SELECT 1"));
    auto uid = [this] { return workspace; };
    members = std::make_unique<chat::ChatRoomMemberDataAccess>(app->connection(), uid);
    // Siblings are passed as functions and looked up when a query needs them, not when the object
    // is built.
    events = std::make_unique<chat::ChatEventDataAccess>(app->connection(), [this]() -> chat::ChatRoomMemberDataAccess& { return *members; });
    reactions = std::make_unique<chat::ChatReactionDataAccess>(app->connection(), [this]() -> chat::ChatRoomMemberDataAccess& { return *members; });
    chat::ChatRoomDataAccess::Siblings siblings{[this]() -> chat::ChatRoomMemberDataAccess& { return *members; },
                                                [this]() -> chat::ChatEventDataAccess& { return *events; },
                                                [this]() -> chat::ChatReactionDataAccess& { return *reactions; }};
    rooms = std::make_unique<chat::ChatRoomDataAccess>(app->connection(), siblings, [this] { return currentUser; },
                                                       nullptr);
    memberLists = std::make_unique<chat::ChatMemberListDataAccess>(*members, uid);
    // Installed last, so that statements run during set-up are not recorded.
    app->connection().setStatementObserver([this](const database::Statement& s) { m_seen.push_back(s); });
}

void ChatQueryTest::TearDown()
{
    // Outstanding queries finish first, then the observer, which writes into this fixture, is
    // removed, and only then is the database closed.
    settle();
    app->connection().setStatementObserver(nullptr);
    await(app->close());
}

void ChatQueryTest::exec(const std::string& sql, std::vector<database::Value> args)
{
    await(app->connection().execute(sql, std::move(args)));
    // Drops the whole record, not just this statement. Calling a helper in the middle of a
    // measurement therefore restarts the count.
    m_seen.clear();
}

void ChatQueryTest::execMany(const std::string& sql, std::vector<std::vector<database::Value>> rows)
{
    await(app->connection().executeMany(sql, std::move(rows)));
    m_seen.clear();
}

int ChatQueryTest::takeStatements()
{
    const int n = static_cast<int>(m_seen.size());
    m_seen.clear();
    return n;
}

// A null `type` is stored as SQL NULL, and the id also serves as the name. The cast is there
// because `qint64` and `std::int64_t` can be different types of the same width.
void ChatQueryTest::room(const QString& id, const char* type, const char* membership, qint64 activity, bool pinned)
{
    exec("INSERT INTO chat_rooms (room_id, type, membership_state, last_activity, is_pinned, name) VALUES (?, ?, ?, ?, ?, ?)",
         {id, type ? database::Value(type) : database::Value(), membership, static_cast<std::int64_t>(activity), pinned, id});
}

// Leaves `received_ts` unset; a test about late arrivals has to fill it in itself.
void ChatQueryTest::event(const QString& id, const QString& roomId, qint64 serverTs, const char* contentType,
                          const QString& sender, const QString& content)
{
    exec("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
         "VALUES (?, ?, ?, ?, ?, ?, 'sent')",
         {id, roomId, sender, content, contentType, static_cast<std::int64_t>(serverTs)});
}

void ChatQueryTest::member(const QString& roomId, const QString& userId, std::optional<QString> name)
{
    exec("INSERT INTO chat_room_members (room_id, user_id, membership, name, last_updated) VALUES (?, ?, 'join', ?, 1)",
         {roomId, userId, name ? database::Value(*name) : database::Value()});
}

void ChatQueryTest::reaction(const QString& id, const QString& roomId, const QString& target, qint64 serverTs,
                             const QString& sender)
{
    exec("INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts) VALUES (?, ?, ?, ?, '👍', ?)",
         {id, roomId, target, sender, static_cast<std::int64_t>(serverTs)});
}

} // namespace pellum::test
