#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatSettingsDataAccess.h"
#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/Connection.h"

#include <string>
#include <vector>

namespace pellum::chat {

//! \brief Empties the chat store at sign-out and resets the crypto store.
//!
//! Only sign-out (and a key store of another login) calls these: a workspace switch
//! leaves chat and its key material alone. Every table stays in place; only rows go.
class ChatStoreWipe
{
public:
    //! The chat tables of app.sqlite emptied by a wipe, in the order they are emptied.
    //! chat_room_member_identifiers is listed itself: rows the core wrote without the
    //! cascade (foreign keys off on its handle) would otherwise survive, with the previous
    //! user's phone numbers.
    static const std::vector<std::string>& appTables();

    //! In one write turn: empties appTables() in one transaction, then matrix_datas and
    //! the secrets, then resets the crypto store.
    static Future<void> wipe(database::Connection& app, database::Connection& matrix, ChatWriteTurn& turn,
                             ChatSettingsDataAccess& settings);

    //! Drops and re-creates the sixteen crypto-store tables and their seven indexes, then
    //! writes the version row again; matrix_datas keeps its rows. Runs in one transaction,
    //! so a failing statement leaves the store as it was rather than half reset.
    static Future<void> resetCryptoStore(database::Connection& matrix, ChatWriteTurn& turn);
};

} // namespace pellum::chat
