#include "app/files/FilePlatform.h"

#include "app/files/ChatMediaStore.h"
#include "app/files/QtFileDialogs.h"
#include "app/files/RemoteFileStore.h"
#include "app/files/VoicePlayer.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/media/MediaService.h"
#include "services/files/service/FileService.h"

namespace pellum::app {

chat::ChatMediaSource& installFilePlatform(std::function<chat::ChatRepository&()> chats)
{
    // Process-wide, like the dialogs and views that use them.
    static QtFileDialogs s_dialogs;
    static RemoteFileStore s_store;
    files::FileDialogs::setInstance(&s_dialogs);
    ui::RemoteFiles::setInstance(&s_store);

    // The upload queue and the chat media cache behind the file service, made on first use.
    files::FileService::setDependencies({files::FileRepository::driver(), nullptr, ChatMediaStore::access(std::move(chats))});
    static ChatMediaStore s_chatMedia;
    ui::ChatMediaFiles::setInstance(&s_chatMedia);
    static VoicePlayer s_player(files::MediaService::instance().playback().controller());
    ui::VoiceNotePlayer::setInstance(&s_player);
    return s_chatMedia;
}

} // namespace pellum::app
