#pragma once

#include "services/chat/data/tables/ChatWriteTurn.h"
#include "services/database/service/WriteQueue.h"

namespace pellum::chat {

//! \brief The program's write turn for the chat store: the database service's write queue,
//! which outlives it.
class QueuedChatWriteTurn : public ChatWriteTurn
{
public:
    explicit QueuedChatWriteTurn(const database::WriteQueue& writes) : m_writes(writes) {}
    Future<void> run(std::function<Future<void>()> action) override { return m_writes.run(std::move(action)); }

private:
    const database::WriteQueue& m_writes;
};

} // namespace pellum::chat
