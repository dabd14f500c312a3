#include "DorvikFixtures.h"
#include "ModelStandInFixture.h"

#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/providers/AnthropicProvider.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/inference/rest/providers/VertexProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "testing/model/RequestChecks.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace pellum::dorvik {
using utils::JsonParameterType;
using utils::JsonSchema;

namespace formats_stand_in_test {

class FormatsStandInTest : public ::pellum::test::ModelStandInTest
{
protected:
    QString base(const char* prefix) const { return QString::fromStdString(m_model->url()) + prefix; }

    static void expectAllAccepted(const model::ModelServer& server)
    {
        for (const model::CapturedRequest& request : server.requests())
            EXPECT_EQ(model::requestProblem(request.format, request.body), std::nullopt) << request.rawBody;
    }
};

model::ScriptedReply thinkingTextAndCall(const std::string& callId)
{
    model::ScriptedReply reply;
    reply.id = "reply-7";
    reply.reasoning = {"Two ", "lookups."};
    reply.reasoningSignature = "sig-think";
    reply.text = {"Looking ", "up."};
    reply.toolCalls = {model::ToolCallReply{callId, "find", {"{\"q\":", "\"Ann\"}"}, "sig-call"}};
    reply.inputTokens = 40;
    reply.outputTokens = 12;
    reply.cachedTokens = 8;
    reply.reasoningTokens = 3;
    return reply;
}

ConversationPtr findConversation()
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("Find people.");
    conversation->reasoningEffort = "low";
    conversation->addTools({test::namedTool("find", {{"q", JsonSchema(JsonParameterType::String)}})});
    conversation->addMessage(DorvikLlmMessage::user("Find Ann."));
    return conversation;
}

//! The step's message and its result added, as the agent loop adds them.
void continueAfter(DorvikLlmConversation& conversation, const StepResult& step)
{
    conversation.addMessage(step.message());
    for (const ToolCallPtr& call : step.message()->toolCalls())
        conversation.addMessage(DorvikLlmMessage::tool(call->id, "Ann is in row 4.", test::namedTool("find")));
}

} // namespace formats_stand_in_test

using formats_stand_in_test::FormatsStandInTest;

TEST_F(FormatsStandInTest, AnthropicThinkingTextACallAndUsageAndTheSignatureSentBack)
{
    using namespace formats_stand_in_test;
    model::StreamShape shape = model::defaultShape(model::Format::anthropic, false);
    shape.splitEvery = 7;
    m_model->enqueueReply(model::Format::anthropic, thinkingTextAndCall("toolu_1"), shape);
    m_model->enqueueReply(model::Format::anthropic, model::ScriptedReply{});

    AnthropicProvider provider(ProviderContext{}, LanguageModel{"claude-demo"}, base("/v1"), QStringLiteral("sk-ant-local"));
    ConversationPtr conversation = findConversation();
    int updates = 0;
    LlmProvider::CallOptions options;
    options.onUpdate = [&] { ++updates; };
    const StepResult step = ::pellum::test::await(provider.callModel(conversation, options));

    EXPECT_EQ(finishReasonName(step.finishReason()), finishReasonName(FinishReason::toolCalls));
    EXPECT_EQ(step.message()->id(), "reply-7");
    EXPECT_EQ(step.message()->reasoning(), "Two lookups.");
    EXPECT_EQ(step.message()->content(), "Looking up.");
    const ToolCallList calls = step.message()->toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->id, "toolu_1");
    EXPECT_EQ(calls[0]->argumentsText, R"({"q":"Ann"})");
    EXPECT_EQ(step.usage().inputTokens, 48) << "input plus cache read";
    EXPECT_EQ(step.usage().outputTokens, 12);
    EXPECT_EQ(step.usage().totalTokens, 60);
    EXPECT_EQ(step.usage().cacheReadTokens, 8);
    EXPECT_EQ(updates, 5) << "two thinking and two text deltas, and the finished call";
    ASSERT_EQ(conversation->messages.size(), 2u) << "published under one id";

    continueAfter(*conversation, step);
    (void)::pellum::test::await(provider.callModel(conversation, {}));
    ASSERT_EQ(m_model->requests().size(), 2u);
    const model::CapturedRequest first = m_model->requests().front();
    EXPECT_EQ(first.path, "/v1/messages");
    EXPECT_EQ(first.header("x-api-key"), "sk-ant-local");
    EXPECT_EQ(first.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(first.header("anthropic-beta"), "thinking-binding-controls-2026-08-01");
    EXPECT_EQ(first.header("authorization"), "");
    const Json body = m_model->requests().back().body;
    EXPECT_EQ(body["cache_control"], (Json{{"type", "ephemeral"}}));
    EXPECT_EQ(body["messages"][1],
              (Json{{"role", "assistant"},
                    {"content", Json::array({Json{{"type", "thinking"}, {"thinking", "Two lookups."}, {"signature", "sig-think"}},
                                             Json{{"type", "text"}, {"text", "Looking up."}},
                                             Json{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "find"}, {"input", {{"q", "Ann"}}}}})}}));
    EXPECT_EQ(body["messages"][2]["content"][0]["tool_use_id"], "toolu_1");
    expectAllAccepted(*m_model);
}

TEST_F(FormatsStandInTest, GeminiThoughtsTextACallAndUsageAndTheSignaturesSentBack)
{
    using namespace formats_stand_in_test;
    model::StreamShape shape;
    shape.splitEvery = 5;
    shape.pretty = true;
    m_model->enqueueReply(model::Format::gemini, thinkingTextAndCall(""), shape);
    m_model->enqueueReply(model::Format::gemini, model::ScriptedReply{});

    VertexProvider provider(ProviderContext{}, LanguageModel{"google/gemini-demo"}, base("/functions/v1"), QStringLiteral("token"));
    ConversationPtr conversation = findConversation();
    const StepResult step = ::pellum::test::await(provider.callModel(conversation, {}));

    EXPECT_EQ(finishReasonName(step.finishReason()), finishReasonName(FinishReason::stop)) << "Gemini says STOP with calls too";
    EXPECT_EQ(step.message()->reasoning(), "Two lookups.");
    EXPECT_EQ(step.message()->content(), "Looking up.");
    const ToolCallList calls = step.message()->toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->id.rfind("call_", 0), 0u) << "the stream's call had no id";
    EXPECT_EQ(calls[0]->argumentsText, R"({"q":"Ann"})");
    EXPECT_EQ(step.usage().inputTokens, 40);
    EXPECT_EQ(step.usage().outputTokens, 12);
    EXPECT_EQ(step.usage().totalTokens, 55);
    EXPECT_EQ(step.usage().reasoningTokens, 3);
    EXPECT_EQ(step.usage().cacheReadTokens, 8);

    continueAfter(*conversation, step);
    (void)::pellum::test::await(provider.callModel(conversation, {}));
    ASSERT_EQ(m_model->requests().size(), 2u);
    EXPECT_EQ(m_model->requests().front().path, "/functions/v1/google/models/gemini-demo:streamGenerateContent");
    EXPECT_EQ(m_model->requests().front().header("authorization"), "Bearer token");
    const Json body = m_model->requests().back().body;
    EXPECT_EQ(body["contents"][1],
              (Json{{"role", "model"},
                    {"parts", Json::array({Json{{"text", "Looking up."}},
                                           Json{{"functionCall", {{"id", calls[0]->id}, {"name", "find"}, {"args", {{"q", "Ann"}}}}},
                                                {"thoughtSignature", "sig-call"}}})}}))
        << "a text's signature does not stay once a call follows; the call's own goes back on the call";
    EXPECT_EQ(body["contents"][2]["parts"][0]["functionResponse"]["id"], calls[0]->id);
    expectAllAccepted(*m_model);
}

TEST_F(FormatsStandInTest, OpenAiReasoningTextACallAndUsageAndTheCallsSignatureSentBack)
{
    using namespace formats_stand_in_test;
    model::StreamShape shape = model::defaultShape(model::Format::openAi, false);
    shape.splitEvery = 7;
    m_model->enqueueReply(model::Format::openAi, thinkingTextAndCall("call_1"), shape);
    m_model->enqueueReply(model::Format::openAi, model::ScriptedReply{});

    OpenAiProvider provider(ProviderContext{}, LanguageModel{"demo"}, base("/v1"), QStringLiteral("sk-local"));
    ConversationPtr conversation = findConversation();
    const StepResult step = ::pellum::test::await(provider.callModel(conversation, {}));
    EXPECT_EQ(finishReasonName(step.finishReason()), finishReasonName(FinishReason::toolCalls));
    EXPECT_EQ(step.message()->reasoning(), "Two lookups.");
    EXPECT_EQ(step.message()->content(), "Looking up.");
    ASSERT_EQ(step.message()->toolCalls().size(), 1u);
    EXPECT_EQ(step.message()->toolCalls()[0]->argumentsText, R"({"q":"Ann"})");
    EXPECT_EQ(step.usage().inputTokens, 40);
    EXPECT_EQ(step.usage().cacheReadTokens, 8);
    EXPECT_EQ(step.usage().reasoningTokens, 3);

    continueAfter(*conversation, step);
    (void)::pellum::test::await(provider.callModel(conversation, {}));
    ASSERT_EQ(m_model->requests().size(), 2u);
    const Json body = m_model->requests().back().body;
    EXPECT_EQ(body["messages"][2]["tool_calls"][0]["extra_content"], (Json{{"google", {{"thought_signature", "sig-call"}}}}));
    EXPECT_FALSE(body["messages"][2].contains("reasoning_content")) << "this format sends no reasoning back";
    expectAllAccepted(*m_model);
}

TEST_F(FormatsStandInTest, AGeminiTextHoldingMetadataAndAnEscapedBackslashComesBackWhole)
{
    model::ScriptedReply reply;
    reply.text = {"metadata: the file is at ", "\"C:\\\\\" now", " {and} data: done"};
    model::StreamShape shape;
    shape.splitEvery = 3;
    m_model->enqueueReply(model::Format::gemini, reply, shape);

    VertexProvider provider(ProviderContext{}, LanguageModel{"gemini-demo"}, base("/v1beta"), std::nullopt,
                            VertexProvider::PathLayout::models);
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("Where is it?"));
    const StepResult step = ::pellum::test::await(provider.callModel(conversation, {}));
    EXPECT_EQ(step.message()->content(), "metadata: the file is at \"C:\\\\\" now {and} data: done");
    EXPECT_EQ(finishReasonName(step.finishReason()), finishReasonName(FinishReason::stop));
    EXPECT_EQ(m_model->requests().front().path, "/v1beta/models/gemini-demo:streamGenerateContent")
        << "the public API's layout, which the stand-in serves as the public API does";
}

TEST_F(FormatsStandInTest, TheProxysErrorObjectFailsTheGeminiStepWithItsStatus)
{
    model::ScriptedReply reply;
    reply.text = {"partial"};
    reply.omitStop = true;
    reply.trailingEvents = {Json{{"type", "error"}, {"status", 429}, {"error", "Rate limited by the proxy"}}};
    m_model->enqueueReply(model::Format::gemini, reply);
    VertexProvider provider(ProviderContext{}, LanguageModel{"gemini-demo"}, base("/functions/v1"), QStringLiteral("token"));
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("hi"));
    try {
        (void)::pellum::test::await(provider.callModel(conversation, {}));
        ADD_FAILURE() << "the error object was not raised";
    } catch (const ProviderException& failure) {
        EXPECT_EQ(failure.statusCode(), 429);
        EXPECT_TRUE(failure.isRetryable());
    }
}

TEST(DemoConversationsOverThreeFormats, GiveTheSameToolCallsAndTexts)
{
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0\0\0\0\0", 33);
    const DorvikLlmTool addContact = test::contactTool();
    const DorvikLlmTool report =
        test::namedTool("report", {{"outcome", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired())}});
    const DorvikLlmTool find = test::namedTool("find", {{"q", JsonSchema(JsonParameterType::String)}});

    struct Case
    {
        const char* name;
        std::function<void(DorvikLlmConversation&)> build;
        std::vector<std::string> calls;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"a tool call filled from the user's text",
         [&](DorvikLlmConversation& c) {
             c.addTools({addContact});
             c.addMessage(DorvikLlmMessage::user("Please add a contact: Maria Lopez, phone +34 612 345 678, we meet on 2026-03-14."));
         },
         {R"(add_contact {"name":"Maria Lopez","phone":"+34 612 345 678","date":"2026-03-14"})"}, std::nullopt},
        {"the report after tool results",
         [&](DorvikLlmConversation& c) {
             c.addTools({find, report});
             c.addMessage(DorvikLlmMessage::user("Find Ann."));
             DorvikLlmMessage::AssistantParts parts;
             parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{test::callOf("c1", "find", R"({"q":"Ann"})")});
             c.addMessage(DorvikLlmMessage::assistant(std::move(parts)));
             c.addMessage(DorvikLlmMessage::tool("c1", "Ann is in row 4.", find));
         },
         {R"(report {"outcome":"Done: the demo model read the results."})"}, std::nullopt},
        {"plain text without tools",
         [](DorvikLlmConversation& c) { c.addMessage(DorvikLlmMessage::user("Hi, my name is Ada Byron, write to ada@example.com.")); },
         {}, "__any__"},
        {"an image described from its header",
         [&](DorvikLlmConversation& c) { c.addMessage(DorvikLlmMessage::userMedia({MediaPart::make(png, "image/png")}, "What is this?")); },
         {}, "A PNG image of 2x3 pixels."},
    };

    model::ModelOptions options;
    options.port = 0;
    model::ModelServer demo(options);
    demo.start();
    const QString url = QString::fromStdString(demo.url());
    OpenAiProvider openAi(ProviderContext{}, LanguageModel{"demo"}, url + "/v1", QStringLiteral("sk-local"));
    AnthropicProvider anthropic(ProviderContext{}, LanguageModel{"demo"}, url + "/v1", QStringLiteral("sk-ant-local"));
    VertexProvider vertex(ProviderContext{}, LanguageModel{"demo"}, url + "/functions/v1", QStringLiteral("token"));
    const std::vector<std::pair<const char*, LlmProvider*>> providers = {{"openai", &openAi}, {"anthropic", &anthropic}, {"vertex", &vertex}};

    for (const Case& c : cases) {
        std::optional<std::string> firstText;
        for (const auto& [format, provider] : providers) {
            auto conversation = DorvikLlmConversation::withSystemPrompt("You keep the address book.");
            c.build(*conversation);
            const StepResult step = ::pellum::test::await(provider->callModel(conversation, {}));
            std::vector<std::string> calls;
            for (const ToolCallPtr& call : step.message()->toolCalls())
                calls.push_back(call->name + " " + call->arguments().value_or(Json()).dump());
            EXPECT_EQ(calls, c.calls) << c.name << " over " << format;
            const std::optional<std::string> text = step.message()->content();
            if (c.text == "__any__") {
                ASSERT_TRUE(text) << c.name << " over " << format;
                EXPECT_NE(text->find("ada@example.com"), std::string::npos) << *text;
                if (!firstText)
                    firstText = text;
                EXPECT_EQ(text, firstText) << c.name << " over " << format << ": the same text in every format";
            } else if (c.text) {
                EXPECT_EQ(text, c.text) << c.name << " over " << format;
            }
        }
    }
    demo.stop();
    ASSERT_EQ(demo.requests().size(), cases.size() * providers.size());
    for (const model::CapturedRequest& request : demo.requests()) {
        EXPECT_EQ(request.answeredBy, "demo") << request.path << "\n" << request.rawBody;
        EXPECT_EQ(model::requestProblem(request.format, request.body), std::nullopt) << request.rawBody;
    }
}

} // namespace pellum::dorvik
