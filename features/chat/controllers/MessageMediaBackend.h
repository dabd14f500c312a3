#pragma once

#include <functional>

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::files {
class FileDialogs;
class FileService;
} // namespace pellum::files

namespace pellum::chatui {

//! Gives the media bubbles the chat media cache of the file service \a files reaches
//! (downloads decrypt encrypted attachments), the event writes of the chat service
//! \a chats reaches and the save dialog of \a dialogs, which outlives the views. Once per
//! process.
void installMessageMediaBackend(std::function<chat::ChatService&()> chats, std::function<files::FileService&()> files,
                                files::FileDialogs& dialogs);

} // namespace pellum::chatui
