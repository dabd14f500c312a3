#pragma once

#include "core/ui/ChatMediaFiles.h"
#include "services/chat/contact_cards/ChatMediaSource.h"
#include "services/files/service/ChatMediaAccess.h"

#include <functional>

namespace pellum::chat {
class ChatRepository;
} // namespace pellum::chat

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::files {
class FileService;
} // namespace pellum::files

namespace pellum::app {

//! \brief The file service's chat media cache as the media views and the contact-card
//! reader reach it.
//!
//! The views name a file by its content URI and name only, without the key material of an
//! encrypted room: such a file is served only once a reader that has its event (the card
//! reader, the message views' event path) has downloaded and decrypted it.
class ChatMediaStore : public ui::ChatMediaFiles, public chat::ChatMediaSource
{
public:
    //! Over the file service \a files reaches.
    explicit ChatMediaStore(std::function<files::FileService&()> files);

    std::optional<QString> locallyCached(const ui::ChatMediaFile& file) const override;
    PathFuture cachedChatMedia(const ui::ChatMediaFile& file) override;
    PathFuture resolveChatMedia(const ui::ChatMediaFile& file) override;
    Future<std::optional<QString>> resolveChatMedia(const chat::ChatEvent& event) override;

    //! The homeserver, token and HTTP client of the chat client \a chats reaches, and the
    //! decryption of the native core \a core (which must outlive the access).
    static files::ChatMediaAccess access(std::function<chat::ChatRepository&()> chats, corelink::NativeCore& core);

private:
    std::function<files::FileService&()> m_files;
};

} // namespace pellum::app
