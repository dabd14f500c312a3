#pragma once

#include "services/files/models/FileStorage.h"

#include <functional>

class QJSEngine;

namespace pellum::files {
class AudioPlaybackController;
class MediaCalls;
class FileService;
} // namespace pellum::files

namespace pellum::app {

class ChatMediaStore;

//! Builds the chat media cache over the file service \a files reaches, as the media views
//! and the contact-card reader reach it, and gives it to \a engine, before it loads a view that shows chat media. It stays until the
//! process ends: the window's views, which the engine tears down after the program, still
//! reach it then.
ChatMediaStore& provideChatMedia(QJSEngine& engine, std::function<files::FileService&()> files);

//! Builds what the window's file views reach, the backend's file storage behind the image
//! file views, the audio controls' one voice-note player and the video views' frame
//! extraction and stills' folder, and gives them to \a engine, before it loads the window; the
//! stored files are found and fetched through the files area's \a storage, the voice notes
//! play through \a player, which outlives the process's views, and the stills are made
//! through \a media. They stay until the process ends, like the chat media cache.
void provideFileViews(QJSEngine& engine, files::FileStorage storage, files::AudioPlaybackController& player,
                      files::MediaCalls media);

} // namespace pellum::app
