// The text forms, against files under golden/ read by eye beside the wording they encode.
// PELLUM_UPDATE_GOLDENS=1 rewrites the files instead of comparing.

#include "DorvikFixtures.h"
#include "DraftingFixtures.h"

#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmUsageDetails.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::dorvik;
using utils::JsonParameterType;
using utils::JsonSchema;
using dorvik::test::expectGoldenText;

namespace {

ConversationPtr everyPartKind()
{
    auto conversation = std::make_shared<DorvikLlmConversation>("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", "You help with records.");
    conversation->reasoningEffort = "medium";
    conversation->modelUse = "image";
    conversation->spanName = "ask_ai";
    conversation->addTools({dorvik::test::namedTool(
        "find_records", {{"query", JsonSchema(JsonParameterType::String)}, {"limit", JsonSchema(JsonParameterType::Integer)}})});

    Json anthropic = Json::object();
    anthropic["anthropic"] = {{"cache", "ephemeral"}};
    conversation->addMessage(std::make_shared<DorvikLlmMessage>(
        DorvikLlmMessageRole::user, "u-1",
        std::vector<MessagePartPtr>{MediaPart::make(QByteArray(1024, 'x'), "image/png"),
                                    TextPart::make("Who sent this \"invoice\"?", anthropic)}));

    auto calls = std::make_shared<ToolCallList>(
        ToolCallList{std::make_shared<DorvikLlmToolCall>("call_1", "find_records", "{\"query\":\"invoice\"}")});
    DorvikLlmMessage::AssistantParts parts;
    parts.id = "a-1";
    parts.reasoning = "The user wants the sender.";
    parts.content = "Let me look.";
    parts.toolCalls = calls;
    parts.toolCallSignatures = {{"call_1", ReasoningMetadata{"c2lnLTE=", "call_1"}}};
    parts.reasoningMetadata = ReasoningMetadata{"c2lnLTA=", std::nullopt};
    auto assistant = DorvikLlmMessage::assistant(parts);
    assistant->traceId = "trace-1";
    conversation->addMessage(assistant);
    conversation->addMessage(DorvikLlmMessage::tool("call_1", "1 record: `inv-7` from Anna.", conversation->tools()[0]));
    auto compacted = std::make_shared<DorvikLlmMessage>(
        DorvikLlmMessageRole::tool, "call_0",
        std::vector<MessagePartPtr>{ToolResultPart::make("call_0", "report", ErrorToolOutput{"stopped"})});
    compacted->isCompacted = true;
    conversation->addMessage(compacted);
    return conversation;
}

} // namespace

TEST(GoldenText, ConversationWithEveryPartKind)
{
    expectGoldenText("conversation.txt", everyPartKind()->toString());
}

TEST(GoldenText, UsageToolAndCall)
{
    DorvikLlmUsageDetails usage;
    usage.inputTokens = 12034;
    usage.outputTokens = 512;
    usage.totalTokens = 12546;
    usage.reasoningTokens = 128;
    usage.cacheCreationTokens = 2048;
    usage.cacheReadTokens = 8192;
    const auto tool = dorvik::test::namedTool(
        "draft_records", {{"records", JsonSchema::array(JsonSchema(JsonParameterType::Object))},
                          {"final", JsonSchema(JsonParameterType::Boolean)}});
    DorvikLlmToolCall call("call_9", "draft_records", R"({"records":[{"title":"A"}],"final":true})");
    expectGoldenText("forms.txt", usage.toString() + "\n" + tool.toString() + "\n"
                                      + dorvik::test::namedTool("report").toString() + "\n" + call.toString());
}
