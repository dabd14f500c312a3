/*
 * Runs a real backend and a real model server in one process and checks the proxy between them
 * from both ends. ModelClient shows what the caller gets, down to how the connection ended, and
 * m_model->requests() shows what reached the provider side. A test usually enqueues a Script or
 * reply first, then posts to a /functions/v1 path with the session token. Tests about broken
 * connections wait for the model server to notice, since that happens on other threads.
 */
#include "testing/backend/BackendServer.h"
#include "testing/model/ModelServer.h"
#include "tests/testing/model/ModelClient.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace pellum::test {
namespace {

using model::Format;
using Json = nlohmann::ordered_json;

// Also compared with the raw body the model server received, so its exact bytes matter.
const char* const kChatBody = R"({"model":"demo","messages":[{"role":"user","content":"hi"}],"stream":true})";

//! A backend whose routing proxy points at a model stand-in, both on free ports.
class ModelProxyTest : public ::testing::Test
{
protected:
    // The order is fixed: the model server must run first because its port goes into the backend's
    // options, and the backend must run before anyone can sign in. Port 0 asks for a free port,
    // and start() returns the one in use.
    void SetUp() override
    {
        model::ModelOptions modelOptions;
        modelOptions.port = 0;
        m_model = std::make_unique<model::ModelServer>(modelOptions);
        startBackend(m_model->start());
        m_token = signIn("ada@example.com");
    }
    void startBackend(int modelPort)
    {
        auto options = backend::BackendOptions::inProcess(m_dir.path().toStdString());
        options.modelUrl = "http://127.0.0.1:" + std::to_string(modelPort);
        // The platform that routing reports until a test swaps it.
        options.aiPlatform = "anthropic";
        m_backend = std::make_unique<backend::BackendServer>(options);
        m_port = m_backend->start();
    }
    // Signs in the way a user would: the first request creates a code, codeFor reads it from the
    // backend directly, and the second trades it for a token. If no code or token turns up, an
    // empty string goes on and the later requests fail.
    std::string signIn(const std::string& email)
    {
        postOnce(m_port, "/auth/v1/otp", Json{{"email", email}}.dump());
        const auto code = m_backend->codeFor(email);
        const RawAnswer verified = postOnce(m_port, "/auth/v1/verify", Json{{"email", email}, {"token", code.value_or("")}, {"type", "email"}}.dump());
        return Json::parse(verified.body).value("access_token", "");
    }
    Json routing()
    {
        const RawAnswer a = postOnce(m_port, "/rest/v1/rpc/device_routing_access", "{}",
                                     {{"Authorization", "Bearer " + m_token}, {"Content-Profile", "ai"}});
        EXPECT_EQ(a.status, 200) << a.body;
        // Parses without exceptions, so a bad body gives a discarded value and the status
        // expectation above reports the cause.
        return Json::parse(a.body, nullptr, false);
    }
    std::vector<std::pair<std::string, std::string>> signedIn() { return {{"Authorization", "Bearer " + m_token}}; }
    //! An answer of one piece that then stays open.
    static model::Script openAfter(const std::string& type, const std::string& piece)
    {
        model::Script script;
        script.headers = {{"Content-Type", type}};
        script.pieces = {{piece, 0}};
        // The answer never finishes by itself, so an end seen in a test comes from the client, the
        // backend or a time limit.
        script.ending = model::Ending::hang;
        return script;
    }
    // Polls for up to 5 seconds (500 times 10 ms). Only the latest request is looked at, so the
    // one under test must be the last to reach the model server.
    bool modelSawTheClose()
    {
        for (int i = 0; i < 500; ++i) {
            const auto r = m_model->requests();
            if (!r.empty() && r.back().clientClosedEarly)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Members are destroyed in reverse order: the backend goes first, then the model server, and
    // the directory the backend was given goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<model::ModelServer> m_model;
    std::unique_ptr<backend::BackendServer> m_backend;
    // The port of the backend; the model server's port is not kept.
    int m_port = 0;
    std::string m_token;
};

TEST_F(ModelProxyTest, RoutingAccessNeedsASignedInCaller)
{
    const Json access = routing();
    // Every purpose has to be present and lead to the same platform and model.
    for (const char* key : {"default", "small", "large", "image", "audio", "document"}) {
        EXPECT_EQ(access[key]["platform"], "anthropic") << key;
        EXPECT_EQ(access[key]["model"], "demo") << key;
    }
    EXPECT_TRUE(access["updated_at"].is_string());
    const RawAnswer anonymous = postOnce(m_port, "/rest/v1/rpc/device_routing_access", "{}", {{"Content-Profile", "ai"}});
    EXPECT_EQ(anonymous.status, 401);
}

TEST_F(ModelProxyTest, RefusesRequestsWithoutAValidToken)
{
    // No header at all, an unknown bearer token and a wrong scheme must all be refused alike.
    for (const auto& headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"Authorization", "Bearer not-a-token"}}, {{"Authorization", "Basic abc"}}}) {
        const RawAnswer a = postOnce(m_port, "/functions/v1/chat/completions", kChatBody, headers);
        EXPECT_EQ(a.status, 401);
    }
    // The refusal has to come before anything is forwarded.
    EXPECT_TRUE(m_model->requests().empty());
}

TEST_F(ModelProxyTest, AnOldRoutingTimeIs412)
{
    // Kept from before the swap, to be sent once while it is current and once when it is outdated.
    const std::string before = routing()["updated_at"];
    auto headers = signedIn();
    headers.emplace_back("x-routing-updated-at", before);
    EXPECT_EQ(postOnce(m_port, "/functions/v1/messages", R"({"model":"demo","max_tokens":32000,"messages":[{"role":"user","content":"hi"}]})", headers).status, 200);

    // Changing the platform also renews updated_at, which makes the time held in headers an old
    // one.
    const RawAnswer swapped = postOnce(m_port, "/__test/ai-routing", R"({"platform":"vertex"})");
    ASSERT_EQ(swapped.status, 200);
    const RawAnswer outdated = postOnce(m_port, "/functions/v1/chat/completions", kChatBody, headers);
    EXPECT_EQ(outdated.status, 412);
    EXPECT_NE(outdated.body.find("ROUTING_CONFIG_OUTDATED"), std::string::npos);

    const Json after = routing();
    EXPECT_EQ(after["default"]["platform"], "vertex");
    EXPECT_NE(after["updated_at"], before);
    // The routing time was added last, so back() is that header.
    headers.back().second = after["updated_at"];
    EXPECT_EQ(postOnce(m_port, "/functions/v1/chat/completions", kChatBody, headers).status, 200);
    // Three requests were posted but the one answered with 412 never went on, which leaves 2.
    EXPECT_EQ(m_model->requests().size(), 2u);
}

TEST_F(ModelProxyTest, PassesStatusHeadersAndBytesThrough)
{
    // An error answer with an extra header shows that status, headers and body are handed on and
    // not replaced by the proxy's own.
    model::Script limited = model::ModelServer::errorScript(Format::openAi, 429, "slow down");
    limited.headers.emplace_back("Retry-After-Ms", "1500");
    m_model->enqueue(Format::openAi, limited);
    auto headers = signedIn();
    headers.emplace_back("x-span-name", "extract");
    const RawAnswer a = postOnce(m_port, "/functions/v1/chat/completions", kChatBody, headers);
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.header("retry-after-ms"), "1500");
    EXPECT_EQ(a.body, limited.body);
    const auto seen = m_model->requests().back();
    EXPECT_EQ(seen.header("x-span-name"), "extract");
    // The model server must see the caller's other headers but not the Authorization header.
    EXPECT_EQ(seen.header("authorization"), "") << "the session token stays with the backend";
    EXPECT_EQ(seen.rawBody, kChatBody);

    model::ScriptedReply reply;
    // Two text pieces are expected as two data lines in the stream.
    reply.text = {"Hello ", "there"};
    m_model->enqueueReply(Format::gemini, reply);
    const RawAnswer gemini = postOnce(m_port, "/functions/v1/google/models/demo:streamGenerateContent?alt=sse",
                                      R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})", signedIn());
    EXPECT_EQ(gemini.status, 200);
    EXPECT_TRUE(gemini.complete);
    EXPECT_EQ(gemini.header("content-type"), "text/event-stream");
    EXPECT_EQ(dataLines(gemini.body).size(), 2u);
    // The proxy takes off /functions/v1 and keeps the rest of the path, colon included; the query
    // arrives separately.
    EXPECT_EQ(m_model->requests().back().path, "/google/models/demo:streamGenerateContent");
    EXPECT_EQ(m_model->requests().back().query, "alt=sse");
}

TEST_F(ModelProxyTest, StreamsPiecesAsTheyComeAndClosesUpstreamWhenTheClientGoes)
{
    m_model->enqueue(Format::openAi, openAfter("text/event-stream", "data: {\"n\":1}\n\n"));
    {
        // The inner scope matters: leaving it destroys the client and closes its socket, which is
        // the event the last check waits for.
        ModelClient client(m_port);
        client.post("/functions/v1/chat/completions", kChatBody, signedIn());
        // The first piece comes through while the provider still holds the answer open.
        EXPECT_NE(client.readUntil("data: {\"n\":1}").find("data: {\"n\":1}"), std::string::npos);

        // The backend answers others meanwhile: the stream holds no lock.
        EXPECT_TRUE(routing().is_object());
    }
    EXPECT_TRUE(modelSawTheClose());
}

TEST_F(ModelProxyTest, StoppingTheBackendEndsAnOpenStream)
{
    m_model->enqueue(Format::openAi, openAfter("text/event-stream", "data: {}\n\n"));
    ModelClient client(m_port);
    client.post("/functions/v1/chat/completions", kChatBody, signedIn());
    // Waiting for the first piece makes sure the stream is open before the backend stops.
    EXPECT_NE(client.readUntil("data: {}").find("data: {}"), std::string::npos);
    m_backend->stop();
    // readUntil left its bytes in the buffer, so this parses the answer from its head. It must
    // lack the terminating chunk, because a cleanly closed body would look like a full answer.
    EXPECT_FALSE(client.read(5000).complete);
    EXPECT_TRUE(modelSawTheClose());
}

TEST_F(ModelProxyTest, AClientGoneBeforeTheHeadClosesUpstream)
{
    model::Script slow = model::Script::json(200, Json::object());
    // At 20 seconds the head is far later than the 5 seconds modelSawTheClose waits, so the close
    // has to be noticed while no answer exists yet.
    slow.headDelayMs = 20000;
    m_model->enqueue(Format::openAi, slow);
    {
        ModelClient client(m_port);
        client.post("/functions/v1/chat/completions", kChatBody, signedIn());
        // Waits up to 2 seconds for the request to reach the model server. If the client left
        // sooner, there might be no upstream connection to close.
        for (int i = 0; i < 200 && m_model->requests().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(modelSawTheClose());
}

TEST_F(ModelProxyTest, AJsonArrayStreamsUncompressedToAClientThatAcceptsCompression)
{
    // The array is left open, so its first element has to arrive before the answer is whole.
    m_model->enqueue(Format::gemini, openAfter("application/json", "[{\"a\":1}"));
    auto headers = signedIn();
    headers.emplace_back("Accept-Encoding", "gzip, deflate, br");
    ModelClient client(m_port);
    client.post("/functions/v1/google/models/demo:streamGenerateContent", R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})", headers);
    // Returns the raw bytes, head included. A compressed body would not contain this text, and
    // header names appear here as sent, not in lower case as read() gives them.
    const std::string seen = client.readUntil("[{\"a\":1}");
    EXPECT_NE(seen.find("[{\"a\":1}"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Content-Encoding"), std::string::npos) << seen;
    // The script sets plain application/json; the client is expected to see the charset added.
    EXPECT_NE(seen.find("Content-Type: application/json; charset=utf-8"), std::string::npos) << seen;
}

TEST_F(ModelProxyTest, AnAbortedProviderBreaksTheAnswerOff)
{
    model::Script script;
    script.headers = {{"Content-Type", "text/event-stream"}};
    script.pieces = {{"data: {\"n\":1}\n\n", 0}};
    // The provider breaks off after its first piece. The status has been sent by then, so the
    // client can learn of it only from the missing end of the body.
    script.ending = model::Ending::abort;
    m_model->enqueue(Format::openAi, script);
    const RawAnswer a = postOnce(m_port, "/functions/v1/chat/completions", kChatBody, signedIn());
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.complete);
}

TEST_F(ModelProxyTest, AModelThatIsDownIs502)
{
    // Stopped after SetUp, so the backend still points at a port where the model server no longer
    // listens.
    m_model->stop();
    const RawAnswer a = postOnce(m_port, "/functions/v1/chat/completions", kChatBody, signedIn());
    EXPECT_EQ(a.status, 502);
    // The body is the backend's own JSON, with a code that tells this case from an error sent by a
    // provider.
    EXPECT_EQ(Json::parse(a.body)["code"], "model_unreachable");
}

TEST_F(ModelProxyTest, TheDemoAnswersThroughTheProxy)
{
    // Nothing is enqueued, so the model server gives its built-in demo answer; finding [DONE]
    // shows that the stream came through to its end.
    const RawAnswer a = postOnce(m_port, "/functions/v1/chat/completions", kChatBody, signedIn());
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("demo "), std::string::npos);
    EXPECT_NE(a.body.find("data: [DONE]"), std::string::npos);
}

} // namespace
} // namespace pellum::test
