#include "app/files/FilePlatform.h"

#include "app/files/ChatMediaStore.h"
#include "app/files/MediaFrameExtractor.h"
#include "app/files/QtFileDialogs.h"
#include "app/files/RemoteFileStore.h"
#include "app/files/VoicePlayer.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/ui/QmlProgramObjects.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/media/MediaService.h"
#include "services/files/service/FileService.h"

#include <memory>

namespace pellum::app {

void installFilePlatform(std::function<chat::ChatRepository&()> chats)
{
    // Process-wide, like the dialogs and views that use them.
    static QtFileDialogs s_dialogs;
    files::FileDialogs::setInstance(&s_dialogs);

    // The upload queue and the chat media cache behind the file service, made on first use.
    files::FileService::setDependencies({files::FileRepository::driver(), nullptr, ChatMediaStore::access(std::move(chats))});
}

ChatMediaStore& provideChatMedia(QJSEngine& engine)
{
    auto store = std::make_shared<ChatMediaStore>();
    ui::QmlProgramObjects::provide<ui::ChatMediaFiles>(engine, store.get());
    ChatMediaStore& given = *store;
    lifecycle::keepUntilExit(std::move(store));
    return given;
}

void provideFileViews(QJSEngine& engine)
{
    auto store = std::make_shared<RemoteFileStore>();
    ui::QmlProgramObjects::provide<ui::RemoteFiles>(engine, store.get());
    lifecycle::keepUntilExit(std::move(store));

    // The audio controls' one player, over the media service's playback.
    auto player = std::make_shared<VoicePlayer>(files::MediaService::instance().playback().controller());
    ui::QmlProgramObjects::provide<ui::VoiceNotePlayer>(engine, player.get());
    lifecycle::keepUntilExit(std::move(player));
    // The video views' stills of encrypted videos, made from their local copies.
    auto extractor = std::make_shared<MediaFrameExtractor>();
    ui::QmlProgramObjects::provide<ui::VideoFrameExtractor>(engine, extractor.get());
    lifecycle::keepUntilExit(std::move(extractor));
}

} // namespace pellum::app
