/*
 * Checks the two directions of the chat-completions format: the JSON that OpenAiProvider writes
 * for a conversation, and the reply that OpenAiReplyReader assembles from streamed chunks. The
 * request tests build a conversation and compare the output of buildRequestBody or requestText,
 * without calling the model. The reply tests push literal payloads through ReadStep, which ties
 * one reader to one conversation, so that what was published on the way can be compared with the
 * final result. Where cases differ only in their data they sit in a table, and the case name goes
 * into the failure message.
 */
#include "DorvikFixtures.h"

#include "core/async/CancelSignal.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {
using utils::JsonParameterType;
using utils::JsonSchema;

namespace {

// Lists the keys in iteration order, so comparing with an expected vector checks the order of the
// keys as well as their presence.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// With std::nullopt as the name, the provider fills in "response_schema". The strict flag is only
// a wish: the provider still sends false when the schema has an optional property.
LlmProvider::CallOptions replyFormat(JsonSchema schema, std::optional<QString> name, bool strict)
{
    LlmProvider::CallOptions options;
    options.responseFormat = std::move(schema);
    options.responseFormatName = std::move(name);
    options.strictResponseSchema = strict;
    return options;
}

// The base URL already ends in /v1, and endpoint() appends /chat/completions to it. The key comes
// back in the authorization header behind "Bearer ".
OpenAiProvider testProvider()
{
    return OpenAiProvider(ProviderContext{}, LanguageModel{QStringLiteral("gpt-test")},
                          QStringLiteral("http://127.0.0.1:1/v1"), QStringLiteral("sk-test"));
}

JsonSchema openSchemaWith(std::vector<utils::JsonSchemaProperty> properties)
{
    return JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(std::move(properties)));
}

// Required is a flag on the property's own schema, not a list kept by the enclosing object. That
// is why the same string type needs a second helper for the optional form.
JsonSchema requiredText()
{
    return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired());
}

JsonSchema optionalText()
{
    return JsonSchema(JsonParameterType::String);
}

// The media part comes before the text, and the expected content lists below rely on that order.
MessagePtr userWithMedia(QByteArray data, std::string mimeType, std::string text)
{
    return DorvikLlmMessage::userMedia({MediaPart::make(std::move(data), std::move(mimeType))}, std::move(text));
}

// One step read from \a events (each one event payload), the stream ending with \a status.
struct ReadStep
{
    // Shared with the reader, which publishes the growing reply here. The system prompt is no
    // entry of messages, so the list starts empty and holds just the reply after a step.
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("");
    int updates = 0;
    // One entry per publication, in order, so a test can see whether the id changed while the
    // reply was growing.
    std::vector<std::string> publishedIds;

    // Feeds the events in order and then closes the stream. Nothing is caught here, so an
    // exception raised by an event or by finish() reaches the test.
    StepResult read(const std::vector<std::string>& events, int status = 200)
    {
        // The callback reads messages.back(), so it depends on the reader putting the partial
        // message into the conversation before it reports an update.
        OpenAiReplyReader reader(conversation, [this] {
            ++updates;
            publishedIds.push_back(conversation->messages.back()->id());
        });
        for (const std::string& event : events)
            reader.onSseEvent(QString::fromStdString(event));
        return reader.finish(StreamResult{status, {}});
    }
};

// Carries both reasoning and text, so a request built from it shows which of the two is sent.
MessagePtr thinkingAssistant()
{
    DorvikLlmMessage::AssistantParts parts;
    parts.reasoning = "Let me think.";
    parts.content = "Here it is.";
    return DorvikLlmMessage::assistant(std::move(parts));
}

// Flattens each call to "id name arguments", for example A find {"q":"x"}. The arguments are the
// stored text, not a parsed value, so a difference in spacing counts as a mismatch.
std::vector<std::string> callTexts(const MessagePtr& message)
{
    std::vector<std::string> texts;
    for (const ToolCallPtr& call : message->toolCalls())
        texts.push_back(call->id + " " + call->name + " " + call->argumentsText);
    return texts;
}

} // namespace

// Compares the smallest request with one that sets every optional part used here. Absent parts
// must leave no key behind, not even a null one, so the small body has exactly two keys.
TEST(OpenAiRequest, KeysInOrderAndTheSystemMessageFirstEvenWhenEmpty)
{
    const OpenAiProvider provider = testProvider();
    auto bare = DorvikLlmConversation::withSystemPrompt("");
    bare->addMessage(DorvikLlmMessage::user("hi"));
    const Json plain = provider.buildRequestBody(*bare);
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"model", "messages"})) << "no tools, no effort";
    EXPECT_EQ(plain["messages"][0], (Json{{"role", "system"}, {"content", ""}}));
    EXPECT_EQ(plain["messages"][1], (Json{{"role", "user"}, {"content", "hi"}})) << "a text-only user sends plain text";

    auto full = DorvikLlmConversation::withSystemPrompt("Be brief.");
    full->reasoningEffort = "low";
    full->addTools({test::namedTool("report")});
    full->addMessage(DorvikLlmMessage::user("hi"));
    const auto format = replyFormat(openSchemaWith({{"valid", requiredText()}}), std::nullopt, false);
    // Parsed back from the text to be sent, because stream and stream_options appear only there;
    // buildRequestBody leaves them out, as the two keys of the plain body show.
    const Json body = Json::parse(provider.requestText(*full, format));
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"model", "reasoning_effort", "messages", "tools", "response_format",
                                                      "stream", "stream_options"}));
    EXPECT_EQ(body["model"], "gpt-test");
    EXPECT_EQ(body["reasoning_effort"], "low");
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["stream_options"], (Json{{"include_usage", true}}));
    EXPECT_EQ(body["response_format"]["json_schema"]["name"], "response_schema");
    EXPECT_EQ(body["tools"][0], (Json{{"type", "function"},
                                       {"function", {{"name", "report"}, {"description", "A tool for tests."}, {"strict", true}}}}))
        << "a tool without schema has no parameters and nothing against strict";
    EXPECT_EQ(provider.endpoint().toString(), QStringLiteral("http://127.0.0.1:1/v1/chat/completions"));
    EXPECT_EQ(provider.name(), QStringLiteral("openai"));
    EXPECT_EQ(provider.providerHeaders().value(QStringLiteral("authorization")), QStringLiteral("Bearer sk-test"));
}

// Each row puts a single message into an otherwise valid conversation and compares only the JSON
// of that message. The loop adds whatever neighbours the message needs to survive history repair.
TEST(OpenAiRequest, MessageTable)
{
    // The length is given explicitly: one byte 0x89, three letters, CR and LF make 6.
    const QByteArray png("\x89PNG\r\n", 6);
    const std::string png64 = png.toBase64().toStdString();
    struct Case
    {
        const char* name;
        MessagePtr message;
        Json expected;
    };
    // Images and PDFs travel as base64 inside a data URL, audio as bare base64 beside a format
    // name. "ID3" has three bytes and becomes "SUQz" without padding, while "RIFF" has four and
    // becomes "UklGRg==". The type "Audio/MPEG; codecs=mp3" has to match despite its capitals and
    // its parameter, and yields the format "mp3".
    const std::vector<Case> cases = {
        {"PNG plus text: a list in part order", userWithMedia(png, "image/png", "what is it?"),
         Json{{"role", "user"},
              {"content", Json::array({Json{{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64," + png64}}}},
                                       Json{{"type", "text"}, {"text", "what is it?"}}})}}},
        {"capitals and a parameter in an audio type", userWithMedia("ID3", "Audio/MPEG; codecs=mp3", "listen"),
         Json{{"role", "user"},
              {"content", Json::array({Json{{"type", "input_audio"}, {"input_audio", {{"data", "SUQz"}, {"format", "mp3"}}}},
                                       Json{{"type", "text"}, {"text", "listen"}}})}}},
        {"wav audio", userWithMedia("RIFF", "audio/wav", "x"),
         Json{{"role", "user"},
              {"content", Json::array({Json{{"type", "input_audio"}, {"input_audio", {{"data", "UklGRg=="}, {"format", "wav"}}}},
                                       Json{{"type", "text"}, {"text", "x"}}})}}},
        {"a PDF", userWithMedia("%PDF", "application/pdf", "read"),
         Json{{"role", "user"},
              {"content", Json::array({Json{{"type", "file"},
                                            {"file", {{"filename", "document.pdf"}, {"file_data", "data:application/pdf;base64,JVBERg=="}}}},
                                       Json{{"type", "text"}, {"text", "read"}}})}}},
        {"an assistant without text has no content key", test::assistantWith("", {"A"}),
         Json{{"role", "assistant"},
              {"tool_calls", Json::array({Json{{"id", "A"}, {"type", "function"}, {"function", {{"name", "tool_A"}, {"arguments", "{}"}}}}})}}},
        {"earlier reasoning is not sent back", thinkingAssistant(),
         Json{{"role", "assistant"}, {"content", "Here it is."}}},
        {"a tool result", test::resultFor("A", "42"), Json{{"role", "tool"}, {"tool_call_id", "A"}, {"name", "tool_A"}, {"content", "42"}}},
    };
    const OpenAiProvider provider = testProvider();
    for (const Case& c : cases) {
        auto conversation = DorvikLlmConversation::withSystemPrompt("s");
        conversation->addMessage(DorvikLlmMessage::user("start"));
        // History repair drops calls without results and text-only replies ending the list.
        const bool needsResult = c.message->role() == DorvikLlmMessageRole::assistant && c.message->hasToolCalls();
        const bool needsFollowUp = c.message->role() == DorvikLlmMessageRole::assistant && !c.message->hasToolCalls();
        // A tool result answers a call, so the call with id A has to stand before it.
        const bool needsCall = c.message->role() == DorvikLlmMessageRole::tool;
        if (needsCall)
            conversation->addMessage(test::assistantWith("", {"A"}));
        conversation->addMessage(c.message);
        if (needsResult)
            conversation->addMessage(test::resultFor("A"));
        if (needsFollowUp)
            conversation->addMessage(DorvikLlmMessage::user("thanks"));
        const Json messages = provider.buildRequestBody(*conversation)["messages"];
        // Index 0 is the system message and 1 the user's "start", so the row's message is at 2.
        // The call placed before a tool result moves it to 3.
        const std::size_t at = needsCall ? 3 : 2;
        // Stops the test before the index is used, since reading past the end of a const JSON
        // array is undefined.
        ASSERT_GT(messages.size(), at) << c.name;
        EXPECT_EQ(messages[at], c.expected) << c.name << "\n" << messages[at].dump();
    }
}

// The exception has to come out of building the body itself, which is the step before any
// transfer. It must name the provider and the media type, so the caller can tell what was refused.
TEST(OpenAiRequest, UnsupportedMediaIsRefusedBeforeAnythingIsSent)
{
    for (const char* type : {"audio/ogg", "video/mp4", "text/plain"}) {
        auto conversation = DorvikLlmConversation::withSystemPrompt("");
        // The type is wrapped in noise: "audio/ogg" is passed as " audio/ogg; x=1". The error is
        // expected to report the bare "audio/ogg", so the blank and the parameter must be gone by
        // then.
        conversation->addMessage(userWithMedia("x", std::string(" ") + type + "; x=1", "hear"));
        try {
            (void)testProvider().buildRequestBody(*conversation);
            // Reached only when no exception was thrown. One of another type is not caught here
            // and fails the test by itself.
            ADD_FAILURE() << type << " was mapped";
        } catch (const UnsupportedMediaException& error) {
            EXPECT_EQ(error.provider(), QStringLiteral("openai"));
            EXPECT_EQ(error.mimeType(), QString::fromLatin1(type));
            EXPECT_NE(std::string(error.what()).find(type), std::string::npos);
        }
    }
}

// A signature can be stored in two ways, and both must be written as extra_content on the very
// call they belong to. A call without a signature must not get the key at all.
TEST(OpenAiRequest, ThoughtSignaturesGoBackOnTheirCalls)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(DorvikLlmMessage::user("go"));
    // As the Gemini format records them: a "vertex" signature before the call it belongs to.
    DorvikLlmMessage::AssistantParts recorded;
    recorded.toolCalls = std::make_shared<ToolCallList>(ToolCallList{test::callOf("A", "report"), test::callOf("B", "report")});
    // Keyed by the call id, so only B has a signature and A, in the same message, has none.
    recorded.toolCallSignatures.emplace("B", ReasoningMetadata{"sig-b", "B"});
    conversation->addMessage(DorvikLlmMessage::assistant(recorded));
    conversation->addMessage(test::resultFor("A"));
    conversation->addMessage(test::resultFor("B"));
    // As this format receives them: the call's own extra content.
    DorvikLlmMessage::AssistantParts arrived;
    // Here the signature is already in the shape of the wire format and must come out unchanged.
    auto withExtra = std::make_shared<DorvikLlmToolCall>("C", "report", "{}", Json{{"google", {{"thought_signature", "sig-c"}}}});
    arrived.toolCalls = std::make_shared<ToolCallList>(ToolCallList{withExtra});
    conversation->addMessage(DorvikLlmMessage::assistant(arrived));
    conversation->addMessage(test::resultFor("C"));

    const Json messages = testProvider().buildRequestBody(*conversation)["messages"];
    // The system message, "go", the calls A and B, their two results, call C and its result make
    // 7. The recorded calls are therefore at index 2 and the arrived one at index 5.
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_FALSE(messages[2]["tool_calls"][0].contains("extra_content")) << messages[2].dump();
    EXPECT_EQ(messages[2]["tool_calls"][1]["extra_content"], (Json{{"google", {{"thought_signature", "sig-b"}}}}));
    EXPECT_EQ(messages[5]["tool_calls"][0]["extra_content"], (Json{{"google", {{"thought_signature", "sig-c"}}}}));
}

TEST(OpenAiRequest, TheSentTextIsTheBodyAsItsTreeWouldBeDumped)
{
    // The text is written without building the tree; it must be the tree's dump to the byte.
    const auto reply = [](std::string text) {
        DorvikLlmMessage::AssistantParts parts;
        parts.content = std::move(text);
        return DorvikLlmMessage::assistant(std::move(parts));
    };
    const auto conversationOf = [](std::vector<MessagePtr> messages) {
        // The quotes, the line break and the tab all need escaping in JSON, so each conversation
        // exercises that in its first message.
        auto conversation = DorvikLlmConversation::withSystemPrompt("Be \"brief\".\n\tThanks");
        for (MessagePtr& message : messages)
            conversation->addMessage(std::move(message));
        return conversation;
    };
    DorvikLlmMessage::AssistantParts recorded;
    recorded.content = "calling";
    recorded.toolCalls = std::make_shared<ToolCallList>(ToolCallList{test::callOf("A", "report"), test::callOf("B", "report")});
    recorded.toolCallSignatures.emplace("B", ReasoningMetadata{"sig-b", "B"});
    DorvikLlmMessage::AssistantParts arrived;
    arrived.toolCalls = std::make_shared<ToolCallList>(ToolCallList{std::make_shared<DorvikLlmToolCall>(
        "C", "report", R"({"q":"caf\u00e9"})", Json{{"google", {{"thought_signature", "sig-c"}}}})});
    // The rows cover plain text, a media list, calls with both kinds of signature, and repaired
    // history. The third also holds a control byte in a tool result, a four-byte UTF-8 character
    // and a sequence cut off after two of its three bytes, where a hand-written serializer could
    // easily differ from the library.
    const std::vector<ConversationPtr> conversations = {
        conversationOf({DorvikLlmMessage::user("hi")}),
        conversationOf({userWithMedia(QByteArray("\x89PNG\r\n", 6), "image/png", "what is it?"),
                        reply("A flat."), DorvikLlmMessage::user("thanks")}),
        conversationOf({DorvikLlmMessage::user("go"), DorvikLlmMessage::assistant(recorded), test::resultFor("A", "4\x01 2"),
                        test::resultFor("B"), DorvikLlmMessage::assistant(arrived), test::resultFor("C"),
                        thinkingAssistant(), DorvikLlmMessage::user("Gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80, broken \xe2\x82")}),
        // Repaired on the way: the missing result is added, the trailing reply dropped.
        conversationOf({DorvikLlmMessage::user("go"), test::assistantWith("", {"Z"}), DorvikLlmMessage::user("next"),
                        reply("last")}),
    };
    const OpenAiProvider provider = testProvider();
    // Each conversation is written once without options and once with a named strict format. Its
    // "note" property is optional, so strict goes out as false there.
    const std::vector<LlmProvider::CallOptions> options = {
        {}, replyFormat(openSchemaWith({{"valid", requiredText()}, {"note", optionalText()}}), QStringLiteral("check"), true)};
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        for (const LlmProvider::CallOptions& option : options) {
            const ConversationPtr& conversation = conversations[i];
            // Runs once per option, so addTools receives the same tool twice. Tree and text are
            // both built afterwards from the same conversation, so the comparison does not depend
            // on how that is handled.
            if (i == 2) {
                conversation->reasoningEffort = "low";
                conversation->addTools({test::namedTool("report")});
            }
            // The two streaming keys belong only to the sent text. They are added here after
            // everything else, which is also where requestText writes them.
            Json tree = provider.buildRequestBody(*conversation, option);
            tree["stream"] = true;
            tree["stream_options"] = Json{{"include_usage", true}};
            // Indent -1 gives the compact form on one line, and false keeps non-ASCII characters
            // as UTF-8. The replace handler substitutes U+FFFD for invalid UTF-8; the default
            // handler would throw on the cut-off sequence in the third conversation.
            EXPECT_EQ(provider.requestText(*conversation, option), tree.dump(-1, ' ', false, Json::error_handler_t::replace))
                << "conversation " << i << (option.responseFormat ? " with a reply format" : "");
        }
    }
}

// The strict value sent is true only if strict was asked for and every property is required.
// "find" has an optional n and gets false, "all_required" gets true, and "plain" gets false
// because its options decline it. The same rule is then checked for reply formats.
TEST(OpenAiRequest, StrictOnlyForSchemasThatKeepTheStrictRules)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    DorvikLlmTool::Options loose;
    loose.strict = false;
    conversation->addTools({test::namedTool("find", {{"q", requiredText()}, {"n", optionalText()}}),
                            test::namedTool("all_required", {{"q", requiredText()}}),
                            DorvikLlmTool("plain", "d", test::namedTool("x").handler(), loose)});
    conversation->addMessage(DorvikLlmMessage::user("hi"));
    const OpenAiProvider provider = testProvider();
    const Json tools = provider.buildRequestBody(*conversation)["tools"];
    EXPECT_EQ(tools[0]["function"]["strict"], false) << "an optional property";
    EXPECT_EQ(tools[1]["function"]["strict"], true) << tools[1].dump();
    EXPECT_EQ(tools[2]["function"]["strict"], false) << "not asked";
    EXPECT_TRUE(tools[0]["function"].contains("parameters"));

    // The drafting reply format asks for strict with an optional "content".
    const auto drafting = replyFormat(openSchemaWith({{"valid", JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withRequired())},
                                                     {"content", optionalText()}}),
                                      QStringLiteral("draft_message_response"), true);
    // The options belong to a single call, so one conversation can serve both reply formats.
    const Json format = provider.buildRequestBody(*conversation, drafting)["response_format"];
    EXPECT_EQ(keysOf(format["json_schema"]), (std::vector<std::string>{"name", "schema", "strict"}));
    EXPECT_EQ(format["json_schema"]["name"], "draft_message_response");
    EXPECT_EQ(format["json_schema"]["strict"], false);
    // The counterpart to the drafting format: its only property is required, so the strict wish is
    // granted.
    const auto closed = replyFormat(openSchemaWith({{"valid", requiredText()}}), std::nullopt, true);
    EXPECT_EQ(provider.buildRequestBody(*conversation, closed)["response_format"]["json_schema"]["strict"], true);
}

// Each row streams its payloads through a reader and checks finish reason, calls and text. The
// rows pin down how pieces are joined and what becomes of incomplete or odd input.
TEST(OpenAiReply, StreamTable)
{
    // Spliced into the last row between two literals: the first ends with a comma inside the call
    // object, and the text after the splice closes that object and everything around it.
    const std::string sig = R"("extra_content":{"google":{"thought_signature":"s1"}})";
    struct Case
    {
        const char* name;
        std::vector<std::string> events;
        FinishReason finish;
        // In the form callTexts gives, in call order.
        std::vector<std::string> calls;
        // std::nullopt means that the message has no text at all, which is not the same as an
        // empty string.
        std::optional<std::string> content;
    };
    // Pieces are joined by index: for index 0, {"q" and :"x"} become {"q":"x"}, though a piece of
    // index 1 came between. A call that never gets an id is dropped, and missing arguments become
    // {}. The cut-off {"q": "Ann is closed and rewritten as {"q":"Ann"}. In the row with a wrong
    // kind, "a" is read before the string index spoils its chunk, the array payload adds nothing,
    // and "b" follows, giving "ab".
    const std::vector<Case> cases = {
        {"interleaved calls by index",
         {R"({"id":"c1","choices":[{"delta":{"tool_calls":[{"index":0,"id":"A","function":{"name":"find","arguments":"{\"q\""}}]}}]})",
          R"({"id":"c1","choices":[{"delta":{"tool_calls":[{"index":1,"id":"B","function":{"name":"report","arguments":"{\"ok\""}}]}}]})",
          R"({"id":"c1","choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":":\"x\"}"}}]}}]})",
          R"({"id":"c1","choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":":true}"}}]}}]})",
          R"({"id":"c1","choices":[{"delta":{},"finish_reason":"tool_calls"}]})"},
         FinishReason::toolCalls, {R"(A find {"q":"x"})", R"(B report {"ok":true})"}, std::nullopt},
        {"a function without arguments, and a call without id",
         {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"A","function":{"name":"finish"}}]}}]})",
          R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"name":"lost","arguments":"{}"}}]}}]})",
          R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"},
         FinishReason::toolCalls, {"A finish {}"}, std::nullopt},
        {"truncated arguments are repaired",
         {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"A","function":{"name":"find","arguments":"{\"q\": \"Ann"}}]}}]})",
          R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"},
         FinishReason::toolCalls, {R"(A find {"q":"Ann"})"}, std::nullopt},
        {"stop with a call",
         {R"({"choices":[{"delta":{"content":"Calling.","tool_calls":[{"index":0,"id":"A","function":{"name":"find","arguments":"{}"}}]},"finish_reason":null}]})",
          R"({"choices":[{"delta":{"content":null},"finish_reason":"stop"}]})"},
         FinishReason::stop, {"A find {}"}, "Calling."},
        {"stop without a call", {R"({"choices":[{"delta":{"content":"Hel"}}]})", R"({"choices":[{"delta":{"content":"lo"},"finish_reason":"stop"}]})"},
         FinishReason::stop, {}, "Hello"},
        {"a plain refusal ends as a content filter with its text",
         {R"({"choices":[{"delta":{"refusal":"I can't "}}]})", R"({"choices":[{"delta":{"refusal":"help with that."},"finish_reason":"stop"}]})"},
         FinishReason::contentFilter, {}, "I can't help with that."},
        {"a refusal with content_filter",
         {R"({"choices":[{"delta":{"refusal":"No."},"finish_reason":"content_filter"}]})"}, FinishReason::contentFilter, {}, std::nullopt},
        {"length", {R"({"choices":[{"delta":{"content":"cut"},"finish_reason":"length"}]})"}, FinishReason::length, {}, "cut"},
        {"a chunk with a field of the wrong kind is read up to it",
         {R"({"choices":[{"delta":{"content":"a","tool_calls":[{"index":"0","id":"A","function":{"name":"f"}}]}}]})",
          R"(["not", "an object"])",
          R"({"choices":[{"delta":{"content":"b"},"finish_reason":"stop"}]})"},
         FinishReason::stop, {}, "ab"},
        {"a signature arrived as extra content",
         {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"A","function":{"name":"find","arguments":"{}"},)" + sig + "}]}}]}",
          R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"},
         FinishReason::toolCalls, {"A find {}"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new step for each row, so no text, id or call carries over from the row before.
        ReadStep step;
        const StepResult reply = step.read(c.events);
        // Comparing names instead of enum values makes a mismatch readable in the output.
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(c.finish)) << c.name;
        EXPECT_EQ(callTexts(reply.message()), c.calls) << c.name;
        EXPECT_EQ(reply.message()->content(), c.content) << c.name;
        EXPECT_FALSE(reply.finishMessage()) << c.name << ": a refusal is never retried as a malformed call";
    }
}

// Follows one complete reply through the reader: reasoning, text, a signed call in two pieces, the
// finish reason, and then the token counts. The usage chunk comes after the finish reason and has
// no choices, so the reader must go on reading once the finish is known.
TEST(OpenAiReply, ReasoningTextSignaturesUsageAndOneStableId)
{
    ReadStep step;
    const StepResult reply = step.read({
        R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"role":"assistant","reasoning_content":"th"}}]})",
        R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"reasoning_content":"ink"}}]})",
        R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"content":"Hel"}}]})",
        R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"report","arguments":""},"extra_content":{"google":{"thought_signature":"s1"}}}]}}]})",
        R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"{\"outcome\":\"done\"}"}}]}}]})",
        R"({"id":"chatcmpl-1","choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})",
        R"({"id":"chatcmpl-1","choices":[],"usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":15,"prompt_tokens_details":{"cached_tokens":2},"completion_tokens_details":{"reasoning_tokens":1}}})",
    });
    EXPECT_EQ(step.updates, 6) << "one publication per chunk with a choice; the usage-only chunk publishes nothing";
    EXPECT_EQ(step.conversation->messages.size(), 1u) << "each publication replaced the last";
    EXPECT_EQ(step.publishedIds, std::vector<std::string>(6, "chatcmpl-1"));
    EXPECT_EQ(reply.message()->id(), "chatcmpl-1");
    EXPECT_EQ(reply.message()->reasoning(), "think");
    EXPECT_EQ(reply.message()->content(), "Hel");
    EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::toolCalls));
    // The cached and reasoning counts come from the nested details objects. No field of the chunk
    // tells of cache creation, so that count stays 0.
    EXPECT_EQ(reply.usage().inputTokens, 10);
    EXPECT_EQ(reply.usage().outputTokens, 5);
    EXPECT_EQ(reply.usage().totalTokens, 15);
    EXPECT_EQ(reply.usage().cacheReadTokens, 2);
    EXPECT_EQ(reply.usage().reasoningTokens, 1);
    EXPECT_EQ(reply.usage().cacheCreationTokens, 0);
    const ToolCallList calls = reply.message()->toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The first piece had empty arguments. They must not be turned into {} early, or the text
    // arriving later would be appended to it.
    EXPECT_EQ(calls[0]->argumentsText, R"({"outcome":"done"})");
    EXPECT_EQ(calls[0]->extraContent, (Json{{"google", {{"thought_signature", "s1"}}}}));
    // The signature also stands as a "vertex" part right before its call.
    const auto& parts = reply.message()->parts();
    std::size_t callAt = 0;
    while (callAt < parts.size() && !partAs<ToolCallPart>(parts[callAt]))
        ++callAt;
    // The carrier is looked up at callAt - 1, and with an unsigned 0 that would wrap around. The
    // next assertion rules out that the loop ran to the end without finding a call.
    ASSERT_GT(callAt, 0u);
    ASSERT_LT(callAt, parts.size());
    // partAs yields null for a part of another kind, so this also checks that the neighbour is a
    // reasoning part.
    const auto* carrier = partAs<ReasoningPart>(parts[callAt - 1]);
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(carrier->metadataOf(kVertexProviderKey), nullptr);
    EXPECT_EQ((*carrier->metadataOf(kVertexProviderKey))["signature"], "s1");
}

// When no chunk brings an id, one is generated once and kept. A new one for each chunk would make
// the publications look like separate messages.
TEST(OpenAiReply, WithoutIdOneUuidServesTheWholeStepAndWithoutUsageAllIsZero)
{
    ReadStep step;
    const StepResult reply = step.read({R"({"choices":[{"delta":{"content":"a"}}]})", R"({"choices":[{"delta":{"content":"b"}}]})",
                                         R"({"choices":[{"delta":{},"finish_reason":"stop"}]})"});
    ASSERT_EQ(step.publishedIds.size(), 3u);
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(step.publishedIds[0].size(), 36u);
    EXPECT_EQ(step.publishedIds[1], step.publishedIds[0]);
    EXPECT_EQ(step.publishedIds[2], step.publishedIds[0]);
    EXPECT_EQ(reply.message()->id(), step.publishedIds[0]);
    EXPECT_EQ(reply.usage(), DorvikLlmUsageDetails{});
}

// Three ways for a stream to end badly, each in its own scope with a new ReadStep. An error event
// raises, a missing finish reason raises, and a cancel turns both into an ordinary partial result.
TEST(OpenAiReply, ErrorEventsMissingFinishAndCancels)
{
    const std::string error = R"({"type":"error","status":429,"error":"slow down"})";
    {
        ReadStep step;
        try {
            // The finish reason "stop" has already arrived here, yet the error event after it
            // still has to raise.
            step.read({R"({"choices":[{"delta":{"content":"a"},"finish_reason":"stop"}]})", error});
            ADD_FAILURE() << "the error event was not raised";
        } catch (const ProviderException& failure) {
            // The event's status becomes the status code and part of the message, while its
            // "error" text is kept apart as the body.
            EXPECT_EQ(failure.statusCode(), 429);
            EXPECT_EQ(failure.message(), QStringLiteral("Model error (429)"));
            EXPECT_EQ(failure.body(), QStringLiteral("slow down"));
        }
    }
    {
        ReadStep step;
        // Status 200 alone does not make a reply complete: without a finish reason the stream
        // counts as cut off.
        EXPECT_THROW(step.read({R"({"choices":[{"delta":{"content":"a"}}]})"}), StreamInterruptedException);
    }
    {
        ReadStep step;
        // Cancelled before the first event. The text still gets into the message, the error event
        // no longer throws, and the finish reason that never came is reported as unknown.
        step.conversation->cancelSignal()->cancel();
        const StepResult reply = step.read({R"({"choices":[{"delta":{"content":"partial"}}]})", error});
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::unknown));
        EXPECT_EQ(reply.message()->content(), "partial");
    }
}

} // namespace pellum::dorvik
