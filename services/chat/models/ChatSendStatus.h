#pragma once

#include <QtCore/QString>

#include <array>

namespace pellum::chat {

//! \brief How far a message or reaction sent from this device got; stored by name.
enum class ChatSendStatus {
    pending,
    bridging,
    sent,
    delivered,
    failed,
};

inline constexpr std::array kAllChatSendStatuses = {ChatSendStatus::pending, ChatSendStatus::bridging,
                                                    ChatSendStatus::sent, ChatSendStatus::delivered,
                                                    ChatSendStatus::failed};

//! The stored name ("pending").
QString storageString(ChatSendStatus status);
//! The value of that exact name; any other text throws ArgumentError
//! ("Unknown ChatSendStatus in storage: <text>").
ChatSendStatus chatSendStatusFromStorageString(const QString& text);
//! "ChatSendStatus.failed".
QString toString(ChatSendStatus status);

} // namespace pellum::chat
