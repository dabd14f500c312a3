/*
 * Converts message kinds to their stored names and back. Reading searches kAllChatContentTypes
 * with storageString(), so one switch defines both directions.
 */
#include "services/chat/models/ChatContentType.h"

namespace pellum::chat {

QString storageString(ChatContentType type)
{
    switch (type) {
    case ChatContentType::text: return QStringLiteral("text");
    case ChatContentType::emote: return QStringLiteral("emote");
    case ChatContentType::notice: return QStringLiteral("notice");
    case ChatContentType::actionNotice: return QStringLiteral("actionNotice");
    case ChatContentType::image: return QStringLiteral("image");
    case ChatContentType::file: return QStringLiteral("file");
    case ChatContentType::audio: return QStringLiteral("audio");
    case ChatContentType::video: return QStringLiteral("video");
    case ChatContentType::sticker: return QStringLiteral("sticker");
    case ChatContentType::location: return QStringLiteral("location");
    case ChatContentType::reaction: return QStringLiteral("reaction");
    case ChatContentType::encrypted: return QStringLiteral("encrypted");
    case ChatContentType::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("other");
}

// A new kind must be added to the array as well as to the switch, or its stored name reads back as
// other. Case matters: "actionnotice" gives other too.
ChatContentType chatContentTypeFromStorageString(const QString& text)
{
    for (auto type : kAllChatContentTypes)
        if (storageString(type) == text)
            return type;
    return ChatContentType::other;
}

// Adds the type name as a prefix, so this text does not read back through
// chatContentTypeFromStorageString().
QString toString(ChatContentType type)
{
    return QStringLiteral("ChatContentType.") + storageString(type);
}

} // namespace pellum::chat
