#pragma once

#include "features/assistant/state/AssistantTexts.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace pellum::chat {
class ChatModelContext;
} // namespace pellum::chat

namespace pellum::assistant {

//! \brief One chat chip of the context row (or above a sent message), identified by its
//! room id.
struct VarnelChatChip
{
    Q_GADGET
    QML_VALUE_TYPE(varnelChatChip)
    Q_PROPERTY(QString roomId MEMBER roomId)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString avatarSeed MEMBER avatarSeed)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)
    Q_PROPERTY(QVariantMap avatarHeaders MEMBER avatarHeaders)
    Q_PROPERTY(bool removable MEMBER removable)

public:
    QString roomId;
    //! The chat's display name, or the new-chat text when that is blank.
    QString text;
    //! What the avatar's colour comes from: the display name, the room id only when the
    //! name is empty.
    QString avatarSeed;
    QString avatarUrl;
    QVariantMap avatarHeaders;
    //! Has a remove control (the open chat has none).
    bool removable = false;

    bool operator==(const VarnelChatChip&) const = default;
};

//! \brief One page chip of the context row: the open collection or record.
struct VarnelPageChip
{
    Q_GADGET
    QML_VALUE_TYPE(varnelPageChip)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)

public:
    //! The collection's or record's uid.
    QString id;
    QString icon;
    QString label;

    bool operator==(const VarnelPageChip&) const = default;
};

//! The chip of \a room; \a removable gives it a remove control.
VarnelChatChip varnelChatChipOf(const chat::ChatRoom& room, bool removable, const AssistantTexts& texts,
                                const chat::ChatModelContext* context);

//! \brief What the context row shows about the next message.
struct VarnelContextRow
{
    //! The open collection and record, the collection first.
    QList<VarnelPageChip> pages;
    //! The open chat first (without remove control), then the context chats.
    QList<VarnelChatChip> chats;
};

//! The open collection page's collection (uid and name) and record (uid and primary title).
struct VarnelContextPage
{
    QString collectionId;
    QString collectionName;
    std::optional<QString> recordUid;
    QString recordTitle;
};

//! The row for \a page (when a collection page is open), the open chat \a openRoom and the
//! chats attached as context \a rooms. A record whose title is blank gets no chip; a
//! context chat that is the open chat shows once.
VarnelContextRow varnelContextRowOf(const std::optional<VarnelContextPage>& page,
                                    const std::optional<chat::ChatRoom>& openRoom,
                                    const std::vector<chat::ChatRoom>& rooms, const AssistantTexts& texts,
                                    const chat::ChatModelContext* context);

} // namespace pellum::assistant
