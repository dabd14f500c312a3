/*
 * Checks reads by id whose id lists are too long for one statement and are therefore run in slices
 * of 500. The results must come back complete, in one order across the slices, and with their
 * senders and members attached. The fixture logs the statements, so the tests also pin how many
 * run and how many values each may bind.
 */
#include "tests/services/chat/ChatQueryFixture.h"

#include <algorithm>

using namespace pellum;
using namespace pellum::test;

namespace {

// With 500 ids to a slice this makes 500 + 500 + 200. The 600 direct rooms among them make 500 +
// 100.
constexpr int kRooms = 1200; // three slices of ids

// Padded to four digits, so room 7 is "!room0007:x.org" and the text order of the ids equals their
// numeric order.
QString roomAt(int i) { return QStringLiteral("!room%1:x.org").arg(i, 4, 10, QLatin1Char('0')); }
QString eventAt(int i) { return QStringLiteral("$e%1").arg(i); }
// Three senders take turns, so a sender alone does not identify a member row; the room is needed
// too.
QString senderAt(int i) { return QStringLiteral("@u%1:x.org").arg(i % 3); }

//! Rooms with one message each, every tenth pinned, even rooms direct with the sender as
//! the other party. Activity and message time grow with the index.
class ChatByIdSlices : public ChatQueryTest
{
protected:
    void SetUp() override
    {
        ChatQueryTest::SetUp();
        currentUser = QStringLiteral("@me:x.org");
        std::vector<std::vector<database::Value>> roomRows, eventRows, memberRows;
        for (int i = 0; i < kRooms; ++i) {
            m_rooms.insert(roomAt(i));
            m_events.insert(eventAt(i));
            roomRows.push_back({roomAt(i), i % 2 == 0 ? "direct" : "group", static_cast<std::int64_t>(1000 + i),
                                i % 10 == 0, eventAt(i)});
            eventRows.push_back({eventAt(i), roomAt(i), senderAt(i), static_cast<std::int64_t>(5000 + i)});
            // The name differs per room even for the same user, which exposes a member picked from
            // the wrong room.
            memberRows.push_back({roomAt(i), senderAt(i), QStringLiteral("Name %1").arg(i)});
        }
        // All rooms share one name, so the name cannot settle the order by accident.
        execMany("INSERT INTO chat_rooms (room_id, type, membership_state, last_activity, is_pinned, latest_event_id, name) "
                 "VALUES (?, ?, 'join', ?, ?, ?, 'same')",
                 roomRows);
        execMany("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status) "
                 "VALUES (?, ?, ?, 'hi', 'text', ?, 'sent')",
                 eventRows);
        execMany("INSERT INTO chat_room_members (room_id, user_id, membership, name, last_updated) VALUES (?, ?, 'join', ?, 1)",
                 memberRows);
    }

    //! No statement binds more than one slice of each of its two id lists (and the workspace).
    void expectBoundListsWithinSlices()
    {
        for (const auto& s : statements())
            EXPECT_LE(s.args.size(), 1001u) << s.sql;
    }

    // A QSet has no dependable order, so the order of a result has to come from the read itself.
    QSet<QString> m_rooms;
    QSet<QString> m_events;
};

TEST_F(ChatByIdSlices, RoomsBeyondOneSliceComeBackWholeAndInListOrder)
{
    const auto read = await(rooms->getRoomsByIds(m_rooms));
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kRooms));
    // Pinned first, then the most recently active, across slices.
    std::vector<int> expected;
    for (int i = kRooms - 1; i >= 0; --i)
        if (i % 10 == 0)
            expected.push_back(i);
    for (int i = kRooms - 1; i >= 0; --i)
        if (i % 10 != 0)
            expected.push_back(i);
    // The expected order runs 1190, 1180 and so on down to 0 for the pinned rooms, then 1199, 1198
    // and down, leaving out the multiples of ten. Sorting inside each slice alone would break it.
    for (std::size_t k = 0; k < read.size(); ++k) {
        const int i = expected[k];
        ASSERT_EQ(read[k].id(), roomAt(i)) << k;
        ASSERT_TRUE(read[k].latestEvent()) << i;
        EXPECT_EQ(read[k].latestEvent()->id(), eventAt(i));
        EXPECT_EQ(read[k].latestEvent()->senderMember()->name(), std::optional<QString>(QStringLiteral("Name %1").arg(i)));
        if (i % 2 == 0) {
            ASSERT_TRUE(read[k].dmMember()) << i;
            EXPECT_EQ(read[k].dmMember()->userId(), senderAt(i));
        }
    }
    // Rooms, latest events and their senders in three slices each, the 600 direct rooms in two.
    EXPECT_EQ(takeStatements(), 3 + 3 + 3 + 2);
}

TEST_F(ChatByIdSlices, EventsAcrossRoomsKeepNewestFirstAcrossSlices)
{
    const auto read = await(events->getEventsByIdsAcrossRooms(m_events));
    // The bound lists are looked at before the count is taken, because taking it starts a new
    // count.
    expectBoundListsWithinSlices();
    // Three slices of events, then three of their senders: 1200 rooms need three slices, while the
    // three different users fit into one.
    EXPECT_EQ(takeStatements(), 3 + 3);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kRooms));
    for (int k = 0; k < kRooms; ++k) {
        const int i = kRooms - 1 - k;
        ASSERT_EQ(read[static_cast<std::size_t>(k)].id(), eventAt(i));
        EXPECT_EQ(read[static_cast<std::size_t>(k)].senderMember()->name(),
                  std::optional<QString>(QStringLiteral("Name %1").arg(i)));
    }
}

TEST_F(ChatByIdSlices, MembersByIdsAndReactionsByIdsRunOneStatementPerSlice)
{
    const QString room = roomAt(1);
    std::vector<std::vector<database::Value>> memberRows, reactionRows;
    QSet<QString> users, reactionIds;
    // 700 ids fill one slice of 500 and a second one of 200.
    for (int u = 0; u < 700; ++u) {
        const QString user = QStringLiteral("@m%1:x.org").arg(u);
        users.insert(user);
        memberRows.push_back({room, user});
        const QString id = QStringLiteral("$r%1").arg(u);
        reactionIds.insert(id);
        // The time falls as the index grows, so $r699 at 8301 is the oldest reaction and must come
        // first although it was inserted last.
        reactionRows.push_back({id, room, eventAt(1), user, static_cast<std::int64_t>(9000 - u)});
    }
    execMany("INSERT INTO chat_room_members (room_id, user_id, membership, last_updated) VALUES (?, ?, 'join', 1)",
             memberRows);
    execMany("INSERT INTO chat_reactions (id, room_id, target_event_id, sender_id, key, server_ts) VALUES (?, ?, ?, ?, '+', ?)",
             reactionRows);

    EXPECT_EQ(await(members->getByIds(room, users)).size(), 700);
    EXPECT_EQ(takeStatements(), 2);
    // Without this the senders of the reactions could come from the members just read, and the
    // count below would be lower.
    members->clearCache();

    const auto reacted = await(reactions->getByIdsAcrossRooms(reactionIds));
    expectBoundListsWithinSlices();
    // The reactions in two slices, their senders as one room slice times two user slices.
    EXPECT_EQ(takeStatements(), 2 + 2);
    ASSERT_EQ(reacted.size(), 700u);
    EXPECT_TRUE(std::is_sorted(reacted.begin(), reacted.end(),
                               [](const auto& a, const auto& b) { return a.serverTs < b.serverTs; }));
    EXPECT_EQ(reacted.front().id, QStringLiteral("$r699"));
    EXPECT_TRUE(std::all_of(reacted.begin(), reacted.end(),
                            [](const auto& r) { return r.senderMember && r.senderMember->userId() == r.senderId; }));
}

} // namespace
