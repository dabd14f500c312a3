#pragma once

#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/models/ChatSendStatus.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

namespace pellum::chat {

struct ChatReactionRow;

//! \brief A reaction key that a member put on a message. Compared by value over its eight
//! fields; the sender member compares as the same object.
struct ChatReaction
{
    QString id;
    QString roomId;
    QString targetEventId;
    QString senderId;
    QString key;
    QDateTime serverTs;
    ChatSendStatus sendStatus = ChatSendStatus::sent;
    ChatRoomMemberPtr senderMember;

    //! The reaction of \a row sent by \a member (a placeholder when null). A send status
    //! that names no known state reads as `sent` with a warning line, so that one foreign
    //! row cannot fail a whole timeline.
    static ChatReaction fromRow(const ChatReactionRow& row, ChatRoomMemberPtr member);

    bool operator==(const ChatReaction&) const = default;
};

std::size_t qHash(const ChatReaction& reaction, std::size_t seed = 0);

//! The distinct trimmed keys in order of first use; with two or more reactions, a blank
//! and how many reactions there are.
QString summaryText(const QList<ChatReaction>& reactions);

} // namespace pellum::chat
