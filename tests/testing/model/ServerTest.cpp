/*
 * Drives a ModelServer over HTTP and checks both the answer the client reads and the log the
 * server keeps of it. A test first queues a Script or reply, or sets a handler, then posts through
 * postOnce or a ModelClient, and last looks at requests(), the counts or the tally. The order
 * matters: an answer has to be in place before the request that should get it, and a queued one is
 * used up by that request. With nothing queued the default options let the demo answer, which the
 * hostile-input tests rely on for their 200s. Tests that need other options call start() again,
 * which replaces the server and its port.
 */
#include "testing/model/ModelServer.h"
#include "tests/testing/model/ModelClient.h"
#include "testing/common/RequestBody.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

namespace pellum::test {
namespace {

using model::Format;
using model::ModelServer;
using model::Script;
using Json = nlohmann::ordered_json;

const char* const kOpenAiBody = R"({"model":"m1","messages":[{"role":"user","content":"hi"}],"stream":true})";
const char* const kAnthropicBody = R"({"model":"m2","max_tokens":32000,"messages":[{"role":"user","content":"hi"}],"stream":true})";
// Names no model, unlike the two above: for Gemini the model is taken from the request path.
const char* const kGeminiBody = R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})";

// Gives each test its own running server, so queued scripts, counts and the request log don't
// carry over from one test to the next.
class ModelServerTest : public ::testing::Test
{
protected:
    void SetUp() override { start({}); }
    // Also called in the middle of a test to change options. The new server is built before the
    // assignment destroys the old one, and m_port changes with it, so a client made before this
    // call still points at the old port.
    void start(model::ModelOptions options)
    {
        // Port 0 lets the system pick a free port, so runs side by side don't collide; the real
        // number comes back from start() below.
        options.port = 0;
        m_server = std::make_unique<ModelServer>(options);
        m_port = m_server->start();
    }
    //! Waits (bounded) for the server to see the client's close.
    bool closedSeen()
    {
        // 400 rounds of 10 ms give the server about 4 seconds to notice. The close is seen on the
        // server's own time, so a single look right after it could come too early.
        for (int i = 0; i < 400; ++i) {
            const auto r = m_server->requests();
            // Looks at the newest request alone, so the request whose client leaves must be the
            // last one made.
            if (!r.empty() && r.back().clientClosedEarly)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Builds an event-stream script with one piece for each part, all with the same delay. Sending
    // settings not set here, such as the ending, keep the Script's defaults and can be changed on
    // the result.
    Script pieces(std::vector<std::string> parts, int delayMs = 0)
    {
        Script s;
        s.headers = {{"Content-Type", "text/event-stream"}};
        for (auto& p : parts)
            s.pieces.push_back({std::move(p), delayMs});
        return s;
    }
    std::unique_ptr<ModelServer> m_server;
    int m_port = 0;
};

TEST_F(ModelServerTest, ServesEachFormatUnderAnyPrefix)
{
    struct Case
    {
        Format format;
        const char* target;
        const char* body;
        const char* contentType;
        const char* model;
    };
    // The two Gemini rows differ in more than prefix: without alt=sse the answer is a JSON
    // document, with it an event stream. The expected model comes from the body for the first
    // three rows and from the path for the last two.
    const Case cases[] = {
        {Format::openAi, "/v1/chat/completions", kOpenAiBody, "text/event-stream", "m1"},
        {Format::openAi, "/functions/v1/chat/completions", kOpenAiBody, "text/event-stream", "m1"},
        {Format::anthropic, "/v1/messages", kAnthropicBody, "text/event-stream", "m2"},
        {Format::gemini, "/v1beta/models/gemini-x:streamGenerateContent", kGeminiBody, "application/json; charset=UTF-8", "gemini-x"},
        {Format::gemini, "/functions/v1/google/models/gemini-y:streamGenerateContent?alt=sse", kGeminiBody, "text/event-stream", "gemini-y"},
    };
    for (const auto& c : cases) {
        model::ScriptedReply reply;
        reply.text = {"Hello"};
        m_server->enqueueReply(c.format, reply, model::defaultShape(c.format, false));
        const RawAnswer answer = postOnce(m_port, c.target, c.body);
        EXPECT_EQ(answer.status, 200) << c.target;
        EXPECT_TRUE(answer.complete) << c.target;
        EXPECT_EQ(answer.header("content-type"), c.contentType) << c.target;
        EXPECT_NE(answer.body.find("Hello"), std::string::npos) << c.target;
        EXPECT_EQ(m_server->requests().back().model, c.model);
        EXPECT_EQ(m_server->requests().back().answeredBy, "script");
    }
    // Paths are counted in full, prefix included, so the /functions variant doesn't add to this
    // one. The model count spans both OpenAI rows and is therefore 2.
    EXPECT_EQ(m_server->pathCounts()["/v1/chat/completions"], 1);
    EXPECT_EQ(m_server->modelCounts()["m1"], 2);
}

TEST_F(ModelServerTest, UnknownAndDoubledPathsAreNotFound)
{
    // In turn: a models segment that appears twice, a path of no known format, and a model name
    // that is empty.
    for (const char* target : {"/v1beta/models/google/models/gemini-x:streamGenerateContent", "/v1/complete", "/models/:streamGenerateContent"}) {
        const RawAnswer answer = postOnce(m_port, target, kGeminiBody);
        EXPECT_EQ(answer.status, 404) << target;
    }
    // A request answered with 404 leaves no entry in the log.
    EXPECT_TRUE(m_server->requests().empty());
}

TEST_F(ModelServerTest, ErrorsComeInEachProvidersShape)
{
    model::ModelOptions options;
    // With a key set, requests must carry it. The rows below pass it in the header of each
    // provider, and the last one in the key query parameter.
    options.apiKey = "right-key";
    start(options);
    struct Case
    {
        const char* target;
        const char* body;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        const char* pointer;
        Json value;
    };
    const Case cases[] = {
        {"/v1/chat/completions", kOpenAiBody, {{"Authorization", "Bearer wrong"}}, 401, "/error/code", "invalid_api_key"},
        {"/v1/messages", kAnthropicBody, {{"x-api-key", "wrong"}}, 401, "/error/type", "authentication_error"},
        {"/v1beta/models/g:streamGenerateContent", kGeminiBody, {{"x-goog-api-key", "wrong"}}, 401, "/error/status", "UNAUTHENTICATED"},
        {"/v1/chat/completions", "{not json", {{"Authorization", "Bearer right-key"}}, 400, "/error/type", "invalid_request_error"},
        {"/v1/messages", R"({"model":"m","messages":[]})", {{"x-api-key", "right-key"}}, 400, "/type", "error"},
        {"/v1beta/models/g:streamGenerateContent?key=right-key", R"({"contents":[]})", {}, 400, "/error/status", "INVALID_ARGUMENT"},
    };
    for (const auto& c : cases) {
        const RawAnswer answer = postOnce(m_port, c.target, c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.target;
        // The false argument makes parse return a discarded value instead of throwing, so the
        // check below can print the body that failed to parse.
        const Json body = Json::parse(answer.body, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << answer.body;
        // A pointer that finds nothing yields the null default, which differs from every expected
        // value and so fails the comparison.
        EXPECT_EQ(body.value(Json::json_pointer(c.pointer), Json()), c.value) << answer.body;
    }
    model::ScriptedReply reply;
    reply.text = {"ok"};
    m_server->enqueueReply(Format::anthropic, reply, model::defaultShape(Format::anthropic, true));
    // The Anthropic path takes the key as a bearer token too, not just as x-api-key.
    EXPECT_EQ(postOnce(m_port, "/v1/messages", kAnthropicBody, {{"Authorization", "Bearer right-key"}}).status, 200);
}

//! \a depth levels of {"a": ...} around 1.
std::string deepObject(std::size_t depth)
{
    // A depth of 2 gives {"a":{"a":1}}, and a depth of 0 gives the bare 1.
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    return text + "1" + std::string(depth, '}');
}

//! The three formats' targets and bodies with \a extra members after the messages.
struct FormatBody
{
    const char* name;
    std::string target;
    // Puts extra straight after the messages array, so it must be empty or start with a comma. A
    // plain function pointer is enough because the lambdas below capture nothing.
    std::string (*body)(const std::string& extra);
    // Where the error body of this format holds the value that badRequest is compared with.
    const char* pointer;
    Json badRequest;
};

const FormatBody kFormatBodies[] = {
    {"openai", "/v1/chat/completions",
     [](const std::string& extra) { return R"({"model":"m","messages":[{"role":"user","content":"hi"}])" + extra + "}"; },
     "/error/type", "invalid_request_error"},
    {"anthropic", "/v1/messages",
     [](const std::string& extra) { return R"({"model":"m","max_tokens":10,"messages":[{"role":"user","content":"hi"}])" + extra + "}"; },
     "/error/type", "invalid_request_error"},
    {"gemini", "/v1beta/models/g:streamGenerateContent?alt=sse",
     [](const std::string& extra) { return R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}])" + extra + "}"; },
     "/error/status", "INVALID_ARGUMENT"},
};

TEST_F(ModelServerTest, CutDownHostileRequestsGetTheFormatsBadRequestAndTheServerGoesOn)
{
    // Each of the 12,000 rounds wraps the schema in two objects, the schema itself and its
    // properties, so the text nests some 24,000 objects deep.
    std::string geminiSchema = R"({"type":"STRING"})";
    for (int i = 0; i < 12000; ++i)
        geminiSchema = R"({"type":"OBJECT","properties":{"a":)" + geminiSchema + "}}";
    for (const FormatBody& f : kFormatBodies) {
        // All five go to all three formats, even the Gemini-style functionDeclarations. The first
        // two hide the depth in an unknown member x, so it has to be refused although nothing
        // would use that member.
        const std::vector<std::pair<std::string, std::string>> cases = {
            {"objects 40,300 deep", R"(,"x":)" + deepObject(40300)},
            {"arrays 100,000 deep", R"(,"x":)" + std::string(100000, '[') + std::string(100000, ']')},
            {"tools of the wrong type", R"(,"tools":1)"},
            {"a tool of the wrong type", R"(,"tools":[[1]])"},
            {"a schema 12,000 deep", R"(,"tools":[{"functionDeclarations":[{"name":"f","parameters":)" + geminiSchema + "}]}]"},
        };
        for (const auto& [what, extra] : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + what);
            const RawAnswer answer = postOnce(m_port, f.target, f.body(extra));
            EXPECT_EQ(answer.status, 400);
            const Json body = Json::parse(answer.body, nullptr, false);
            EXPECT_EQ(body.value(Json::json_pointer(f.pointer), Json()), f.badRequest) << answer.body;
        }
    }
    const FormatBody& gemini = kFormatBodies[2];
    // Faults inside contents: a part that is an array, a thought flag that is a string, and a
    // content entry that is an array instead of an object.
    for (const char* contents : {R"([{"role":"user","parts":[[1]]}])", R"([{"role":"user","parts":[{"text":"a","thought":"yes"}]}])",
                                 R"([[{"text":"a"}]])"}) {
        SCOPED_TRACE(contents);
        const RawAnswer answer = postOnce(m_port, gemini.target, std::string(R"({"contents":)") + contents + "}");
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(Json::parse(answer.body, nullptr, false).value(Json::json_pointer(gemini.pointer), Json()), gemini.badRequest);
    }
    // The same server has refused 18 requests by now, 15 in the loop above and 3 for contents. An
    // empty extra gives the plain valid body, which must still be answered.
    for (const FormatBody& f : kFormatBodies)
        EXPECT_EQ(postOnce(m_port, f.target, f.body("")).status, 200) << f.name;
}

TEST_F(ModelServerTest, ABodyToTheNestingLimitIsReadAndOneLevelMoreIsRefused)
{
    for (const FormatBody& f : kFormatBodies) {
        SCOPED_TRACE(f.name);
        // The body's own object is the first level.
        for (const std::size_t depth : {standin::kRequestNestingLimit - 2, standin::kRequestNestingLimit - 1, standin::kRequestNestingLimit}) {
            const RawAnswer answer = postOnce(m_port, f.target, f.body(R"(,"x":)" + deepObject(depth)));
            // With a limit of N, a depth of N-2 makes N-1 levels and a depth of N-1 makes exactly
            // N, which both pass; a depth of N makes N+1 and is refused.
            if (depth + 1 <= standin::kRequestNestingLimit) {
                EXPECT_EQ(answer.status, 200) << depth;
            } else {
                EXPECT_EQ(answer.status, 400) << depth;
                // Ties the 400 to the nesting check, since a body refused for another reason would
                // have the same status.
                EXPECT_NE(answer.body.find("nests deeper than"), std::string::npos) << answer.body;
            }
        }
    }
}

TEST_F(ModelServerTest, ALongRunOfLettersOrDigitsInARecordSearchIsAnswered)
{
    const Json tool = {{"type", "function"},
                       {"function", {{"name", "set_filter"}, {"parameters", {{"type", "object"}, {"properties", Json::object()}}}}}};
    Json finish = tool;
    finish["function"]["name"] = "finish";
    // Four places for a run of 100,000 characters: alone, after a name and "over", inside quotes,
    // and after a month name. Nothing is queued, so the demo has to work through the text itself
    // and still come to a tool call.
    for (const std::string& text : {std::string(100000, 'a'), "Find Anna over " + std::string(100000, '9'),
                                    "matching: \"" + std::string(100000, 'M') + "\"", "May " + std::string(100000, '2')}) {
        // The JSON library turns a braced list into an object only if every element is a pair that
        // starts with a string. The extra braces thus make messages an array of one object, and
        // {tool, finish} stays an array.
        const Json body = {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", text}}}}, {"tools", {tool, finish}}};
        const RawAnswer answer = postOnce(m_port, "/v1/chat/completions", body.dump());
        // Just the first 20 characters go into the failure message, to keep the long run out of
        // the test log.
        EXPECT_EQ(answer.status, 200) << text.substr(0, 20);
        EXPECT_NE(answer.body.find("tool_calls"), std::string::npos) << text.substr(0, 20);
    }
}

TEST_F(ModelServerTest, WithoutDemoAnUnscriptedRequestIs500)
{
    model::ModelOptions options;
    options.demo = false;
    start(options);
    const RawAnswer answer = postOnce(m_port, "/v1/chat/completions", kOpenAiBody);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(Json::parse(answer.body)["error"]["type"], "server_error");
}

TEST_F(ModelServerTest, ScriptsKeyedBySpanNameOrModelGoFirst)
{
    // Queued in the reverse of the order in which they must be used, so the test fails if the
    // server goes by age instead of by key.
    m_server->enqueue(Format::openAi, Script::json(200, {{"from", "queue"}}));
    m_server->enqueueFor(Format::openAi, "m1", Script::json(200, {{"from", "model"}}));
    m_server->enqueueFor(Format::openAi, "extract", Script::json(200, {{"from", "span"}}));
    auto from = [this](std::vector<std::pair<std::string, std::string>> headers) {
        const Json body = Json::parse(postOnce(m_port, "/chat/completions", kOpenAiBody, headers).body, nullptr, false);
        // The demo answers this streaming request with an event stream, which doesn't parse as
        // JSON. That is how a demo answer shows up as "not json" in the checks below; calling
        // value() on a discarded result would throw.
        return body.is_object() ? body.value("from", "") : std::string("not json");
    };
    EXPECT_EQ(from({{"X-Span-Name", "extract"}}), "span");
    // The span's script is used up, so the same request now falls to the one keyed by its model,
    // m1. That leaves the unkeyed one for the third request.
    EXPECT_EQ(from({{"X-Span-Name", "extract"}}), "model");
    EXPECT_EQ(from({}), "queue");
    m_server->setHandler([](const model::CapturedRequest& r) -> std::optional<Script> {
        // An empty optional means the handler declines; with the queues drained, the demo then
        // answers. An answer from the handler is logged as "script", like a queued one.
        if (r.spanName == "none")
            return std::nullopt;
        return Script::json(200, {{"from", "handler"}});
    });
    EXPECT_EQ(from({}), "handler");
    EXPECT_EQ(m_server->requests().back().answeredBy, "script");
    EXPECT_EQ(from({{"x-span-name", "none"}}), "not json");
    EXPECT_EQ(m_server->requests().back().answeredBy, "demo");
}

TEST_F(ModelServerTest, AnAnswerWaitingForABodyTextIsPassedByUntilARequestHoldsIt)
{
    model::ModelOptions options;
    options.testEndpoints = true;
    start(options);
    // Queued ahead of the next one under the same key, so without the body condition it would be
    // served first.
    const std::string held = R"({"format":"openai","key":"extract","when_body_contains":"two hammers","script":{"status":200,"body":{"from":"held"}}})";
    const std::string next = R"({"format":"openai","key":"extract","script":{"status":200,"body":{"from":"next"}}})";
    ASSERT_EQ(postOnce(m_port, "/_test/scripts", held).status, 200);
    ASSERT_EQ(postOnce(m_port, "/_test/scripts", next).status, 200);
    const std::string withText = R"({"model":"m1","messages":[{"role":"user","content":"Anna orders two hammers"}],"stream":true})";
    auto from = [this](const std::string& body) {
        const Json answer = Json::parse(postOnce(m_port, "/chat/completions", body, {{"X-Span-Name", "extract"}}).body,
                                        nullptr, false);
        return answer.is_object() ? answer.value("from", "") : std::string("not json");
    };
    EXPECT_EQ(from(kOpenAiBody), "next");
    // The held answer is still queued here, but this body lacks its text, so the request goes to
    // the demo instead of waiting or failing.
    EXPECT_EQ(from(kOpenAiBody), "not json");
    EXPECT_EQ(m_server->requests().back().answeredBy, "demo");
    EXPECT_EQ(from(withText), "held");
    EXPECT_EQ(m_server->requests().back().answeredBy, "script");
    // The text matches again, but a held answer is used once like any other.
    EXPECT_EQ(from(withText), "not json");
    EXPECT_EQ(m_server->requests().back().answeredBy, "demo");
}

TEST_F(ModelServerTest, CapturesTheRequestAsSent)
{
    m_server->enqueue(Format::openAi, Script::json(200, Json::object()));
    const std::string body = R"({"stream":true,"model":"m1","messages":[{"role":"user","content":"hi"}]})";
    postOnce(m_port, "/v1/chat/completions", body, {{"X-Org-Uid", "org-1"}, {"User-Agent", "Varnel-App/1.0"}});
    const auto r = m_server->requests().at(0);
    EXPECT_EQ(r.rawBody, body);
    // The first key shows that the parsed body keeps the order of the sender: sorted keys would
    // put "messages" first.
    EXPECT_EQ(r.body.begin().key(), "stream");
    EXPECT_EQ(r.header("x-org-uid"), "org-1");
    // Header lookup ignores case; the name was sent as User-Agent.
    EXPECT_EQ(r.header("USER-AGENT"), "Varnel-App/1.0");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_FALSE(r.clientClosedEarly);
}

TEST_F(ModelServerTest, WithoutItsBodiesTheLogStillCountsTheRequestsAndTheirBytesAndAnswersFromTheBody)
{
    for (const bool keep : {true, false}) {
        model::ModelOptions options;
        // Switches off the stored bodies alone. Model, span name, who answered and the byte tally
        // must come out the same for both values.
        options.keepBodies = keep;
        start(options);
        // The handler reads the body it is given either way.
        m_server->setHandler([](const model::CapturedRequest& request) -> std::optional<Script> {
            return Script::json(200, Json{{"first", request.body["messages"][0]["content"]}});
        });
        const std::string body = R"({"stream":true,"model":"m1","messages":[{"role":"user","content":"hi"}]})";
        const RawAnswer answer = postOnce(m_port, "/v1/chat/completions", body, {{"X-Span-Name", "extract"}});
        EXPECT_EQ(Json::parse(answer.body, nullptr, false).value("first", ""), "hi") << keep;
        postOnce(m_port, "/v1/chat/completions", kOpenAiBody);
        const ModelServer::Tally tally = m_server->tally();
        EXPECT_EQ(tally.requests, 2u) << keep;
        // Both bodies hold the same members in a different order and are 72 bytes long, so the
        // tally is 144 whether or not the text was kept.
        EXPECT_EQ(tally.bodyBytes, body.size() + std::string(kOpenAiBody).size()) << keep;
        const auto r = m_server->requests();
        ASSERT_EQ(r.size(), 2u) << keep;
        EXPECT_EQ(r[0].rawBody, keep ? body : std::string()) << keep;
        // Without kept bodies the parsed form is null, not an empty object, so code that reads the
        // log has to allow for that.
        EXPECT_EQ(r[0].body.is_null(), !keep) << keep;
        EXPECT_EQ(r[0].model, "m1") << keep;
        EXPECT_EQ(r[0].spanName, "extract") << keep;
        EXPECT_EQ(r[0].answeredBy, "script") << keep;
        m_server->reset();
        EXPECT_EQ(m_server->tally().requests, 0u) << keep;
        EXPECT_EQ(m_server->tally().bodyBytes, 0u) << keep;
    }
}

TEST_F(ModelServerTest, PiecesArriveAsSentInvalidBytesIncluded)
{
    // The two bytes of one UTF-8 character, c3 a9, are split between the second and third piece,
    // and the last piece is invalid UTF-8 because 28 can't follow c3. The pieces must pass through
    // as raw bytes: decoding or repairing them one by one would change the result.
    Script s = pieces({"da", "ta: {\"t\":\"\xc3", "\xa9\"}\n\n", "\xc3\x28"}, 5);
    s.headers.emplace_back("Retry-After-Ms", "250");
    m_server->enqueue(Format::openAi, s);
    const RawAnswer answer = postOnce(m_port, "/chat/completions", kOpenAiBody);
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(answer.body, "data: {\"t\":\"\xc3\xa9\"}\n\n\xc3\x28");
    EXPECT_EQ(answer.header("retry-after-ms"), "250");
}

TEST_F(ModelServerTest, HeadDelayHoldsTheHead)
{
    Script s = Script::json(200, Json::object());
    s.headDelayMs = 300;
    m_server->enqueue(Format::openAi, s);
    ModelClient client(m_port);
    client.post("/chat/completions", kOpenAiBody);
    // Looks for 100 ms of a 300 ms delay, which leaves 200 ms of slack for a slow machine. Not
    // even the status line may arrive in that time.
    EXPECT_FALSE(client.anythingWithin(100));
    EXPECT_EQ(client.read().status, 200);
}

TEST_F(ModelServerTest, AbortResetsTheConnectionMidBody)
{
    Script s = pieces({"data: {\"a\":1}\n\n"});
    s.ending = model::Ending::abort;
    m_server->enqueue(Format::openAi, s);
    const RawAnswer answer = postOnce(m_port, "/chat/completions", kOpenAiBody);
    EXPECT_EQ(answer.status, 200);
    // The status is 200 because the head went out before the reset. A client can tell the cut only
    // from the broken connection and the unfinished body.
    EXPECT_TRUE(answer.reset);
    EXPECT_FALSE(answer.complete);
}

TEST_F(ModelServerTest, HangSendsNothingUntilTheClientCloses)
{
    // This piece is still sent; the silence starts after it.
    Script s = pieces({"data: {\"a\":1}\n\n"});
    s.ending = model::Ending::hang;
    m_server->enqueue(Format::openAi, s);
    ModelClient client(m_port);
    client.post("/chat/completions", kOpenAiBody);
    const std::string seen = client.readSome(1);
    EXPECT_NE(seen.find("HTTP/1.1 200"), std::string::npos);
    // Takes the piece off the connection first, or the check for silence below would find it. It
    // is 15 bytes long, and 20 when framed as an HTTP chunk: the size line f, the data and a line
    // end.
    client.readSome(seen.find("\r\n\r\n") + 4 + 20, 2000);
    EXPECT_FALSE(client.anythingWithin(300));
    client.close();
    EXPECT_TRUE(closedSeen());
}

TEST_F(ModelServerTest, AClientThatLeavesEarlyIsNoted)
{
    // The 200 ms delay on each piece keeps the answer going well after the client has read its
    // first byte and left the block below.
    m_server->enqueue(Format::anthropic, pieces({"event: ping\n", "data: {}\n\n", "data: {}\n\n"}, 200));
    {
        ModelClient client(m_port);
        client.post("/messages", kAnthropicBody);
        client.readSome(1);
    }
    EXPECT_TRUE(closedSeen());
}

TEST_F(ModelServerTest, ThreeStreamsRunAtOnce)
{
    // Each answer waits until all three requests are in: one at a time would never finish.
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    m_server->setHandler([&](const model::CapturedRequest&) -> std::optional<Script> {
        std::unique_lock lock(mutex);
        // Count is changed and read under the lock. The wait releases it, so the other two handler
        // calls can get in; the third finds the count at 3 and doesn't wait.
        ++count;
        arrived.notify_all();
        const bool all = arrived.wait_for(lock, std::chrono::seconds(10), [&] { return count >= 3; });
        // If the others don't come within 10 seconds the answer is a 500, so a server that takes
        // requests one at a time fails the status check instead of hanging the test.
        return all ? pieces({"data: {\"n\":1}\n\n", "data: {\"n\":2}\n\n"}, 20) : ModelServer::errorScript(Format::openAi, 500, "alone");
    });
    // Declared after the mutex, condition and count, so it is destroyed before them. A future from
    // std::async waits for its task when destroyed, which keeps those locals alive while requests
    // are running.
    std::vector<std::future<RawAnswer>> answers;
    // The async policy forces a thread for each request. Under the default policy a call may be
    // put off until get(), and the requests would then go out one by one.
    for (int i = 0; i < 3; ++i)
        answers.push_back(std::async(std::launch::async, [this] { return postOnce(m_port, "/chat/completions", kOpenAiBody); }));
    for (auto& f : answers) {
        const RawAnswer a = f.get();
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(dataLines(a.body).size(), 2u);
    }
}

TEST_F(ModelServerTest, KeepAliveServesTheNextRequestOnTheSameConnection)
{
    ModelClient client(m_port);
    for (int i = 0; i < 2; ++i) {
        m_server->enqueue(Format::openAi, pieces({"data: {}\n\n"}));
        client.post("/chat/completions", kOpenAiBody);
        // The answer has to mark its own end, since the connection stays open for the second
        // round.
        EXPECT_TRUE(client.read().complete);
    }
}

TEST_F(ModelServerTest, TestEndpointsScriptAndReport)
{
    model::ModelOptions options;
    options.testEndpoints = true;
    start(options);
    const std::string script = R"({"format":"gemini","reply":{"text":["Hi ","there"],"usage":{"input":4,"output":2}},"split_every":7})";
    EXPECT_EQ(postOnce(m_port, "/_test/scripts", script).status, 200);
    EXPECT_EQ(postOnce(m_port, "/_test/scripts", R"({"format":"openai","script":{"status":429,"headers":{"X-Should-Retry":"true"},"body":{"error":{"message":"slow down"}}}})").status, 200);
    // An unknown format is refused when the script is posted, not later when a request would need
    // it.
    EXPECT_EQ(postOnce(m_port, "/_test/scripts", R"({"format":"klingon"})").status, 400);

    const RawAnswer gemini = postOnce(m_port, "/v1beta/models/g:streamGenerateContent?alt=sse", kGeminiBody);
    const auto lines = dataLines(gemini.body);
    // Two data lines for the two texts, with the usage on the last one: input 4 comes back as
    // promptTokenCount 4.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Json::parse(lines[1])["usageMetadata"]["promptTokenCount"], 4);
    const RawAnswer limited = postOnce(m_port, "/v1/chat/completions", kOpenAiBody);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.header("x-should-retry"), "true");

    ModelClient client(m_port);
    client.send("GET", "/_test/requests", "");
    const Json captured = Json::parse(client.read().body);
    // The three posts to /_test/scripts aren't logged; just the two model requests are.
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0]["format"], "gemini");
    EXPECT_EQ(captured[1]["body"], kOpenAiBody);
    // A poller that has the first asks only for the rest.
    for (const auto& [from, count] : std::vector<std::pair<std::string, std::size_t>>{{"0", 2}, {"1", 1}, {"2", 0}, {"9", 0}}) {
        // The from value is the index of the first entry wanted. One at or past the end, such as 2
        // or 9 here, gives an empty array and no error.
        client.send("GET", "/_test/requests?from=" + from, "");
        const Json rest = Json::parse(client.read().body);
        ASSERT_EQ(rest.size(), count) << from;
        if (count == 1) {
            EXPECT_EQ(rest[0]["body"], kOpenAiBody);
        }
    }
    // Negative numbers, text and digits with something after them are refused; 1x must not be read
    // as 1.
    for (const std::string bad : {"-1", "x", "1x"}) {
        client.send("GET", "/_test/requests?from=" + bad, "");
        EXPECT_EQ(client.read().status, 400) << bad;
    }
    client.send("GET", "/_test/counters", "");
    EXPECT_EQ(Json::parse(client.read().body)["models"]["m1"], 1);
    client.post("/_test/reset", "");
    EXPECT_EQ(client.read().status, 200);
    // The endpoint and the object share one log, so a reset over HTTP shows here at once.
    EXPECT_TRUE(m_server->requests().empty());
}

TEST_F(ModelServerTest, ThePaceOfTheDemoIsSetWhileItRuns)
{
    model::ModelOptions options;
    options.testEndpoints = true;
    options.demoPaceMs = 40;
    start(options);
    const std::string ask = R"({"model":"m1","messages":[{"role":"user","content":"Please say hello to all of my friends"}],"stream":true})";
    const auto timed = [&] {
        const auto began = std::chrono::steady_clock::now();
        const RawAnswer answer = postOnce(m_port, "/chat/completions", ask);
        EXPECT_TRUE(answer.complete);
        return std::pair{answer.body, std::chrono::steady_clock::now() - began};
    };
    const auto [paced, pacedTook] = timed();
    ASSERT_GT(dataLines(paced).size(), 3u);
    // More than three data lines means at least four, with three gaps of 40 ms between them, hence
    // at least 120 ms.
    EXPECT_GE(pacedTook, std::chrono::milliseconds(40 * 3));

    const RawAnswer set = postOnce(m_port, "/_test/pace", R"({"demo_pace_ms":0})");
    EXPECT_EQ(set.status, 200);
    EXPECT_EQ(Json::parse(set.body)["demo_pace_ms"], 0);
    // The reply gives the pace it replaced as well, so a caller can put it back afterwards.
    EXPECT_EQ(Json::parse(set.body)["before"], 40);
    EXPECT_EQ(m_server->demoPace(), 0);
    const auto [quick, quickTook] = timed();
    // The same bytes, only sooner.
    EXPECT_EQ(quick, paced);
    EXPECT_LT(quickTook, pacedTook);

    // The pace must be a whole number from 0 to 10000. Just outside the range, a string, a
    // fraction, a missing member and a body that isn't JSON all get a 400.
    for (const std::string bad : {R"({"demo_pace_ms":-1})", R"({"demo_pace_ms":10001})", R"({"demo_pace_ms":"5"})",
                                  R"({"demo_pace_ms":2.5})", R"({})", "not json"}) {
        EXPECT_EQ(postOnce(m_port, "/_test/pace", bad).status, 400) << bad;
    }
    // A refused request leaves the pace as it was. The upper bound itself is accepted, as the next
    // post shows.
    EXPECT_EQ(m_server->demoPace(), 0);
    EXPECT_EQ(postOnce(m_port, "/_test/pace", R"({"demo_pace_ms":10000})").status, 200);
    EXPECT_EQ(m_server->demoPace(), 10000);
}

} // namespace
} // namespace pellum::test
