#include "services/chat/models/ChatRoom.h"

#include "services/chat/data/tables/ChatRoomRow.h"

namespace pellum::chat {

namespace {

template<class T>
void keepUnlessGiven(std::optional<T>& field, const std::optional<T>& given)
{
    if (given)
        field = given;
}

} // namespace

ChatRoom::ChatRoom(QString id, Fields fields) : m_id(std::move(id)), m(std::move(fields))
{
    if (!m.roomSpec)
        m.roomSpec = RoomSpec::fallback(m_id);
    if (!m.roomPowerLevels)
        m.roomPowerLevels = std::make_shared<const RoomPowerLevels>(m_id);
}

ChatRoom::ChatRoom(QString id) : ChatRoom(std::move(id), Fields{})
{
}

ChatRoom ChatRoom::fromRow(const ChatRoomRow& row)
{
    return fromRow(row, Joined{});
}

ChatRoom ChatRoom::copyWith() const
{
    return copyWith(Changes{});
}

ChatRoom ChatRoom::fromRow(const ChatRoomRow& row, Joined joined)
{
    Fields f;
    f.version = row.version;
    f.name = row.name;
    f.nameTs = row.nameTs;
    f.topic = row.topic;
    f.topicTs = row.topicTs;
    f.avatar = row.avatar;
    f.avatarTs = row.avatarTs;
    f.lastMessageSender = row.lastMessageSender;
    f.lastActivity = row.lastActivity;
    f.latestEventId = row.latestEventId;
    f.lastReadEventId = row.lastReadEventId;
    f.unreadCount = row.unreadCount;
    f.unreadMentions = row.unreadMentions;
    f.markedUnread = row.markedUnread;
    f.type = row.type;
    f.membership = row.membershipState;
    f.historyVisibility = row.historyVisibility;
    f.notificationSetting = row.notificationSetting;
    f.isPinned = row.isPinned;
    f.memberCount = row.memberCount;
    f.inviteCount = row.inviteCount;
    f.isEncrypted = row.isEncrypted;
    f.oldestKnownToken = row.oldestKnownToken;
    f.newestKnownToken = row.newestKnownToken;
    f.botId = row.botId;
    f.bridgeChatId = row.bridgeChatId;
    f.bridgeAccountId = row.bridgeAccountId;
    f.roomSpecId = row.roomSpecId;
    f.roomSpec = RoomSpec::forRoom(row.roomId, joined.roomSpecContent);
    if (joined.powerLevelContent)
        f.roomPowerLevels = RoomPowerLevels::fromJsonText(row.roomId, *joined.powerLevelContent);
    f.bridge = std::move(joined.bridge);
    f.disappearingTimer = row.disappearingTimer;
    f.dmMember = std::move(joined.dmMember);
    f.readTs = row.readTs;
    f.latestEvent = std::move(joined.latestEvent);
    f.latestReaction = std::move(joined.latestReaction);
    f.latestReactionTarget = std::move(joined.latestReactionTarget);
    return ChatRoom(row.roomId, std::move(f));
}

ChatRoom ChatRoom::copyWith(const Changes& c) const
{
    Fields f = m;
    keepUnlessGiven(f.lastActivity, c.lastActivity);
    keepUnlessGiven(f.lastMessageSender, c.lastMessageSender);
    keepUnlessGiven(f.latestEventId, c.latestEventId);
    keepUnlessGiven(f.type, c.type);
    return ChatRoom(m_id, std::move(f));
}

bool ChatRoom::isDm() const
{
    return m.type == QStringLiteral("direct");
}

QString ChatRoom::displayName() const
{
    if (isDm() && m.dmMember) {
        const auto name = m.dmMember->displayName();
        if (name && !name->trimmed().isEmpty())
            return *name;
    }
    if (m.name)
        return *m.name;
    return QStringLiteral("Unknown Chat");
}

std::optional<MediaDownload> ChatRoom::avatarUri(const ChatModelContext& context) const
{
    return m.avatar ? context.mediaDownload(*m.avatar) : std::nullopt;
}

std::optional<MediaDownload> ChatRoom::displayAvatarUri(const ChatModelContext& context) const
{
    if (isDm() && m.dmMember)
        if (auto member = m.dmMember->avatarUri(context))
            return member;
    return avatarUri(context);
}

QString ChatRoom::toString() const
{
    return QStringLiteral("ChatRoom(id: ") + m_id + QStringLiteral(", name: ") + m.name.value_or(QStringLiteral("null"))
        + QStringLiteral(", unread: ") + QString::number(m.unreadCount) + QLatin1Char(')');
}

bool ChatRoom::operator==(const ChatRoom& o) const
{
    const Fields& a = m;
    const Fields& b = o.m;
    return m_id == o.m_id && a.version == b.version && a.name == b.name && a.nameTs == b.nameTs && a.topic == b.topic
        && a.topicTs == b.topicTs && a.avatar == b.avatar && a.avatarTs == b.avatarTs
        && a.lastMessageSender == b.lastMessageSender && a.lastActivity == b.lastActivity
        && a.latestEventId == b.latestEventId && sameEvent(a.latestEvent, b.latestEvent)
        && a.latestReaction == b.latestReaction && sameEvent(a.latestReactionTarget, b.latestReactionTarget)
        && a.lastReadEventId == b.lastReadEventId && a.unreadCount == b.unreadCount
        && a.unreadMentions == b.unreadMentions && a.markedUnread == b.markedUnread && a.type == b.type
        && a.membership == b.membership && a.historyVisibility == b.historyVisibility
        && a.notificationSetting == b.notificationSetting && a.isPinned == b.isPinned
        && a.memberCount == b.memberCount && a.inviteCount == b.inviteCount && a.isEncrypted == b.isEncrypted
        && a.oldestKnownToken == b.oldestKnownToken && a.newestKnownToken == b.newestKnownToken
        && a.botId == b.botId && a.bridgeChatId == b.bridgeChatId && a.bridgeAccountId == b.bridgeAccountId
        && a.roomSpecId == b.roomSpecId && a.disappearingTimer == b.disappearingTimer && a.roomSpec == b.roomSpec
        && a.roomPowerLevels == b.roomPowerLevels && a.bridge == b.bridge && a.dmMember == b.dmMember
        && a.readTs == b.readTs;
}

std::size_t qHash(const ChatRoom& room, std::size_t seed)
{
    const auto& f = room.fields();
    auto s = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    auto ms = [](const std::optional<QDateTime>& t) { return t ? t->toMSecsSinceEpoch() : qint64(-1); };
    std::size_t h = qHashMulti(seed, room.id(), f.version.value_or(-1), s(f.name), ms(f.nameTs), s(f.topic),
                               ms(f.topicTs), s(f.avatar), ms(f.avatarTs), s(f.lastMessageSender),
                               ms(f.lastActivity), s(f.latestEventId), f.latestEvent ? qHash(*f.latestEvent) : 0,
                               f.latestReaction ? qHash(*f.latestReaction) : 0,
                               f.latestReactionTarget ? qHash(*f.latestReactionTarget) : 0);
    h = qHashMulti(h, s(f.lastReadEventId), f.unreadCount, f.unreadMentions, f.markedUnread, s(f.type),
                   s(f.membership), s(f.historyVisibility), f.notificationSetting, f.isPinned, f.memberCount,
                   f.inviteCount, f.isEncrypted, s(f.oldestKnownToken), s(f.newestKnownToken));
    return qHashMulti(h, s(f.botId), s(f.bridgeChatId), s(f.bridgeAccountId), s(f.roomSpecId),
                      f.disappearingTimer.value_or(-1), static_cast<const void*>(f.roomSpec.get()),
                      static_cast<const void*>(f.roomPowerLevels.get()), static_cast<const void*>(f.bridge.get()),
                      static_cast<const void*>(f.dmMember.get()), ms(f.readTs));
}

} // namespace pellum::chat
