#pragma once

// The chat store of the chat benchmarks: a generated app database in a temporary folder,
// the chat query objects over it, and a bare read-only handle on the same file.
#include "bench/services/chat/RawReplay.h"
#include "bench/support/BenchSupport.h"
#include "core/async/Future.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/AppDatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

namespace pellum::bench {

//! Runs the event loop until \a future completes; its value.
template<typename T>
T wait(const Future<T>& future)
{
    return waitOnLoop(future);
}

struct BenchChatStore
{
    //! Creates the schema, lets \a generate fill the file with bare SQLite, then opens the
    //! query objects (the signed-in user is "@u0:x.org").
    explicit BenchChatStore(const std::function<void(const QString& file)>& generate);
    ~BenchChatStore();
    BenchChatStore(const BenchChatStore&) = delete;
    BenchChatStore& operator=(const BenchChatStore&) = delete;

    QTemporaryDir dir;
    std::unique_ptr<database::AppDatabase> app;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    std::unique_ptr<chat::ChatReactionDataAccess> reactions;
    std::unique_ptr<chat::ChatRoomDataAccess> rooms;
    sqlite3* raw = nullptr;
};

} // namespace pellum::bench
