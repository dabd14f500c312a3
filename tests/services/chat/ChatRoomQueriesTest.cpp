/*
 * Fills the chat tables through row helpers and raw SQL, then checks what the room reads give
 * back: which rooms show, in what order, and which related rows come attached. The tests share the
 * fixture's data access object, which one of them replaces to watch a callback. Seeding comes
 * before the awaited read, since a result is a snapshot and later writes need a new read. Plain id
 * lists are compared where order or duplicates matter.
 */
#include "tests/services/chat/ChatQueryFixture.h"

using namespace pellum;
using namespace pellum::test;

namespace {

class ChatRoomQueries : public ChatQueryTest
{
protected:
    // Keeps the order and any duplicates of the list, so comparing with a literal list also proves
    // that a room came back once.
    QStringList ids(const std::vector<chat::ChatRoom>& list)
    {
        QStringList out;
        for (const auto& r : list)
            out << r.id();
        return out;
    }
    // Without an argument the options are the default ones: no filter on the kind of room or on
    // ids, and pinned rooms first.
    QStringList visible(chat::ChatRoomDataAccess::VisibleOptions o = {})
    {
        QStringList out;
        for (const auto& id : await(rooms->getVisibleRoomIds(o)))
            out << id;
        return out;
    }
};

TEST_F(ChatRoomQueries, OnlyJoinedRoomsOfAVisibleTypeAppearAnywhereButTheBridgeCount)
{
    // A null type is stored to show that a joined room without a type stays hidden too.
    struct Case { const char* id; const char* type; const char* membership; bool visible; };
    const Case cases[] = {{"!group", "group", "join", true},       {"!dm", "direct", "join", true},
                          {"!none", nullptr, "join", false},        {"!space", "space", "join", false},
                          {"!mgmt", "management_room", "join", false}, {"!left", "group", "leave", false},
                          {"!invited", "direct", "invite", false}};
    QSet<QString> all;
    for (const auto& c : cases) {
        room(QString::fromLatin1(c.id), c.type, c.membership);
        // Each room gets two unread messages and the same bridge account, so the totals below tell
        // which rooms were counted.
        exec("UPDATE chat_rooms SET unread_count = 2, bridge_account_id = 'acc' WHERE room_id = ?", {c.id});
        all.insert(QString::fromLatin1(c.id));
    }
    const auto shown = visible();
    const auto read = ids(await(rooms->getRoomsByIds(all)));
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(shown.contains(id), c.visible) << c.id;
        EXPECT_EQ(read.contains(id), c.visible) << c.id;
        EXPECT_EQ(await(rooms->getChatRoom(id)).has_value(), c.visible) << c.id;
    }
    // Only the group and the direct room count: 2 + 2 = 4, although the table holds 14 unread
    // messages.
    EXPECT_EQ(await(rooms->getTotalUnreadCount()), 4);
    // The bridge count takes all seven rows, including the left, invited and untyped rooms.
    EXPECT_EQ(await(rooms->countForBridgeAccount(QStringLiteral("acc"))), 7);
    // The first option picks the kind of room: true keeps direct rooms, false the others, and no
    // value keeps both.
    EXPECT_EQ(visible({true, std::nullopt, true}), QStringList{"!dm"});
    EXPECT_EQ(visible({false, std::nullopt, true}), QStringList{"!group"});
    // An empty id set is a filter that matches nothing, unlike an absent one, which doesn't
    // filter.
    EXPECT_TRUE(visible({std::nullopt, QSet<QString>{}, true}).isEmpty());
    // The id set only narrows the result: the space is asked for by id and still stays out.
    EXPECT_EQ(visible({std::nullopt, QSet<QString>{"!dm", "!space"}, true}), QStringList{"!dm"});
}

TEST_F(ChatRoomQueries, PinnedFirstOrMostRecentlyActive)
{
    // The pinned room has the oldest activity, so it can come first only because of its pin; with
    // pinning switched off it falls to the end.
    room(QStringLiteral("!old-pinned"), "group", "join", 100, true);
    room(QStringLiteral("!new"), "group", "join", 300);
    room(QStringLiteral("!mid"), "group", "join", 200);
    EXPECT_EQ(visible(), (QStringList{"!old-pinned", "!new", "!mid"}));
    EXPECT_EQ(visible({std::nullopt, std::nullopt, false}), (QStringList{"!new", "!mid", "!old-pinned"}));
    EXPECT_EQ(await(rooms->getTotalUnreadCount()), 0);
    // An SQL sum over no rows is null, so the total for an empty table must still come back as 0.
    exec("DELETE FROM chat_rooms");
    EXPECT_EQ(await(rooms->getTotalUnreadCount()), 0);
}

TEST_F(ChatRoomQueries, RoomUnderTwoParentSpacesIsReadOnceWithTheBridgeOfItsFirstBridgedParent)
{
    room(QStringLiteral("!child"));
    room(QStringLiteral("!space-a"), "space");
    room(QStringLiteral("!space-b"), "space");
    // Two relation rows for one child would double the room in a simple join; the read has to fold
    // them into one.
    exec("INSERT INTO chat_space_relations (space_id, child_room_id) VALUES ('!space-a', '!child'), ('!space-b', '!child')");
    exec("INSERT INTO chat_bridges (id, network, space) VALUES ('wa', 'whatsapp', '!space-b')");
    std::vector<QString> asked;
    // Takes the place of the fixture's object so that the last callback can record the spaces it
    // is asked for. The list is captured by reference, so queries on this object must end before
    // the test body does.
    rooms = std::make_unique<chat::ChatRoomDataAccess>(
        app->connection(),
        chat::ChatRoomDataAccess::Siblings{[this]() -> chat::ChatRoomMemberDataAccess& { return *members; },
                                           [this]() -> chat::ChatEventDataAccess& { return *events; },
                                           [this]() -> chat::ChatReactionDataAccess& { return *reactions; }},
        [] { return std::optional<QString>(); },
        [&](const QString& space) {
            // The callback returns no bridge, so the room must also be readable when the lookup
            // finds nothing.
            asked.push_back(space);
            return std::shared_ptr<const chat::ChatBridge>();
        });
    const auto read = await(rooms->getRoomsByIds({QStringLiteral("!child")}));
    EXPECT_EQ(ids(read), QStringList{"!child"});
    // Space a has no row in the bridge table, so it is passed over, and the lookup runs once, for
    // space b.
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("!space-b")});
    const auto one = await(rooms->getChatRoom(QStringLiteral("!child")));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->id(), QStringLiteral("!child"));
}

TEST_F(ChatRoomQueries, LatestEntryIsAnEventElseAReactionWithItsTargetReadOnce)
{
    room(QStringLiteral("!a"));
    room(QStringLiteral("!b"));
    room(QStringLiteral("!c"));
    member(QStringLiteral("!a"), QStringLiteral("@ann:x.org"));
    member(QStringLiteral("!b"), QStringLiteral("@ann:x.org"));
    event(QStringLiteral("$msg"), QStringLiteral("!a"), 1000);
    // The reaction lies in room b but its target is the latest event of room a, which the same
    // batch already loads.
    reaction(QStringLiteral("$react"), QStringLiteral("!b"), QStringLiteral("$msg"), 2000);
    exec("UPDATE chat_rooms SET latest_event_id = '$msg' WHERE room_id = '!a'");
    exec("UPDATE chat_rooms SET latest_event_id = '$react' WHERE room_id = '!b'");
    // This id is neither an event nor a reaction, so the room must come back with all its latest
    // fields empty.
    exec("UPDATE chat_rooms SET latest_event_id = '$gone' WHERE room_id = '!c'");
    // Drops the statements counted during the setup, so the next call counts those of the read
    // alone.
    takeStatements();
    const auto read = await(rooms->getRoomsByIds({"!a", "!b", "!c"}));
    // rooms, events + their senders, reactions + their senders; the target was already read.
    EXPECT_EQ(takeStatements(), 5);
    ASSERT_EQ(read.size(), 3u);
    for (const auto& r : read) {
        const auto& f = r.fields();
        if (r.id() == QStringLiteral("!a")) {
            ASSERT_TRUE(f.latestEvent);
            EXPECT_EQ(f.latestEvent->id(), QStringLiteral("$msg"));
            EXPECT_FALSE(f.latestReaction.has_value());
        } else if (r.id() == QStringLiteral("!b")) {
            EXPECT_FALSE(f.latestEvent);
            ASSERT_TRUE(f.latestReaction.has_value());
            EXPECT_EQ(f.latestReaction->id, QStringLiteral("$react"));
            ASSERT_TRUE(f.latestReactionTarget);
            EXPECT_EQ(f.latestReactionTarget->id(), QStringLiteral("$msg"));
        } else {
            EXPECT_FALSE(f.latestEvent);
            EXPECT_FALSE(f.latestReaction.has_value());
            EXPECT_FALSE(f.latestReactionTarget);
        }
    }
}

TEST_F(ChatRoomQueries, DirectRoomGetsItsOtherMemberOnlyWhileTheUserIsKnown)
{
    room(QStringLiteral("!dm"), "direct");
    member(QStringLiteral("!dm"), QStringLiteral("@me:x.org"));
    member(QStringLiteral("!dm"), QStringLiteral("@bob:x.org"), QStringLiteral("Bob"));
    // With no current user there is no telling which of the two members is the other one, so none
    // is set.
    auto dm = await(rooms->getChatRoom(QStringLiteral("!dm")));
    ASSERT_TRUE(dm.has_value());
    EXPECT_FALSE(dm->dmMember());
    // The same data access object sees the change at its next read, so the user is looked up per
    // read and not kept from construction.
    currentUser = QStringLiteral("@me:x.org");
    dm = await(rooms->getChatRoom(QStringLiteral("!dm")));
    ASSERT_TRUE(dm && dm->dmMember());
    EXPECT_EQ(dm->dmMember()->userId(), QStringLiteral("@bob:x.org"));
}

TEST_F(ChatRoomQueries, BrokenCapabilityDocumentFallsBackAndEmptyPowerLevelsAreDefaults)
{
    room(QStringLiteral("!r"));
    exec("INSERT INTO chat_room_specs (id, content) VALUES ('spec', 'not json')");
    exec("INSERT INTO chat_room_power_levels (id, content) VALUES ('!r', '')");
    exec("UPDATE chat_rooms SET room_spec_id = 'spec'");
    const auto r = await(rooms->getChatRoom(QStringLiteral("!r")));
    ASSERT_TRUE(r.has_value());
    // The expected value comes from the fallback itself, so this holds when the fallback's number
    // changes.
    EXPECT_EQ(r->roomSpec().fields().editMaxAge, chat::RoomSpec::fallback(QStringLiteral("!r"))->fields().editMaxAge);
    EXPECT_EQ(r->roomPowerLevels().eventsDefault(), 0);
}

TEST_F(ChatRoomQueries, ReadByIdPropagatesDatabaseErrors)
{
    exec("DROP TABLE chat_room_power_levels");
    // No such room exists, yet the read must throw: a database error may not pass for a room that
    // wasn't found.
    EXPECT_ANY_THROW(await(rooms->getChatRoom(QStringLiteral("!r"))));
    // An empty id set gives an empty result even now, so it doesn't depend on the dropped table.
    EXPECT_TRUE(await(rooms->getRoomsByIds({})).empty());
}

} // namespace
