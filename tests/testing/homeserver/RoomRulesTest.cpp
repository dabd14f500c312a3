/*
 * Checks who may do what in a room, and what the room shows afterwards, through the client API
 * alone. Each test starts with a new room that alice created and bob joined, while eve has an
 * account but stays outside. Most steps send a request as one of the three and compare the status;
 * the rest read the room back, often as another user, to see what was really stored. Steps within
 * a test build on each other, so their order matters.
 */
#include "tests/testing/homeserver/HomeserverFixture.h"

namespace pellum::test {
namespace {

class RoomRulesTest : public HomeserverFixture
{
protected:
    void SetUp() override
    {
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
        bob = makeUser("bob");
        eve = makeUser("eve");
        // Members are passed by pointer. Bob joins with no special power, so he stands for the
        // ordinary member.
        roomId = makeRoom(alice, {&bob}, {{"name", "Team"}});
    }
    MatrixUser alice;
    MatrixUser bob;
    MatrixUser eve;
    std::string roomId;
};

TEST_F(RoomRulesTest, RefusalsOfMembershipAndPowerLevels)
{
    // Gives the rows below an existing event to read and redact, so that a refusal is about rights
    // and not about a missing event.
    const std::string aliceMessage = sendText(alice, roomId, "hello");
    const struct
    {
        const char* name;
        // A reference is enough, as the users live in the fixture longer than the table does.
        const MatrixUser& who;
        std::string method;
        std::string path;
        Json body;
    } cases[] = {
        {"outsider sends", eve, "PUT", room(roomId) + "/send/m.room.message/t1", {{"msgtype", "m.text"}, {"body", "x"}}},
        {"outsider reads history", eve, "GET", room(roomId) + "/messages?dir=b", nullptr},
        {"outsider reads an event", eve, "GET", room(roomId) + "/event/" + aliceMessage, nullptr},
        {"outsider reads state", eve, "GET", room(roomId) + "/state/m.room.name", nullptr},
        {"outsider reads members", eve, "GET", room(roomId) + "/members", nullptr},
        {"uninvited join", eve, "POST", "/_matrix/client/v3/join/" + roomId, Json::object()},
        {"member renames without power", bob, "PUT", room(roomId) + "/state/m.room.name", {{"name", "Mine"}}},
        {"member raises own power", bob, "PUT", room(roomId) + "/state/m.room.power_levels",
         {{"users", {{alice.userId, 100}, {bob.userId, 100}}}}},
        {"member kicks the creator", bob, "POST", room(roomId) + "/kick", {{"user_id", alice.userId}}},
        {"member redacts another's message", bob, "PUT", room(roomId) + "/redact/" + aliceMessage + "/r1", Json::object()},
        {"member sets state keyed by another user", bob, "PUT", room(roomId) + "/state/m.custom/" + alice.userId,
         {{"a", 1}}},
        {"outsider invites", eve, "POST", room(roomId) + "/invite", {{"user_id", eve.userId}}},
    };
    // All rows share one room. A request that got through by mistake could change what later rows
    // meet, so look at the first failure first.
    for (const auto& c : cases) {
        const Reply r = call(c.method, c.path, c.body, c.who);
        EXPECT_EQ(r.status, 403) << c.name << ": " << r.raw;
        EXPECT_EQ(r.body.value("errcode", ""), "M_FORBIDDEN") << c.name;
    }
    // None of the refused writes left a trace in the room.
    const Reply name = call("GET", room(roomId) + "/state/m.room.name", nullptr, bob);
    // One row tried to rename the room to "Mine". Bob reads the name because a member may see the
    // state.
    EXPECT_EQ(name.body["name"], "Team");
}

TEST_F(RoomRulesTest, PowerGrantedByTheCreatorAllowsWhatWasRefused)
{
    // Shows the refusal first, so the later success can only come from the new power level.
    ASSERT_EQ(call("PUT", room(roomId) + "/state/m.room.name", {{"name", "Mine"}}, bob).status, 403);
    const Reply pl = call("GET", room(roomId) + "/state/m.room.power_levels", nullptr, alice);
    // A state event replaces the whole content. Editing a copy of the present levels keeps alice's
    // 100 and the other entries, which a body with bob alone would lose.
    Json levels = pl.body;
    // Enough to rename the room, but still below alice's 100.
    levels["users"][bob.userId] = 50;
    ASSERT_EQ(call("PUT", room(roomId) + "/state/m.room.power_levels", levels, alice).status, 200);
    EXPECT_EQ(call("PUT", room(roomId) + "/state/m.room.name", {{"name", "Mine"}}, bob).status, 200);
    // At 50 a member still cannot kick the creator at 100.
    EXPECT_EQ(call("POST", room(roomId) + "/kick", {{"user_id", alice.userId}}, bob).status, 403);
}

TEST_F(RoomRulesTest, SendIsIdempotentPerDeviceAndTransactionId)
{
    // The transaction id is part of the path, and the three sends below share it.
    const std::string path = room(roomId) + "/send/m.room.message/same-txn";
    const Json body = {{"msgtype", "m.text"}, {"body", "once"}};
    const Reply first = call("PUT", path, body, alice);
    const Reply repeat = call("PUT", path, body, alice);
    ASSERT_EQ(first.status, 200);
    // The repeat is answered with the event of the first send, so a client can retry safely after
    // a lost answer.
    EXPECT_EQ(repeat.body["event_id"], first.body["event_id"]);
    // Another device of the same user has its own transaction ids.
    const MatrixUser otherDevice = login("alice");
    // Same path and body; the token alone differs, and with it the device.
    const Reply other = call("PUT", path, body, otherDevice);
    EXPECT_NE(other.body["event_id"], first.body["event_id"]);

    const Reply history = call("GET", room(roomId) + "/messages?dir=b&limit=50", nullptr, bob);
    int copies = 0;
    for (const auto& e : history.body["chunk"])
        copies += e["content"].value("body", "") == "once" ? 1 : 0;
    // Three sends but two events: one per device, none for the repeat.
    EXPECT_EQ(copies, 2);
}

TEST_F(RoomRulesTest, RedactionStripsTheContentAndSaysWhy)
{
    const std::string eventId = sendText(bob, roomId, "oops");
    // Bob redacts his own message, which needs no extra power.
    const Reply redaction = call("PUT", room(roomId) + "/redact/" + eventId + "/r1", {{"reason", "typo"}}, bob);
    ASSERT_EQ(redaction.status, 200) << redaction.raw;
    const Reply e = call("GET", room(roomId) + "/event/" + eventId, nullptr, alice);
    // The event can still be fetched by its id, with an empty object as its content.
    EXPECT_EQ(e.body["content"], Json::object());
    // The redaction travels inside the redacted event, so a reader learns the reason without a
    // second request.
    EXPECT_EQ(e.body["unsigned"]["redacted_because"]["event_id"], redaction.body["event_id"]);
    EXPECT_EQ(e.body["unsigned"]["redacted_because"]["content"]["reason"], "typo");
}

TEST_F(RoomRulesTest, AFormerMemberReadsHistoryOnlyUpToItsLeave)
{
    const std::string before = sendText(alice, roomId, "before");
    // The leave has to fall between the two messages, since it marks where bob's view of the room
    // ends.
    ASSERT_EQ(call("POST", room(roomId) + "/leave", Json::object(), bob).status, 200);
    const std::string after = sendText(alice, roomId, "after");
    EXPECT_EQ(call("GET", room(roomId) + "/event/" + before, nullptr, bob).status, 200);
    // 404 and not 403: to bob the later event looks like one that does not exist.
    EXPECT_EQ(call("GET", room(roomId) + "/event/" + after, nullptr, bob).status, 404);
    const Reply history = call("GET", room(roomId) + "/messages?dir=b&limit=50", nullptr, bob);
    for (const auto& e : history.body["chunk"])
        EXPECT_NE(e["content"].value("body", ""), "after");
    // Reading the past stays open to him, but writing does not.
    EXPECT_EQ(call("PUT", room(roomId) + "/send/m.room.message/t9", {{"msgtype", "m.text"}, {"body", "x"}}, bob).status, 403);
}

TEST_F(RoomRulesTest, RelationsListReactionsEditsAndThreadsOfAnEvent)
{
    const std::string root = sendText(alice, roomId, "root");
    // Sends as bob and returns the event id. Each call needs a transaction id of its own, or it
    // would get back an earlier event.
    const auto send = [&](const std::string& type, const Json& content, const std::string& txn) {
        return call("PUT", room(roomId) + "/send/" + type + "/" + txn, content, bob).body["event_id"].get<std::string>();
    };
    const std::string reaction = send("m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", root}, {"key", "+1"}}}}, "a");
    // An edit is a message of its own: the new text sits in m.new_content, and the outer body is
    // what clients that do not know edits show.
    const std::string edit = send("m.room.message",
                                  {{"msgtype", "m.text"}, {"body", "* root2"}, {"m.new_content", {{"msgtype", "m.text"}, {"body", "root2"}}},
                                   {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", root}}}}, "b");
    const std::string thread = send("m.room.message",
                                    {{"msgtype", "m.text"}, {"body", "in thread"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}}, "c");
    // Relations live under v1, so room(), which builds v3 paths, does not fit here.
    const std::string base = "/_matrix/client/v1/rooms/" + roomId + "/relations/" + root;
    const Reply all = call("GET", base, nullptr, alice);
    ASSERT_EQ(all.status, 200) << all.raw;
    std::vector<std::string> ids;
    for (const auto& e : all.body["chunk"])
        ids.push_back(e["event_id"]);
    // Newest first, the reverse of the order they were sent in: the reaction, the edit, then the
    // thread reply.
    EXPECT_EQ(ids, (std::vector<std::string>{thread, edit, reaction}));
    // The path narrows the list by relation type and then by event type, which leaves one of the
    // three.
    const Reply reactions = call("GET", base + "/m.annotation/m.reaction", nullptr, alice);
    ASSERT_EQ(reactions.body["chunk"].size(), 1u);
    EXPECT_EQ(reactions.body["chunk"][0]["event_id"], reaction);
    // Eve is not in the room, so its relations are closed to her as well.
    EXPECT_EQ(call("GET", base, nullptr, eve).status, 403);
}

TEST_F(RoomRulesTest, PathParametersThatAreNoIdsAreRefused)
{
    // A room id begins with "!", so this fails as a malformed parameter with 400, not as an
    // unknown room.
    const Reply badRoom = call("GET", "/_matrix/client/v3/rooms/not-a-room/messages", nullptr, alice);
    EXPECT_EQ(badRoom.status, 400);
    EXPECT_EQ(badRoom.body["errcode"], "M_INVALID_PARAM");
    // An event id begins with "$".
    const Reply badEvent = call("GET", room(roomId) + "/event/no-dollar", nullptr, alice);
    EXPECT_EQ(badEvent.status, 400);
    // The quote makes this something other than a paging token.
    const Reply badToken = call("GET", room(roomId) + "/messages?from=x'1", nullptr, alice);
    EXPECT_EQ(badToken.status, 400);
}

} // namespace
} // namespace pellum::test
