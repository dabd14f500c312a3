#include "DorvikFixtures.h"

#include "core/async/CancelSignal.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/providers/AnthropicProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {
using utils::JsonParameterType;
using utils::JsonSchema;

namespace anthropic_provider_test {

using test::keysOf;

std::unique_ptr<AnthropicProvider> testProvider(std::optional<QString> key = QStringLiteral("sk-ant-test"))
{
    return std::make_unique<AnthropicProvider>(ProviderContext{}, LanguageModel{QStringLiteral("claude-test")},
                                               QStringLiteral("http://127.0.0.1:1/v1"), std::move(key));
}

Json anthropicData(Json values)
{
    return Json{{"anthropic", std::move(values)}};
}

//! An assistant message that thought (signed) and answered, with id \a id.
MessagePtr signedAssistant(const std::string& id, const std::string& text = "Answer.")
{
    return std::make_shared<DorvikLlmMessage>(
        DorvikLlmMessageRole::assistant, id,
        std::vector<MessagePartPtr>{ReasoningPart::make("Thought " + id, anthropicData({{"signature", "sig-" + id}})),
                                    TextPart::make(text)});
}

MessagePtr userWithId(const std::string& id, const std::string& text)
{
    return std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::user, id,
                                              std::vector<MessagePartPtr>{TextPart::make(text)});
}

MessagePtr interruptedResult(const std::string& id)
{
    return std::make_shared<DorvikLlmMessage>(
        DorvikLlmMessageRole::tool, id,
        std::vector<MessagePartPtr>{ToolResultPart::make(id, "tool_" + id, ErrorToolOutput{"stopped"})});
}

//! The thinking blocks sent for each assistant entry, as "id:thinking" texts in order.
std::vector<std::string> sentThinking(const Json& body)
{
    std::vector<std::string> out;
    for (const Json& entry : body["messages"]) {
        if (entry["role"] != "assistant")
            continue;
        for (const Json& block : entry["content"]) {
            if (block["type"] == "thinking")
                out.push_back(block["signature"].get<std::string>());
        }
    }
    return out;
}

using ReadStep = test::ReplyStep<AnthropicReplyReader>;

Json blockStart(int index, Json block)
{
    return Json{{"type", "content_block_start"}, {"index", index}, {"content_block", std::move(block)}};
}

Json blockDelta(int index, Json delta)
{
    return Json{{"type", "content_block_delta"}, {"index", index}, {"delta", std::move(delta)}};
}

Json blockStop(int index)
{
    return Json{{"type", "content_block_stop"}, {"index", index}};
}

Json stopWith(const std::string& reason)
{
    return Json{{"type", "message_delta"}, {"delta", {{"stop_reason", reason}}}, {"usage", {{"output_tokens", 3}}}};
}

//! A tool_use block at \a index whose input arrives as \a pieces.
std::vector<Json> toolUse(int index, const std::string& id, const std::vector<std::string>& pieces)
{
    std::vector<Json> events{blockStart(index, {{"type", "tool_use"}, {"id", id}, {"name", "find"}, {"input", Json::object()}})};
    for (const std::string& piece : pieces)
        events.push_back(blockDelta(index, {{"type", "input_json_delta"}, {"partial_json", piece}}));
    events.push_back(blockStop(index));
    return events;
}

std::vector<std::string> callTexts(const MessagePtr& message)
{
    std::vector<std::string> texts;
    for (const ToolCallPtr& call : message->toolCalls())
        texts.push_back(call->id + " " + call->name + " " + call->argumentsText);
    return texts;
}


TEST(AnthropicRequest, ThinkingSettingsAndKeyOrderPerEffort)
{
    const Json adaptive{{"type", "adaptive"}, {"display", "summarized"}, {"block_binding", {{"prefix_mismatch_behavior", "drop_block"}}}};
    struct Case
    {
        std::optional<std::string> effort;
        Json thinking;
        std::optional<Json> outputConfig;
        std::vector<std::string> sentSignatures;
    };
    const std::vector<Case> cases = {
        {"none", Json{{"type", "disabled"}}, std::nullopt, {}},
        {std::nullopt, adaptive, std::nullopt, {"sig-a1"}},
        {"minimal", adaptive, Json{{"effort", "low"}}, {"sig-a1"}},
        {"high", adaptive, Json{{"effort", "high"}}, {"sig-a1"}},
    };
    for (const Case& c : cases) {
        const std::string name = c.effort.value_or("absent");
        auto conversation = DorvikLlmConversation::withSystemPrompt("Be brief.");
        conversation->reasoningEffort = c.effort;
        conversation->addTools({test::namedTool("report")});
        conversation->addMessage(DorvikLlmMessage::user("hi"));
        conversation->addMessage(signedAssistant("a1"));
        conversation->addMessage(DorvikLlmMessage::user("more"));
        const Json body = Json::parse(testProvider()->requestText(*conversation));
        std::vector<std::string> keys{"model", "max_tokens", "cache_control", "messages", "system", "tools", "thinking"};
        if (c.outputConfig)
            keys.push_back("output_config");
        keys.push_back("stream");
        EXPECT_EQ(keysOf(body), keys) << name;
        EXPECT_EQ(body["thinking"], c.thinking) << name;
        if (c.outputConfig) {
            EXPECT_EQ(body["output_config"], *c.outputConfig) << name;
        }
        EXPECT_EQ(sentThinking(body), c.sentSignatures) << name << ": effort none never sends thinking back";
        EXPECT_EQ(body["model"], "claude-test");
        EXPECT_EQ(body["max_tokens"], 32000);
        EXPECT_EQ(body["stream"], true);
        EXPECT_EQ(body["system"], Json::array({Json{{"type", "text"}, {"text", "Be brief."}, {"cache_control", {{"type", "ephemeral"}}}}}));
    }
}

TEST(AnthropicRequest, CacheControlOnlyWithAnAssistantMessageAndNoSystemWhenEmpty)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("hi"));
    const auto provider = testProvider();
    const Json first = provider->buildRequestBody(*conversation);
    EXPECT_EQ(keysOf(first), (std::vector<std::string>{"model", "max_tokens", "messages", "thinking"}))
        << "no cache_control with only a user message, no system for an empty prompt, no tools";
    EXPECT_EQ(first["messages"], Json::array({Json{{"role", "user"}, {"content", "hi"}}}));

    conversation->addMessage(test::assistantWith("Hello."));
    conversation->addMessage(DorvikLlmMessage::user("again"));
    const Json second = provider->buildRequestBody(*conversation);
    EXPECT_EQ(second["cache_control"], (Json{{"type", "ephemeral"}}));
    EXPECT_EQ(keysOf(second)[2], "cache_control");
}

TEST(AnthropicRequest, ToolsWithAndWithoutSchema)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    const DorvikLlmTool find = test::namedTool("find", {{"q", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired())}});
    conversation->addTools({test::namedTool("report"), find});
    conversation->addMessage(DorvikLlmMessage::user("hi"));
    const Json tools = testProvider()->buildRequestBody(*conversation)["tools"];
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0], (Json{{"name", "report"},
                              {"description", "A tool for tests."},
                              {"input_schema", {{"type", "object"}, {"properties", Json::object()}}}}));
    EXPECT_EQ(keysOf(tools[1]), (std::vector<std::string>{"name", "description", "input_schema"}));
    EXPECT_EQ(tools[1]["input_schema"], find.parameters()->toJson());
}

TEST(AnthropicRequest, MessageTable)
{
    const QByteArray webp("RIFF\0\0\0\0WEBP", 12);
    const std::string webp64 = webp.toBase64().toStdString();
    const auto resultBlock = [](const std::string& id, const std::string& text) {
        return Json{{"type", "tool_result"}, {"tool_use_id", id}, {"content", text}};
    };
    const auto toolUse = [](const std::string& id) {
        return Json{{"type", "tool_use"}, {"id", id}, {"name", "tool_" + id}, {"input", Json::object()}};
    };
    struct Case
    {
        const char* name;
        std::vector<MessagePtr> history;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"three results after one assistant message share one user entry",
         {DorvikLlmMessage::user("go"), test::assistantWith("", {"A", "B", "C"}), test::resultFor("A", "1"),
          test::resultFor("B", "2"), test::resultFor("C", "3")},
         Json::array({Json{{"role", "user"}, {"content", "go"}},
                      Json{{"role", "assistant"}, {"content", Json::array({toolUse("A"), toolUse("B"), toolUse("C")})}},
                      Json{{"role", "user"}, {"content", Json::array({resultBlock("A", "1"), resultBlock("B", "2"), resultBlock("C", "3")})}}})},
        {"a result after plain user text turns that text into a block",
         {test::assistantWith("", {"A"}), DorvikLlmMessage::user("by the way"), test::resultFor("A", "1")},
         Json::array({Json{{"role", "assistant"}, {"content", Json::array({toolUse("A")})}},
                      Json{{"role", "user"},
                           {"content", Json::array({Json{{"type", "text"}, {"text", "by the way"}}, resultBlock("A", "1")})}}})},
        {"an interrupted result says so and is an error",
         {test::assistantWith("Looking.", {"A"}), interruptedResult("A")},
         Json::array({Json{{"role", "assistant"},
                           {"content", Json::array({Json{{"type", "text"}, {"text", "Looking."}}, toolUse("A")})}},
                      Json{{"role", "user"},
                           {"content", Json::array({Json{{"type", "tool_result"},
                                                         {"tool_use_id", "A"},
                                                         {"content", "No result: this call was interrupted before it finished."},
                                                         {"is_error", true}}})}}})},
        {"an assistant message with only unsigned thinking makes no entry and clears the last entry",
         {DorvikLlmMessage::user("q"),
          std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "t1",
                                             std::vector<MessagePartPtr>{ReasoningPart::make("hmm", anthropicData(Json::object()))}),
          test::resultFor("Z", "late")},
         Json::array({Json{{"role", "user"}, {"content", "q"}},
                      Json{{"role", "user"}, {"content", Json::array({resultBlock("Z", "late")})}}})},
        {"redacted and signed thinking go back, another provider's reasoning and empty text do not",
         {std::make_shared<DorvikLlmMessage>(
             DorvikLlmMessageRole::assistant, "r1",
             std::vector<MessagePartPtr>{ReasoningPart::make("", anthropicData({{"redacted", "opaque"}})),
                                         ReasoningPart::make("mine", anthropicData({{"signature", "s"}})),
                                         ReasoningPart::make("theirs", Json{{"vertex", {{"signature", "v"}}}}),
                                         TextPart::make(""), TextPart::make("Done.")})},
         Json::array({Json{{"role", "assistant"},
                           {"content", Json::array({Json{{"type", "redacted_thinking"}, {"data", "opaque"}},
                                                    Json{{"type", "thinking"}, {"thinking", "mine"}, {"signature", "s"}},
                                                    Json{{"type", "text"}, {"text", "Done."}}})}}})},
        {"media in part order: a WebP image and a PDF document",
         {DorvikLlmMessage::userMedia({MediaPart::make(webp, "image/WebP; q=1"), MediaPart::make("%PDF", "application/pdf")}, "what?")},
         Json::array({Json{{"role", "user"},
                           {"content", Json::array({Json{{"type", "image"},
                                                         {"source", {{"type", "base64"}, {"media_type", "image/webp"}, {"data", webp64}}}},
                                                    Json{{"type", "document"},
                                                         {"source", {{"type", "base64"}, {"media_type", "application/pdf"}, {"data", "JVBERg=="}}}},
                                                    Json{{"type", "text"}, {"text", "what?"}}})}}})},
        {"arguments that are not an object go as an empty input",
         {std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "x", std::vector<MessagePartPtr>{},
                                             std::make_shared<ToolCallList>(ToolCallList{
                                                 test::callOf("A", "find", R"({"q":"Ann"})"), test::callOf("B", "find", "[1]")}))},
         Json::array({Json{{"role", "assistant"},
                           {"content", Json::array({Json{{"type", "tool_use"}, {"id", "A"}, {"name", "find"}, {"input", {{"q", "Ann"}}}},
                                                    Json{{"type", "tool_use"}, {"id", "B"}, {"name", "find"}, {"input", Json::object()}}})}}})},
    };
    for (const Case& c : cases) {
        const Json messages = AnthropicProvider::messagesOf(c.history, [](const std::string&) { return true; });
        EXPECT_EQ(messages, c.expected) << c.name << "\n" << messages.dump();
    }
}

TEST(AnthropicRequest, TheSentTextIsTheBodyAsItsTreeWouldBeDumped)
{
    // The text is written without building the tree; it must be the tree's dump to the byte.
    const auto userMedia = [](std::string text) {
        return DorvikLlmMessage::userMedia({MediaPart::make(QByteArray("\x89PNG\r\n", 6), "image/png")}, std::move(text));
    };
    DorvikLlmMessage::AssistantParts calling;
    calling.content = "Looking \"it\" up.";
    calling.toolCalls = std::make_shared<ToolCallList>(ToolCallList{
        std::make_shared<DorvikLlmToolCall>("A", "report", R"({"q": "caf\u00e9", "n": 2.5})"),
        std::make_shared<DorvikLlmToolCall>("B", "report", "not json")});
    const auto emptyReply = std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "empty",
                                                               std::vector<MessagePartPtr>{TextPart::make("")});
    struct Case
    {
        const char* name;
        std::optional<std::string> effort;
        std::string systemPrompt;
        std::vector<MessagePtr> messages;
    };
    const std::vector<Case> cases = {
        {"one user message", std::nullopt, "", {DorvikLlmMessage::user("hi")}},
        {"results join the user entry before them", "high", "Be \"brief\".\n",
         {DorvikLlmMessage::user("go\x01"), DorvikLlmMessage::assistant(calling), test::resultFor("A", "4\t2"),
          interruptedResult("B"), DorvikLlmMessage::user("Gr\xc3\xbc\xc3\x9f \xe2\x82"), signedAssistant("a1"),
          DorvikLlmMessage::user("more")}},
        {"a user message with media takes the results after it", "minimal", "s",
         {DorvikLlmMessage::user("go"), test::assistantWith("", {"C"}), userMedia("look"), test::resultFor("C"),
          DorvikLlmMessage::user("then")}},
        {"an assistant without blocks makes no entry", "none", "s",
         {DorvikLlmMessage::user("go"), signedAssistant("a2"), emptyReply, DorvikLlmMessage::user("again")}},
    };
    for (const Case& c : cases) {
        auto conversation = DorvikLlmConversation::withSystemPrompt(c.systemPrompt);
        conversation->reasoningEffort = c.effort;
        if (c.effort)
            conversation->addTools({test::namedTool("report")});
        for (const MessagePtr& message : c.messages)
            conversation->addMessage(message);
        // Each from a provider of its own: a body updates what the provider remembers.
        Json tree = testProvider()->buildRequestBody(*conversation);
        tree["stream"] = true;
        EXPECT_EQ(testProvider()->requestText(*conversation), tree.dump(-1, ' ', false, Json::error_handler_t::replace))
            << c.name;
    }
}

TEST(AnthropicRequest, ABuiltRequestPassesHistoryRepairFirst)
{
    // The result that stood after later user text moves up behind its call.
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("go"));
    conversation->addMessage(test::assistantWith("", {"A", "B"}));
    conversation->addMessage(test::resultFor("A", "1"));
    conversation->addMessage(DorvikLlmMessage::user("hurry"));
    const Json messages = testProvider()->buildRequestBody(*conversation)["messages"];
    ASSERT_EQ(messages.size(), 4u) << messages.dump();
    ASSERT_EQ(messages[2]["content"].size(), 2u);
    EXPECT_EQ(messages[2]["content"][1]["tool_use_id"], "B");
    EXPECT_EQ(messages[2]["content"][1]["is_error"], true) << "the missing result was answered as interrupted";
    EXPECT_EQ(messages[3], (Json{{"role", "user"}, {"content", "hurry"}}));
}

TEST(AnthropicRequest, MediaThisFormatCannotCarry)
{
    for (const char* type : {"image/bmp", "audio/mpeg", "audio/wav", "video/mp4"}) {
        auto conversation = DorvikLlmConversation::withSystemPrompt("");
        conversation->addMessage(DorvikLlmMessage::userMedia({MediaPart::make("x", type)}, "look"));
        try {
            (void)testProvider()->buildRequestBody(*conversation);
            ADD_FAILURE() << type << " was mapped";
        } catch (const UnsupportedMediaException& error) {
            EXPECT_EQ(error.provider(), QStringLiteral("anthropic"));
            EXPECT_EQ(error.mimeType(), QString::fromLatin1(type));
            EXPECT_EQ(std::string(error.what()), std::string("UnsupportedMediaException: anthropic cannot send ") + type);
        }
    }
}

TEST(AnthropicRequest, ThinkingGoesStaleAfterCompactionAndAfterAToolChange)
{
    struct Step
    {
        const char* name;
        std::function<void(DorvikLlmConversation&)> change;
        std::vector<std::string> sent;
    };
    auto conversation = std::make_shared<DorvikLlmConversation>("conv-1", "");
    conversation->addMessage(userWithId("u1", "one"));
    conversation->addMessage(signedAssistant("a1"));
    conversation->addMessage(userWithId("u2", "two"));
    const std::vector<Step> steps = {
        {"the first request sends all thinking", [](DorvikLlmConversation&) {}, {"sig-a1"}},
        {"a request that extends the history keeps it",
         [](DorvikLlmConversation& c) {
             c.addMessage(signedAssistant("a2"));
             c.addMessage(userWithId("u3", "three"));
         },
         {"sig-a1", "sig-a2"}},
        {"compaction: every assistant message present loses its thinking",
         [](DorvikLlmConversation& c) { c.messages.front()->isCompacted = true; }, {}},
        {"an assistant message added later keeps its own",
         [](DorvikLlmConversation& c) {
             c.addMessage(signedAssistant("a3"));
             c.addMessage(userWithId("u4", "four"));
         },
         {"sig-a3"}},
        {"the same history again changes nothing", [](DorvikLlmConversation&) {}, {"sig-a3"}},
        {"a tool change makes the thinking then present stale",
         [](DorvikLlmConversation& c) { c.addTools({test::namedTool("report")}); }, {}},
        {"and later thinking is sent again",
         [](DorvikLlmConversation& c) {
             c.addMessage(signedAssistant("a4"));
             c.addMessage(userWithId("u5", "five"));
         },
         {"sig-a4"}},
    };
    const auto provider = testProvider();
    for (const Step& step : steps) {
        step.change(*conversation);
        EXPECT_EQ(sentThinking(provider->buildRequestBody(*conversation)), step.sent) << step.name;
    }
    const std::optional<SentPrefix> record = provider->sentPrefix("conv-1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->staleIds, (std::set<std::string>{"a1", "a2", "a3"}));
    EXPECT_EQ(record->messageIds.front(), "a1") << "the compacted message is not in the context";
    EXPECT_EQ(record->messageIds.size(), 8u);
    const std::string toolsText = provider->buildRequestBody(*conversation)["tools"].dump();
    EXPECT_EQ(provider->sentPrefix("conv-1")->toolsHash, AnthropicProvider::toolsHashOf(toolsText));
}

TEST(AnthropicRequest, AHistoryThatChangesInPlaceIsNoExtension)
{
    auto conversation = std::make_shared<DorvikLlmConversation>("conv-2", "");
    conversation->addMessage(userWithId("u1", "one"));
    conversation->addMessage(signedAssistant("a1"));
    conversation->addMessage(userWithId("u2", "two"));
    const auto provider = testProvider();
    (void)provider->buildRequestBody(*conversation);
    // Same length and more, but the second id changed place.
    std::swap(conversation->messages[0], conversation->messages[2]);
    conversation->addMessage(userWithId("u3", "three"));
    EXPECT_EQ(sentThinking(provider->buildRequestBody(*conversation)), std::vector<std::string>{});
}

TEST(AnthropicRequest, SixtyFiveConversationsForgetTheFirst)
{
    const auto provider = testProvider();
    std::vector<ConversationPtr> conversations;
    for (int i = 0; i < 65; ++i) {
        auto conversation = std::make_shared<DorvikLlmConversation>("c" + std::to_string(i), "");
        conversation->addMessage(userWithId("u1", "one"));
        conversation->addMessage(signedAssistant("a1"));
        conversation->addMessage(userWithId("u2", "two"));
        (void)provider->buildRequestBody(*conversation);
        conversations.push_back(conversation);
    }
    EXPECT_EQ(provider->rememberedConversationCount(), 64u);
    EXPECT_FALSE(provider->sentPrefix("c0"));
    EXPECT_TRUE(provider->sentPrefix("c1"));

    // Both histories are compacted; only the one still remembered notices.
    for (int i : {0, 1})
        conversations[static_cast<std::size_t>(i)]->messages.front()->isCompacted = true;
    EXPECT_EQ(sentThinking(provider->buildRequestBody(*conversations[1])), std::vector<std::string>{});
    EXPECT_EQ(sentThinking(provider->buildRequestBody(*conversations[0])), std::vector<std::string>{"sig-a1"})
        << "a forgotten conversation starts without a stale set";
    EXPECT_EQ(provider->rememberedConversationCount(), 64u);
    EXPECT_FALSE(provider->sentPrefix("c2")) << "re-storing c0 as the newest dropped the oldest, c2";
}

TEST(AnthropicRequest, HeadersByTheKindOfKey)
{
    struct Case
    {
        std::optional<QString> key;
        std::optional<QString> apiKeyHeader;
        std::optional<QString> authorization;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("sk-ant-api03-abc"), QStringLiteral("sk-ant-api03-abc"), std::nullopt},
        {QStringLiteral("eyJhbGciOiJIUzI1NiJ9.session"), std::nullopt, QStringLiteral("Bearer eyJhbGciOiJIUzI1NiJ9.session")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const HttpHeaders headers = testProvider(c.key)->providerHeaders();
        EXPECT_EQ(headers.value("anthropic-version"), QStringLiteral("2023-06-01"));
        EXPECT_EQ(headers.value("anthropic-beta"), QStringLiteral("thinking-binding-controls-2026-08-01"));
        EXPECT_EQ(headers.value("x-api-key"), c.apiKeyHeader);
        EXPECT_EQ(headers.value("authorization"), c.authorization);
    }
    const auto provider = testProvider();
    EXPECT_EQ(provider->endpoint().toString(), QStringLiteral("http://127.0.0.1:1/v1/messages"));
    EXPECT_EQ(provider->name(), QStringLiteral("anthropic"));
}

TEST(AnthropicReply, ToolInputTable)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Json>> calls;
        std::string stop;
        std::vector<std::string> expected;
        FinishReason finish;
    };
    const std::vector<Case> cases = {
        {"input pieces of one object", {toolUse(0, "A", {"{\"q\":", "\"Ann", "\"}"})}, "tool_use", {R"(A find {"q":"Ann"})"},
         FinishReason::toolCalls},
        {"no input pieces", {toolUse(0, "A", {})}, "tool_use", {"A find {}"}, FinishReason::toolCalls},
        {"a missing brace is repaired on end_turn", {toolUse(0, "A", {"{\"q\":\"Ann\""})}, "end_turn", {R"(A find {"q":"Ann"})"},
         FinishReason::stop},
        {"and on tool_use", {toolUse(0, "A", {"{\"q\":\"Ann\""})}, "tool_use", {R"(A find {"q":"Ann"})"}, FinishReason::toolCalls},
        {"a repaired call is dropped on max_tokens, a whole one kept",
         {toolUse(0, "A", {"{\"q\":\"Bo\"}"}), toolUse(1, "B", {"{\"q\":\"Ann\""})}, "max_tokens", {R"(A find {"q":"Bo"})"},
         FinishReason::length},
        {"refusal", {}, "refusal", {}, FinishReason::contentFilter},
    };
    for (const Case& c : cases) {
        std::vector<Json> events{Json{{"type", "message_start"}, {"message", {{"id", "msg_1"}}}}};
        for (const auto& call : c.calls)
            events.insert(events.end(), call.begin(), call.end());
        events.push_back(stopWith(c.stop));
        events.push_back(Json{{"type", "message_stop"}});
        ReadStep step;
        const StepResult reply = step.read(events);
        EXPECT_EQ(callTexts(reply.message()), c.expected) << c.name;
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(c.finish)) << c.name;
        std::size_t callParts = 0;
        for (const MessagePartPtr& part : reply.message()->parts())
            callParts += partAs<ToolCallPart>(part) ? 1 : 0;
        EXPECT_EQ(callParts, c.expected.size()) << c.name << ": the parts hold the same calls";
    }
}

TEST(AnthropicReply, ThinkingSignaturesTextAndUsage)
{
    ReadStep step;
    const StepResult reply = step.read({
        Json{{"type", "message_start"},
             {"message", {{"id", "msg_9"}, {"usage", {{"input_tokens", 10}, {"cache_read_input_tokens", 100},
                                                       {"cache_creation_input_tokens", 5}, {"output_tokens", 1}}}}}},
        Json{{"type", "ping"}},
        blockStart(0, {{"type", "redacted_thinking"}, {"data", "opaque"}}),
        blockStop(0),
        blockStart(1, {{"type", "thinking"}, {"thinking", ""}, {"signature", ""}}),
        blockDelta(1, {{"type", "thinking_delta"}, {"thinking", "Let me "}}),
        blockDelta(1, {{"type", "thinking_delta"}, {"thinking", "see."}}),
        blockDelta(1, {{"type", "signature_delta"}, {"signature", "sig-1"}}),
        blockDelta(7, {{"type", "signature_delta"}, {"signature", "lost"}}),
        blockDelta(7, {{"type", "text_delta"}, {"text", "lost"}}),
        blockStop(1),
        blockStart(2, {{"type", "text"}, {"text", "Hel"}}),
        blockDelta(2, {{"type", "text_delta"}, {"text", "lo."}}),
        blockDelta(2, {{"type", "unknown_delta"}, {"text", "ignored"}}),
        blockDelta(2, {{"type", "text_delta"}}),
        Json{{"type", "content_block_delta"}, {"index", "2"}, {"delta", {{"type", "text_delta"}, {"text", "bad index"}}}},
        blockStop(2),
        stopWith("end_turn"),
        Json{{"type", "message_delta"}, {"delta", Json::object()}, {"usage", {{"output_tokens", 20}}}},
        Json{{"type", "message_stop"}},
    });
    EXPECT_EQ(reply.message()->id(), "msg_9");
    EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::stop))
        << "a message_delta without a stop reason keeps the earlier one";
    const auto& parts = reply.message()->parts();
    ASSERT_EQ(parts.size(), 3u);
    const auto* redacted = partAs<ReasoningPart>(parts[0]);
    ASSERT_NE(redacted, nullptr);
    EXPECT_EQ(redacted->thinking(), "");
    EXPECT_EQ(redacted->metadata(), anthropicData({{"redacted", "opaque"}}));
    const auto* thinking = partAs<ReasoningPart>(parts[1]);
    ASSERT_NE(thinking, nullptr);
    EXPECT_EQ(thinking->thinking(), "Let me see.");
    EXPECT_EQ(thinking->metadata(), anthropicData({{"signature", "sig-1"}}));
    EXPECT_EQ(reply.message()->content(), "Hello.");
    EXPECT_EQ(reply.usage().inputTokens, 115);
    EXPECT_EQ(reply.usage().outputTokens, 20);
    EXPECT_EQ(reply.usage().totalTokens, 135);
    EXPECT_EQ(reply.usage().cacheReadTokens, 100);
    EXPECT_EQ(reply.usage().cacheCreationTokens, 5);
    EXPECT_EQ(reply.usage().reasoningTokens, 0);
    EXPECT_EQ(step.updates, 4) << "each thinking and text delta of a started block publishes, one without text too";
    EXPECT_EQ(step.conversation->messages.size(), 1u);

    // What was read goes back as it came, on the next request.
    auto next = DorvikLlmConversation::withSystemPrompt("");
    next->addMessage(DorvikLlmMessage::user("q"));
    next->addMessage(reply.message());
    next->addMessage(DorvikLlmMessage::user("and?"));
    const Json sent = testProvider()->buildRequestBody(*next)["messages"][1];
    EXPECT_EQ(sent, (Json{{"role", "assistant"},
                          {"content", Json::array({Json{{"type", "redacted_thinking"}, {"data", "opaque"}},
                                                   Json{{"type", "thinking"}, {"thinking", "Let me see."}, {"signature", "sig-1"}},
                                                   Json{{"type", "text"}, {"text", "Hello."}}})}}));
}

TEST(AnthropicReply, AnUnsignedThinkingBlockAndARestartedIndex)
{
    ReadStep step;
    const StepResult reply = step.read({
        blockStart(0, {{"type", "thinking"}, {"thinking", "Unsigned."}, {"signature", ""}}),
        blockStop(0),
        blockStart(1, {{"type", "text"}, {"text", "first"}}),
        blockStart(1, {{"type", "text"}, {"text", "again"}}),
        blockStop(1),
        stopWith("end_turn"),
    });
    const auto& parts = reply.message()->parts();
    ASSERT_EQ(parts.size(), 2u) << "a block started again under its index replaces the first and keeps its place";
    EXPECT_EQ(parts[0]->metadata(), anthropicData(Json::object())) << "the start's empty signature is no signature";
    EXPECT_EQ(reply.message()->content(), "again");

    // Without a signature the API would refuse the block: it is not sent back.
    auto next = DorvikLlmConversation::withSystemPrompt("");
    next->addMessage(DorvikLlmMessage::user("q"));
    next->addMessage(reply.message());
    next->addMessage(DorvikLlmMessage::user("and?"));
    EXPECT_EQ(testProvider()->buildRequestBody(*next)["messages"][1]["content"],
              Json::array({Json{{"type", "text"}, {"text", "again"}}}));
}

TEST(AnthropicReply, WithoutMessageStartOneIdServesTheWholeStep)
{
    ReadStep step;
    std::vector<Json> events{blockStart(0, {{"type", "text"}, {"text", ""}}), blockDelta(0, {{"type", "text_delta"}, {"text", "a"}}),
                             blockDelta(0, {{"type", "text_delta"}, {"text", "b"}}), blockStop(0)};
    const std::vector<Json> call = toolUse(1, "A", {"{}"});
    events.insert(events.end(), call.begin(), call.end());
    events.push_back(stopWith("tool_use"));
    const StepResult reply = step.read(events);
    ASSERT_EQ(step.publishedIds.size(), 3u) << "two text deltas and the finished call";
    EXPECT_EQ(step.publishedIds[0].rfind("msg_", 0), 0u) << step.publishedIds[0];
    EXPECT_GT(step.publishedIds[0].size(), 10u);
    EXPECT_EQ(step.publishedIds[1], step.publishedIds[0]);
    EXPECT_EQ(step.publishedIds[2], step.publishedIds[0]);
    EXPECT_EQ(reply.message()->id(), step.publishedIds[0]);
    EXPECT_EQ(step.conversation->messages.size(), 1u);
}

TEST(AnthropicReply, ErrorEventsMissingStopAndCancels)
{
    const Json error{{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}};
    {
        ReadStep step;
        try {
            step.read({stopWith("end_turn"), error});
            ADD_FAILURE() << "the error event was not raised";
        } catch (const ProviderException& failure) {
            EXPECT_EQ(failure.statusCode(), 500);
            EXPECT_EQ(failure.message(), QStringLiteral("Model error (500)"));
            EXPECT_EQ(failure.body(), QString::fromStdString(error["error"].dump()));
        }
    }
    {
        ReadStep step;
        try {
            step.read({blockStart(0, {{"type", "text"}, {"text", "cut"}})}, 200);
            ADD_FAILURE() << "a stream without a stop reason was taken";
        } catch (const StreamInterruptedException& failure) {
            EXPECT_EQ(failure.statusCode(), 200);
        }
    }
    {
        ReadStep step;
        step.conversation->cancelSignal()->cancel();
        const StepResult reply =
            step.read({blockStart(0, {{"type", "text"}, {"text", ""}}), blockDelta(0, {{"type", "text_delta"}, {"text", "part"}}), error});
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::unknown));
        EXPECT_EQ(reply.message()->content(), "part");
    }
    {
        // Not JSON and not an object: skipped, the stream goes on.
        AnthropicReplyReader reader(DorvikLlmConversation::withSystemPrompt(""), {});
        reader.onSseEvent(QStringLiteral("not json"));
        reader.onSseEvent(QStringLiteral("[1,2]"));
        reader.onSseEvent(QString::fromStdString(stopWith("end_turn").dump()));
        EXPECT_EQ(finishReasonName(reader.finish(StreamResult{200, {}}).finishReason()), finishReasonName(FinishReason::stop));
    }
}

} // namespace anthropic_provider_test
} // namespace pellum::dorvik
