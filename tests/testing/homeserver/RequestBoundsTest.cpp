// What one request may carry: an event of up to 65,536 bytes of JSON, a body up to the
// body limit nested no deeper than the nesting limit; and a seeded run of mutated
// requests that the server answers without a 5xx and survives.
#include "tests/support/BadRequests.h"
#include "tests/testing/homeserver/HomeserverFixture.h"
#include "testing/common/RequestBody.h"
#include "testing/homeserver/EventGraph.h"

#include <httplib.h>

#include <functional>

namespace pellum::test {
namespace {

using standin::kRequestBodyLimit;
using standin::kRequestNestingLimit;

//! \a pattern with "@@" replaced by arrays nested so that the whole text is \a depth deep;
//! \a outer is how deep the placeholder sits.
std::string nestedText(const std::string& pattern, std::size_t outer, std::size_t depth)
{
    std::string text = pattern;
    // The placeholder already sits outer levels deep, so the arrays supply the rest: with outer 2
    // and depth 10, eight of them are put in. The pattern must hold "@@", or replace() throws, and
    // depth must not be below outer, since the unsigned difference would wrap.
    text.replace(text.find("@@"), 2, deepArray(depth - outer));
    return text;
}

// Takes its own copy because it removes "unsigned", which is not counted in the event's size.
// dump() without an indent writes no whitespace, so the length is that of the compact JSON in
// bytes.
std::size_t compactSize(Json event)
{
    event.erase("unsigned");
    return event.dump().size();
}

// Gives each test alice in a room of her own.
class RequestBoundsTest : public HomeserverFixture
{
protected:
    void SetUp() override
    {
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
        roomId = makeRoom(alice);
    }

    // A used transaction id is answered with the event of its first use, so a test that means to
    // store a new event has to draw a new id. The first is bounds1.
    std::string txn() { return "bounds" + std::to_string(++m_txn); }
    // Reads the event back as the server serves it, "unsigned" included.
    Json event(const std::string& eventId) { return call("GET", room(roomId) + "/event/" + eventId, nullptr, alice).body; }

    MatrixUser alice;
    std::string roomId;

private:
    int m_txn = 0;
};

//! One way of storing an event whose JSON size follows the length of one string in it.
struct SizedRoute
{
    // Shown through SCOPED_TRACE, so a failure in the loop names its route.
    const char* name;
    //! Sends the event with \a pad as its padding string; answers the reply and, for events
    //! of the room, the event id.
    std::function<Reply(const std::string& pad)> send;
    //! The event's JSON size with an empty padding, from a probe the test sends.
    std::function<std::size_t()> baseSize;
};

// Finds the size of an event around an empty padding, then picks the padding that brings the event
// to the exact limit or one byte past it.
class EventSizeTest : public RequestBoundsTest
{
public:
    Reply put(const std::string& path, const Json& body) { return call("PUT", path, body, alice); }
    // Empty when the answer has no event_id, which is how the test tells room events from the
    // other kinds. value() throws on a body that is not an object.
    std::string sentId(const Reply& r) { return r.body.value("event_id", std::string()); }

    // The functions capture this, so they must not outlive the test object.
    std::vector<SizedRoute> routes()
    {
        // Builds the size probe for a route that stores a room event: send it with no padding,
        // fetch it by id and measure it, so the fields the server adds are counted too. The sender
        // is captured by copy because the parameter is gone when the probe runs. The check is an
        // EXPECT since ASSERT cannot be used in a function that returns a value.
        auto roomEventSize = [this](std::function<Reply(const std::string&)> send) {
            return [this, send] {
                const Reply r = send("");
                EXPECT_EQ(r.status, 200) << r.raw;
                return compactSize(event(sentId(r)));
            };
        };
        auto message = [this](const std::string& pad) {
            return call("PUT", room(roomId) + "/send/m.room.message/" + txn(), {{"msgtype", "m.text"}, {"body", pad}},
                          alice);
        };
        // State has no transaction id; each send replaces the value under the same key.
        auto state = [this](const std::string& pad) {
            return call("PUT", room(roomId) + "/state/org.pellum.note/key", {{"note", pad}}, alice);
        };
        // Each call redacts a message of its own, so no target is redacted twice.
        auto redaction = [this](const std::string& pad) {
            const std::string target = sendText(alice, roomId, "to redact");
            return call("PUT", room(roomId) + "/redact/" + target + "/" + txn(), {{"reason", pad}}, alice);
        };
        // The body is keyed by user and then by device. The limit applies to the event the device
        // gets, not to this envelope around it.
        auto toDevice = [this](const std::string& pad) {
            return call("PUT", "/_matrix/client/v3/sendToDevice/org.pellum.ping/" + txn(),
                          {{"messages", {{alice.userId, {{alice.deviceId, {{"pad", pad}}}}}}}}, alice);
        };
        auto accountData = [this](const std::string& pad) {
            return call("PUT", "/_matrix/client/v3/user/" + alice.userId + "/account_data/org.pellum.pad",
                          {{"pad", pad}}, alice);
        };
        // Differs from the route above in its path alone, which ties the data to one room.
        auto roomAccountData = [this](const std::string& pad) {
            return call("PUT",
                          "/_matrix/client/v3/user/" + alice.userId + "/rooms/" + roomId + "/account_data/org.pellum.pad",
                          {{"pad", pad}}, alice);
        };
        // To-device messages and account data are events of their own shape.
        return {
            {"message", message, roomEventSize(message)},
            {"state", state, roomEventSize(state)},
            {"redaction reason", redaction, roomEventSize(redaction)},
            {"to-device", toDevice,
             [this] {
                 // There is no event id to fetch here, so the size comes from building the event
                 // by hand. Unlike account data it has a sender.
                 return Json{{"type", "org.pellum.ping"}, {"sender", alice.userId}, {"content", {{"pad", ""}}}}.dump().size();
             }},
            {"account data", accountData,
             [] { return Json{{"type", "org.pellum.pad"}, {"content", {{"pad", ""}}}}.dump().size(); }},
            {"room account data", roomAccountData,
             [] { return Json{{"type", "org.pellum.pad"}, {"content", {{"pad", ""}}}}.dump().size(); }},
        };
    }
};

TEST_F(EventSizeTest, AnEventOf65536BytesIsTakenAndOneByteMoreIsTooLarge)
{
    // The numbers below are written out, so a changed constant should stop the test here.
    ASSERT_EQ(homeserver::kMaxEventBytes, 65536u);
    for (const auto& route : routes()) {
        SCOPED_TRACE(route.name);
        const std::size_t base = route.baseSize();
        // Keeps the unsigned subtraction below from wrapping, and catches a probe that measured
        // something else.
        ASSERT_LT(base, 1000u);
        // A 'p' takes one byte in JSON with no escape, so size grows one for one with the padding.
        // The account data event is 46 bytes when empty: 65490 more make 65536, and 65491 go one
        // over.
        const Reply fits = route.send(std::string(65536 - base, 'p'));
        EXPECT_EQ(fits.status, 200) << fits.raw.substr(0, 300);
        // Reading the event back confirms that the base measured by the probe also held for the
        // padded event. Routes without an event id skip this.
        if (!sentId(fits).empty()) {
            EXPECT_EQ(compactSize(event(sentId(fits))), 65536u);
        }
        const Reply over = route.send(std::string(65537 - base, 'p'));
        EXPECT_EQ(over.status, 413) << over.raw.substr(0, 300);
        EXPECT_EQ(over.body.value("errcode", std::string()), "M_TOO_LARGE");
    }
}

TEST_F(RequestBoundsTest, ABodyAboveTheLimitIsTooLargeBeforeItIsRead)
{
    const std::string path = "/_matrix/client/v3/user/" + alice.userId + "/filter";
    // The ten bytes around the padding. Taking them off the limit makes the first body exactly as
    // long as the limit and the second one byte longer.
    const std::string frame = R"({"pad":""})";
    const Reply fits = callRaw("POST", path, R"({"pad":")" + std::string(kRequestBodyLimit - frame.size(), 'p') + "\"}", alice.token);
    EXPECT_EQ(fits.status, 200) << fits.raw.substr(0, 300);
    const Reply over = callRaw("POST", path, R"({"pad":")" + std::string(kRequestBodyLimit + 1 - frame.size(), 'p') + "\"}", alice.token);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body.value("errcode", std::string()), "M_TOO_LARGE");
}

TEST_F(RequestBoundsTest, ABodyAtTheNestingLimitIsTakenAndOneLevelMoreIsBadJson)
{
    struct Case
    {
        const char* name;
        std::string method;
        // A function rather than a string, since each case is sent twice and the second request
        // needs a transaction id of its own. Otherwise the answer to the first could hide the
        // refusal.
        std::function<std::string()> path;
        std::string pattern;
        // Counts the objects open around the placeholder. For to-device that is four: the body,
        // messages, the user and the device.
        std::size_t outer;
    };
    const std::vector<Case> cases = {
        {"message", "PUT", [this] { return room(roomId) + "/send/m.room.message/" + txn(); },
         R"({"msgtype":"m.text","body":"deep","deep":@@})", 1},
        {"state", "PUT", [this] { return room(roomId) + "/state/org.pellum.deep/"; },
         R"({"deep":@@})", 1},
        {"to-device", "PUT", [this] { return "/_matrix/client/v3/sendToDevice/org.pellum.deep/" + txn(); },
         R"({"messages":{"@alice:pellum.test":{"*":{"deep":@@}}}})", 4},
        {"account data", "PUT",
         [this] { return "/_matrix/client/v3/user/" + alice.userId + "/account_data/org.pellum.deep"; },
         R"({"deep":@@})", 1},
        {"stored filter", "POST", [this] { return "/_matrix/client/v3/user/" + alice.userId + "/filter"; },
         R"({"room":{"deep":@@}})", 2},
        {"sync filter", "GET",
         [] { return std::string("/_matrix/client/v3/sync?timeout=0&filter="); },
         R"({"room":{"deep":@@}})", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The taken depth goes first, then the refused one.
        for (const std::size_t depth : {kRequestNestingLimit, kRequestNestingLimit + 1}) {
            const std::string text = nestedText(c.pattern, c.outer, depth);
            // Checks the test's own text, so a wrong outer fails here and not as a puzzling answer
            // from the server.
            ASSERT_EQ(json::nestingDepth(text), depth);
            // The GET case carries its JSON in the query, percent-encoded onto the end of the
            // path, and has no body. The others send it as the body.
            const Reply r = c.method == "GET" ? callRaw("GET", c.path() + httplib::detail::encode_query_param(text), {}, alice.token)
                                              : callRaw(c.method, c.path(), text, alice.token);
            if (depth == kRequestNestingLimit) {
                EXPECT_EQ(r.status, 200) << r.raw.substr(0, 300);
            } else {
                EXPECT_EQ(r.status, 400) << r.raw.substr(0, 300);
                EXPECT_EQ(r.body.value("errcode", std::string()), "M_BAD_JSON");
            }
        }
    }
    // What was taken is served back whole.
    const Reply synced = sync(alice);
    ASSERT_EQ(synced.status, 200);
    // Sync wraps the stored content in levels of its own, so content taken at the limit comes back
    // deeper than the limit. Answers are therefore not bound by the limit for requests.
    EXPECT_GT(json::nestingDepth(synced.raw), kRequestNestingLimit);
}

TEST_F(RequestBoundsTest, AMessageNested50000DeepIsBadJsonAndTheServerGoesOn)
{
    // Deep enough to exhaust the stack of a parser that recurses once per level, so the steps
    // after the refusal matter as much as the status.
    const std::string body = R"({"msgtype":"m.text","body":"deep","deep":)" + deepArray(50000) + "}";
    const Reply r = callRaw("PUT", room(roomId) + "/send/m.room.message/" + txn(), body, alice.token);
    EXPECT_EQ(r.status, 400) << r.raw.substr(0, 300);
    EXPECT_EQ(r.body.value("errcode", std::string()), "M_BAD_JSON");
    // A normal send has to work on the same server afterwards.
    const std::string later = sendText(alice, roomId, "still here");
    EXPECT_FALSE(later.empty());
    const Reply synced = sync(alice);
    ASSERT_EQ(synced.status, 200);
    // Had the refused message been stored, this answer would be tens of thousands of levels deep.
    EXPECT_LT(json::nestingDepth(synced.raw), 64u);
}

TEST_F(RequestBoundsTest, ASeededRunOfMutatedRequestsGetsNoServerErrorAndTheServerGoesOn)
{
    // A real event, so that the redaction and the receipt below have something to refer to.
    const std::string eventId = sendText(alice, roomId, "target");
    const std::string client = "/_matrix/client/v3";
    const std::string user = client + "/user/" + alice.userId;
    // Well-formed requests from which the run makes its mutated ones. {txn} stays a placeholder
    // here and is filled in just before sending.
    const std::vector<BadRequest> goods = {
        {"PUT", room(roomId) + "/send/m.room.message/{txn}", R"({"msgtype":"m.text","body":"hi"})"},
        {"PUT", room(roomId) + "/state/m.room.topic/", R"({"topic":"t"})"},
        {"PUT", room(roomId) + "/redact/" + eventId + "/{txn}", R"({"reason":"r"})"},
        {"POST", room(roomId) + "/receipt/m.read/" + eventId, R"({"thread_id":"main"})"},
        {"PUT", room(roomId) + "/typing/" + alice.userId, R"({"typing":true,"timeout":1000})"},
        {"GET", room(roomId) + "/messages?dir=b&limit=5", ""},
        {"POST", room(roomId) + "/invite", R"({"user_id":"@bob:pellum.test"})"},
        {"PUT", user + "/account_data/org.pellum.x", R"({"a":[1,2,{"b":"c"}]})"},
        {"POST", user + "/filter", R"({"room":{"timeline":{"limit":1}}})"},
        {"PUT", client + "/sendToDevice/m.test/{txn}", R"({"messages":{")" + alice.userId + R"(":{"*":{"a":1}}}})"},
        {"POST", client + "/createRoom", R"({"name":"n","preset":"private_chat","initial_state":[]})"},
        {"PUT", client + "/profile/" + alice.userId + "/displayname", R"({"displayname":"Alice"})"},
        {"POST", client + "/keys/upload", R"({"one_time_keys":{"signed_curve25519:A":{"key":"k"}}})"},
        {"POST", client + "/keys/query", R"({"device_keys":{")" + alice.userId + R"(":[]}})"},
        {"GET", client + "/sync?timeout=0&filter=%7B%22room%22%3A%7B%7D%7D", ""},
        {"POST", "/_matrix/media/v3/upload", "media bytes"},
    };
    httplib::Client http("127.0.0.1", server().port());
    // With a time limit a request that hangs ends as a missing answer and does not stall the run.
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    const httplib::Headers headers = {{"Authorization", "Bearer " + alice.token}};
    std::size_t n = 0;
    const BadRunResult run = runBadRequests(goods, 3000, 63, [&](const BadRequest& bad) {
        // Each transaction id is new, so repeats are not answered from the first.
        std::string path = bad.path;
        // A path without the placeholder is sent as it is, whether it had none or a mutation broke
        // it. Five is the length of "{txn}".
        if (const auto at = path.find("{txn}"); at != std::string::npos)
            path.replace(at, 5, "t" + std::to_string(++n));
        // GET drops the body, and a method that is neither GET nor POST is sent as PUT.
        httplib::Result r = bad.method == "GET"    ? http.Get(path, headers)
                            : bad.method == "POST" ? http.Post(path, headers, bad.body, "application/json")
                                                   : http.Put(path, headers, bad.body, "application/json");
        // Zero is no HTTP status; it reports that no answer came.
        return r ? r->status : 0;
    });
    EXPECT_EQ(run.sent, 3000u);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    // Sending and syncing as usual shows that the server outlived the run.
    EXPECT_FALSE(sendText(alice, roomId, "after the run").empty());
    EXPECT_EQ(sync(alice, "timeout=0").status, 200);
}

} // namespace
} // namespace pellum::test
