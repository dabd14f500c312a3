// Which linked accounts get a card, and what it says.
#include "features/chat/presentation/ChatNetworkCards.h"

#include <gtest/gtest.h>

namespace pellum::chat {
namespace {

// No phone, email or username is set here, so a card for this account is titled with the network
// name alone, without parentheses.
ChatListAccount account(QString id, QString state)
{
    ChatListAccount a;
    a.id = std::move(id);
    a.state = std::move(state);
    a.network = QStringLiteral("whatsapp");
    a.networkName = QStringLiteral("WhatsApp");
    return a;
}

TEST(ChatNetworkCardsTest, BusyAndDisconnectedAccountsGetCards)
{
    struct Case
    {
        const char* name;
        QString state;
        bool importing;
        bool firstRooms;
        // Empty means that the account gets no card.
        std::optional<ChatNetworkCard> card;
    };
    // The transient disconnect is importing and still waits for its first rooms, yet expects the
    // disconnected text, so a lost connection goes before both kinds of progress. The card's last
    // field is true for importing and syncing and false for the disconnected states.
    const Case cases[] = {
        {"connected and settled", QStringLiteral("connected"), false, true, std::nullopt},
        {"importing", QStringLiteral("connected"), true, true,
         ChatNetworkCard{QStringLiteral("WhatsApp"), QStringLiteral("chat.importing_chats"), true}},
        {"waiting for the first rooms", QStringLiteral("connected"), false, false,
         ChatNetworkCard{QStringLiteral("WhatsApp"), QStringLiteral("chat.syncing_chats"), true}},
        {"transient disconnect", QStringLiteral("transientDisconnect"), true, false,
         ChatNetworkCard{QStringLiteral("WhatsApp"), QStringLiteral("chat_networks.disconnected_reconnect"), false}},
        {"logged out", QStringLiteral("loggedOut"), false, true,
         ChatNetworkCard{QStringLiteral("WhatsApp"), QStringLiteral("chat_networks.disconnected_reconnect"), false}},
        {"bad credentials", QStringLiteral("badCredentials"), false, true,
         ChatNetworkCard{QStringLiteral("WhatsApp"), QStringLiteral("chat_networks.disconnected_reconnect"), false}},
        {"unknown error", QStringLiteral("unknownError"), false, true,
         ChatNetworkCard{QStringLiteral("WhatsApp"), QStringLiteral("chat_networks.disconnected_reconnect"), false}},
    };
    for (const auto& c : cases) {
        // The import check ignores the account id it is given, which is enough with one account in
        // the list.
        const auto cards = networkCards({account(QStringLiteral("a"), c.state)},
                                        [&](const QString&) { return c.importing; }, c.firstRooms);
        if (!c.card) {
            EXPECT_TRUE(cards.empty()) << c.name;
        } else {
            // A fatal check, because cards[0] below must not be read from an empty result.
            ASSERT_EQ(cards.size(), 1u) << c.name;
            EXPECT_EQ(cards[0], *c.card) << c.name;
        }
    }
}

// Account a has a phone and an email, and the phone wins. Account b has no network name and no
// handle, so its title falls back to the bare network id. Account c has just a username, which
// goes into the parentheses.
TEST(ChatNetworkCardsTest, TheTitleNamesTheFirstHandleSet)
{
    ChatListAccount a = account(QStringLiteral("a"), QStringLiteral("loggedOut"));
    a.phone = QStringLiteral("+4915112345678");
    a.email = QStringLiteral("a@example.com");
    ChatListAccount b = account(QStringLiteral("b"), QStringLiteral("loggedOut"));
    b.networkName.reset();
    ChatListAccount c = account(QStringLiteral("c"), QStringLiteral("loggedOut"));
    c.username = QStringLiteral("anna");
    // The import check is passed empty, and the logged-out accounts must still give their cards,
    // in the order they were passed.
    const auto cards = networkCards({a, b, c}, {}, true);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].title, QStringLiteral("WhatsApp (+4915112345678)"));
    EXPECT_EQ(cards[1].title, QStringLiteral("whatsapp"));
    EXPECT_EQ(cards[2].title, QStringLiteral("WhatsApp (anna)"));
}

} // namespace
} // namespace pellum::chat
