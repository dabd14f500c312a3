#include "app/files/FilePlatform.h"

#include "app/files/ChatMediaStore.h"
#include "app/files/QtFileDialogs.h"
#include "app/files/RemoteFileStore.h"
#include "app/files/VoicePlayer.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/ui/QmlProgramObjects.h"
#include "services/files/media/MediaService.h"

#include <memory>

namespace pellum::app {

void installFilePlatform(files::MediaService& media)
{
    // Process-wide, like the dialogs and views that use them.
    static QtFileDialogs s_dialogs;
    static RemoteFileStore s_store;
    files::FileDialogs::setInstance(&s_dialogs);
    ui::RemoteFiles::setInstance(&s_store);
    static VoicePlayer s_player(media.playback().controller());
    ui::VoiceNotePlayer::setInstance(&s_player);
}

ChatMediaStore& provideChatMedia(QJSEngine& engine, std::function<files::FileService&()> fileService)
{
    auto store = std::make_shared<ChatMediaStore>(std::move(fileService));
    ui::QmlProgramObjects::provide<ui::ChatMediaFiles>(engine, store.get());
    ChatMediaStore& given = *store;
    lifecycle::keepUntilExit(std::move(store));
    return given;
}

} // namespace pellum::app
