#pragma once

#include "services/chat/models/ChatModelContext.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

namespace pellum::chat {

class ChatRepository;

//! \brief The chat values' view of the running session: who is signed in, read live from
//! the chat repository while \a session (the chat service that installed it) lives, nobody
//! once it is destroyed. Everything else answers as the empty context does.
//!
//! The chat service installs one when it starts, so that the screens tell the user's own
//! messages from the others' ("You: …" in the chat list).
class ChatSessionContext : public ChatModelContext
{
public:
    ChatSessionContext(std::function<ChatRepository&()> repository, const QObject* session);

    std::optional<QString> currentUserId() const override;

private:
    std::function<ChatRepository&()> m_repository;
    QPointer<const QObject> m_session;
};

} // namespace pellum::chat
