#pragma once

#include <functional>

class QJSEngine;

namespace pellum::chat {
class ChatRepository;
} // namespace pellum::chat

namespace pellum::files {
class MediaService;
} // namespace pellum::files

namespace pellum::app {

class ChatMediaStore;

//! Gives the files area the program's own platform pieces: Qt's open and save dialogs for
//! picking and saving, and the backend's file storage behind the image file view; the chat
//! media go through the chat client \a chats reaches; the audio controls play through
//! \a media's player, which outlives the process's views. Once per process, before the
//! window loads.
void installFilePlatform(std::function<chat::ChatRepository&()> chats, files::MediaService& media);

//! Builds the chat media cache as the media views and the contact-card reader reach it and
//! gives it to \a engine, before it loads a view that shows chat media. It stays until the
//! process ends: the window's views, which the engine tears down after the program, still
//! reach it then.
ChatMediaStore& provideChatMedia(QJSEngine& engine);

} // namespace pellum::app
