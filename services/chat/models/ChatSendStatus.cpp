/*
 * Turns send states into their stored names and back; the reverse lookup searches the forward
 * mapping, so the two directions cannot disagree.
 */
#include "services/chat/models/ChatSendStatus.h"

#include "core/errors/Errors.h"

namespace pellum::chat {

QString storageString(ChatSendStatus status)
{
    switch (status) {
    case ChatSendStatus::pending: return QStringLiteral("pending");
    case ChatSendStatus::bridging: return QStringLiteral("bridging");
    case ChatSendStatus::sent: return QStringLiteral("sent");
    case ChatSendStatus::delivered: return QStringLiteral("delivered");
    case ChatSendStatus::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("pending");
}

ChatSendStatus chatSendStatusFromStorageString(const QString& text)
{
    // A state left out of kAllChatSendStatuses could still be written but would throw when read
    // back, so a new enumerator has to go there too.
    for (auto status : kAllChatSendStatuses)
        if (storageString(status) == text)
            return status;
    throw ArgumentError(("Unknown ChatSendStatus in storage: " + text).toStdString());
}

QString toString(ChatSendStatus status)
{
    return QStringLiteral("ChatSendStatus.") + storageString(status);
}

} // namespace pellum::chat
