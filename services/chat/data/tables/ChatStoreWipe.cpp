/*
 * Clears the chat data of both databases. A full wipe empties the app tables, then the settings
 * and secrets, and last rebuilds the crypto tables, each step awaited before the next begins. The
 * crypto rebuild can also run alone, and both entry points do their work through the write turn.
 */
#include "services/chat/data/tables/ChatStoreWipe.h"

#include "services/database/Session.h"
#include "services/database/schema/MatrixSchema.h"

namespace pellum::chat {

namespace {

Future<void> emptyAppTables(database::Connection* app)
{
    Future<void> pending = app->transaction([](database::Session& s) {
        // One transaction covers the whole loop, so a failing DELETE leaves all the listed tables
        // as they were.
        for (const auto& table : ChatStoreWipe::appTables())
            s.execute("DELETE FROM \"" + table + "\"");
    });
    co_await pending;
}

Future<void> recreateCrypto(database::Connection* matrix)
{
    Future<void> pending = matrix->transaction([](database::Session& s) {
        const auto& entities = database::MatrixSchema::current().entities;
        for (const auto& e : entities) {
            // Settings share this database, so their table is passed over.
            if (e.kind != database::SchemaEntity::Kind::Table || e.name == "matrix_datas")
                continue;
            s.execute("DROP TABLE IF EXISTS \"" + e.name + "\"");
            s.executeScript(e.createSql());
        }
        // Dropping a table in SQLite drops its indexes too. They are created in a second pass,
        // once the tables exist.
        for (const auto& e : entities)
            if (e.kind == database::SchemaEntity::Kind::Index)
                s.executeScript(e.createSql());
        // The loop above has emptied kv as well, so this has to come after it. The value is bound
        // as a blob, not as text or an integer.
        s.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
                  {database::Value("version"), database::Value(database::Value::Blob{15})});
    });
    co_await pending;
}

// The steps commit separately: a failure stops the later ones but does not undo those already
// finished.
Future<void> wipeAll(database::Connection* app, database::Connection* matrix, ChatSettingsDataAccess* settings)
{
    Future<void> tables = emptyAppTables(app);
    co_await tables;
    Future<void> kv = settings->wipe();
    co_await kv;
    Future<void> crypto = recreateCrypto(matrix);
    co_await crypto;
}

} // namespace

const std::vector<std::string>& ChatStoreWipe::appTables()
{
    // Rooms are emptied before the chat_room_specs rows they refer to. A new chat table has to be
    // added here to be covered by the wipe.
    static const std::vector<std::string> kTables{
        "chat_pending_operations", "chat_events",         "chat_reactions",      "chat_room_member_identifiers",
        "chat_room_members",       "chat_gap_infos",      "chat_space_relations", "chat_invites",
        "chat_rooms",              "chat_bridges",        "chat_users",          "chat_room_specs",
        "chat_room_power_levels",  "chat_sync_states",    "message_search",      "room_search_docs",
    };
    return kTables;
}

Future<void> ChatStoreWipe::wipe(database::Connection& app, database::Connection& matrix, ChatWriteTurn& turn,
                                 ChatSettingsDataAccess& settings)
{
    database::Connection* a = &app;
    database::Connection* m = &matrix;
    ChatSettingsDataAccess* s = &settings;
    Future<void> done = turn.run([a, m, s]() { return wipeAll(a, m, s); });
    co_await done;
}

Future<void> ChatStoreWipe::resetCryptoStore(database::Connection& matrix, ChatWriteTurn& turn)
{
    database::Connection* m = &matrix;
    Future<void> done = turn.run([m]() { return recreateCrypto(m); });
    co_await done;
}

} // namespace pellum::chat
