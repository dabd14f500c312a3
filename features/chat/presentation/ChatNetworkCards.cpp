#include "features/chat/presentation/ChatNetworkCards.h"

namespace pellum::chat {

namespace {

QString titleOf(const ChatListAccount& account)
{
    QString title = account.networkName && !account.networkName->isEmpty() ? *account.networkName : account.network;
    for (const auto* handle : {&account.phone, &account.email, &account.username, &account.name}) {
        if (*handle && !(*handle)->isEmpty())
            return title + QStringLiteral(" (") + **handle + QLatin1Char(')');
    }
    return title;
}

} // namespace

bool isDisconnectedState(const QString& state)
{
    return state == QLatin1String("badCredentials") || state == QLatin1String("loggedOut") ||
           state == QLatin1String("unknownError") || state == QLatin1String("transientDisconnect");
}

std::vector<ChatNetworkCard> networkCards(const std::vector<ChatListAccount>& accounts,
                                          const std::function<bool(const QString& accountId)>& isImporting,
                                          bool firstRoomsReceived)
{
    std::vector<ChatNetworkCard> cards;
    for (const auto& account : accounts) {
        const bool disconnected = isDisconnectedState(account.state);
        const bool importing = !disconnected && isImporting && isImporting(account.id);
        const bool busy = importing || (!disconnected && !firstRoomsReceived);
        if (!busy && !disconnected)
            continue;
        ChatNetworkCard card;
        card.title = titleOf(account);
        card.busy = busy;
        card.messageKey = busy ? (importing ? QStringLiteral("chat.importing_chats") : QStringLiteral("chat.syncing_chats"))
                               : QStringLiteral("chat_networks.disconnected_reconnect");
        cards.push_back(std::move(card));
    }
    return cards;
}

} // namespace pellum::chat
