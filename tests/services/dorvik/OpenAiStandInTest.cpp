/*
 * Runs whole model calls through OpenAiProvider against a ModelServer started by the tests, so
 * writing the request, the transfer, reading the stream and publishing are checked together. One
 * test scripts the reply chunk by chunk, one expects a failure without any request, and one lets a
 * second server make up its own answer. Each test awaits callModel and then inspects the result,
 * the conversation or the requests the server captured. A scripted reply has to be queued on
 * m_model before the call.
 */
#include "DorvikFixtures.h"
#include "ModelStandInFixture.h"

#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "testing/model/RequestChecks.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {
using utils::JsonParameterType;
using utils::JsonSchema;

namespace openai_stand_in_test {

class OpenAiStandInTest : public ::pellum::test::ModelStandInTest
{
protected:
    // Takes the server as a parameter because one test runs its own instead of m_model. The server
    // must be running, since its URL is read here.
    OpenAiProvider providerFor(const model::ModelServer& server) const
    {
        return OpenAiProvider(ProviderContext{}, LanguageModel{QStringLiteral("demo")},
                              QString::fromStdString(server.url()) + "/v1", QStringLiteral("sk-local"));
    }

    // Checks each captured request against the format's rules, where std::nullopt means no problem
    // was found. With no requests it passes without checking anything, so callers assert the
    // number of requests themselves.
    static void expectAllAccepted(const model::ModelServer& server)
    {
        for (const model::CapturedRequest& request : server.requests()) {
            EXPECT_EQ(model::requestProblem(model::Format::openAi, request.body), std::nullopt) << request.rawBody;
            EXPECT_EQ(request.header("authorization"), "Bearer sk-local");
        }
    }
};

} // namespace openai_stand_in_test

using openai_stand_in_test::OpenAiStandInTest;
using test::contactTool;

TEST_F(OpenAiStandInTest, AScriptedReplyWithReasoningTextTwoInterleavedCallsAndUsage)
{
    using Json = nlohmann::ordered_json;
    // Wraps one call fragment in a complete chunk. The index is what ties later fragments to their
    // call, as only the first fragment of each call has an id and a name.
    const auto call = [](int index, Json fields) {
        fields["index"] = index;
        return Json{{"id", "chatcmpl-7"}, {"choices", Json::array({Json{{"index", 0}, {"delta", {{"tool_calls", Json::array({fields})}}}}})}};
    };
    // Ten chunks: nine with a choice, then one with only the usage. The arguments of the two calls
    // alternate, so appending each piece to the latest call would mix them up.
    const std::vector<Json> events = {
        {{"id", "chatcmpl-7"}, {"choices", Json::array({Json{{"index", 0}, {"delta", {{"role", "assistant"}, {"reasoning_content", "Two "}}}}})}},
        {{"id", "chatcmpl-7"}, {"choices", Json::array({Json{{"index", 0}, {"delta", {{"reasoning_content", "lookups."}}}}})}},
        {{"id", "chatcmpl-7"}, {"choices", Json::array({Json{{"index", 0}, {"delta", {{"content", "Looking "}}}}})}},
        {{"id", "chatcmpl-7"}, {"choices", Json::array({Json{{"index", 0}, {"delta", {{"content", "up."}}}}})}},
        call(0, {{"id", "call_a"}, {"type", "function"}, {"function", {{"name", "find"}, {"arguments", "{\"q\":"}}}}),
        call(1, {{"id", "call_b"}, {"type", "function"}, {"function", {{"name", "find"}, {"arguments", "{\"q\":"}}}}),
        call(0, {{"function", {{"arguments", "\"Ann\"}"}}}}),
        call(1, {{"function", {{"arguments", "\"Bo\"}"}}}}),
        {{"id", "chatcmpl-7"}, {"choices", Json::array({Json{{"index", 0}, {"delta", Json::object()}, {"finish_reason", "tool_calls"}}})}},
        {{"id", "chatcmpl-7"}, {"choices", Json::array()},
         {"usage", {{"prompt_tokens", 40}, {"completion_tokens", 12}, {"total_tokens", 52},
                    {"prompt_tokens_details", {{"cached_tokens", 8}}}, {"completion_tokens_details", {{"reasoning_tokens", 3}}}}}},
    };
    // Cut every 7 bytes, so events and characters arrive in pieces.
    m_model->enqueue(model::Format::openAi,
                     ::pellum::test::eventScript(model::splitEvery(model::sse(events) + "data: [DONE]\n\n", 7)));

    auto conversation = DorvikLlmConversation::withSystemPrompt("Find people.");
    conversation->reasoningEffort = "low";
    conversation->addTools({test::namedTool("find", {{"q", JsonSchema(JsonParameterType::String)}})});
    conversation->addMessage(DorvikLlmMessage::user("Find Ann and Bo."));
    OpenAiProvider provider = providerFor(*m_model);
    // Taken before the call, because callModel adds the reply to this conversation and the text
    // would then be built from a different state.
    const std::string sentBody = provider.requestText(*conversation);
    int updates = 0;
    LlmProvider::CallOptions options;
    // Captures a local by reference, which works because await returns only after the call has
    // ended.
    options.onUpdate = [&] { ++updates; };
    const StepResult result = ::pellum::test::await(provider.callModel(conversation, options));

    EXPECT_EQ(finishReasonName(result.finishReason()), finishReasonName(FinishReason::toolCalls));
    EXPECT_EQ(result.message()->id(), "chatcmpl-7");
    EXPECT_EQ(result.message()->reasoning(), "Two lookups.");
    EXPECT_EQ(result.message()->content(), "Looking up.");
    const ToolCallList calls = result.message()->toolCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->id, "call_a");
    EXPECT_EQ(calls[0]->argumentsText, R"({"q":"Ann"})");
    EXPECT_EQ(calls[1]->id, "call_b");
    EXPECT_EQ(calls[1]->argumentsText, R"({"q":"Bo"})");
    EXPECT_EQ(result.usage().inputTokens, 40);
    EXPECT_EQ(result.usage().totalTokens, 52);
    EXPECT_EQ(result.usage().cacheReadTokens, 8);
    EXPECT_EQ(result.usage().reasoningTokens, 3);
    EXPECT_FALSE(result.finishMessage());
    // One update for each of the nine chunks with a choice; the usage chunk publishes nothing.
    EXPECT_EQ(updates, 9);
    // The user message and a single reply, however often that reply was published.
    ASSERT_EQ(conversation->messages.size(), 2u) << "the partial reply was published under one id";
    EXPECT_EQ(conversation->messages.back()->id(), "chatcmpl-7");

    ASSERT_EQ(m_model->requests().size(), 1u);
    const model::CapturedRequest request = m_model->requests().front();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    // Compares the bytes that arrived with the text built beforehand, not just two parsed bodies.
    EXPECT_EQ(request.rawBody, sentBody);
    expectAllAccepted(*m_model);
}

TEST_F(OpenAiStandInTest, MediaTheFormatCannotCarryFailsTheStepBeforeAnythingIsSent)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::userMedia({MediaPart::make("OggS", "audio/ogg")}, "transcribe"));
    OpenAiProvider provider = providerFor(*m_model);
    // The assertion spans both the call and the wait, so it does not matter in which of them the
    // exception appears.
    EXPECT_THROW(::pellum::test::await(provider.callModel(conversation, {})), UnsupportedMediaException);
    ::pellum::test::settle();
    // Checked only after settle(), so that a request sent late would still be noticed.
    EXPECT_TRUE(m_model->requests().empty());
    EXPECT_EQ(conversation->messages.size(), 1u) << "nothing was published";
}

TEST_F(OpenAiStandInTest, TheDemoModelCallsAToolWithArgumentsThatFitItsSchema)
{
    model::ModelOptions options;
    // Port 0 lets the system choose a free port, so the URL can be used only after start().
    options.port = 0;
    model::ModelServer demo(options);
    demo.start();

    const DorvikLlmTool tool = contactTool();
    auto conversation = DorvikLlmConversation::withSystemPrompt("You keep the address book.");
    conversation->addTools({tool});
    conversation->addMessage(
        DorvikLlmMessage::user("Please add a contact: Maria Lopez, phone +34 612 345 678, we meet on 2026-03-14."));
    OpenAiProvider provider = providerFor(demo);
    const StepResult result = ::pellum::test::await(provider.callModel(conversation, {}));
    // Stopped ahead of the assertions, since a failing ASSERT leaves the test at once. The
    // captured requests stay readable afterwards.
    demo.stop();

    EXPECT_EQ(finishReasonName(result.finishReason()), finishReasonName(FinishReason::toolCalls));
    const ToolCallList calls = result.message()->toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->name, "add_contact");
    const std::optional<Json> arguments = calls[0]->arguments();
    ASSERT_TRUE(arguments) << calls[0]->argumentsText;
    // validate returns a list of problems, so an empty list means that the arguments fit the
    // schema.
    EXPECT_EQ(tool.parameters()->validate(*arguments, ""), std::vector<std::string>{}) << arguments->dump();
    // The value stands in the user's message, so the arguments must be drawn from the conversation
    // and not merely have the right types.
    EXPECT_EQ((*arguments)["date"], "2026-03-14");
    ASSERT_EQ(demo.requests().size(), 1u);
    // The tool has optional properties, so it went out without strict and was accepted.
    EXPECT_EQ(demo.requests().front().body["tools"][0]["function"]["strict"], false);
    expectAllAccepted(demo);
}

} // namespace pellum::dorvik
