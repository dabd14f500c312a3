#pragma once

#include <functional>

class QJSEngine;

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat

namespace pellum::files {
class FileDialogs;
class FileService;
} // namespace pellum::files

namespace pellum::chatui {

//! Gives the media bubbles and the message menu of \a engine's views the chat media cache
//! of the file service \a files reaches (downloads decrypt encrypted attachments), the event
//! writes of the chat service \a chats reaches and the save dialog of \a dialogs, which
//! outlives the views.
void provideMessageMediaBackend(QJSEngine& engine, std::function<chat::ChatService&()> chats,
                                std::function<files::FileService&()> files, files::FileDialogs& dialogs);

} // namespace pellum::chatui
