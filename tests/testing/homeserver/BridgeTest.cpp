// The WhatsApp bridge of the homeserver stand-in: its login state machine on explicit
// times, and its provisioning API, phones and portal rooms over HTTP as clients see them.
#include "HomeserverFixture.h"

#include "testing/homeserver/bridge/LoginProcess.h"
#include "testing/homeserver/bridge/PhoneNetwork.h"
#include "testing/homeserver/bridge/WhatsAppBridge.h"

#include <httplib.h>

#include <chrono>
#include <future>
#include <set>

namespace pellum::test {
namespace {

using homeserver::bridge::Clock;
using homeserver::bridge::LoginProcess;
using homeserver::bridge::LoginTimings;
using namespace std::chrono_literals;

// Three QR codes of 20 s each run out 60 s after the start, and a pairing code lives 180 s. The
// tests below hand in times counted from t0, so none of them has to sleep.
LoginTimings timings()
{
    LoginTimings t;
    t.qrRefresh = 20s;
    t.qrCodes = 3;
    t.pairingCodeLife = 180s;
    return t;
}

TEST(LoginProcessTest, QrCodesAreReplacedUntilTheyRunOut)
{
    const auto t0 = Clock::now();
    LoginProcess login("pending-1", LoginProcess::Flow::qr, t0, timings(), 7);
    EXPECT_EQ(login.step()["type"], "display_and_wait");
    EXPECT_EQ(login.step()["display_and_wait"]["type"], "qr");
    const std::string first = login.shownData();
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix. The same idiom is used for user ids further down.
    EXPECT_EQ(first.rfind("2@", 0), 0u);

    // A deadline counts as reached at its exact moment: at 19 s nothing changes and advance()
    // answers false, at 20 s the code is replaced and it answers true.
    EXPECT_FALSE(login.advance(t0 + 19s));
    EXPECT_EQ(login.nextChange(), t0 + 20s);
    // Taken before the change, because the test compares it with the value afterwards. It only has
    // to grow; the size of the step is left open.
    const auto generation = login.generation();
    EXPECT_TRUE(login.advance(t0 + 20s));
    EXPECT_NE(login.shownData(), first);
    EXPECT_GT(login.generation(), generation);
    EXPECT_EQ(login.codesShown(), 2);
    EXPECT_EQ(login.phase(), LoginProcess::Phase::showingQr);

    // A wait that slept past two deadlines sees the last code expire.
    EXPECT_TRUE(login.advance(t0 + 61s));
    // The second code was due to end at 40 s and the third at 60 s, so a single advance() to 61 s
    // has to work through both deadlines instead of showing the third code late.
    EXPECT_EQ(login.phase(), LoginProcess::Phase::expired);
    // An expired login has no deadline left, and the largest time point says so. A caller that
    // sleeps until nextChange() is then not woken for it again.
    EXPECT_EQ(login.nextChange(), Clock::time_point::max());
}

TEST(LoginProcessTest, OnlyTheCodeOnShowCompletesAScan)
{
    const auto t0 = Clock::now();
    LoginProcess login("pending-1", LoginProcess::Flow::qr, t0, timings(), 7);
    // Kept as a copy, since the code on show is another one after the advance to 20 s.
    const std::string first = login.shownData();
    login.advance(t0 + 20s);
    // The number is a good one here, so the refusal can only come from the replaced code. The
    // login stays open, and the next line completes it.
    EXPECT_FALSE(login.scan(first, "+4917012345678"));
    // Spaces and hyphens are dropped from the number: "+49 170 1234-5678" is kept as
    // "+4917012345678".
    EXPECT_TRUE(login.scan(login.shownData(), "+49 170 1234-5678"));
    EXPECT_EQ(login.phase(), LoginProcess::Phase::complete);
    EXPECT_EQ(login.phoneNumber(), "+4917012345678");
    EXPECT_EQ(login.step()["type"], "complete");
    // Completion is final. An hour is far past the 60 s that the codes would have lasted, yet
    // nothing expires any more.
    EXPECT_FALSE(login.advance(t0 + 3600s));
}

TEST(LoginProcessTest, PairingAsksForTheNumberThenShowsACodeUntilItExpires)
{
    const auto t0 = Clock::now();
    LoginProcess login("pending-2", LoginProcess::Flow::phone, t0, timings(), 9);
    const Json asking = login.step();
    EXPECT_EQ(asking["type"], "user_input");
    EXPECT_EQ(asking["user_input"]["fields"][0]["id"], "phone_number");

    // Refused are an empty text, letters, two digits, path characters and sixteen digits. None of
    // them may move the login on, so the user can simply try again.
    for (const char* refused : {"", "12ab", "+12", "1/../logout", "+1234567890123456"})
        EXPECT_FALSE(login.submitNumber(refused, t0)) << refused;
    EXPECT_EQ(login.phase(), LoginProcess::Phase::askingNumber);

    ASSERT_TRUE(login.submitNumber("+447700900123", t0));
    EXPECT_EQ(login.step()["display_and_wait"]["type"], "code");
    const std::string code = login.shownData();
    // Four characters, a hyphen at index 4 and four more make nine.
    EXPECT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    // A wrong code is refused without ending the login: its deadline still passes at 180 s as if
    // nothing had been entered.
    EXPECT_FALSE(login.enterCode("AAAA-AAAA"));
    EXPECT_FALSE(login.advance(t0 + 179s));
    EXPECT_TRUE(login.advance(t0 + 180s));
    EXPECT_EQ(login.phase(), LoginProcess::Phase::expired);
    // Even the right code is worthless once the login has expired.
    EXPECT_FALSE(login.enterCode(code));
}

TEST(PhoneNetworkTest, TheSameSeedMakesTheSamePhone)
{
    homeserver::bridge::PhoneShape shape;
    shape.seed = 42;
    shape.contacts = 60;
    shape.chats = 30;
    // Both calls get the same shape and the same second argument, so a difference between the
    // phones could come only from the generator itself.
    const auto a = homeserver::bridge::generatePhone(shape, 1'700'000'000'000);
    const auto b = homeserver::bridge::generatePhone(shape, 1'700'000'000'000);
    ASSERT_EQ(a.contacts.size(), 60u);
    ASSERT_EQ(a.chats.size(), b.chats.size());
    for (std::size_t i = 0; i < a.contacts.size(); ++i)
        EXPECT_EQ(a.contacts[i].number, b.contacts[i].number);
    // Sets drop duplicates, so a set as large as its source list shows below that no number and no
    // chat id occurs twice.
    std::set<std::string> numbers, chatIds, callingCodes;
    bool group = false;
    for (const auto& c : a.contacts) {
        EXPECT_TRUE(homeserver::bridge::isPhoneIdentifier(c.number)) << c.number;
        numbers.insert(c.number);
        // The first three characters stand in for the calling code. More than two different ones
        // show that the contacts are spread over several prefixes.
        callingCodes.insert(c.number.substr(0, 3));
    }
    for (const auto& chat : a.chats) {
        chatIds.insert(chat.id);
        group = group || chat.group;
        // Starting at 1 gives each message a predecessor to compare with, and a history of no or
        // one message passes untouched. Equal times are allowed; going backwards is not.
        for (std::size_t i = 1; i < chat.history.size(); ++i)
            EXPECT_LE(chat.history[i - 1].timestampMs, chat.history[i].timestampMs);
    }
    EXPECT_EQ(numbers.size(), a.contacts.size());
    EXPECT_EQ(chatIds.size(), a.chats.size());
    EXPECT_GT(callingCodes.size(), 2u);
    EXPECT_TRUE(group);
}

// A phone with odd names names every tenth contact with an emoji, a nickname in quotes or
// a line break, taking turns; the names stay unique, and a plain phone has none of them.
TEST(PhoneNetworkTest, OddNamesHoldEmojiQuotesAndLineBreaks)
{
    homeserver::bridge::PhoneShape shape;
    shape.seed = 7;
    shape.contacts = 60;
    shape.chats = 10;
    // Generated before the flag is set, from the same seed, so the odd names are the only thing
    // asked to differ between the two phones.
    const auto plain = homeserver::bridge::generatePhone(shape, 1'700'000'000'000);
    shape.oddNames = true;
    const auto odd = homeserver::bridge::generatePhone(shape, 1'700'000'000'000);
    // Counts contacts, not occurrences: a name that holds the part twice still counts once.
    const auto count = [](const homeserver::bridge::Phone& phone, const std::string& part) {
        return std::count_if(phone.contacts.begin(), phone.contacts.end(),
                             [&part](const auto& c) { return c.name.find(part) != std::string::npos; });
    };
    // Every tenth of 60 contacts makes six odd names, and three kinds taking turns leave two of
    // each.
    EXPECT_EQ(count(odd, "\xF0\x9F\x8C\xB8"), 2);
    EXPECT_EQ(count(odd, "\"the baker\""), 2);
    EXPECT_EQ(count(odd, "\n"), 2);
    for (const char* part : {"\xF0\x9F\x8C\xB8", "\"", "\n"})
        EXPECT_EQ(count(plain, part), 0) << part;
    std::set<std::string> names;
    for (const auto& c : odd.contacts)
        names.insert(c.name);
    EXPECT_EQ(names.size(), odd.contacts.size());
}

// Runs the bridge inside a real server, with a phone small enough to import quickly. A test that
// needs a linked phone calls linkByQr() first, since a new user starts without any login.
class BridgeTest : public HomeserverFixture
{
protected:
    void adjust(homeserver::HomeserverOptions& options) override
    {
        options.bridgeImportBatch = 100;
        options.bridgeImportPaceMs = 0;
        options.bridgeContacts = 12;
        // The portal counts expected in the tests below are this number, so a change here has to
        // be carried over to them.
        options.bridgeChats = 6;
    }

    // Adds the user the request acts for to a provisioning path. It joins with "?" or, when the
    // rest already holds a query, with "&": "/whoami" becomes
    // "/_matrix/whatsapp/v3/whoami?user_id=" and the id.
    std::string path(const std::string& rest, const MatrixUser& user)
    {
        return "/_matrix/whatsapp/v3" + rest + (rest.find('?') == std::string::npos ? "?" : "&") + "user_id=" + user.userId;
    }

    //! Links a phone by QR code; answers the login id.
    std::string linkByQr(const MatrixUser& user)
    {
        // The checks in this method are EXPECT and not ASSERT, because a failing ASSERT returns
        // without a value, which a method that answers a string cannot do.
        const Reply start = call("POST", path("/login/start/qr", user), Json::object(), user);
        EXPECT_EQ(start.status, 200) << start.raw;
        const std::string loginId = start.body["login_id"];
        const std::string stepId = start.body["step_id"];
        // The wait blocks until the login moves on, so it runs on a thread of its own while this
        // one scans. Its lambda holds references to locals of this method, which is sound because
        // get() joins it before they go.
        auto waited = std::async(std::launch::async, [&] {
            return call("POST", path("/login/step/" + loginId + "/" + stepId + "/display_and_wait", user),
                        Json::object(), user);
        });
        // The scan may come before the wait starts, or while it waits: both end in completion.
        const Reply scanned = call("POST", "/_test/bridge/scan", {{"user_id", user.userId}});
        EXPECT_EQ(scanned.status, 200) << scanned.raw;
        const Reply done = waited.get();
        EXPECT_EQ(done.status, 200) << done.raw;
        EXPECT_EQ(done.body["type"], "complete");
        // The import of the chats goes on after the login is complete. Without this wait a test
        // could look for portal rooms that do not exist yet.
        EXPECT_TRUE(server().bridge()->waitForImports(30s));
        // This is the id of the linked phone, its number without the plus, and not the id of the
        // login process that start answered. Logout and whoami use this one.
        return scanned.body["login_id"];
    }
};

TEST_F(BridgeTest, WhoamiBeforeAnyLinkNamesTheNetworkAndItsFlows)
{
    const MatrixUser ada = makeUser("ada");
    const Reply whoami = call("GET", path("/whoami", ada), nullptr, ada);
    ASSERT_EQ(whoami.status, 200) << whoami.raw;
    EXPECT_EQ(whoami.body["network"]["network_id"], "whatsapp");
    EXPECT_EQ(whoami.body["bridge_bot"], "@whatsappbot:pellum.test");
    // The list has to be there and be empty; a null would not compare equal to an empty array.
    EXPECT_EQ(whoami.body["logins"], Json::array());
    ASSERT_EQ(whoami.body["login_flows"].size(), 2u);
    EXPECT_NE(whoami.body["login_flows"][0]["name"].get<std::string>().find("QR"), std::string::npos);
    EXPECT_NE(whoami.body["login_flows"][1]["name"].get<std::string>().find("Pairing"), std::string::npos);
}

TEST_F(BridgeTest, TheProvisioningApiActsOnlyForTheTokensOwnUser)
{
    const MatrixUser ada = makeUser("ada");
    const MatrixUser bob = makeUser("bob");
    // A valid token used for somebody else is forbidden with 403, while a missing or unknown token
    // is 401. The user_id in the query therefore never decides alone whom a request acts for.
    EXPECT_EQ(call("GET", path("/whoami", bob), nullptr, ada).status, 403);
    // An empty token makes the fixture send no Authorization header at all.
    EXPECT_EQ(call("GET", path("/whoami", ada), nullptr, std::string()).status, 401);
    EXPECT_EQ(call("GET", path("/whoami", ada), nullptr, std::string("not-a-token")).status, 401);
}

TEST_F(BridgeTest, ALinkedPhoneBringsItsChatsInAsPortalRooms)
{
    const MatrixUser ada = makeUser("ada");
    const std::string loginId = linkByQr(ada);

    const Reply whoami = call("GET", path("/whoami", ada), nullptr, ada);
    ASSERT_EQ(whoami.body["logins"].size(), 1u);
    const Json login = whoami.body["logins"][0];
    EXPECT_EQ(login["id"], loginId);
    EXPECT_EQ(login["state"]["state_event"], "CONNECTED");
    // The login id is the phone number without its plus, so the two can be derived from each
    // other.
    EXPECT_EQ(login["profile"]["phone"], "+" + loginId);
    EXPECT_TRUE(login.contains("space_room"));
    ASSERT_TRUE(whoami.body.contains("management_room"));

    const Reply synced = sync(ada, "full_state=true");
    ASSERT_EQ(synced.status, 200);
    const Json joined = synced.body["rooms"]["join"];
    int portals = 0;
    int direct = 0;
    for (auto it = joined.begin(); it != joined.end(); ++it) {
        Json bridgeState;
        std::vector<Json> puppets;
        // Gathers from one list of events into the two variables above, which start afresh for
        // each room. Only puppets that have joined are kept; a member event with another
        // membership is passed over.
        auto look = [&](const Json& events) {
            for (const auto& e : events) {
                if (e["type"] == "m.bridge")
                    bridgeState = e["content"];
                if (e["type"] == "m.room.member" && e.value("state_key", std::string()).rfind("@whatsapp_", 0) == 0
                    && e["content"]["membership"] == "join")
                    puppets.push_back(e["content"]);
            }
        };
        // Sync splits a room's events between state and timeline, and an m.bridge or member event
        // may be in either, so both are read. The timeline comes second because it is the newer
        // part.
        look(it.value()["state"]["events"]);
        look(it.value()["timeline"]["events"]);
        // A room without an m.bridge event is not a portal. The user has joined others too, such
        // as the management room, and they must not enter the count.
        if (bridgeState.is_null())
            continue;
        ++portals;
        EXPECT_EQ(bridgeState["bridgebot"], "@whatsappbot:pellum.test");
        EXPECT_EQ(bridgeState["protocol"]["id"], "whatsapp");
        EXPECT_EQ(bridgeState["channel"]["fi.mau.receiver"], loginId);
        // This has to stop the test, since front() on an empty vector in the next line is
        // undefined.
        ASSERT_FALSE(puppets.empty()) << it.key();
        EXPECT_TRUE(puppets.front()["com.beeper.bridge.identifiers"][0].get<std::string>().rfind("tel:+", 0) == 0);
        if (bridgeState["com.beeper.room_type"] == "dm")
            ++direct;
    }
    EXPECT_EQ(portals, 6);
    EXPECT_GT(direct, 0);
    // The control's own count is compared as well, so the bridge's records and the rooms the
    // client sees have to agree.
    const Json described = call("GET", "/_test/bridge").body;
    EXPECT_EQ(described["users"][ada.userId]["logins"][0]["portals"], 6);
}

TEST_F(BridgeTest, AMessageThePhoneWroteEarlierKeepsItsTime)
{
    const MatrixUser ada = makeUser("ada");
    linkByQr(ada);
    // The time may come as a number or as a text of digits, and both have to end up as the same
    // number in origin_server_ts.
    for (const Json& ts : {Json(1714550400000), Json("1714550400000")}) {
        const Reply late = call("POST", "/_test/bridge/say", {{"contact", "a"}, {"text", "written offline"}, {"ts", ts}});
        ASSERT_EQ(late.status, 200) << late.raw;
        const Reply event = call("GET", room(late.body["room_id"]) + "/event/" + late.body["event_id"].get<std::string>(),
                                 nullptr, ada);
        EXPECT_EQ(event.body["origin_server_ts"], 1714550400000) << ts.dump();
    }
    // A text that is no number is refused; it does not fall back to the current time.
    EXPECT_EQ(call("POST", "/_test/bridge/say", {{"contact", "a"}, {"ts", "yesterday"}}).status, 400);
}

TEST_F(BridgeTest, APhoneMessageArrivesAndTheUsersMessageIsReadByThePhone)
{
    const MatrixUser ada = makeUser("ada");
    linkByQr(ada);
    // Lets the contact read at once, so that the receipt arrives well within the ten seconds
    // allowed below.
    ASSERT_EQ(call("POST", "/_test/bridge/settings", {{"read_delay_ms", 0}}).status, 200);
    // A contact that cannot be found is 404, a request that names none is 400.
    EXPECT_EQ(call("POST", "/_test/bridge/say", {{"contact", "Nobody on this phone"}}).status, 404);
    EXPECT_EQ(call("POST", "/_test/bridge/say", Json::object()).status, 400);

    const Json phones = call("GET", "/_test/bridge").body;
    ASSERT_EQ(phones["users"][ada.userId]["logins"].size(), 1u);
    const Reply hello = call("POST", "/_test/bridge/say", {{"contact", "a"}, {"text", "Hello from the phone"}});
    ASSERT_EQ(hello.status, 200) << hello.raw;
    const std::string roomId = hello.body["room_id"];
    // Reading backwards with a limit of one gives the newest event, which has to be the message
    // just said.
    const Reply messages = call("GET", room(roomId) + "/messages?dir=b&limit=1", nullptr, ada);
    ASSERT_EQ(messages.status, 200) << messages.raw;
    EXPECT_EQ(messages.body["chunk"][0]["content"]["body"], "Hello from the phone");
    const std::string puppet = messages.body["chunk"][0]["sender"];

    // The event id is needed because receipts are keyed by it: the content maps event id to
    // "m.read" to the readers' user ids.
    const std::string sent = sendText(ada, roomId, "Thanks!");
    bool read = false;
    // Bounds the loop, so a receipt that never comes fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::string since;
    while (!read && std::chrono::steady_clock::now() < until) {
        // The first sync has no token and answers with the present state. Each later one continues
        // from the last next_batch and waits up to 2 s, so a receipt that arrives between two
        // requests is still delivered.
        const Reply r = sync(ada, since.empty() ? "" : "since=" + since + "&timeout=2000");
        since = r.body["next_batch"];
        for (const auto& e : r.body["rooms"]["join"][roomId]["ephemeral"]["events"])
            if (e["type"] == "m.receipt" && e["content"].contains(sent))
                read = e["content"][sent]["m.read"].contains(puppet);
    }
    EXPECT_TRUE(read) << "the contact read the user's message";
}

TEST_F(BridgeTest, ANumberThePhoneHasNotSavedWritesFromAChatOfItsOwn)
{
    const MatrixUser ada = makeUser("ada");
    linkByQr(ada);
    const Reply first = call("POST", "/_test/bridge/say", {{"contact", "+447911123456"}, {"text", "Is this the tile shop?"}});
    ASSERT_EQ(first.status, 200) << first.raw;
    // The number is written without its plus here and has to find the chat that the first message
    // opened.
    const Reply again = call("POST", "/_test/bridge/say", {{"contact", "447911123456"}, {"text", "Hello?"}});
    ASSERT_EQ(again.status, 200) << again.raw;
    EXPECT_EQ(again.body["room_id"], first.body["room_id"]) << "the same number writes into the same chat";
    const std::string roomId = first.body["room_id"];
    const Reply name = call("GET", room(roomId) + "/state/m.room.name", nullptr, ada);
    EXPECT_EQ(name.body["name"], "+447911123456") << name.raw;
    // The puppet's user id is built from the digits alone; the plus appears only in the room name
    // and in the "tel:" identifier.
    const Reply member = call("GET", room(roomId) + "/state/m.room.member/@whatsapp_447911123456:pellum.test", nullptr, ada);
    ASSERT_EQ(member.status, 200) << member.raw;
    EXPECT_EQ(member.body["membership"], "join");
    EXPECT_FALSE(member.body.contains("displayname")) << "nobody named the number";
    EXPECT_EQ(member.body["com.beeper.bridge.identifiers"], Json::array({"tel:+447911123456"}));
    const Reply messages = call("GET", room(roomId) + "/messages?dir=b&limit=2", nullptr, ada);
    ASSERT_EQ(messages.status, 200) << messages.raw;
    // Backwards order puts the later message first: entry 0 is "Hello?" and entry 1 is the
    // question that opened the chat.
    EXPECT_EQ(messages.body["chunk"][0]["content"]["body"], "Hello?");
    EXPECT_EQ(messages.body["chunk"][1]["sender"], "@whatsapp_447911123456:pellum.test");
    EXPECT_EQ(call("POST", "/_test/bridge/say", {{"contact", "Nobody on this phone"}}).status, 404) << "names must be saved";
}

TEST_F(BridgeTest, ThePhoneEditsDeletesAndReacts)
{
    const MatrixUser ada = makeUser("ada");
    linkByQr(ada);
    const Reply first = call("POST", "/_test/bridge/say", {{"contact", "a"}, {"text", "Draft"}});
    ASSERT_EQ(first.status, 200);
    const std::string roomId = first.body["room_id"];
    // Sent after "Draft", so the chat holds one new message from each side. The edit has to pick
    // the phone's own message, the reaction and the reply have to pick this one.
    const std::string mine = sendText(ada, roomId, "Mine");
    struct Case
    {
        const char* kind;
        const char* expectedType;
    };
    // The order matters. The edit runs while "Draft" is still the phone's latest message; the
    // reply adds a newer one, and an edit after it could no longer be expected to point at
    // "Draft".
    for (const Case c : {Case{"edit", "m.room.message"}, Case{"reaction", "m.reaction"}, Case{"reply", "m.room.message"},
                         Case{"delete", "m.room.redaction"}}) {
        const Reply r = call("POST", "/_test/bridge/say", {{"contact", "a"}, {"kind", c.kind}, {"text", "Final"}});
        ASSERT_EQ(r.status, 200) << c.kind << r.raw;
        const Reply e = call("GET", room(roomId) + "/event/" + r.body["event_id"].get<std::string>(), nullptr, ada);
        ASSERT_EQ(e.status, 200) << c.kind;
        EXPECT_EQ(e.body["type"], c.expectedType) << c.kind;
        if (std::string(c.kind) == "edit") {
            EXPECT_EQ(e.body["content"]["m.relates_to"]["event_id"], first.body["event_id"]);
        }
        if (std::string(c.kind) == "reaction" || std::string(c.kind) == "reply") {
            const Json relates = e.body["content"]["m.relates_to"];
            // A reaction names its target directly in m.relates_to, whereas a reply puts it one
            // level deeper under m.in_reply_to.
            EXPECT_EQ(relates.contains("event_id") ? relates["event_id"] : relates["m.in_reply_to"]["event_id"], mine);
        }
    }
}

TEST_F(BridgeTest, ThePhoneSendsVoiceNotesAndDocuments)
{
    const MatrixUser ada = makeUser("ada");
    linkByQr(ada);
    struct Case
    {
        const char* kind;
        const char* msgtype;
        const char* mimeType;
        //! The file's first bytes from \a at.
        std::size_t at;
        const char* magic;
        bool voice;
    };
    // An MP4 file begins with the four-byte size of its first box, so "ftyp" stands at offset 4.
    // The other kinds carry their mark at the very start.
    for (const Case c : {Case{"voice", "m.audio", "audio/ogg", 0, "OggS", true},
                         Case{"m4a", "m.audio", "audio/mp4", 4, "ftyp", true},
                         Case{"pdf", "m.file", "application/pdf", 0, "%PDF", false},
                         Case{"pdf21", "m.file", "application/pdf", 0, "%PDF", false}}) {
        // Adds the kind to the message of any check that fails in this round, so those checks need
        // not name it.
        SCOPED_TRACE(c.kind);
        const Reply sent = call("POST", "/_test/bridge/say", {{"contact", "a"}, {"kind", c.kind}});
        ASSERT_EQ(sent.status, 200) << sent.raw;
        const Reply e = call("GET", room(sent.body["room_id"]) + "/event/" + sent.body["event_id"].get<std::string>(),
                             nullptr, ada);
        ASSERT_EQ(e.status, 200) << e.raw;
        const Json content = e.body["content"];
        EXPECT_EQ(content["msgtype"], c.msgtype);
        EXPECT_EQ(content["info"]["mimetype"], c.mimeType);
        // A voice note is told from other files by the presence of this key; its value plays no
        // part.
        EXPECT_EQ(content.contains("org.matrix.msc3245.voice"), c.voice);
        httplib::Client client("127.0.0.1", server().port());
        const auto file = client.Get("/_matrix/client/v1/media/download/" + content["url"].get<std::string>().substr(6),
                                     {{"Authorization", "Bearer " + ada.token}});
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200);
        EXPECT_EQ(file->body.size(), content["info"]["size"].get<std::size_t>());
        EXPECT_EQ(file->body.substr(c.at, 4), c.magic);
        // /Count in a PDF page tree gives the number of pages, so this file has to be one of 21
        // pages.
        if (std::string(c.kind) == "pdf21") {
            EXPECT_NE(file->body.find("/Count 21"), std::string::npos);
        }
    }
}

TEST_F(BridgeTest, PairingCodeLinksThePhoneOfTheGivenNumber)
{
    const MatrixUser ada = makeUser("ada");
    const Reply start = call("POST", path("/login/start/phone", ada), Json::object(), ada);
    ASSERT_EQ(start.status, 200) << start.raw;
    ASSERT_EQ(start.body["type"], "user_input");
    const std::string loginId = start.body["login_id"];
    const std::string input = path("/login/step/" + loginId + "/" + start.body["step_id"].get<std::string>() + "/user_input", ada);
    // The refused number leaves the step open, since the good number is sent to the same address
    // right after it.
    EXPECT_EQ(call("POST", input, {{"phone_number", "call me"}}, ada).status, 400);
    const Reply code = call("POST", input, {{"phone_number", "+34612345678"}}, ada);
    ASSERT_EQ(code.status, 200) << code.raw;
    ASSERT_EQ(code.body["display_and_wait"]["type"], "code");

    // A wrong code is refused and does not end the login, which the next request still completes.
    // That one names no code at all.
    const Reply wrong = call("POST", "/_test/bridge/pair", {{"code", "ZZZZ-ZZZZ"}});
    EXPECT_EQ(wrong.status, 400);
    const Reply paired = call("POST", "/_test/bridge/pair", Json::object());
    ASSERT_EQ(paired.status, 200) << paired.raw;
    EXPECT_EQ(paired.body["login_id"], "34612345678");
    // The wait starts only after the pairing is done, so it has to answer with the finished login
    // and not block. Its path takes the step id of the code reply, because the login has left the
    // step it began with.
    const Reply done = call("POST", path("/login/step/" + loginId + "/" + code.body["step_id"].get<std::string>() + "/display_and_wait", ada),
                            Json::object(), ada);
    ASSERT_EQ(done.status, 200) << done.raw;
    EXPECT_EQ(done.body["type"], "complete");
    EXPECT_EQ(done.body["login_id"], "34612345678");
}

TEST_F(BridgeTest, AnExpiredLoginIsUnknownAndAReplacedQrAnswersTheWait)
{
    const MatrixUser ada = makeUser("ada");
    // Two codes of 30 ms each let a login run its whole life in about 60 ms.
    ASSERT_EQ(call("POST", "/_test/bridge/settings", {{"qr_refresh_ms", 30}, {"qr_codes", 2}}).status, 200);
    const Reply start = call("POST", path("/login/start/qr", ada), Json::object(), ada);
    const std::string wait = path("/login/step/" + start.body["login_id"].get<std::string>() + "/"
                                      + start.body["step_id"].get<std::string>() + "/display_and_wait",
                                  ada);
    // The wait ends when the first code is replaced and answers the same type of step with new
    // data, which lets a client redraw the code and wait again.
    const Reply refreshed = call("POST", wait, Json::object(), ada);
    ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
    EXPECT_EQ(refreshed.body["type"], "display_and_wait");
    EXPECT_NE(refreshed.body["display_and_wait"]["data"], start.body["display_and_wait"]["data"]);
    // The same address is used again. This wait outlasts the second and last code, and the login
    // is then gone: it answers 404 rather than a step that says "expired".
    const Reply expired = call("POST", wait, Json::object(), ada);
    EXPECT_EQ(expired.status, 404);
    EXPECT_EQ(expired.body["error"], "unknown login");
    EXPECT_EQ(call("POST", wait, Json::object(), ada).status, 404);
}

TEST_F(BridgeTest, IdentifiersAreOnePhoneNumberSegment)
{
    const MatrixUser ada = makeUser("ada");
    // Without a login even a well-formed number is 400, so the form of the identifier is not what
    // decides here.
    EXPECT_EQ(call("GET", path("/resolve_identifier/+4917012345678", ada), nullptr, ada).status, 400)
        << "not logged in yet";
    linkByQr(ada);
    struct Case
    {
        const char* identifier;
        int status;
    };
    // Dot segments, letters and a number with a space are 400 as malformed. An encoded slash gives
    // 404, as does the last entry, which has the form of a number but leads to nobody.
    for (const Case c : {Case{"..", 400}, Case{".", 400}, Case{"%2e%2e", 400}, Case{"a%2Fb", 404}, Case{"..%2Flogout", 404},
                         Case{"letters", 400}, Case{"+49%20170", 400}, Case{"+10000000000", 404}}) {
        const Reply r = call("GET", path(std::string("/resolve_identifier/") + c.identifier, ada), nullptr, ada);
        EXPECT_EQ(r.status, c.status) << c.identifier << " " << r.raw;
    }

    // A contact of the phone resolves to its puppet, and a direct chat opens once.
    const Json phone = call("GET", "/_test/bridge").body;
    const Reply say = call("POST", "/_test/bridge/say", {{"contact", "a"}, {"text", "hi"}});
    ASSERT_EQ(say.status, 200);
    const Reply members = call("GET", room(say.body["room_id"].get<std::string>()) + "/joined_members", nullptr, ada);
    std::string puppet;
    for (auto it = members.body["joined"].begin(); it != members.body["joined"].end(); ++it)
        if (it.key().rfind("@whatsapp_", 0) == 0)
            puppet = it.key();
    ASSERT_FALSE(puppet.empty());
    // "@whatsapp_" is ten characters long and the digits run up to the colon. With
    // "@whatsapp_4917012345678:pellum.test" the colon is at 23, so 13 characters are taken.
    const std::string number = "+" + puppet.substr(10, puppet.find(':') - 10);
    const Reply resolved = call("GET", path("/resolve_identifier/" + number, ada), nullptr, ada);
    ASSERT_EQ(resolved.status, 200) << resolved.raw;
    EXPECT_EQ(resolved.body["mxid"], puppet);
    EXPECT_EQ(resolved.body["dm_room_mxid"], say.body["room_id"]);
    // The chat already exists, so create_dm has to answer its room and not open a second one.
    const Reply dm = call("POST", path("/create_dm/" + number, ada), Json::object(), ada);
    EXPECT_EQ(dm.body["dm_room_mxid"], say.body["room_id"]);
}

TEST_F(BridgeTest, ScriptedFailuresAnswerTheBridgesRequests)
{
    const MatrixUser ada = makeUser("ada");
    // The script goes to the control as it stands. An empty body means that only the status is
    // checked.
    struct Case
    {
        Json script;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {{{"status", 502}}, 502, ""},
        {{{"status", 503}}, 503, ""},
        {{{"status", 404}, {"error", "unknown login"}}, 404, "unknown login"},
        {{{"status", 404}, {"body", "404 page not found"}}, 404, "404 page not found"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(call("POST", "/_test/bridge/fail", c.script).status, 200);
        const Reply r = call("GET", path("/whoami", ada), nullptr, ada);
        EXPECT_EQ(r.status, c.status) << c.script.dump();
        if (!c.body.empty()) {
            EXPECT_NE(r.raw.find(c.body), std::string::npos) << r.raw;
        }
        EXPECT_EQ(call("GET", path("/whoami", ada), nullptr, ada).status, 200) << "one failure only";
    }
    // Only the bridge's own paths can be given a failure; one for the client API is refused when
    // it is set.
    EXPECT_EQ(call("POST", "/_test/bridge/fail", {{"status", 500}, {"path", "/_matrix/client/v3/sync"}}).status, 400);
    ASSERT_EQ(call("POST", "/_test/bridge/fail", {{"drop", true}}).status, 200);
    // The fixture answers a default Reply when the client gets no usable response, which shows
    // here as status 0.
    EXPECT_EQ(call("GET", path("/whoami", ada), nullptr, ada).status, 0) << "the connection closed mid-reply";
}

TEST_F(BridgeTest, LogoutRemovesTheLoginAndARestartKeepsTheRest)
{
    const MatrixUser ada = makeUser("ada");
    const std::string loginId = linkByQr(ada);
    // The new server has only the data directory to go by, so the login and its portals must have
    // been stored there.
    restartServer();
    Reply whoami = call("GET", path("/whoami", ada), nullptr, ada);
    ASSERT_EQ(whoami.body["logins"].size(), 1u) << whoami.raw;
    EXPECT_EQ(whoami.body["logins"][0]["id"], loginId);
    EXPECT_EQ(call("GET", "/_test/bridge").body["users"][ada.userId]["logins"][0]["portals"], 6)
        << "the portals are known again, not made anew";

    // Both refused requests come before the real logout, which then has to find the login still in
    // place.
    EXPECT_EQ(call("POST", path("/logout/nobody", ada), Json::object(), ada).status, 404);
    EXPECT_EQ(call("POST", path("/logout/..", ada), Json::object(), ada).status, 400);
    const Reply out = call("POST", path("/logout/" + loginId, ada), Json::object(), ada);
    EXPECT_EQ(out.status, 200) << out.raw;
    whoami = call("GET", path("/whoami", ada), nullptr, ada);
    EXPECT_EQ(whoami.body["logins"], Json::array());
}

TEST_F(BridgeTest, ALoginStateSetByTheControlShowsInWhoami)
{
    const MatrixUser ada = makeUser("ada");
    linkByQr(ada);
    // The state is passed through word for word, so a client can be tested with one it does not
    // know or with an empty one.
    for (const char* state : {"CONNECTING", "BAD_CREDENTIALS", "SOMETHING_NEW", ""}) {
        ASSERT_EQ(call("POST", "/_test/bridge/state", {{"state", state}, {"error", "phone offline"}}).status, 200);
        const Json login = call("GET", path("/whoami", ada), nullptr, ada).body["logins"][0];
        EXPECT_EQ(login["state"]["state_event"], state);
        EXPECT_EQ(login["state"]["error"], "phone offline");
    }
}

} // namespace
} // namespace pellum::test
