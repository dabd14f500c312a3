#pragma once

#include <functional>

namespace pellum::chat {
class ChatMediaSource;
class ChatRepository;
} // namespace pellum::chat

namespace pellum::app {

//! Gives the files area the program's own platform pieces: Qt's open and save dialogs for
//! picking and saving, and the backend's file storage behind the image file view; the chat
//! media go through the chat client \a chats reaches. Once per process, before the window
//! loads. Gives the chat media cache, for the contact-card reader.
chat::ChatMediaSource& installFilePlatform(std::function<chat::ChatRepository&()> chats);

} // namespace pellum::app
