#pragma once

#include "services/chat/models/ChatModelContext.h"

#include <functional>
#include <memory>

namespace pellum::chat {

class ChatRepository;

//! \brief The chat values' view of the running session, read live from the chat
//! repository (who is signed in, the homeserver and its token) and the chat service (whether
//! this device's encryption keys are usable).
//!
//! The chat service installs one when it starts and removes it when it goes, so that the
//! screens tell the user's own messages from the others' ("You: …" in the chat list).
class ChatSessionContext : public ChatModelContext
{
public:
    ChatSessionContext(std::function<ChatRepository&()> repository, std::function<bool()> encryptionReady);

    std::optional<QString> currentUserId() const override;
    bool isEncryptionReady() const override;
    std::optional<QUrl> homeserver() const override;
    std::optional<QString> accessToken() const override;

private:
    std::function<ChatRepository&()> m_repository;
    std::function<bool()> m_encryptionReady;
};

} // namespace pellum::chat
