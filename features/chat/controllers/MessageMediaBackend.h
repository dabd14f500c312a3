#pragma once

#include <functional>

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::files {
class FileService;
} // namespace pellum::files

namespace pellum::chatui {

//! Gives the media bubbles the chat media cache of the file service \a files reaches
//! (downloads decrypt encrypted attachments) and the event writes of the chat service
//! \a chats reaches. Once per process.
void installMessageMediaBackend(std::function<chat::ChatService&()> chats, std::function<files::FileService&()> files);

} // namespace pellum::chatui
