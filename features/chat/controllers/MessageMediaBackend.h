#pragma once

#include <functional>

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::chatui {

//! Gives the media bubbles the file service's chat media cache (downloads decrypt
//! encrypted attachments) and the event writes of the chat service \a chats reaches.
//! Once per process.
void installMessageMediaBackend(std::function<chat::ChatService&()> chats);

} // namespace pellum::chatui
