#pragma once

#include "core/lifecycle/RetiringSlot.h"

#include <memory>

namespace pellum::supabase {
class SecretStore;
} // namespace pellum::supabase

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::app {

//! \brief The program's chat engine and what it is built over, filled from the real
//! neighbours. A sign-out's wipe retires the chat service, and the next use builds a fresh
//! one; the retired ones stay alive until the process ends. Lives as long as the process.
class ChatWiring
{
public:
    //! \a sessionStore keeps the chat's secrets; null means the system keystore.
    explicit ChatWiring(std::shared_ptr<supabase::SecretStore> sessionStore);
    ~ChatWiring();
    ChatWiring(const ChatWiring&) = delete;
    ChatWiring& operator=(const ChatWiring&) = delete;

    //! The current chat service, built on first use.
    chat::ChatService& service();
    //! Whether a chat service is built and not retired.
    bool hasService() const;

private:
    lifecycle::RetiringSlot<chat::ChatService> m_service;
};

} // namespace pellum::app
