#pragma once

#include "features/chat/media_viewer/MediaViewerVideo.h"

namespace pellum::chatui {

//! The video pages' ports in the program: players on the playback library, authenticated
//! streams through the loopback proxy, encrypted videos through the chat media cache;
//! texts from \a text.
MediaViewerVideoPorts programVideoPorts(std::function<QString(const QString& key)> text);

} // namespace pellum::chatui
