#pragma once

#include "services/chat/models/ChatModelContext.h"

#include <functional>
#include <memory>

namespace pellum::chat {

class ChatRepository;

//! \brief The chat values' view of the running session: who is signed in, read live from
//! the chat repository while the chat service that installed it lives (\a alive), nobody
//! after. Everything else answers as the empty context does.
//!
//! The chat service installs one when it starts, so that the screens tell the user's own
//! messages from the others' ("You: …" in the chat list).
class ChatSessionContext : public ChatModelContext
{
public:
    ChatSessionContext(std::function<ChatRepository&()> repository, std::weak_ptr<bool> alive);

    std::optional<QString> currentUserId() const override;

private:
    std::function<ChatRepository&()> m_repository;
    std::weak_ptr<bool> m_alive;
};

} // namespace pellum::chat
