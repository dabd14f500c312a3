#include "app/files/FilePlatform.h"

#include "app/files/ChatMediaStore.h"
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

void installFilePlatform(std::function<chat::ChatRepository&()> chats, files::MediaService& media)
{
    // Process-wide, like the dialogs and views that use them.
    static QtFileDialogs s_dialogs;
    static RemoteFileStore s_store;
    files::FileDialogs::setInstance(&s_dialogs);
    ui::RemoteFiles::setInstance(&s_store);

    // The upload queue and the chat media cache behind the file service, made on first use.
    files::FileService::setDependencies({files::FileRepository::driver(), nullptr, ChatMediaStore::access(std::move(chats))});
    static VoicePlayer s_player(media.playback().controller());
    ui::VoiceNotePlayer::setInstance(&s_player);
}

ChatMediaStore& provideChatMedia(QJSEngine& engine)
{
    auto store = std::make_shared<ChatMediaStore>();
    ui::QmlProgramObjects::provide<ui::ChatMediaFiles>(engine, store.get());
    ChatMediaStore& given = *store;
    lifecycle::keepUntilExit(std::move(store));
    return given;
}

} // namespace pellum::app
