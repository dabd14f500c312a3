// Sending through the core to the homeserver stand-in: local echoes and their way to
// sent and delivered, failures, re-sends, edits, reactions, redactions and read markers.
#include "corelink/NativeCoreApi.h"
#include "tests/native/varnel_core/HomeserverFixture.h"

namespace pellum::test {
namespace {

using nlohmann::json;
using corelink::chat::MessageSegment;

// Drives the core's sending calls against a scripted homeserver and checks both ends: the rows in
// the app database and the requests the homeserver logged. SetUp seeds a room with one message
// from bob, starts the sync and waits until that message is stored, so a test begins with a known
// room and a running sync. A send returns a transaction id, by which statusOf and eventIdOf find
// the row and putsOf finds the requests. The status moves on after the call has returned, so tests
// poll for it before they read what depends on it.
class MatrixSendTest : public CoreSyncTest
{
protected:
    std::string roomId;
    std::string hello;

    void SetUp() override
    {
        CoreSyncTest::SetUp();
        // "hello" is only the fixture's label; the answer maps it to the event id the homeserver
        // gave.
        const auto seeded = hs->seedRoom(
            {{"creator", "alice"}, {"members", {"bob"}}, {"events", {{{"id", "hello"}, {"sender", "bob"}, {"body", "Hi"}}}}});
        roomId = seeded.at("room_id").get<std::string>();
        hello = seeded.at("events").at("hello").get<std::string>();
        startSync();
        waitUntilSynced();
        // A fatal failure here keeps the test body from running, so no test replies or reacts to
        // an event the database lacks.
        ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {hello}));
    }

    // Returns the transaction id while the PUT may still be under way. Passing an earlier txnId
    // repeats that send instead of making a new message.
    std::string send(const std::string& body, const std::vector<MessageSegment>& segments = {},
                     const std::optional<std::string>& replyTo = {}, const std::optional<std::string>& editOf = {},
                     const std::optional<std::string>& txnId = {})
    {
        return await(core->api().sendMessage(roomId, body, segments, "text", replyTo, editOf, txnId, std::nullopt,
                                             std::nullopt, std::nullopt),
                     std::chrono::seconds(10));
    }
    std::string statusOf(const std::string& txnId)
    {
        const auto r = rows("SELECT send_status FROM chat_events WHERE transaction_id = ?", {txnId});
        return r.empty() ? "<none>" : r[0].at(0).toQString().toStdString();
    }
    // Needs an existing row, as it reads the first one unchecked. Until the send succeeds the id
    // column holds the transaction id itself, so wait for "sent" before using the result as the
    // homeserver's event id.
    std::string eventIdOf(const std::string& txnId)
    {
        return rows("SELECT id FROM chat_events WHERE transaction_id = ?", {txnId})[0].at(0).toQString().toStdString();
    }
    //! The bodies of the PUTs the homeserver received for \a txnId.
    std::vector<json> putsOf(const std::string& txnId)
    {
        std::vector<json> out;
        for (const auto& r : hs->requests()) {
            const auto path = r.value("path", std::string());
            // The transaction id is the last segment of the path. The size check comes first
            // because a shorter path would make the subtraction wrap round and compare throw.
            if (r.value("method", std::string()) == "PUT" && path.size() >= txnId.size()
                && path.compare(path.size() - txnId.size(), txnId.size(), txnId) == 0) {
                const auto& body = r.at("body");
                // The log may hold a body as text or as JSON; callers get JSON either way.
                out.push_back(body.is_string() ? json::parse(body.get<std::string>()) : body);
            }
        }
        return out;
    }
};

TEST_F(MatrixSendTest, AnEchoGoesFromPendingToSentToDelivered)
{
    // Holds up the answer to the PUT, so that the pending state can be seen; it has to be in place
    // before the send.
    hs->script("PUT", "/_matrix/client/v3/rooms/", 0, nullptr, 1, 1500);
    // The four texts join to exactly the plain body. The second names a user, the fourth a link
    // whose <, & and > positions test the escaping: <c> must come out as &lt;c&gt;.
    const std::vector<MessageSegment> segments = {
        {"Hi ", std::nullopt, std::nullopt}, {"Bob", bob.userId, std::nullopt}, {", see ", std::nullopt, std::nullopt},
        {"this", std::nullopt, std::string("https://example.org/a?b=<c>")}};
    const auto txnId = send("Hi Bob, see this", segments, hello);
    // The echo is there before the homeserver has answered.
    EXPECT_EQ(statusOf(txnId), "pending");
    // The echo uses the transaction id as its row id and knows its reply target from the start.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ? AND reply_to_id = ?", {txnId, hello}), 1);
    EXPECT_TRUE(spinUntil([&] { return seen.hasEvent(roomId, txnId); }));

    ASSERT_TRUE(spinUntil([&] { return statusOf(txnId) == "sent"; }, std::chrono::seconds(10))) << statusOf(txnId);
    const auto eventId = eventIdOf(txnId);
    // Matrix event ids begin with '$', so the row has swapped the transaction id for the
    // homeserver's id.
    EXPECT_EQ(eventId.rfind('$', 0), 0u);
    const auto puts = putsOf(txnId);
    ASSERT_EQ(puts.size(), 1u);
    const auto& content = puts[0];
    EXPECT_EQ(content.at("body"), "Hi Bob, see this");
    // Bob is mentioned and also wrote the message replied to, yet is listed once.
    EXPECT_EQ(content.at("m.mentions").at("user_ids"), json::array({bob.userId}));
    EXPECT_EQ(content.at("m.relates_to").at("m.in_reply_to").at("event_id"), hello);
    EXPECT_EQ(content.at("formatted_body"), "Hi <a href=\"https://matrix.to/#/" + bob.userId
                                                + "\">Bob</a>, see <a href=\"https://example.org/a?b=&lt;c&gt;\">this</a>");

    // The sync brings the event back: still one row, still the same transaction.
    ASSERT_TRUE(spinUntil([&] { return seen.hasEvent(roomId, eventId); }, std::chrono::seconds(10)));
    // The OR would also count an echo left under the transaction or a synced copy stored without
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE transaction_id = ? OR id = ?", {txnId, eventId}), 1);

    // The other side has it: the bridge delivered it.
    hs->call("POST", "/_matrix/client/v3/rooms/" + pathSegment(roomId) + "/receipt/m.read/" + pathSegment(eventId), bob);
    EXPECT_TRUE(spinUntil([&] { return statusOf(txnId) == "delivered"; }, std::chrono::seconds(10))) << statusOf(txnId);
}

TEST_F(MatrixSendTest, AFailedSendKeepsItsErrorAndAResendWithTheSameTransactionIsIdempotent)
{
    // The refusal is used up by the first PUT; the re-send below gets the homeserver's normal
    // answer.
    hs->script("PUT", "/_matrix/client/v3/rooms/", 403, {{"errcode", "M_FORBIDDEN"}, {"error", "You may not post"}});
    const auto txnId = send("first try");
    ASSERT_TRUE(spinUntil([&] { return statusOf(txnId) == "failed"; }, std::chrono::seconds(10))) << statusOf(txnId);
    // A failed send never got an event id, so the row is still found under its transaction id.
    const auto error = rows("SELECT send_error FROM chat_events WHERE id = ?", {txnId})[0].at(0).toQString();
    EXPECT_TRUE(error.contains(QStringLiteral("M_FORBIDDEN"))) << error.toStdString();

    EXPECT_EQ(send("first try", {}, {}, {}, txnId), txnId);
    ASSERT_TRUE(spinUntil([&] { return statusOf(txnId) == "sent"; }, std::chrono::seconds(10))) << statusOf(txnId);
    // This transaction is already sent: the call must return the same id and leave the network
    // alone. Settling before the count lets a stray PUT show up.
    EXPECT_EQ(send("first try", {}, {}, {}, txnId), txnId);
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE transaction_id = ?", {txnId}), 1);
    EXPECT_EQ(putsOf(txnId).size(), 2u) << "the refused try and the good one; the third call sent nothing";
}

TEST_F(MatrixSendTest, AnEditChangesTheOriginalRow)
{
    const auto txnId = send("Lunch at 12");
    ASSERT_TRUE(spinUntil([&] { return statusOf(txnId) == "sent"; }, std::chrono::seconds(10)));
    // Taken only after "sent", because an edit has to point at the homeserver's id and not at the
    // echo's.
    const auto original = eventIdOf(txnId);
    send("Lunch at 1", {}, {}, original);
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ? AND content = 'Lunch at 1' AND is_edited = 1",
                             {original}));
    // The edit is an event of its own on the homeserver, but its text may not stand in a second
    // row here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE content LIKE '%Lunch%'"), 1);
}

TEST_F(MatrixSendTest, ReactionsAndRedactionsChangeTheRightRows)
{
    // Unlike a message, a reaction is checked without polling: once the call completes, the row
    // must be "sent" under the returned id.
    const auto reactionId = await(core->api().sendReaction(roomId, hello, "👍"), std::chrono::seconds(10));
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_reactions WHERE id = ? AND target_event_id = ? AND key = '👍' AND "
                    "send_status = 'sent'",
                    {reactionId, hello}),
              1);
    const auto txnId = send("to be deleted");
    ASSERT_TRUE(spinUntil([&] { return statusOf(txnId) == "sent"; }, std::chrono::seconds(10)));
    const auto mine = eventIdOf(txnId);

    await(core->api().redactEvent(roomId, reactionId), std::chrono::seconds(10));
    await(core->api().redactEvent(roomId, mine), std::chrono::seconds(10));
    // The rows must be gone when the redact calls complete, before the sync has to confirm
    // anything.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_reactions WHERE id = ?", {reactionId}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?", {mine}), 0);

    // Sync brings both redactions back; nothing comes back to life.
    const auto bobs = hs->say(bob, roomId, "bob's own");
    // Bob's messages were posted after the redactions, so once they are stored the sync has gone
    // past both.
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {bobs}));
    const auto marker = hs->say(bob, roomId, "marker");
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {marker}));
    // One of two: bob's message is kept and the redacted one stays away.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id IN (?, ?)", {mine, bobs}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE content = 'to be deleted'"), 0);
}

TEST_F(MatrixSendTest, AReadMarkerGoesOutPrivateOrPublicAndClearsTheUnreadCount)
{
    for (const bool isPublic : {false, true}) {
        await(core->api().setReadMarker(roomId, hello, isPublic), std::chrono::seconds(10));
        json body;
        // Later matches overwrite earlier ones, so the body is that of the latest marker request,
        // even if the log still holds the first round's.
        for (const auto& r : hs->requests())
            if (r.value("path", std::string()).find("/read_markers") != std::string::npos)
                body = r.at("body").is_string() ? json::parse(r.at("body").get<std::string>()) : r.at("body");
        EXPECT_EQ(body.at("m.fully_read"), hello);
        // Exactly one of the two receipt keys may go out; a private marker carrying m.read would
        // show the reading to others.
        EXPECT_EQ(body.contains("m.read"), isPublic) << body.dump();
        EXPECT_EQ(body.contains("m.read.private"), !isPublic) << body.dump();
        EXPECT_EQ(count("SELECT COUNT(*) FROM chat_rooms WHERE room_id = ? AND last_read_event_id = ? AND unread_count = 0",
                        {roomId, hello}),
                  1);
    }
}

} // namespace
} // namespace pellum::test
