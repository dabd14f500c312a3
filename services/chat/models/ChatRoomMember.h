#pragma once

#include "services/chat/models/ChatModelContext.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::chat {

struct ChatRoomMemberRow;

//! \brief One external identifier of a member ("tel" and a number).
struct ChatMemberIdentifier
{
    QString scheme;
    QString value;

    bool operator==(const ChatMemberIdentifier&) const = default;
};

inline std::size_t qHash(const ChatMemberIdentifier& id, std::size_t seed = 0)
{
    return qHashMulti(seed, id.scheme, id.value);
}

//! \brief A room member as the chat screens see it: the member row, its identifiers and
//! the name the contact books give it.
//!
//! Immutable and shared (std::shared_ptr<const ChatRoomMember>): members compare as the
//! same object only, and the member data access hands out one object per member.
class ChatRoomMember
{
public:
    struct Fields
    {
        QString roomId;
        QString userId;
        QString membership;
        std::optional<QString> name;
        std::optional<QDateTime> nameTs;
        std::optional<QString> avatar; //!< mxc URI
        std::optional<QDateTime> avatarTs;
        std::int64_t power = 0;
        bool serviceMember = false;
        std::optional<QDateTime> lastUpdated; //!< always set for members read from the table
        std::optional<QString> lastReadEventId;
        std::optional<QDateTime> lastReadTs;
        bool lastReadIsPrivate = false;
        std::optional<QList<ChatMemberIdentifier>> identifiers; //!< none rather than empty
        std::optional<QString> resolvedName;
        std::optional<std::int64_t> contactId;
        std::optional<QString> dmRoomId;
    };

    explicit ChatRoomMember(Fields fields) : m(std::move(fields)) {}
    ChatRoomMember(const ChatRoomMember&) = delete;
    ChatRoomMember& operator=(const ChatRoomMember&) = delete;

    //! The member of \a row with what the name resolution found. An empty identifier list
    //! is kept as none.
    static std::shared_ptr<const ChatRoomMember> fromRow(const ChatRoomMemberRow& row,
                                                         QList<ChatMemberIdentifier> identifiers = {},
                                                         std::optional<QString> resolvedName = std::nullopt,
                                                         std::optional<std::int64_t> contactId = std::nullopt,
                                                         std::optional<QString> dmRoomId = std::nullopt);
    //! The stand-in for a sender without a member row: membership "join", power 0.
    static std::shared_ptr<const ChatRoomMember> placeholder(const QString& roomId, const QString& userId);

    //! The trimmed resolved name, else the trimmed network name, when not empty.
    std::optional<QString> displayName() const;
    //! The download of the avatar; none without one or for a malformed URI.
    std::optional<MediaDownload> avatarUri(const ChatModelContext& context) const;

    const Fields& fields() const { return m; }
    const QString& roomId() const { return m.roomId; }
    const QString& userId() const { return m.userId; }
    const QString& membership() const { return m.membership; }
    const std::optional<QString>& name() const { return m.name; }
    const std::optional<QDateTime>& nameTs() const { return m.nameTs; }
    const std::optional<QString>& avatar() const { return m.avatar; }
    const std::optional<QDateTime>& avatarTs() const { return m.avatarTs; }
    std::int64_t power() const { return m.power; }
    bool serviceMember() const { return m.serviceMember; }
    const std::optional<QDateTime>& lastUpdated() const { return m.lastUpdated; }
    const std::optional<QString>& lastReadEventId() const { return m.lastReadEventId; }
    const std::optional<QDateTime>& lastReadTs() const { return m.lastReadTs; }
    bool lastReadIsPrivate() const { return m.lastReadIsPrivate; }
    const std::optional<QList<ChatMemberIdentifier>>& identifiers() const { return m.identifiers; }
    const std::optional<QString>& resolvedName() const { return m.resolvedName; }
    const std::optional<std::int64_t>& contactId() const { return m.contactId; }
    const std::optional<QString>& dmRoomId() const { return m.dmRoomId; }

private:
    Fields m;
};

using ChatRoomMemberPtr = std::shared_ptr<const ChatRoomMember>;

} // namespace pellum::chat
