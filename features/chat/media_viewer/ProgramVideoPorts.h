#pragma once

#include "features/chat/media_viewer/MediaViewerVideo.h"

#include <functional>
#include <memory>

namespace pellum::files {
class FileService;
class MediaKitService;
class MediaStreamProxy;
} // namespace pellum::files

namespace pellum::chat {
class ChatModelContext;
} // namespace pellum::chat

namespace pellum::chatui {

//! \brief The program's pieces behind the video pages; they outlive every viewer.
struct ProgramVideoSources
{
    //! The current file service, whose chat media cache downloads encrypted videos.
    std::function<files::FileService&()> files;
    //! The playback library's once-per-process start.
    files::MediaKitService* playback = nullptr;
    //! The loopback proxy authenticated streams go through.
    files::MediaStreamProxy* streams = nullptr;
    //! What the videos' local files and downloads are judged by (the program's folders, the
    //! homeserver). Unset: the empty context, so that only the chat media cache downloads.
    std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
};

//! The video pages' ports in the program: players on the playback library, authenticated
//! streams through the loopback proxy, encrypted videos through the chat media cache;
//! texts from \a text. Fails with ArgumentError when \a sources leave one of them unset.
MediaViewerVideoPorts programVideoPorts(const ProgramVideoSources& sources, std::function<QString(const QString& key)> text);

} // namespace pellum::chatui
