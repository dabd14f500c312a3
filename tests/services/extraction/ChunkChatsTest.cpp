// The facts of a chunk's chats and how the prompt describes them.
#include "services/chat/models/ChatRoomMember.h"
#include "services/extraction/runner/ChunkChats.h"
#include "services/extraction/runner/ReadChats.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::test {
namespace chunk_chats_test {

using chat::ChatRoom;
using extraction::ChunkChats;

// Checks ChunkChats against rooms built in memory, with no database behind them. roomOf makes the
// ChatRoom inputs; the first test turns each into facts with of and passes those same facts on to
// describe, and the second hands load a fake RoomFetch and derives the per-room maps from what it
// returns. The fake fetches answer with futures that are already settled, so the tests demand a
// ready result at once and run no event loop.
ChatRoom roomOf(const QString& id, bool direct, const QString& partner = {}, QList<chat::ChatMemberIdentifier> ids = {},
                std::optional<QDateTime> readTs = {})
{
    ChatRoom::Fields f;
    f.name = QStringLiteral("Room ") + id;
    f.type = direct ? QStringLiteral("direct") : QStringLiteral("group");
    f.readTs = readTs;
    // A group gets no dmMember, so a partner or identifiers passed along with direct = false have
    // no effect on the room.
    if (direct) {
        chat::ChatRoomMember::Fields m;
        m.roomId = id;
        m.userId = QStringLiteral("@partner:x.org");
        m.membership = QStringLiteral("join");
        m.name = partner;
        if (!ids.isEmpty())
            m.identifiers = ids;
        f.dmMember = std::make_shared<const chat::ChatRoomMember>(m);
    }
    return ChatRoom(id, f);
}

const QDateTime kRead = QDateTime::fromMSecsSinceEpoch(1741017600000, Qt::UTC);

TEST(ChunkChatsTest, FactsAndDescriptionsOfEachKindOfChat)
{
    // The email comes first and there are two tel entries. The expected phone is +4915112345678,
    // so the lookup has to pass over other kinds and stop at the first tel.
    const QList<chat::ChatMemberIdentifier> tel{{QStringLiteral("email"), QStringLiteral("a@x.org")},
                                                {QStringLiteral("tel"), QStringLiteral("+4915112345678")},
                                                {QStringLiteral("tel"), QStringLiteral("+490000")}};
    // The time goes through ReadChats::formatTime instead of a literal, so this pins the sentence
    // around the time and not its format.
    const QString seen = QStringLiteral(" last read it on ") + extraction::ReadChats::formatTime(kRead)
                         + QStringLiteral("; `<seen/>` marks the user's messages sent before then");
    struct Case
    {
        const char* what;
        ChatRoom room;
        // Filled by position in the cases: direct flag, read time, name, phone, room id. Name and
        // room id are both strings, so swapping those members in Chat would still compile and only
        // show up as failing cases.
        ChunkChats::Chat facts;
        QString description;
    };
    // The group is given kRead and still expects no read time, so the facts drop it for groups. In
    // the third case the name equals the phone: the facts keep both, but the description leaves
    // out the parentheses that would repeat the number.
    const Case cases[] = {
        {"a group, never a read line", roomOf(QStringLiteral("!g"), false, {}, {}, kRead),
         {false, std::nullopt, QStringLiteral("Room !g"), std::nullopt, QStringLiteral("!g")},
         QStringLiteral("group \"Room !g\"")},
        {"a direct chat with a phone and a read time", roomOf(QStringLiteral("!d"), true, QStringLiteral("Ann"), tel, kRead),
         {true, kRead, QStringLiteral("Ann"), QStringLiteral("+4915112345678"), QStringLiteral("!d")},
         QStringLiteral("one-to-one with Ann (+4915112345678). Ann") + seen},
        {"a partner named by the phone", roomOf(QStringLiteral("!p"), true, QStringLiteral("+4915112345678"), tel),
         {true, std::nullopt, QStringLiteral("+4915112345678"), QStringLiteral("+4915112345678"), QStringLiteral("!p")},
         QStringLiteral("one-to-one with +4915112345678. No read receipt from +4915112345678: whether they saw the "
                        "user's messages is not known")},
        {"no tel identifier", roomOf(QStringLiteral("!n"), true, QStringLiteral("Ben"), {{QStringLiteral("email"), QStringLiteral("b@x.org")}}),
         {true, std::nullopt, QStringLiteral("Ben"), std::nullopt, QStringLiteral("!n")},
         QStringLiteral("one-to-one with Ben. No read receipt from Ben: whether they saw the user's messages is not known")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChunkChats::Chat facts = ChunkChats::of(c.room);
        EXPECT_EQ(facts, c.facts);
        EXPECT_EQ(ChunkChats::describe(facts), c.description);
    }
}

TEST(ChunkChatsTest, LoadKeepsTheOrderAsked_SkipsMissingRoomsAndSwallowsFailures)
{
    const QList<chat::ChatMemberIdentifier> tel{{QStringLiteral("tel"), QStringLiteral("+441234")}};
    QSet<QString> asked;
    // Each call overwrites asked, so the later check for all three ids holds only if one call
    // received them together.
    const ChunkChats::RoomFetch fetch = [&](QSet<QString> ids) {
        asked = ids;
        std::map<QString, ChatRoom> rooms;
        rooms.emplace(QStringLiteral("!g"), roomOf(QStringLiteral("!g"), false));
        rooms.emplace(QStringLiteral("!d"), roomOf(QStringLiteral("!d"), true, QStringLiteral("Ann"), tel, kRead));
        return Future<std::map<QString, ChatRoom>>::ready(std::move(rooms));
    };
    Future<std::vector<ChunkChats::Chat>> loaded
        = ChunkChats::load(fetch, {QStringLiteral("!d"), QStringLiteral("!gone"), QStringLiteral("!g")});
    ASSERT_TRUE(loaded.isReady());
    const auto chats = loaded.result();
    // "!gone" was asked for but is not in the fetched map; it yields neither a placeholder nor an
    // error.
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].roomId, QStringLiteral("!d"));
    EXPECT_EQ(chats[1].roomId, QStringLiteral("!g"));
    EXPECT_EQ(asked, (QSet<QString>{"!d", "!gone", "!g"}));
    // The group does have a name, "Room !g", yet it is no partner. Each of the three maps leaves
    // out a chat that lacks the fact instead of storing an empty value for it.
    EXPECT_EQ(ChunkChats::partners(chats), (std::map<QString, QString>{{"!d", "Ann"}}));
    EXPECT_EQ(ChunkChats::phones(chats), (std::map<QString, QString>{{"!d", "+441234"}}));
    EXPECT_EQ(ChunkChats::readTimes(chats), (std::map<QString, QDateTime>{{"!d", kRead}}));

    // A failed fetch must come out of load as a finished, error-free future with an empty list, so
    // a caller sees "no chats known" and needs no error path.
    const ChunkChats::RoomFetch failing = [](QSet<QString>) {
        return Future<std::map<QString, ChatRoom>>::failed(std::make_exception_ptr(std::runtime_error("db closed")));
    };
    Future<std::vector<ChunkChats::Chat>> none = ChunkChats::load(failing, {QStringLiteral("!d")});
    ASSERT_TRUE(none.isReady());
    EXPECT_FALSE(none.hasError());
    EXPECT_TRUE(none.result().empty());
}

} // namespace chunk_chats_test
} // namespace pellum::test
