#include "tests/testing/homeserver/HomeserverFixture.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace pellum::test {
namespace {

class TestSurfaceTest : public HomeserverFixture
{
protected:
    void SetUp() override
    {
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
    }
    MatrixUser alice;
};

TEST_F(TestSurfaceTest, ScriptedRepliesAnswerInPlaceOfTheEndpointAndAreUsedUp)
{
    const std::string whoami = "/_matrix/client/v3/account/whoami";
    const struct
    {
        const char* name;
        Json script;
        int status;
        Json body;
    } cases[] = {
        {"rate limit", {{"status", 429}, {"body", {{"errcode", "M_LIMIT_EXCEEDED"}, {"retry_after_ms", 1500}}}}, 429,
         {{"errcode", "M_LIMIT_EXCEEDED"}, {"retry_after_ms", 1500}}},
        {"unavailable as JSON", {{"status", 503}, {"body", {{"errcode", "M_UNKNOWN"}, {"error", "down"}}}}, 503,
         {{"errcode", "M_UNKNOWN"}, {"error", "down"}}},
        {"unavailable as HTML", {{"status", 503}, {"body", "<html>down</html>"}, {"content_type", "text/html"}}, 503, nullptr},
        {"refused token", {{"status", 401}, {"body", {{"errcode", "M_UNKNOWN_TOKEN"}}}}, 401, {{"errcode", "M_UNKNOWN_TOKEN"}}},
    };
    for (const auto& c : cases) {
        Json script = c.script;
        script["path"] = whoami;
        ASSERT_EQ(call("POST", "/_test/script", script).status, 200) << c.name;
        const Reply scripted = call("GET", whoami, nullptr, alice);
        EXPECT_EQ(scripted.status, c.status) << c.name;
        EXPECT_EQ(scripted.body, c.body) << c.name;
        const Reply normal = call("GET", whoami, nullptr, alice);
        EXPECT_EQ(normal.status, 200) << c.name;
        EXPECT_EQ(normal.body["user_id"], alice.userId) << c.name;
    }
}

TEST_F(TestSurfaceTest, ADroppedConnectionEndsTheReplyAndADelayOnlyDelays)
{
    const std::string whoami = "/_matrix/client/v3/account/whoami";
    call("POST", "/_test/script", {{"path", whoami}, {"drop", true}});
    httplib::Client client("127.0.0.1", server().port());
    auto dropped = client.Get(whoami, {{"Authorization", "Bearer " + alice.token}});
    EXPECT_FALSE(dropped && dropped->status == 200 && !dropped->body.empty());

    call("POST", "/_test/script", {{"path", whoami}, {"delay_ms", 50}});
    const Reply delayed = call("GET", whoami, nullptr, alice);
    EXPECT_EQ(delayed.status, 200);
    EXPECT_EQ(delayed.body["user_id"], alice.userId);
}

TEST_F(TestSurfaceTest, AHeldReplyWaitsUntilTheScriptsAreCleared)
{
    const std::string whoami = "/_matrix/client/v3/account/whoami";
    call("POST", "/_test/script", {{"path", whoami}, {"hold", true}, {"count", -1}});
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
        callers.emplace_back([&] {
            httplib::Client client("127.0.0.1", server().port());
            auto reply = client.Get(whoami, {{"Authorization", "Bearer " + alice.token}});
            if (reply && reply->status == 200)
                ++answered;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(answered.load(), 0) << "a held reply went out before the scripts were cleared";
    call("DELETE", "/_test/script");
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(answered.load(), 2);
    // A hold with a delay ends with it.
    call("POST", "/_test/script", {{"path", whoami}, {"hold", true}, {"delay_ms", 50}});
    EXPECT_EQ(call("GET", whoami, nullptr, alice).status, 200);
}

TEST_F(TestSurfaceTest, ThePrefixScriptMatchesAnyPathBelowItAndOnlyItsMethod)
{
    call("POST", "/_test/script", {{"path", "/_matrix/client/v3/rooms/"}, {"prefix", true}, {"method", "PUT"},
                                   {"status", 500}, {"count", 2}});
    const std::string roomId = makeRoom(alice);
    EXPECT_EQ(call("GET", room(roomId) + "/state/m.room.create", nullptr, alice).status, 200);
    EXPECT_EQ(call("PUT", room(roomId) + "/send/m.room.message/a", {{"body", "x"}}, alice).status, 500);
    EXPECT_EQ(call("PUT", room(roomId) + "/send/m.room.message/b", {{"body", "x"}}, alice).status, 500);
    EXPECT_EQ(call("PUT", room(roomId) + "/send/m.room.message/c", {{"body", "x"}}, alice).status, 200);
}

TEST_F(TestSurfaceTest, TheRequestLogHoldsMethodPathQueryHeadersAndBody)
{
    call("DELETE", "/_test/requests");
    call("POST", "/_matrix/client/v3/login?probe=1", {{"type", "org.matrix.login.jwt"}, {"token", "x"}});
    const Reply log = call("GET", "/_test/requests");
    ASSERT_EQ(log.body["requests"].size(), 1u) << log.raw;
    const Json entry = log.body["requests"][0];
    EXPECT_EQ(entry["method"], "POST");
    EXPECT_EQ(entry["path"], "/_matrix/client/v3/login");
    EXPECT_EQ(entry["query"]["probe"], "1");
    EXPECT_EQ(entry["headers"]["Content-Type"], "application/json");
    EXPECT_FALSE(entry["headers"].contains("Authorization"));
    EXPECT_EQ(Json::parse(entry["body"].get<std::string>())["type"], "org.matrix.login.jwt");
}

TEST_F(TestSurfaceTest, AFixtureSeedsEveryMessageKind)
{
    const Json fixture = {
        {"creator", "alice"},
        {"name", "All kinds"},
        {"members", {"bob"}},
        {"events",
         {{{"id", "t"}, {"kind", "text"}, {"body", "hello"}},
          {{"kind", "emote"}, {"sender", "bob"}},
          {{"kind", "notice"}},
          {{"kind", "html"}, {"body", "bold"}, {"html", "<b>bold</b>"}},
          {{"kind", "image"}},
          {{"kind", "video"}},
          {{"kind", "audio"}},
          {{"kind", "voice"}},
          {{"kind", "file"}},
          {{"kind", "vcard"}},
          {{"kind", "location"}},
          {{"kind", "sticker"}},
          {{"kind", "reply"}, {"target", "t"}, {"sender", "bob"}},
          {{"kind", "edit"}, {"target", "t"}, {"body", "hello!"}},
          {{"kind", "reaction"}, {"target", "t"}, {"key", "+1"}, {"sender", "bob"}},
          {{"id", "gone"}, {"kind", "text"}, {"body", "to be removed"}},
          {{"kind", "redaction"}, {"target", "gone"}},
          {{"kind", "encrypted"}}}}};
    const Reply seeded = call("POST", "/_test/rooms", fixture);
    ASSERT_EQ(seeded.status, 200) << seeded.raw;
    const std::string roomId = seeded.body["room_id"];
    const Reply history = call("GET", room(roomId) + "/messages?dir=f&limit=100", nullptr, alice);
    std::multiset<std::string> kinds;
    for (const auto& e : history.body["chunk"]) {
        if (e["type"] == "m.room.message")
            kinds.insert(e["content"].value("msgtype", "redacted"));
        else
            kinds.insert(e["type"].get<std::string>());
    }
    for (const char* kind : {"m.text", "m.emote", "m.notice", "m.image", "m.video", "m.audio", "m.file", "m.location",
                             "m.sticker", "m.reaction", "m.room.redaction", "m.room.encrypted", "redacted"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    const Reply gone = call("GET", room(roomId) + "/event/" + seeded.body["events"]["gone"].get<std::string>(), nullptr, alice);
    EXPECT_EQ(gone.body["content"], Json::object());
}

TEST_F(TestSurfaceTest, AFixtureGivesOriginTimesAndAddsToARoom)
{
    const Reply seeded = call("POST", "/_test/rooms",
                              {{"creator", "alice"}, {"events", {{{"id", "old"}, {"kind", "text"}, {"ts", 1714550400000}}}}});
    ASSERT_EQ(seeded.status, 200) << seeded.raw;
    const std::string roomId = seeded.body["room_id"];
    const Reply added = call("POST", "/_test/rooms",
                             {{"room_id", roomId}, {"events", {{{"id", "late"}, {"kind", "text"}, {"ts", 1714550460000}}}}});
    ASSERT_EQ(added.status, 200) << added.raw;
    EXPECT_EQ(added.body["room_id"], roomId);
    const Reply history = call("GET", room(roomId) + "/messages?dir=b&limit=2", nullptr, alice);
    ASSERT_EQ(history.body["chunk"].size(), 2u) << history.raw;
    // The later arrival comes first backwards, with the origin time it was given.
    EXPECT_EQ(history.body["chunk"][0]["event_id"], added.body["events"]["late"]);
    EXPECT_EQ(history.body["chunk"][0]["origin_server_ts"], 1714550460000);
    EXPECT_EQ(history.body["chunk"][1]["origin_server_ts"], 1714550400000);
    const Reply bad = call("POST", "/_test/rooms", {{"events", {{{"kind", "text"}, {"ts", "yesterday"}}}}});
    EXPECT_EQ(bad.status, 400) << bad.raw;
}

class NoTestSurfaceTest : public HomeserverFixture
{
protected:
    void adjust(homeserver::HomeserverOptions& o) override { o.testEndpoints = false; }
};

TEST_F(NoTestSurfaceTest, WithoutTheFlagThereIsNoControlSurfaceAndNoPasswordLogin)
{
    const Reply users = call("POST", "/_test/users", {{"username", "mallory"}, {"password", "pw"}});
    EXPECT_EQ(users.status, 404);
    EXPECT_EQ(users.body["errcode"], "M_UNRECOGNIZED");
    const Reply flows = call("GET", "/_matrix/client/v3/login");
    EXPECT_EQ(flows.body["flows"], Json::array({{{"type", "org.matrix.login.jwt"}}}));
    const Reply password = call("POST", "/_matrix/client/v3/login", {{"type", "m.login.password"}, {"user", "x"}, {"password", "y"}});
    EXPECT_EQ(password.status, 400);
}

} // namespace
} // namespace pellum::test
