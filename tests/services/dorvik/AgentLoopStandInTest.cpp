// Runs of the agent loop over the OpenAI-compatible format against the model stand-in,
// straight and through the backend's routing proxy.
#include "tests/services/dorvik/AgentLoopFixtures.h"
#include "tests/services/dorvik/DorvikFixtures.h"
#include "tests/services/dorvik/ModelStandInFixture.h"
#include "tests/services/dorvik/ProxiedModelFixture.h"

#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "testing/model/RequestChecks.h"
#include "tests/testing/model/ModelClient.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace agent_loop_stand_in_test {

using ::pellum::test::await;
using ::pellum::test::spinUntil;

//! Quick retries in real time: the stand-ins answer over real sockets.
RetryOptions quickRetries()
{
    // Only the two delays change; the rest of the conversation preset stays in force, so the retry
    // rules under test are the real ones.
    RetryOptions options = RetryOptions::conversation();
    options.baseDelay = std::chrono::milliseconds(20);
    options.rateLimitDelay = std::chrono::milliseconds(20);
    return options;
}

// A first-step reply: text in two pieces followed by the given calls. Its 30 input tokens differ
// from the 60 of textReply, so a usage entry shows which step it came from.
model::ScriptedReply callsReply(std::vector<model::ToolCallReply> calls)
{
    model::ScriptedReply reply;
    reply.id = "chatcmpl-calls";
    reply.text = {"Looking ", "both up."};
    reply.toolCalls = std::move(calls);
    reply.inputTokens = 30;
    reply.outputTokens = 9;
    return reply;
}

model::ScriptedReply textReply(std::vector<std::string> text)
{
    model::ScriptedReply reply;
    reply.id = "chatcmpl-text";
    reply.text = std::move(text);
    reply.inputTokens = 60;
    reply.outputTokens = 5;
    return reply;
}

class AgentLoopModelTest : public ::pellum::test::ModelStandInTest
{
};

// Holds both tool calls open and completes them in reverse, then checks that the results still
// stand in the order of the model's calls, both in the conversation and in the second request.
TEST_F(AgentLoopModelTest, ATwoStepToolConversationAppendsResultsInTheModelsOrderThoughTheHandlersFinishInReverse)
{
    std::map<std::string, std::shared_ptr<Completer<ToolAnswer>>> pending;
    // Each call parks a completer under its id and returns an unfinished future, so the test alone
    // decides when a tool answers.
    const DorvikLlmTool::Handler lookup = [&pending](const std::string& id, const std::optional<Json>& arguments,
                                                     const ToolPreviewCallback&, const std::shared_ptr<DorvikLlmConversation>&) {
        auto done = std::make_shared<Completer<ToolAnswer>>();
        pending[id] = done;
        (void)arguments;
        return done->future();
    };
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"q", utils::JsonSchema(utils::JsonParameterType::String, utils::JsonSchema::Fields().withRequired())}};
    auto conversation = DorvikLlmConversation::withSystemPrompt("Find people.");
    conversation->addTools({DorvikLlmTool("lookup", "Looks a person up.", lookup, options)});
    conversation->addMessage(DorvikLlmMessage::user("Find Ann and Bo."));
    // The arguments of call_a are split into two pieces that are valid JSON only once joined, as
    // {"q":"Ann"}; call_b has its arguments whole.
    m_model->enqueueReply(model::Format::openAi,
                          callsReply({{"call_a", "lookup", {R"({"q":)", R"("Ann"})"}, ""}, {"call_b", "lookup", {R"({"q":"Bo"})"}, ""}}));
    m_model->enqueueReply(model::Format::openAi, textReply({"Ann ", "and Bo ", "are found."}));

    auto provider = std::make_shared<OpenAiProvider>(ProviderContext{}, LanguageModel{QStringLiteral("demo")},
                                                     QString::fromStdString(m_model->url()) + "/v1", QStringLiteral("sk-local"));
    AgentLoopPorts ports;
    ports.provider = provider;
    ports.retry = quickRetries();
    AgentLoop loop(std::move(ports));
    Future<AgentRunResult> run = loop.run(conversation);
    // Both handlers have to be running before either is answered. A loop that ran tools one after
    // another would never get past one pending entry and would stop here.
    ASSERT_TRUE(spinUntil([&] { return pending.size() == 2; }));
    // The second call is answered first, and settling lets the loop take that in before call_a
    // completes; without the pause the two completions could be handled together.
    pending["call_b"]->complete(ToolAnswer{"Bo: +44 20 7946 0000", {}});
    ::pellum::test::settle();
    pending["call_a"]->complete(ToolAnswer{"Ann: ann@example.com", {}});
    const AgentRunResult result = await(run);

    EXPECT_EQ(conversation->stopReason, "terminal:stop");
    EXPECT_EQ(shapeOf(conversation->messages),
              (std::vector<std::string>{"user", "assistant[call_a,call_b]", "tool(call_a)", "tool(call_b)", "assistant[]"}));
    EXPECT_EQ(resultsOf(*conversation),
              (std::vector<std::string>{"call_a: Ann: ann@example.com", "call_b: Bo: +44 20 7946 0000"}));
    EXPECT_EQ(conversation->messages.back()->content(), "Ann and Bo are found.");
    // One usage entry for each model step, in step order.
    ASSERT_EQ(result.usage.size(), 2u);
    EXPECT_EQ(result.usage[0].inputTokens, 30);
    EXPECT_EQ(result.usage[1].inputTokens, 60);
    const std::vector<model::CapturedRequest> requests = m_model->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const model::CapturedRequest& request : requests)
        EXPECT_EQ(model::requestProblem(model::Format::openAi, request.body), std::nullopt) << request.rawBody;
    const Json& sent = requests[1].body["messages"];
    // The system prompt is sent as the first message, ahead of the four in the conversation by
    // then: user, assistant and two tool results. The results therefore sit at indexes 3 and 4.
    ASSERT_EQ(sent.size(), 5u) << requests[1].rawBody;
    EXPECT_EQ(sent[3]["tool_call_id"], "call_a");
    EXPECT_EQ(sent[4]["tool_call_id"], "call_b");
    // Each step has a span of its own, while the trace id holds for the whole run.
    EXPECT_NE(requests[0].header("x-span-id"), requests[1].header("x-span-id"));
    EXPECT_EQ(requests[0].header("x-trace-id"), requests[1].header("x-trace-id"));
}

//! Fetches the routing afresh, as the backend does after a 412.
Future<void> reloadedRouting(DorvikRoutingRepository* routing, int* reloads)
{
    // Counted before the fetch, so an attempt that failed would show in the count as well.
    ++*reloads;
    co_await routing->getRoutingAccess(true);
}

//! Exchanges the refresh token and hands the new access token to \a provider.
Future<bool> refreshedToken(supabase::SupabaseClient* client, LlmProvider* provider, int* refreshes)
{
    ++*refreshes;
    // Kept from before the exchange, because the key is overwritten below and the answer depends
    // on comparing the two.
    const std::optional<QString> before = provider->apiKey;
    const supabase::Session session = co_await client->auth().refreshSession();
    provider->apiKey = QString::fromStdString(session.accessToken);
    // True only when the key really changed, which tells the caller whether a repeat would carry a
    // different token.
    co_return provider->apiKey != before;
}

// Adds a provider that talks to the model through the local backend's proxy instead of directly.
class AgentLoopProxyTest : public ::pellum::test::ProxiedModelTest
{
protected:
    // Needs a signed-in session, whose access token becomes the provider's key. That key is a
    // copy: a later refresh reaches the provider only when apiKey is assigned, as refreshedToken
    // does.
    std::shared_ptr<OpenAiProvider> proxiedProvider()
    {
        ProviderContext context;
        // Read through a callback instead of stored, so a request repeated after a reload carries
        // the new routing time.
        context.routingUpdatedAt = [this] { return m_routing->routingUpdatedAt(); };
        return std::make_shared<OpenAiProvider>(context, LanguageModel{QStringLiteral("demo")},
                                                QStringLiteral("http://127.0.0.1:%1/functions/v1").arg(m_port),
                                                QString::fromStdString(m_client->auth().currentSession()->accessToken));
    }
};

// Makes the client's routing time outdated before the run. The first request is refused with 412,
// the reload fetches the new time, and the repeat reaches the model with it.
TEST_F(AgentLoopProxyTest, AfterTheRoutingMovedTheProxys412IsFollowedByOneReloadAndOneRepeat)
{
    // Loads the routing before it is changed below, so the client starts with a time the backend
    // no longer accepts.
    await(m_routing->getRoutingAccess());
    const std::optional<QString> before = m_routing->routingUpdatedAt();
    ASSERT_EQ(::pellum::test::postOnce(m_port, "/__test/ai-routing", R"({"platform":"openai","model":"demo"})").status, 200);
    m_model->enqueueReply(model::Format::openAi, textReply({"Routed ", "again."}));

    int reloads = 0;
    AgentLoopPorts ports;
    ports.provider = proxiedProvider();
    ports.retry = quickRetries();
    ports.reloadRouting = [this, &reloads] { return reloadedRouting(m_routing.get(), &reloads); };
    // With a budget of one step, a repeat that counted as a step would leave no room for the
    // answer.
    ports.maxSteps = 1;
    AgentLoop loop(std::move(ports));
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("Hello"));
    const AgentRunResult result = await(loop.run(conversation));

    EXPECT_EQ(conversation->stopReason, "terminal:stop") << "the repeat did not count against a budget of one";
    EXPECT_EQ(conversation->messages.back()->content(), "Routed again.");
    EXPECT_EQ(reloads, 1);
    EXPECT_NE(m_routing->routingUpdatedAt(), before);
    const std::vector<model::CapturedRequest> requests = m_model->requests();
    ASSERT_EQ(requests.size(), 1u) << "the outdated request stopped at the proxy";
    EXPECT_EQ(requests[0].header("x-routing-updated-at"), m_routing->routingUpdatedAt()->toStdString());
    EXPECT_EQ(result.usage.size(), 1u);
}

// Chains two different failures in one step. The first attempt gets the model's 503, the second
// meets the proxy's 401 with the expired token, and the third, after the refresh, gets the answer.
TEST_F(AgentLoopProxyTest, AnExpiredSessionTokensUnauthorisedAfterA503IsRefreshedOnce)
{
    await(m_routing->getRoutingAccess());
    // Replies are used in the order queued, so the 503 meets the first attempt and the text waits
    // for the one after the refresh.
    m_model->enqueue(model::Format::openAi, model::ModelServer::errorScript(model::Format::openAi, 503, "busy"));
    m_model->enqueueReply(model::Format::openAi, textReply({"Signed ", "in again."}));

    int refreshes = 0;
    const std::shared_ptr<OpenAiProvider> provider = proxiedProvider();
    const std::optional<QString> firstToken = provider->apiKey;
    // The callback is stored in the provider itself, so it holds a raw pointer; a shared one would
    // make the provider own itself and never be freed.
    provider->refreshApiKey = [this, raw = provider.get(), &refreshes] { return refreshedToken(m_client.get(), raw, &refreshes); };
    AgentLoopPorts ports;
    ports.provider = provider;
    ports.retry = quickRetries();
    // While the step waits to retry the 503, the session token expires on the backend.
    ports.retry.onRetry = [this](const ProviderException&, std::chrono::milliseconds) {
        // Moving the clock only now lets the first attempt pass the proxy with a valid token;
        // moved earlier, the 401 would come before the 503.
        m_backend->setClockOffset(std::chrono::hours(2));
    };
    AgentLoop loop(std::move(ports));
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("Hello"));
    const AgentRunResult result = await(loop.run(conversation));

    EXPECT_EQ(conversation->stopReason, "terminal:stop");
    EXPECT_EQ(conversation->messages.back()->content(), "Signed in again.");
    EXPECT_EQ(refreshes, 1);
    EXPECT_NE(provider->apiKey, firstToken);
    // Of the three attempts two reach the model, since the one with the expired token ends at the
    // proxy.
    EXPECT_EQ(m_model->requests().size(), 2u) << "the 503, then the repeat; the 401 came from the proxy";
    EXPECT_EQ(result.usage.size(), 1u);
}

} // namespace agent_loop_stand_in_test
} // namespace pellum::dorvik::test
