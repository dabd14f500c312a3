/*
 * Reads and writes the rows of chat_bridges. The read goes straight to the connection, while the
 * writes build their statements first and then pass a callable to m_turn.run, which works on its
 * own copies of them. Every write awaits its turn before it returns.
 */
#include "services/chat/data/tables/ChatBridgeDataAccess.h"

#include "services/chat/data/tables/ChatStoreIo.h"
#include "services/chat/data/tables/TableStatements.h"
#include "services/database/Session.h"

#include <memory>

namespace pellum::chat {

namespace {

// The two columns named here are the ones an existing row keeps when it is written again.
database::Statement upsertOf(const ChatBridgesCompanion& account)
{
    return statements::upsert(account, {"id", "created_at"});
}

// The list moves into the callable, so the statements live as long as the transaction needs them.
Future<void> runStatements(database::Connection* connection, std::vector<database::Statement> list)
{
    Future<void> pending = connection->transaction([list = std::move(list)](database::Session& session) {
        for (const auto& s : list)
            session.execute(s.sql, s.args);
    });
    co_await pending;
}

} // namespace

Future<std::vector<ChatBridgeRow>> ChatBridgeDataAccess::getByNetwork(QString network)
{
    Future<std::vector<ChatBridgeRow>> pending = io::read<ChatBridgeRow>(
        &m_app, "SELECT * FROM chat_bridges WHERE network = ? ORDER BY created_at, id", {database::Value(network)});
    co_return co_await pending;
}

Future<void> ChatBridgeDataAccess::upsert(ChatBridgesCompanion account)
{
    auto statement = upsertOf(account);
    database::Connection* app = &m_app;
    Future<void> done = m_turn.run([app, statement]() { return io::execute(app, statement); });
    co_await done;
}

Future<void> ChatBridgeDataAccess::syncNetwork(QString network, std::vector<ChatBridgesCompanion> accounts)
{
    std::vector<database::Statement> list;
    // Accounts without a bridge id are never pruned. With no bridge id among the accounts, no NOT
    // IN is added and every account of the network that has one is deleted.
    database::Statement prune{"DELETE FROM chat_bridges WHERE network = ? AND bridge_id IS NOT NULL", {database::Value(network)}};
    std::string kept;
    for (const auto& account : accounts) {
        for (const auto& [column, value] : account.toColumns()) {
            // A NULL inside NOT IN would keep the condition from ever being true, so nothing would
            // be pruned. Bridge ids a, NULL, b give "NOT IN (?, ?)" with the arguments network, a,
            // b.
            if (column != "bridge_id" || value.isNull())
                continue;
            kept += kept.empty() ? "?" : ", ?";
            prune.args.push_back(value);
        }
    }
    if (!kept.empty())
        prune.sql += " AND bridge_id NOT IN (" + kept + ")";
    list.push_back(std::move(prune));
    for (const auto& account : accounts)
        list.push_back(upsertOf(account));
    database::Connection* app = &m_app;
    Future<void> done = m_turn.run([app, list]() { return runStatements(app, list); });
    co_await done;
}

Future<bool> ChatBridgeDataAccess::remove(QString id)
{
    // The counter is shared with the callable, which outlives no local this way; it is read only
    // after the write is done.
    auto changes = std::make_shared<int>(0);
    database::Statement statement{"DELETE FROM chat_bridges WHERE id = ?", {database::Value(id)}};
    database::Connection* app = &m_app;
    Future<void> done = m_turn.run([app, statement, changes]() { return io::countInto(app, statement, changes); });
    co_await done;
    co_return *changes > 0;
}

} // namespace pellum::chat
