#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatBridgeRow.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/Connection.h"

#include <QtCore/QString>

#include <vector>

namespace pellum::chat {

//! \brief The bridge accounts of chat_bridges, which the program's bridge sync writes.
//!
//! An account written again keeps its row: its `id` (which bridge contacts refer to) and
//! its `created_at` (the time since which the account is connected) stay, whether the
//! row is found by `id` or by network and bridge id. Columns the change set leaves absent
//! keep what the core or an earlier sync stored.
class ChatBridgeDataAccess
{
public:
    ChatBridgeDataAccess(database::Connection& app, ChatWriteTurn& turn) : m_app(app), m_turn(turn) {}

    Future<std::vector<ChatBridgeRow>> getByNetwork(QString network);
    //! Writes one account.
    Future<void> upsert(ChatBridgesCompanion account);
    //! One transaction: deletes the accounts of \a network whose bridge id is set and not
    //! among \a accounts' bridge ids, then writes each of \a accounts.
    Future<void> syncNetwork(QString network, std::vector<ChatBridgesCompanion> accounts);
    //! Answers whether a row was deleted.
    Future<bool> remove(QString id);

private:
    database::Connection& m_app;
    ChatWriteTurn& m_turn;
};

} // namespace pellum::chat
