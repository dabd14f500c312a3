/*
 * Tests the client of the bridge's provisioning API on two levels. The decoding tests pass status
 * codes and JSON texts straight to handleResponse() and the fromJson() functions, without a
 * server. The BridgeApiTest cases script an answer on the test homeserver, make the call and then
 * look at the requests the server recorded. The client remembers the current login from whoami()
 * and the login id from startLogin() and later steps, and puts them into the following paths and
 * queries, so the order of calls within a test matters.
 */
#include "tests/services/chat/ChatServiceFixture.h"

#include "services/chat/api/BridgeApi.h"

#include <QtCore/QJsonDocument>

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace chat;
using namespace chat::bridge_api;

// Used both to script answers and to pick the bridge's requests out of the server's record.
const std::string kPrefix = "/_matrix/whatsapp/v3";

QJsonObject object(const char* text)
{
    // Text that does not parse gives an empty object, so a typo in a test shows up as missing
    // members.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

//! The provisioning API of the bridge stand-in, for alice.
class BridgeApiTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        alice = hs->user("alice", "Alice", "ALICEDEV");
        await(repository->ensureLocalReady(), std::chrono::seconds(20));
        // The client takes its bearer token and the user_id of its queries from what is stored
        // here, so both must be set before the first call.
        local->setAccessToken(QString::fromStdString(alice.accessToken));
        local->setUserId(QString::fromStdString(alice.userId));
        api = std::make_unique<WhatsAppBridgeApi>(BridgeApi::Dependencies{
            [this]() -> ChatRepository& { return *repository; }, QUrl(QString::fromStdString(hs->url())), nullptr});
    }
    void TearDown() override
    {
        // The client's callback dereferences the repository, so the client goes before the base
        // class tears down.
        api.reset();
        ChatServiceTest::TearDown();
    }

    // Scripts one answer below the bridge's prefix. With prefix set, the path matches every longer
    // path that starts with it; delayMs holds the answer back so that a test can act while the
    // call is pending.
    void scriptBridge(const std::string& method, const std::string& path, int status, const json& body,
                      bool prefix = false, int delayMs = 0)
    {
        script({{"method", method}, {"path", kPrefix + path}, {"status", status}, {"body", body}, {"prefix", prefix},
                {"delay_ms", delayMs}});
    }
    // Returns a new copy of what has been recorded so far, so counts have to be taken again after
    // each call.
    std::vector<json> bridgeRequests()
    {
        std::vector<json> out;
        // The server also records requests that are not for the bridge. Searching backwards from
        // position 0 can match only at the start, so this is a "starts with" test.
        for (const auto& r : hs->requests())
            if (r.value("path", std::string()).rfind(kPrefix, 0) == 0)
                out.push_back(r);
        return out;
    }

    HomeserverProcess::Login alice;
    std::unique_ptr<WhatsAppBridgeApi> api;
};

// No message and an empty message are different results: 401 with "{}" carries none, while 501
// with an empty body carries "".
struct AnswerCase
{
    int status;
    const char* body;
    std::optional<const char*> message; // none: the exception carries no message
};

class BridgeAnswerTest : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(BridgeAnswerTest, ErrorAnswersFailWithTheTextsCallersRead)
{
    const auto& c = GetParam();
    try {
        BridgeApi::handleResponse(c.status, QByteArray(c.body));
        ADD_FAILURE() << "no failure";
    } catch (const BridgeApiException& e) {
        if (c.message)
            EXPECT_EQ(e.message(), QString::fromUtf8(*c.message));
        else
            EXPECT_FALSE(e.message());
    }
}

// Where a 404 has both "error" and "message", "error" is taken. A 404 with the plain router text,
// once trimmed, becomes "Endpoint not found", and one with an object that names no reason becomes
// "Not found". For 502 and 503 the text is fixed and the body is ignored. A 200 holding an array
// fails as well, because callers are promised an object.
INSTANTIATE_TEST_SUITE_P(
    Statuses, BridgeAnswerTest,
    ::testing::Values(AnswerCase{401, "{}", std::nullopt}, AnswerCase{401, R"({"error":"M_UNKNOWN_TOKEN"})", "M_UNKNOWN_TOKEN"},
                      AnswerCase{400, "plain words", "plain words"}, AnswerCase{500, R"({"error":"boom"})", "boom"},
                      AnswerCase{501, "", ""}, AnswerCase{404, "  404 Page Not Found \n", "Endpoint not found"},
                      AnswerCase{404, "{}", "Not found"}, AnswerCase{404, R"({"message":"unknown login"})", "unknown login"},
                      AnswerCase{404, R"({"detail":"M_NOT_FOUND"})", "M_NOT_FOUND"},
                      AnswerCase{404, R"({"error":"e","message":"m"})", "e"}, AnswerCase{404, "gone", "gone"},
                      AnswerCase{502, R"({"error":"x"})", "Nginx bad gateway"},
                      AnswerCase{503, "<html></html>", "Server unavailable"},
                      AnswerCase{418, "", "Unexpected bridge response"},
                      AnswerCase{200, "[]", "API Error: 200 - Failed to decode response body: the answer is not a JSON object"}));

TEST(BridgeAnswerDecodeTest, SuccessAnswersDecodeToObjects)
{
    EXPECT_TRUE(BridgeApi::handleResponse(200, "").isEmpty());
    EXPECT_EQ(BridgeApi::handleResponse(201, R"({"a":1})").value("a").toInt(), 1);
    try {
        BridgeApi::handleResponse(200, "not json");
        ADD_FAILURE() << "no failure";
    } catch (const BridgeApiException& e) {
        // Only the start is compared, since the rest is the parser's own wording.
        EXPECT_TRUE(e.message()->startsWith("API Error: 200 - Failed to decode response body: ")) << e.what();
    }
    // An empty success parses as an empty object, which has none of whoami's members.
    EXPECT_THROW(Whoami::fromJson(BridgeApi::handleResponse(200, "")), FormatError);
}

// The bridge's answers, success or failure, nested 100,000 deep are a failure of that
// answer and nothing worse.
TEST(BridgeAnswerDecodeTest, AnswersNested100000DeepFailAsAnswers)
{
    // The outer object and 99,999 arrays inside it make 100,000 levels. All brackets are closed,
    // so depth is the only thing that can make it fail.
    const QByteArray deep = QByteArray("{\"a\":") + QByteArray(99999, '[') + QByteArray(99999, ']') + "}";
    try {
        BridgeApi::handleResponse(200, deep);
        ADD_FAILURE() << "no failure";
    } catch (const BridgeApiException& e) {
        EXPECT_TRUE(e.message()->startsWith("API Error: 200 - Failed to decode response body: ")) << e.what();
    }
    // The status is already a failure here, and reading the reason from the body must not turn it
    // into another kind of error. The message is left open.
    EXPECT_THROW(BridgeApi::handleResponse(400, deep), BridgeApiException);
}

TEST(BridgeResponseTest, RequiredMembersAreEnforcedAndOptionalOnesMayBeMissingOrNull)
{
    // One text covers the lenient cases together: management_room is null, state_event is empty,
    // the state has no info and the profile has nothing but a phone.
    const char* whoami = R"({"network":{"displayname":"WhatsApp","network_url":"https://wa","network_icon":"mxc://i",
        "network_id":"whatsapp"},"login_flows":[{"name":"QR","description":"d","id":"qr"}],"homeserver":"hs",
        "bridge_bot":"@whatsappbot:hs","command_prefix":"!wa","management_room":null,
        "logins":[{"state":{"state_event":"","timestamp":5},"id":"L1","name":"n","profile":{"phone":"+491"}}]})";
    const Whoami w = Whoami::fromJson(object(whoami));
    EXPECT_EQ(w.network.displayname, "WhatsApp");
    EXPECT_FALSE(w.managementRoom);
    ASSERT_EQ(w.logins.size(), 1u);
    EXPECT_EQ(w.logins[0].state.stateEvent, LoginStateEvent::connected);
    EXPECT_TRUE(w.logins[0].state.info.isEmpty());
    EXPECT_EQ(w.logins[0].profile.phone, QString("+491"));

    // Each member is tried missing and then with the wrong type. The number 7 serves for all six,
    // as none of them is a number.
    for (const char* key : {"network", "login_flows", "homeserver", "bridge_bot", "command_prefix", "logins"}) {
        QJsonObject broken = object(whoami);
        broken.remove(QLatin1String(key));
        EXPECT_THROW(Whoami::fromJson(broken), FormatError) << key;
        broken.insert(QLatin1String(key), 7);
        EXPECT_THROW(Whoami::fromJson(broken), FormatError) << key;
    }
    QJsonObject noNetworkId = object(whoami);
    // value() returns a copy, so the changed network has to be inserted again to take effect.
    QJsonObject network = noNetworkId.value("network").toObject();
    network.remove("network_id");
    noNetworkId.insert("network", network);
    EXPECT_THROW(Whoami::fromJson(noNetworkId), FormatError);
    // A number sent as a string is not converted, and a user without an id is refused.
    EXPECT_THROW(LoginState::fromJson(object(R"({"state_event":"CONNECTED","timestamp":"5"})")), FormatError);
    EXPECT_THROW(BridgeUser::fromJson(object(R"({"name":"x"})")), FormatError);
}

TEST(BridgeResponseTest, StatesFieldsAndDisplayTypesParseAsTheBridgeMeansThem)
{
    // An empty event means connected, but a name that is not known means connecting. Names are
    // case-sensitive, so lower-case "connected" counts as unknown.
    EXPECT_EQ(loginStateEventFromString(""), LoginStateEvent::connected);
    EXPECT_EQ(loginStateEventFromString("BAD_CREDENTIALS"), LoginStateEvent::badCredentials);
    EXPECT_EQ(loginStateEventFromString("connected"), LoginStateEvent::connecting);
    EXPECT_EQ(loginStateEventFromString("whatever"), LoginStateEvent::connecting);

    // The first field leaves out name, required and placeholder to show the fallbacks: its label
    // becomes the id "phone", it is not required and its placeholder becomes the description. The
    // second field gives all three itself.
    const auto step = LoginStep::fromJson(object(R"({"type":"user_input","login_id":"L","step_id":"S",
        "user_input":{"fields":[{"id":"phone","type":"phone_number","description":"Your number"},
                                {"id":"c","name":"Country","type":"select","required":true,"placeholder":"p"}]}})"));
    ASSERT_TRUE(step.userInput);
    ASSERT_EQ(step.userInput->fields.size(), 2u);
    EXPECT_EQ(step.userInput->fields[0].label, "phone");
    EXPECT_FALSE(step.userInput->fields[0].required);
    EXPECT_EQ(step.userInput->fields[0].placeholder, QString("Your number"));
    EXPECT_EQ(step.userInput->fields[1].label, "Country");
    EXPECT_TRUE(step.userInput->fields[1].required);
    EXPECT_TRUE(UserInputStep::fromJson(QJsonObject()).fields.empty());
    // Compares the second writing with the first and not with the input, because parsing has
    // filled in defaults the input did not have.
    EXPECT_EQ(LoginStep::fromJson(step.toJson()).toJson(), step.toJson());

    EXPECT_EQ(DisplayAndWaitStep::fromJson(object(R"({"type":"QR","data":"2@abc"})")).type, DisplayAndWaitType::qr);
    EXPECT_EQ(DisplayAndWaitStep::fromJson(object(R"({"type":"code"})")).type, DisplayAndWaitType::code);
    // A type this client does not know is kept as unknown instead of failing the step, and a
    // missing type is treated alike and written back as "unknown".
    EXPECT_EQ(DisplayAndWaitStep::fromJson(object(R"({"type":"link"})")).type, DisplayAndWaitType::unknown);
    EXPECT_EQ(DisplayAndWaitStep::fromJson(QJsonObject()).toJson().value("type").toString(), "unknown");

    const auto user = BridgeUser::fromJson(object(R"({"id":"491","mxid":null})"));
    EXPECT_TRUE(user.identifiers.isEmpty());
    EXPECT_FALSE(user.mxid);
}

TEST_F(BridgeApiTest, WhoamiNamesTheUserAndTokenAndAdoptsTheBridgesFlowsAndLogin)
{
    // Until the bridge has answered whoami(), the built-in flows are offered.
    EXPECT_EQ(api->supportedLoginFlows(), WhatsAppBridgeApi::builtInFlows());
    // Nothing is scripted yet, so this is the server's own answer, which has no logins.
    const Whoami fresh = await(api->whoami());
    EXPECT_TRUE(fresh.logins.empty());
    EXPECT_FALSE(api->currentLoginId());
    const auto requests = bridgeRequests();
    // Exactly one request also shows that building the client sends nothing by itself.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["path"], kPrefix + "/whoami");
    EXPECT_EQ(requests[0]["query"]["user_id"], alice.userId);
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer " + alice.accessToken);
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
    // A GET has no body and so must not name a content type; requests with a JSON body do.
    EXPECT_FALSE(requests[0]["headers"].contains("Content-Type"));

    // This answer has one flow and one login, so the client must replace its built-in flows with
    // "only" and take L7 as the current login.
    scriptBridge("GET", "/whoami", 200,
                 {{"network", {{"displayname", "WA"}, {"network_url", "u"}, {"network_icon", "i"}, {"network_id", "wa"}}},
                  {"login_flows", json::array({{{"name", "Only"}, {"description", "d"}, {"id", "only"}}})},
                  {"homeserver", "hs"}, {"bridge_bot", "@bot:hs"}, {"command_prefix", "!wa"},
                  {"logins", json::array({{{"state", {{"state_event", "CONNECTED"}, {"timestamp", 1}}},
                                           {"id", "L7"}, {"name", "n"}, {"profile", json::object()}}})}});
    await(api->whoami());
    EXPECT_EQ(api->currentLoginId(), QString("L7"));
    ASSERT_EQ(api->supportedLoginFlows().flows.size(), 1u);
    EXPECT_EQ(api->supportedLoginFlows().flows[0].id, "only");

    // startLogin without a login id sends the current one.
    scriptBridge("POST", "/login/start/qr", 200, {{"type", "display_and_wait"}, {"login_id", "L7"}, {"step_id", "S1"}});
    // The flow passed in decides the path, even though the bridge has just named "only" as its
    // single flow.
    const LoginStep step = await(api->startLogin(WhatsAppBridgeApi::builtInFlows().flows[0]));
    EXPECT_EQ(step.stepId, QString("S1"));
    EXPECT_EQ(api->loginId(), QString("L7"));
    EXPECT_EQ(bridgeRequests().back()["query"]["login_id"], "L7");

    // A login id of the caller wins; logout without one uses the current login.
    scriptBridge("POST", "/logout/L7", 200, "");
    await(api->logout());
    EXPECT_EQ(bridgeRequests().back()["path"], kPrefix + "/logout/L7");
}

TEST_F(BridgeApiTest, StepsNeedALoginAndSubmitTheirValuesAsJson)
{
    // Without a login there is no id to build the path from, so these calls fail before anything
    // is sent.
    EXPECT_THROW(await(api->displayAndWait("S")), StateError);
    EXPECT_THROW(await(api->submitUserInput("S", {})), StateError);
    EXPECT_THROW(await(api->logout()), StateError);
    EXPECT_TRUE(bridgeRequests().empty());

    scriptBridge("POST", "/login/start/phone", 200, {{"type", "user_input"}, {"login_id", "L1"}, {"step_id", "S1"}});
    await(api->startLogin(WhatsAppBridgeApi::builtInFlows().flows[1]));
    // With no current login the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(bridgeRequests().back()["query"].contains("login_id"));
    // The path is made of the login id, the step id and the step type. The answer names no
    // login_id, and the client must then keep L1.
    scriptBridge("POST", "/login/step/L1/S1/user_input", 200,
                 {{"type", "display_and_wait"}, {"step_id", "S2"}, {"display_and_wait", {{"type", "code"}, {"data", "ABCD-1234"}}}});
    const LoginStep code = await(api->submitUserInput("S1", {{"phone", "+4917012345"}}));
    EXPECT_EQ(code.displayAndWait->data, QString("ABCD-1234"));
    EXPECT_EQ(api->loginId(), QString("L1"));
    const auto submitted = bridgeRequests().back();
    EXPECT_EQ(submitted["headers"]["Content-Type"], "application/json");
    // Both sides are compared as parsed JSON, so spacing and member order do not matter.
    EXPECT_EQ(json::parse(submitted["body"].get<std::string>()), json({{"phone", "+4917012345"}}));
}

TEST_F(BridgeApiTest, ALateAnswerOfAnOlderLoginKeepsTheNewerLoginId)
{
    scriptBridge("POST", "/login/start/qr", 200, {{"type", "display_and_wait"}, {"login_id", "L1"}, {"step_id", "S1"}});
    await(api->startLogin(WhatsAppBridgeApi::builtInFlows().flows[0]));
    // The 400 ms delay keeps the L1 wait open while login L2 is started. When its answer arrives
    // with "L1-done", the client is already on L2 and must not take that id.
    scriptBridge("POST", "/login/step/L1/S1/display_and_wait", 200, {{"type", "complete"}, {"login_id", "L1-done"}},
                 false, 400);
    auto waiting = api->displayAndWait("S1");
    scriptBridge("POST", "/login/start/qr", 200, {{"type", "display_and_wait"}, {"login_id", "L2"}, {"step_id", "S9"}});
    await(api->startLogin(WhatsAppBridgeApi::builtInFlows().flows[0]));
    // The caller still gets the old answer; it just does not change the client's state.
    EXPECT_EQ(await(waiting).type, "complete");
    EXPECT_EQ(api->loginId(), QString("L2"));

    // The counterpart: no newer login has begun, so the id in the answer replaces L2.
    scriptBridge("POST", "/login/step/L2/S9/display_and_wait", 200, {{"type", "complete"}, {"login_id", "L2-done"}});
    await(api->displayAndWait("S9"));
    EXPECT_EQ(api->loginId(), QString("L2-done"));
}

TEST_F(BridgeApiTest, AnAbandonedWaitEndsItsRequest)
{
    scriptBridge("POST", "/login/start/qr", 200, {{"type", "display_and_wait"}, {"login_id", "L1"}, {"step_id", "S1"}});
    await(api->startLogin(WhatsAppBridgeApi::builtInFlows().flows[0]));
    // At 60 seconds the answer cannot be what ends the wait in this test.
    scriptBridge("POST", "/login/step/L1/S1/display_and_wait", 200, {{"type", "complete"}}, false, 60000);
    auto waiting = api->displayAndWait("S1");
    // Waits until the server has seen both the start and the wait, so that a request already under
    // way is abandoned and not one still to be sent.
    ASSERT_TRUE(spinUntil([&] { return bridgeRequests().size() == 2; }));
    EXPECT_FALSE(waiting.isReady());
    api->abandonDisplayAndWait();
    EXPECT_THROW(await(waiting), BridgeNetworkError);
    // Abandoning the wait drops the request but not the login, so the id remains usable for a
    // further step.
    EXPECT_EQ(api->loginId(), QString("L1"));
}

TEST_F(BridgeApiTest, IdentifiersMustBePhoneNumbersAndAreRefusedBeforeAnyRequest)
{
    // Path steps, encoded dots, separators, blanks, letters and a lone plus are all refused.
    // Digits with or without a leading plus are accepted, as the two calls at the end show.
    for (const char* hostile : {"../logout", "a/b", "%2e%2e", "", "+49 170", "alice", "+", "49?x", "49#x"}) {
        EXPECT_THROW(await(api->resolveIdentifier(QString::fromUtf8(hostile))), BridgeInputError) << hostile;
        EXPECT_THROW(await(api->createDirectMessage(QString::fromUtf8(hostile))), BridgeInputError) << hostile;
    }
    EXPECT_TRUE(bridgeRequests().empty());

    scriptBridge("GET", "/resolve_identifier/+4917012345", 200, {{"id", "4917012345"}, {"mxid", "@wa_491:hs"}});
    const BridgeUser user = await(api->resolveIdentifier("+4917012345"));
    EXPECT_EQ(user.mxid, QString("@wa_491:hs"));
    // The script matches the decoded path, while "target" is the request as sent, where the plus
    // must appear as %2B. The closing "?" makes sure the number ends there.
    EXPECT_EQ(bridgeRequests().back()["target"].get<std::string>().rfind(kPrefix + "/resolve_identifier/%2B4917012345?", 0), 0u);
    scriptBridge("POST", "/create_dm/4917012345", 200, {{"id", "4917012345"}, {"dm_room_mxid", "!dm:hs"}});
    EXPECT_EQ(await(api->createDirectMessage("4917012345")).dmRoomMxid, QString("!dm:hs"));
}

TEST_F(BridgeApiTest, IdsGoIntoThePathAsOneEncodedSegment)
{
    struct Case
    {
        const char* id;
        const char* sentAs; // none: refused
    };
    // A percent sign is encoded itself: "%2e%2e" is sent as "%252e%252e", so decoding it once
    // gives back the same text and not "..". "." and ".." contain nothing to encode and would be
    // read as path steps, and an empty id would leave no segment, so these three are refused.
    const Case cases[] = {{"../logout", "..%2Flogout"}, {"a/b", "a%2Fb"},        {"%2e%2e", "%252e%252e"},
                          {"x?user_id=eve", "x%3Fuser_id%3Deve"}, {"x#y", "x%23y"}, {"", nullptr},
                          {".", nullptr},        {"..", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        // Matches anything below /logout/, so the server answers whatever id arrives and the
        // checks can look at what was sent.
        script({{"method", "POST"}, {"path", kPrefix + "/logout/"}, {"prefix", true}, {"status", 200}, {"body", ""}});
        // Requests add up over the cases, so each one is measured against the count before it.
        const auto before = bridgeRequests().size();
        if (!c.sentAs) {
            EXPECT_THROW(BridgeApi::pathSegment(id), BridgeInputError);
            EXPECT_THROW(await(api->logout(id)), BridgeInputError);
            EXPECT_EQ(bridgeRequests().size(), before);
            continue;
        }
        EXPECT_EQ(BridgeApi::pathSegment(id), QString::fromUtf8(c.sentAs));
        if (id.contains('/')) {
            // The stand-in decodes "%2F" before routing, so no endpoint of it takes the
            // request: it reaches neither the logout of another login nor any other call.
            try {
                await(api->logout(id));
                ADD_FAILURE() << "answered";
            } catch (const BridgeApiException& e) {
                EXPECT_EQ(e.message(), QString("Unrecognized request"));
            }
            EXPECT_EQ(bridgeRequests().size(), before);
            continue;
        }
        await(api->logout(id));
        const auto sent = bridgeRequests();
        ASSERT_EQ(sent.size(), before + 1);
        const std::string target = sent.back()["target"];
        // Cut at the first "?", which must be the start of the query; an unencoded one in the id
        // would cut the path short and fail here.
        EXPECT_EQ(target.substr(0, target.find('?')), kPrefix + "/logout/" + c.sentAs);
        // Decoded by the server, the path must give back the id exactly as the caller wrote it.
        EXPECT_EQ(sent.back()["path"], kPrefix + "/logout/" + c.id);
        // For the id "x?user_id=eve" this shows that the text stayed in the path and did not
        // replace the user in the query.
        EXPECT_EQ(sent.back()["query"]["user_id"], alice.userId);
        EXPECT_FALSE(sent.back()["query"].contains("user_id=eve"));
    }
}

TEST_F(BridgeApiTest, TheBridgesOwnErrorsAndUnreachableBridgesFail)
{
    // The body names its own reason, "down", but for 503 the fixed text wins, here through the
    // whole call and not just in the decoder.
    scriptBridge("GET", "/whoami", 503, {{"error", "down"}});
    try {
        await(api->whoami());
        ADD_FAILURE() << "no failure";
    } catch (const BridgeApiException& e) {
        EXPECT_EQ(e.message(), QString("Server unavailable"));
    }
    // Points at a local port where no server is expected, so there is no answer to decode. That
    // must be reported as BridgeNetworkError, which callers can tell from an error the bridge
    // itself sent.
    BridgeApi away(BridgeApi::Dependencies{[this]() -> ChatRepository& { return *repository; },
                                           QUrl("http://127.0.0.1:9"), nullptr},
                   "/_matrix/whatsapp", WhatsAppBridgeApi::builtInFlows());
    EXPECT_THROW(await(away.whoami(), std::chrono::seconds(20)), BridgeNetworkError);
}

} // namespace
} // namespace pellum::test
