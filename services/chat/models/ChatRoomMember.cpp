#include "services/chat/models/ChatRoomMember.h"

#include "services/chat/data/tables/ChatRoomMemberRow.h"

namespace pellum::chat {

std::shared_ptr<const ChatRoomMember> ChatRoomMember::fromRow(const ChatRoomMemberRow& row,
                                                              QList<ChatMemberIdentifier> identifiers,
                                                              std::optional<QString> resolvedName,
                                                              std::optional<std::int64_t> contactId,
                                                              std::optional<QString> dmRoomId)
{
    Fields f;
    f.roomId = row.roomId;
    f.userId = row.userId;
    f.membership = row.membership;
    f.name = row.name;
    f.nameTs = row.nameTs;
    f.avatar = row.avatar;
    f.avatarTs = row.avatarTs;
    f.power = row.power;
    f.serviceMember = row.serviceMember;
    f.lastUpdated = row.lastUpdated;
    f.lastReadEventId = row.lastReadEventId;
    f.lastReadTs = row.lastReadTs;
    f.lastReadIsPrivate = row.lastReadIsPrivate;
    // Joins with the contact books repeat identifiers; each is kept once, in first order.
    QList<ChatMemberIdentifier> distinct;
    for (auto& identifier : identifiers)
        if (!distinct.contains(identifier))
            distinct.append(std::move(identifier));
    if (!distinct.isEmpty())
        f.identifiers = std::move(distinct);
    f.resolvedName = std::move(resolvedName);
    f.contactId = contactId;
    f.dmRoomId = std::move(dmRoomId);
    return std::make_shared<const ChatRoomMember>(std::move(f));
}

std::shared_ptr<const ChatRoomMember> ChatRoomMember::placeholder(const QString& roomId, const QString& userId)
{
    Fields f;
    f.roomId = roomId;
    f.userId = userId;
    f.membership = QStringLiteral("join");
    return std::make_shared<const ChatRoomMember>(std::move(f));
}

std::optional<QString> ChatRoomMember::displayName() const
{
    for (const auto* candidate : {&m.resolvedName, &m.name}) {
        if (*candidate) {
            const QString trimmed = (*candidate)->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

std::optional<MediaDownload> ChatRoomMember::avatarUri(const ChatModelContext& context) const
{
    return m.avatar ? context.mediaDownload(*m.avatar) : std::nullopt;
}

} // namespace pellum::chat
