#pragma once

#include "features/chat/chat_list/ChatListPorts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace pellum::chat {

//! \brief The banner of one linked account that is busy (syncing or importing its chats)
//! or disconnected. `messageKey` is a key of the text table.
struct ChatNetworkCard
{
    Q_GADGET
    QML_VALUE_TYPE(chatNetworkCard)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString messageKey MEMBER messageKey CONSTANT)
    Q_PROPERTY(bool busy MEMBER busy CONSTANT)

public:
    QString title;
    QString messageKey;
    bool busy = false;
    bool operator==(const ChatNetworkCard&) const = default;
};

//! Whether the account's bridge state counts as disconnected.
bool isDisconnectedState(const QString& state);

//! The cards of \a accounts in order: an account that is neither busy nor disconnected
//! gets none.
std::vector<ChatNetworkCard> networkCards(const std::vector<ChatListAccount>& accounts,
                                          const std::function<bool(const QString& accountId)>& isImporting,
                                          bool firstRoomsReceived);

} // namespace pellum::chat
