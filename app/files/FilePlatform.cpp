/*
 * Gives the QML engine the objects behind its chat media, image, audio and video views. Each is
 * built in a shared pointer, registered with the engine as a raw pointer under its ui type, and
 * then moved into lifecycle::keepUntilExit, which holds it from there on. That order is needed,
 * because store.get() and its like must run before the move empties the pointer.
 */
#include "app/files/FilePlatform.h"

#include "app/files/ChatMediaStore.h"
#include "app/files/MediaFrameExtractor.h"
#include "app/files/RemoteFileStore.h"
#include "app/files/VoicePlayer.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/VideoThumbnailUtils.h"
#include "services/files/media/AudioPlaybackController.h"

#include <memory>

namespace pellum::app {

ChatMediaStore& provideChatMedia(QJSEngine& engine, std::function<files::FileService&()> fileService)
{
    auto store = std::make_shared<ChatMediaStore>(std::move(fileService));
    ui::QmlProgramObjects::provide<ui::ChatMediaFiles>(engine, store.get());
    // Taken before the move below empties store; the reference stays valid after the return
    // because the object itself is kept until exit.
    ChatMediaStore& given = *store;
    lifecycle::keepUntilExit(std::move(store));
    return given;
}

// storage and media are moved into the objects built here, but playback is only referred to, so it
// must live as long as the player does.
void provideFileViews(QJSEngine& engine, files::FileStorage storage, files::AudioPlaybackController& playback,
                      files::MediaCalls media)
{
    auto store = std::make_shared<RemoteFileStore>(std::move(storage));
    ui::QmlProgramObjects::provide<ui::RemoteFiles>(engine, store.get());
    lifecycle::keepUntilExit(std::move(store));

    // The audio controls' one player, over the files area's playback.
    auto player = std::make_shared<VoicePlayer>(playback);
    ui::QmlProgramObjects::provide<ui::VoiceNotePlayer>(engine, player.get());
    lifecycle::keepUntilExit(std::move(player));
    // The video views' stills of encrypted videos, made from their local copies.
    auto extractor = std::make_shared<MediaFrameExtractor>(std::move(media));
    ui::QmlProgramObjects::provide<ui::VideoFrameExtractor>(engine, extractor.get());
    lifecycle::keepUntilExit(std::move(extractor));
    // The video views keep their stills in the application's data folder.
    auto stills = std::make_shared<ui::VideoStillsFolder>(ui::VideoThumbnailUtils::defaultStorageRoot());
    ui::QmlProgramObjects::provide<ui::VideoStillsFolder>(engine, stills.get());
    lifecycle::keepUntilExit(std::move(stills));
}

} // namespace pellum::app
