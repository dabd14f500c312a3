#include "services/chat/models/ChatReaction.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/tables/ChatReactionRow.h"

#include <QtCore/QStringList>

namespace pellum::chat {

ChatReaction ChatReaction::fromRow(const ChatReactionRow& row, ChatRoomMemberPtr member)
{
    ChatSendStatus status = ChatSendStatus::sent;
    try {
        status = chatSendStatusFromStorageString(row.sendStatus);
    } catch (const ArgumentError& e) {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT REACTIONS: reaction " + row.id.toStdString() + " - "
                                                        + e.what());
    }
    if (!member) {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT REACTIONS: no member row for " + row.roomId.toStdString()
                                                        + ":" + row.senderId.toStdString() + ", using placeholder");
        member = ChatRoomMember::placeholder(row.roomId, row.senderId);
    }
    return {row.id, row.roomId, row.targetEventId, row.senderId, row.key, row.serverTs, status, std::move(member)};
}

std::size_t qHash(const ChatReaction& r, std::size_t seed)
{
    return qHashMulti(seed, r.id, r.roomId, r.targetEventId, r.senderId, r.key, r.serverTs.toMSecsSinceEpoch(),
                      static_cast<int>(r.sendStatus), static_cast<const void*>(r.senderMember.get()));
}

QString summaryText(const QList<ChatReaction>& reactions)
{
    QStringList keys;
    for (const auto& reaction : reactions) {
        const QString key = reaction.key.trimmed();
        if (!keys.contains(key))
            keys.append(key);
    }
    const QString joined = keys.join(QString());
    if (reactions.size() < 2)
        return joined;
    return joined + QLatin1Char(' ') + QString::number(reactions.size());
}

} // namespace pellum::chat
