#pragma once

#include <functional>

class QJSEngine;

namespace pellum::files {
class FileService;
class MediaService;
} // namespace pellum::files

namespace pellum::app {

class ChatMediaStore;

//! Gives the files area the program's own platform pieces: Qt's open and save dialogs for
//! picking and saving, and the backend's file storage behind the image file view; the
//! audio controls play through \a media's player, which outlives the process's views. Once
//! per process, before the window loads.
void installFilePlatform(files::MediaService& media);

//! Builds the chat media cache over the file service \a files reaches, as the media views
//! and the contact-card reader reach it, and gives it to \a engine, before it loads a view that shows chat media. It stays until the
//! process ends: the window's views, which the engine tears down after the program, still
//! reach it then.
ChatMediaStore& provideChatMedia(QJSEngine& engine, std::function<files::FileService&()> files);

} // namespace pellum::app
