#include "tests/testing/homeserver/HomeserverFixture.h"

#include <httplib.h>

#include <cctype>
#include <future>
#include <map>
#include <thread>

namespace pellum::test {
namespace {

std::string percentEncoded(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

class SyncTest : public HomeserverFixture
{
protected:
    void SetUp() override
    {
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
        bob = makeUser("bob");
        roomId = makeRoom(alice, {&bob});
    }
    std::string nextBatch(const MatrixUser& user, const std::string& query = {})
    {
        const Reply r = sync(user, query);
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.body.value("next_batch", std::string());
    }
    static std::vector<std::string> bodies(const Json& events)
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.value("type", "") == "m.room.message")
                out.push_back(e["content"].value("body", ""));
        return out;
    }
    Json joined(const Reply& r) { return r.body["rooms"]["join"].value(roomId, Json()); }

    MatrixUser alice;
    MatrixUser bob;
    std::string roomId;
};

TEST_F(SyncTest, SinceTokensStayValidAcrossARestart)
{
    sendText(alice, roomId, "before");
    const std::string token = nextBatch(bob);
    restartServer();
    sendText(alice, roomId, "after");
    const Reply r = sync(bob, "since=" + token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(bodies(joined(r)["timeline"]["events"]), std::vector<std::string>{"after"});
}

TEST_F(SyncTest, ALongPollWakesForANewEvent)
{
    const std::string token = nextBatch(bob);
    call("DELETE", "/_test/requests");
    auto poll = std::async(std::launch::async, [&] { return sync(bob, "timeout=60000&since=" + token); });
    // Send only once the poll is in: the request log shows it arrived.
    for (;;) {
        const Reply log = call("GET", "/_test/requests");
        bool seen = false;
        for (const auto& entry : log.body["requests"])
            seen = seen || entry["path"] == "/_matrix/client/v3/sync";
        if (seen)
            break;
        std::this_thread::yield();
    }
    sendText(alice, roomId, "wake up");
    const Reply r = poll.get();
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(bodies(joined(r)["timeline"]["events"]), std::vector<std::string>{"wake up"});
    EXPECT_NE(r.body["next_batch"], token);
}

TEST_F(SyncTest, AnIdleSyncAnswersEmptyWithTheSameToken)
{
    const std::string token = nextBatch(bob);
    const Reply r = sync(bob, "timeout=0&since=" + token);
    EXPECT_EQ(r.body["next_batch"], token);
    EXPECT_TRUE(r.body["rooms"]["join"].empty());
}

TEST_F(SyncTest, ALimitedTimelineLeavesAGapThatMessagesFillExactly)
{
    const std::string token = nextBatch(bob);
    std::vector<std::string> sent;
    for (int i = 1; i <= 25; ++i)
        sent.push_back("m" + std::to_string(i));
    for (const auto& text : sent)
        sendText(alice, roomId, text);
    const Reply r = sync(bob, "since=" + token + "&filter=" + httplib::detail::encode_query_param(R"({"room":{"timeline":{"limit":5}}})"));
    ASSERT_EQ(r.status, 200) << r.raw;
    const Json timeline = joined(r)["timeline"];
    EXPECT_TRUE(timeline["limited"].get<bool>());
    EXPECT_EQ(bodies(timeline["events"]), std::vector<std::string>(sent.end() - 5, sent.end()));

    // Page back from the gap to the last token: the 20 missing messages, newest first, once each.
    std::vector<std::string> paged;
    std::string from = timeline["prev_batch"];
    for (;;) {
        const Reply page = call("GET", room(roomId) + "/messages?dir=b&limit=7&from=" + from + "&to=" + token, nullptr, bob);
        ASSERT_EQ(page.status, 200) << page.raw;
        for (const auto& b : bodies(page.body["chunk"]))
            paged.push_back(b);
        if (!page.body.contains("end"))
            break;
        from = page.body["end"];
    }
    EXPECT_EQ(paged, std::vector<std::string>(sent.rend() - 20, sent.rend()));
}

TEST_F(SyncTest, MessagesPageForwardsAndBackwardsOverTheSameEvents)
{
    for (int i = 1; i <= 6; ++i)
        sendText(alice, roomId, "n" + std::to_string(i));
    const Reply back = call("GET", room(roomId) + "/messages?dir=b&limit=3", nullptr, bob);
    EXPECT_EQ(bodies(back.body["chunk"]), (std::vector<std::string>{"n6", "n5", "n4"}));
    const Reply forward = call("GET", room(roomId) + "/messages?dir=f&limit=3&from=" + back.body["end"].get<std::string>(), nullptr, bob);
    EXPECT_EQ(bodies(forward.body["chunk"]), (std::vector<std::string>{"n4", "n5", "n6"}));
}

TEST_F(SyncTest, TheSendersOwnSyncCarriesTheTransactionId)
{
    const std::string token = nextBatch(alice);
    ASSERT_EQ(call("PUT", room(roomId) + "/send/m.room.message/echo-1", {{"msgtype", "m.text"}, {"body", "e"}}, alice).status, 200);
    const Json mine = joined(sync(alice, "since=" + token))["timeline"]["events"];
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["unsigned"]["transaction_id"], "echo-1");
    const Json theirs = joined(sync(bob, "since=" + token))["timeline"]["events"];
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_FALSE(theirs[0]["unsigned"].contains("transaction_id"));
}

// The answer is written as text around the stored JSON: ids, keys and contents with
// characters that need escaping come back exactly as sent.
TEST_F(SyncTest, WrittenEventsKeepEveryCharacterOfTheirKeysAndContents)
{
    const std::vector<std::string> texts = {"plain", "a \"quoted\" word", "back\\slash", "tab\tand\nnewline",
                                            "\x01control", "Grüße, 東京 🙂", "<tag attr='x'>"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string stateKey = texts[i] + std::to_string(i);
        const std::string path = room(roomId) + "/state/org.example.note/" + percentEncoded(stateKey);
        ASSERT_EQ(call("PUT", path, {{"text", texts[i]}}, alice).status, 200) << stateKey;
        sendText(alice, roomId, texts[i]);
    }
    const Reply r = sync(bob, "filter=" + percentEncoded(R"({"room":{"timeline":{"limit":100}}})"));
    ASSERT_EQ(r.status, 200) << r.raw;
    const Json joinedRoom = joined(r);
    std::map<std::string, std::string> notes;
    std::vector<std::string> messages;
    for (const char* section : {"state", "timeline"})
        for (const auto& e : joinedRoom[section]["events"]) {
            if (e["type"] == "org.example.note")
                notes[e["state_key"].get<std::string>()] = e["content"]["text"].get<std::string>();
            else if (e["type"] == "m.room.message")
                messages.push_back(e["content"]["body"].get<std::string>());
            EXPECT_EQ(e["room_id"], roomId);
            EXPECT_TRUE(e["unsigned"]["age"].is_number_integer()) << e.dump();
        }
    EXPECT_EQ(messages, texts);
    ASSERT_EQ(notes.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(notes[texts[i] + std::to_string(i)], texts[i]);
}

TEST_F(SyncTest, ARedactionCarriesWhatItRedactsAndAReplacedStateItsPreviousContent)
{
    const std::string token = nextBatch(bob);
    const std::string target = sendText(alice, roomId, "to be removed");
    ASSERT_EQ(call("PUT", room(roomId) + "/redact/" + target + "/r-1", {{"reason", "typo"}}, alice).status, 200);
    ASSERT_EQ(call("PUT", room(roomId) + "/state/m.room.topic/", {{"topic", "first"}}, alice).status, 200);
    ASSERT_EQ(call("PUT", room(roomId) + "/state/m.room.topic/", {{"topic", "second"}}, alice).status, 200);
    const Json events = joined(sync(bob, "since=" + token))["timeline"]["events"];
    Json redacted, redaction, topic;
    for (const auto& e : events) {
        if (e["event_id"] == target)
            redacted = e;
        else if (e["type"] == "m.room.redaction")
            redaction = e;
        else if (e["type"] == "m.room.topic" && e["content"].value("topic", "") == "second")
            topic = e;
    }
    ASSERT_FALSE(redaction.is_null()) << events.dump();
    EXPECT_EQ(redaction["redacts"], target);
    ASSERT_FALSE(redacted.is_null()) << events.dump();
    EXPECT_FALSE(redacted["content"].contains("body"));
    EXPECT_EQ(redacted["unsigned"]["redacted_because"]["event_id"], redaction["event_id"]);
    ASSERT_FALSE(topic.is_null()) << events.dump();
    EXPECT_EQ(topic["state_key"], "");
    EXPECT_EQ(topic["unsigned"]["prev_content"]["topic"], "first");
}

TEST_F(SyncTest, InvitesAndLeavesShowInTheirSections)
{
    const MatrixUser carol = makeUser("carol");
    const std::string token = nextBatch(carol);
    ASSERT_EQ(call("POST", room(roomId) + "/invite", {{"user_id", carol.userId}}, alice).status, 200);
    const Reply invited = sync(carol, "since=" + token);
    const Json invite = invited.body["rooms"]["invite"][roomId];
    ASSERT_TRUE(invite.is_object()) << invited.raw;
    bool sawOwnInvite = false;
    for (const auto& e : invite["invite_state"]["events"])
        sawOwnInvite = sawOwnInvite || (e["type"] == "m.room.member" && e["state_key"] == carol.userId);
    EXPECT_TRUE(sawOwnInvite);

    const std::string bobToken = nextBatch(bob);
    ASSERT_EQ(call("POST", room(roomId) + "/kick", {{"user_id", bob.userId}}, alice).status, 200);
    const Reply left = sync(bob, "since=" + bobToken);
    EXPECT_TRUE(left.body["rooms"]["leave"].contains(roomId)) << left.raw;
}

TEST_F(SyncTest, TypingReceiptsAccountDataAndUnreadCountsReachTheRoom)
{
    const std::string token = nextBatch(bob);
    const std::string first = sendText(alice, roomId, "one");
    sendText(alice, roomId, "two");
    Json room1 = joined(sync(bob, "since=" + token));
    EXPECT_EQ(room1["unread_notifications"]["notification_count"], 2);

    const std::string token2 = nextBatch(bob);
    ASSERT_EQ(call("POST", room(roomId) + "/receipt/m.read/" + first, Json::object(), bob).status, 200);
    ASSERT_EQ(call("PUT", room(roomId) + "/typing/" + alice.userId, {{"typing", true}, {"timeout", 30000}}, alice).status, 200);
    ASSERT_EQ(call("PUT", "/_matrix/client/v3/user/" + bob.userId + "/rooms/" + roomId + "/account_data/m.tag",
                   {{"tags", {{"u.work", Json::object()}}}}, bob).status, 200);
    const Json room2 = joined(sync(bob, "since=" + token2));
    ASSERT_TRUE(room2.is_object());
    EXPECT_EQ(room2["unread_notifications"]["notification_count"], 1);
    std::map<std::string, Json> ephemeral;
    for (const auto& e : room2["ephemeral"]["events"])
        ephemeral[e["type"]] = e["content"];
    EXPECT_EQ(ephemeral["m.typing"]["user_ids"], Json::array({alice.userId}));
    EXPECT_TRUE(ephemeral["m.receipt"][first]["m.read"].contains(bob.userId));
    ASSERT_EQ(room2["account_data"]["events"].size(), 1u);
    EXPECT_EQ(room2["account_data"]["events"][0]["type"], "m.tag");
}

TEST_F(SyncTest, ToDeviceMessagesArriveOnceAtTheNamedDevice)
{
    const std::string token = nextBatch(bob);
    ASSERT_EQ(call("PUT", "/_matrix/client/v3/sendToDevice/m.room_key_request/td1",
                   {{"messages", {{bob.userId, {{bob.deviceId, {{"secret", "opaque"}}}}}}}}, alice).status, 200);
    const Reply first = sync(bob, "since=" + token);
    ASSERT_EQ(first.body["to_device"]["events"].size(), 1u) << first.raw;
    EXPECT_EQ(first.body["to_device"]["events"][0]["sender"], alice.userId);
    const Reply second = sync(bob, "since=" + first.body["next_batch"].get<std::string>());
    EXPECT_TRUE(second.body["to_device"]["events"].empty());
}

} // namespace
} // namespace pellum::test
