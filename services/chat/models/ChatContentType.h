#pragma once

#include <QtCore/QString>

#include <array>

namespace pellum::chat {

//! \brief What kind of message an event is; stored in chat_events.content_type by name.
enum class ChatContentType {
    text,
    emote,
    notice,
    actionNotice,
    image,
    file,
    audio,
    video,
    sticker,
    location,
    reaction,
    encrypted,
    other,
};

inline constexpr std::array kAllChatContentTypes = {
    ChatContentType::text,    ChatContentType::emote,    ChatContentType::notice, ChatContentType::actionNotice,
    ChatContentType::image,   ChatContentType::file,     ChatContentType::audio,  ChatContentType::video,
    ChatContentType::sticker, ChatContentType::location, ChatContentType::reaction, ChatContentType::encrypted,
    ChatContentType::other,
};

//! The stored name ("actionNotice").
QString storageString(ChatContentType type);
//! The value of that exact name (case-sensitive); `other` for any other text. Never fails:
//! the core may store kinds this build does not know yet.
ChatContentType chatContentTypeFromStorageString(const QString& text);
//! "ChatContentType.image".
QString toString(ChatContentType type);

} // namespace pellum::chat
