#pragma once

#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/service/WriteQueue.h"

namespace pellum::chat {

//! \brief The program's write turn for the chat store: the database service's write queue.
class QueuedChatWriteTurn : public ChatWriteTurn
{
public:
    Future<void> run(std::function<Future<void>()> action) override { return database::WriteQueue::run(std::move(action)); }
};

} // namespace pellum::chat
