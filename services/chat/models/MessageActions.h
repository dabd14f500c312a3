#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::chat {

//! \brief Which actions a message allows the signed-in user, from its send state and
//! content type, the room's bridge capabilities and the room's power levels.
struct MessageActions
{
    bool canReply = false;
    bool canReact = false;
    bool canEdit = false;
    bool canDelete = false;
    bool canCopy = false;
    bool canForward = false;
    bool canShowInfo = false;
    bool canSelect = false;
    bool canAskAi = false;
    bool canSave = false;

    //! The actions on \a event in \a room for \a userId (none: nobody signed in, level 0).
    //! \a now is the device clock; it decides the edit and delete age limits.
    static MessageActions of(const ChatEvent& event, const ChatRoom& room, const std::optional<QString>& userId,
                             const QDateTime& now = QDateTime::currentDateTimeUtc());
    //! Whether \a event is at most \a maxAgeSeconds old at \a now; no limit, or one of 0
    //! or less, always holds, and so does a time in the future.
    static bool withinAge(const ChatEvent& event, std::optional<std::int64_t> maxAgeSeconds, const QDateTime& now);

    bool operator==(const MessageActions&) const = default;
};

} // namespace pellum::chat
