/*
 * Pins down how VertexProvider turns a conversation into a streamGenerateContent request, and how
 * VertexReplyReader turns streamed chunks into one message. Request tests build a conversation and
 * compare endpoint, headers and JSON with literal expectations. Reply tests feed chunks through
 * test::ReplyStep and inspect the StepResult it returns. Two of them put that message into a new
 * conversation and build the next request from it, because a thought signature received in a reply
 * has to go back on the right part.
 */
#include "DorvikFixtures.h"

#include "core/async/CancelSignal.h"
#include "services/dorvik/inference/LlmHttpClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/providers/VertexProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {
using utils::JsonParameterType;
using utils::JsonSchema;

namespace vertex_provider_test {

using test::keysOf;

// The default base is not the public one, so the path names the publisher. The fixed token becomes
// the bearer credential checked below.
VertexProvider providerFor(const QString& model, const QString& base = QStringLiteral("https://proxy.example/functions/v1"))
{
    return VertexProvider(ProviderContext{}, LanguageModel{model}, base, QStringLiteral("token"));
}

// Signatures are filed under the provider's own key. The provider reads "vertex" only, so
// reasoning stored under another key brings no signature.
Json vertexSignature(const std::string& signature)
{
    return Json{{"vertex", {{"signature", signature}}}};
}

using ReadStep = test::ReplyStep<VertexReplyReader>;

// Builds one streamed chunk with a single candidate. Without a finish reason the member is left
// out, not set to null, so the chunk counts as one in the middle of a reply. The index tells
// parallel candidates apart.
Json chunkOf(Json parts, std::optional<std::string> finish = std::nullopt, int index = 0)
{
    Json candidate{{"index", index}, {"content", {{"role", "model"}, {"parts", std::move(parts)}}}};
    if (finish)
        candidate["finishReason"] = *finish;
    // Json::array says that a list is meant; from plain braces the library would have to work out
    // whether an object or an array is wanted.
    return Json{{"candidates", Json::array({std::move(candidate)})}};
}


TEST(VertexRequest, ModelsAndPathsPerBase)
{
    struct Case
    {
        QString model;
        QString base;
        QString url;
    };
    // The part before the first slash is the publisher, and google is used when there is none.
    // Anything after a second slash is dropped, so "meta/llama-4/extra" asks for llama-4. The
    // public API has no publisher segment, so "google/gemini-3-pro" shrinks to the bare model
    // there.
    const std::vector<Case> cases = {
        {"anthropic/claude-x", "https://p.example/functions/v1", "https://p.example/functions/v1/anthropic/models/claude-x:streamGenerateContent"},
        {"gemini-2.5-flash", "https://p.example/functions/v1", "https://p.example/functions/v1/google/models/gemini-2.5-flash:streamGenerateContent"},
        {"meta/llama-4/extra", "https://p.example/functions/v1", "https://p.example/functions/v1/meta/models/llama-4:streamGenerateContent"},
        {"gemini-2.5-flash", VertexProvider::kPublicApiBaseUrl,
         "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:streamGenerateContent"},
        {"google/gemini-3-pro", VertexProvider::kPublicApiBaseUrl,
         "https://generativelanguage.googleapis.com/v1beta/models/gemini-3-pro:streamGenerateContent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(providerFor(c.model, c.base).endpoint().toString(), c.url) << c.model.toStdString();
    // The layout follows from the base: the public address gives model paths, another one gives
    // publisher paths.
    EXPECT_EQ(VertexProvider::layoutFor(VertexProvider::kPublicApiBaseUrl), VertexProvider::PathLayout::models);
    EXPECT_EQ(VertexProvider::layoutFor("http://127.0.0.1:5/functions/v1"), VertexProvider::PathLayout::publisherModels);
    // A layout passed in wins over the one derived from the base. This local address would
    // otherwise get publisher paths.
    const VertexProvider chosen(ProviderContext{}, LanguageModel{"gemini-x"}, "http://127.0.0.1:5/v1beta", std::nullopt,
                                VertexProvider::PathLayout::models);
    EXPECT_EQ(chosen.endpoint().toString(), QStringLiteral("http://127.0.0.1:5/v1beta/models/gemini-x:streamGenerateContent"));
    EXPECT_EQ(chosen.name(), QStringLiteral("vertex"));
    EXPECT_EQ(providerFor("m").providerHeaders().value("Authorization"), QStringLiteral("Bearer token"));
    // The provider was built with nullopt as its token, so the header is missing altogether and
    // not sent with an empty value.
    EXPECT_TRUE(chosen.providerHeaders().isEmpty()) << "no key, no credential";
}

TEST(VertexRequest, MembersPresentOnlyWhenStated)
{
    auto bare = DorvikLlmConversation::withSystemPrompt("");
    bare->addMessage(DorvikLlmMessage::user("hi"));
    // Without effort, tools or reply format just two members remain. Absent settings are left out,
    // not sent as null or as empty lists.
    const Json plain = providerFor("gemini-x").buildRequestBody(*bare);
    EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"contents", "systemInstruction"}));
    EXPECT_EQ(plain["systemInstruction"], (Json{{"parts", Json::array({Json{{"text", ""}}})}})) << "sent even when empty";
    EXPECT_EQ(plain["contents"], Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", "hi"}}})}}}));

    // Sets the parts the bare conversation lacks, so that each optional member appears once, in
    // the order checked below.
    auto full = DorvikLlmConversation::withSystemPrompt("Be brief.");
    full->reasoningEffort = "medium";
    full->addTools({test::namedTool("report"), test::namedTool("find", {{"q", JsonSchema(JsonParameterType::String)}})});
    full->addMessage(DorvikLlmMessage::user("hi"));
    LlmProvider::CallOptions options;
    // The required flag sits on the property; the request has to move it to the required list of
    // the object.
    options.responseFormat = JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(
                                                                       {{"valid", JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withRequired())}}));
    // Goes through requestText and parses it again, while the bare case used buildRequestBody.
    // Both ways of making a request are thus held to literal values.
    const Json body = Json::parse(providerFor("gemini-x").requestText(*full, options));
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"contents", "systemInstruction", "generationConfig", "tools", "toolConfig"}));
    // The effort "medium" becomes the level "MEDIUM". The reply format adds two members: the JSON
    // media type and the schema, with its type names in upper case.
    EXPECT_EQ(body["generationConfig"],
              (Json{{"thinkingConfig", {{"thinkingLevel", "MEDIUM"}, {"includeThoughts", true}}},
                    {"responseMimeType", "application/json"},
                    {"responseSchema",
                     {{"type", "OBJECT"}, {"properties", {{"valid", {{"type", "BOOLEAN"}}}}}, {"required", {"valid"}}}}}));
    EXPECT_EQ(body["tools"], Json::array({Json{{"function_declarations",
                                                Json::array({Json{{"name", "report"}, {"description", "A tool for tests."}},
                                                             Json{{"name", "find"},
                                                                  {"description", "A tool for tests."},
                                                                  {"parameters", {{"type", "OBJECT"}, {"properties", {{"q", {{"type", "STRING"}}}}}}}}})}}}))
        << "a tool without properties sends no parameters";
    // Present because tools were sent; the bare request above has neither tools nor this member.
    EXPECT_EQ(body["toolConfig"], (Json{{"functionCallingConfig", {{"mode", "VALIDATED"}}}}));

    auto formatOnly = DorvikLlmConversation::withSystemPrompt("");
    formatOnly->addMessage(DorvikLlmMessage::user("hi"));
    // A reply format alone must not bring a thinkingConfig along, since the conversation states no
    // effort.
    EXPECT_EQ(keysOf(providerFor("gemini-x").buildRequestBody(*formatOnly, options)["generationConfig"]),
              (std::vector<std::string>{"responseMimeType", "responseSchema"}));
}

TEST(VertexRequest, ThinkingLevelPerEffortAndModelFamily)
{
    struct Case
    {
        const char* effort;
        const char* model;
        const char* level;
    };
    // Stated levels are passed on in upper case for whichever model is used. Only "none" depends
    // on the model: it gives LOW for the 3 and 3.1 pro models and for the 3.7 and 3.8 flash ones,
    // and MINIMAL for the older flash rows. A publisher prefix does not hide the family, but
    // "my-gemini-3-pro" does not count, as the name has to begin with it.
    const std::vector<Case> cases = {
        {"none", "gemini-3-pro-preview", "LOW"},      {"none", "gemini-3.1-pro", "LOW"},
        {"none", "gemini-3.7-flash", "LOW"},          {"none", "gemini-3.8-flash-lite", "LOW"},
        {"none", "google/gemini-3-pro", "LOW"},       {"none", "gemini-2.5-flash", "MINIMAL"},
        {"none", "gemini-3-flash", "MINIMAL"},        {"none", "gemini-3.5-flash", "MINIMAL"},
        {"none", "my-gemini-3-pro", "MINIMAL"},       {"high", "gemini-3-pro", "HIGH"},
        {"high", "gemini-2.5-flash", "HIGH"},         {"low", "gemini-2.5-flash", "LOW"},
        {"minimal", "gemini-2.5-flash", "MINIMAL"},
    };
    for (const Case& c : cases) {
        auto conversation = DorvikLlmConversation::withSystemPrompt("");
        conversation->reasoningEffort = c.effort;
        conversation->addMessage(DorvikLlmMessage::user("hi"));
        // Indexing a missing member of this temporary yields null, so a lost config fails the
        // comparison below and does not crash. The value is copied before the temporary goes away.
        const Json config = providerFor(c.model).buildRequestBody(*conversation)["generationConfig"]["thinkingConfig"];
        // Thoughts are requested even at the effort "none", because that setting only lowers the
        // level.
        EXPECT_EQ(config, (Json{{"thinkingLevel", c.level}, {"includeThoughts", true}})) << c.effort << " " << c.model;
    }
}

TEST(VertexRequest, SchemaMappingKeepsOnlySixKeys)
{
    // Carries several things the mapping has to drop: a pattern, a minimum length and the
    // additional-properties setting. The array in the first row adds minimum and maximum item
    // counts, which must vanish as well.
    const JsonSchema item(JsonParameterType::Object,
                          JsonSchema::Fields()
                              .withDescription("One record")
                              .withAdditionalProperties()
                              .withProperties({{"title", JsonSchema(JsonParameterType::String,
                                                                    JsonSchema::Fields().withRequired().withPattern("^[A-Z]").withMinLength(2))},
                                               {"kind", JsonSchema(JsonParameterType::String,
                                                                   JsonSchema::Fields().withEnum({"a", "b"}).withDescription("Kind"))},
                                               {"rooms", JsonSchema(JsonParameterType::Integer)}}));
    struct Case
    {
        const char* name;
        JsonSchema schema;
        Json expected;
    };
    // The six keys that survive are type, description, enum, items, properties and required. The
    // mapping is recursive, so the object inside the array is treated like one at the root. Empty
    // lists are not written: no required property means no required member, and an object without
    // properties is just its type.
    const std::vector<Case> cases = {
        {"an array of objects",
         JsonSchema::array(item, JsonSchema::ArrayFields().withDescription("Records").withMinItems(1).withMaxItems(8)),
         Json{{"type", "ARRAY"},
              {"description", "Records"},
              {"items",
               {{"type", "OBJECT"},
                {"description", "One record"},
                {"properties",
                 {{"title", {{"type", "STRING"}}},
                  {"kind", {{"type", "STRING"}, {"description", "Kind"}, {"enum", {"a", "b"}}}},
                  {"rooms", {{"type", "INTEGER"}}}}},
                {"required", {"title"}}}}}},
        {"no required property, no required list",
         JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties({{"n", JsonSchema(JsonParameterType::Number)}})),
         Json{{"type", "OBJECT"}, {"properties", {{"n", {{"type", "NUMBER"}}}}}}},
        {"an object without properties", JsonSchema(JsonParameterType::Object), Json{{"type", "OBJECT"}}},
        {"a boolean", JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withDescription("Done?")),
         Json{{"type", "BOOLEAN"}, {"description", "Done?"}}},
    };
    // The mapped schema is dumped into the failure text, as a mismatch deep inside a nested schema
    // is hard to find otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(VertexProvider::mapSchema(c.schema), c.expected) << c.name << "\n" << VertexProvider::mapSchema(c.schema).dump();
}

TEST(VertexRequest, ContentsTable)
{
    // Expected form of a call. The name is built as "tool_" plus the id, which has to agree with
    // the calls the fixtures make.
    const auto callPart = [](const std::string& id, Json args) {
        return Json{{"functionCall", {{"id", id}, {"name", "tool_" + id}, {"args", std::move(args)}}}};
    };
    // Expected form of a result. The text is wrapped in an object with a content member, and the
    // id has to be that of the call it answers.
    const auto response = [](const std::string& id, const std::string& text) {
        return Json{{"functionResponse", {{"id", id}, {"name", "tool_" + id}, {"response", {{"content", text}}}}}};
    };
    struct Case
    {
        const char* name;
        // Messages in the order they are added. Neighbouring results are merged, so their number
        // may exceed that of the expected contents.
        std::vector<MessagePtr> history;
        Json expected;
    };
    // Tool results go out with the user role, and results in a row share one content. A signature
    // waits for the next part able to carry it: it skips the PDF and lands on the call or text,
    // and the reasoning text itself is not sent. Media types are lower-cased and cut at the
    // semicolon, and the PDF also gets a resolution. Arguments that are no object become {}. A
    // call without a result gets a generated one, so no call goes out unanswered.
    const std::vector<Case> cases = {
        {"two results after an assistant turn form one user content",
         {DorvikLlmMessage::user("go"), test::assistantWith("", {"A", "B"}), test::resultFor("A", "1"), test::resultFor("B", "2")},
         Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", "go"}}})}},
                      Json{{"role", "model"}, {"parts", Json::array({callPart("A", Json::object()), callPart("B", Json::object())})}},
                      Json{{"role", "user"}, {"parts", Json::array({response("A", "1"), response("B", "2")})}}})},
        {"a signature before a call goes on the call, not on the media part between",
         {DorvikLlmMessage::user("go"),
          std::make_shared<DorvikLlmMessage>(
              DorvikLlmMessageRole::assistant, "m1",
              std::vector<MessagePartPtr>{ReasoningPart::make("", vertexSignature("sig-1")), MediaPart::make("%PDF", "Application/PDF"),
                                          ToolCallPart::make("A", "tool_A", R"({"q":"x"})")}),
          test::resultFor("A", "1")},
         Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", "go"}}})}},
                      Json{{"role", "model"},
                           {"parts", Json::array({Json{{"inlineData", {{"mimeType", "application/pdf"}, {"data", "JVBERg=="}}},
                                                       {"mediaResolution", {{"level", "MEDIA_RESOLUTION_HIGH"}}}},
                                                  Json{{"functionCall", {{"id", "A"}, {"name", "tool_A"}, {"args", {{"q", "x"}}}}},
                                                       {"thoughtSignature", "sig-1"}}})}},
                      Json{{"role", "user"}, {"parts", Json::array({response("A", "1")})}}})},
        {"a text signature goes on the text; another provider's reasoning is not read",
         {DorvikLlmMessage::user("go"),
          std::make_shared<DorvikLlmMessage>(
              DorvikLlmMessageRole::assistant, "m2",
              std::vector<MessagePartPtr>{ReasoningPart::make("thinking", vertexSignature("sig-t")),
                                          ReasoningPart::make("other", Json{{"anthropic", {{"signature", "no"}}}}),
                                          TextPart::make("Answer."), TextPart::make("More.")}),
          DorvikLlmMessage::user("ok")},
         Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", "go"}}})}},
                      Json{{"role", "model"},
                           {"parts", Json::array({Json{{"text", "Answer."}, {"thoughtSignature", "sig-t"}}, Json{{"text", "More."}}})}},
                      Json{{"role", "user"}, {"parts", Json::array({Json{{"text", "ok"}}})}}})},
        {"an interrupted call and a call whose arguments are no object",
         {DorvikLlmMessage::user("go"),
          std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "m3",
                                             std::vector<MessagePartPtr>{ToolCallPart::make("A", "tool_A", "[1]")})},
         Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", "go"}}})}},
                      Json{{"role", "model"}, {"parts", Json::array({callPart("A", Json::object())})}},
                      Json{{"role", "user"},
                           {"parts", Json::array({response("A", "No result: this call was interrupted before it finished.")})}}})},
        {"user media with its text",
         {DorvikLlmMessage::userMedia({MediaPart::make("\x89PNG", "image/png; x=1")}, "what?")},
         Json::array({Json{{"role", "user"},
                           {"parts", Json::array({Json{{"inlineData", {{"mimeType", "image/png"}, {"data", "iVBORw=="}}}},
                                                  Json{{"text", "what?"}}})}}})},
    };
    for (const Case& c : cases) {
        auto conversation = DorvikLlmConversation::withSystemPrompt("");
        for (const MessagePtr& message : c.history)
            conversation->addMessage(message);
        // Only the contents are compared; system prompt and settings have their own tests above.
        const Json contents = providerFor("gemini-x").buildRequestBody(*conversation)["contents"];
        EXPECT_EQ(contents, c.expected) << c.name << "\n" << contents.dump();
    }
}

TEST(VertexRequest, TheSentTextIsTheBodyAsItsTreeWouldBeDumped)
{
    // The text is written without building the tree; it must be the tree's dump to the byte.
    DorvikLlmMessage::AssistantParts recorded;
    // The quotes have to be escaped in the written text, one of the places where a direct writer
    // can differ from the dump.
    recorded.content = "Looking \"it\" up.";
    // The second call has arguments that are not JSON, so the writer cannot simply copy the text
    // through and has to fall back as the tree does.
    recorded.toolCalls = std::make_shared<ToolCallList>(
        ToolCallList{test::callOf("A", "find"), std::make_shared<DorvikLlmToolCall>("B", "find", "not json")});
    // Filed under the id of call B, so the signature belongs to the second call and not to the
    // first.
    recorded.toolCallSignatures.emplace("B", ReasoningMetadata{"sig-b", "B"});
    const auto pdf = DorvikLlmMessage::userMedia({MediaPart::make("%PDF", "application/pdf")}, "read\x01 it");
    // The second history gathers the hard cases: a tab, two-byte characters, a result that ends in
    // the middle of a UTF-8 sequence, media, and a call C that has no result before the next user
    // message.
    const std::vector<std::vector<MessagePtr>> histories = {
        {DorvikLlmMessage::user("hi")},
        {DorvikLlmMessage::user("go"), DorvikLlmMessage::assistant(recorded), test::resultFor("A", "4\t2"),
         test::resultFor("B", "Gr\xc3\xbc\xc3\x9f \xe2\x82"), pdf, test::assistantWith("", {"C"}), DorvikLlmMessage::user("then")},
    };
    LlmProvider::CallOptions options;
    // Here the property is not required, so the reply schema has to be written without a required
    // list.
    options.responseFormat = JsonSchema(JsonParameterType::Object, JsonSchema::Fields().withProperties(
                                                                       {{"valid", JsonSchema(JsonParameterType::Boolean)}}));
    for (std::size_t i = 0; i < histories.size(); ++i) {
        auto conversation = DorvikLlmConversation::withSystemPrompt(i == 0 ? "" : "Be \"brief\".");
        // Effort and tools are set for the second history only, so the first also covers a text
        // without those members.
        if (i == 1) {
            conversation->reasoningEffort = "none";
            conversation->addTools({test::namedTool("report"), test::namedTool("find", {{"q", JsonSchema(JsonParameterType::String)}})});
        }
        for (const MessagePtr& message : histories[i])
            conversation->addMessage(message);
        const VertexProvider provider = providerFor("gemini-3-pro");
        // Runs each history without and with a reply format, four comparisons in all. The dump
        // uses the replace handler because the default one throws on the cut-off UTF-8 sequence;
        // the direct writer has to put in the same replacement character.
        for (const LlmProvider::CallOptions& option : {LlmProvider::CallOptions{}, options})
            EXPECT_EQ(provider.requestText(*conversation, option),
                      provider.buildRequestBody(*conversation, option).dump(-1, ' ', false, Json::error_handler_t::replace))
                << "history " << i << (option.responseFormat ? " with a reply format" : "");
    }
}

TEST(VertexReply, ThoughtSplitTextAndAnIdLessCallMakeOneMessage)
{
    ReadStep step;
    // Two thought chunks, two text chunks, a call with the finish reason, and a last chunk with
    // usage only. The usage comes after "STOP", so the reader must not end at the finish reason.
    const StepResult reply = step.read({
        chunkOf(Json::array({Json{{"text", "Thinking "}, {"thought", true}}})),
        chunkOf(Json::array({Json{{"text", "hard."}, {"thought", true}}})),
        chunkOf(Json::array({Json{{"text", "Hel"}, {"thoughtSignature", "sig-text"}}})),
        chunkOf(Json::array({Json{{"text", "lo."}}})),
        chunkOf(Json::array({Json{{"functionCall", {{"name", "find"}, {"args", {{"q", "Ann"}}}}}, {"thoughtSignature", "sig-call"}}}), "STOP"),
        Json{{"usageMetadata", {{"promptTokenCount", 40}, {"candidatesTokenCount", 12}, {"thoughtsTokenCount", 5},
                                {"cachedContentTokenCount", 8}}}},
    });
    EXPECT_EQ(reply.message()->reasoning(), "Thinking hard.");
    EXPECT_EQ(reply.message()->content(), "Hello.");
    const ToolCallList calls = reply.message()->toolCalls();
    ASSERT_EQ(calls.size(), 1u);
    // rfind with position 0 tests for a prefix. The stream gave this call no id, so the reader has
    // to make one.
    EXPECT_EQ(calls[0]->id.rfind("call_", 0), 0u) << calls[0]->id;
    // The prefix has 5 characters and 36 follow, which makes 41.
    EXPECT_EQ(calls[0]->id.size(), 41u);
    EXPECT_EQ(calls[0]->name, "find");
    // The arguments arrive as a JSON object and are stored as compact text.
    EXPECT_EQ(calls[0]->argumentsText, R"({"q":"Ann"})");
    EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::stop));
    EXPECT_FALSE(reply.finishMessage());
    EXPECT_EQ(reply.usage().inputTokens, 40);
    EXPECT_EQ(reply.usage().outputTokens, 12);
    // 40 plus 12 gives 52. The 5 thought tokens are reported separately and are not added.
    EXPECT_EQ(reply.usage().totalTokens, 52) << "without a total, input plus output";
    EXPECT_EQ(reply.usage().reasoningTokens, 5);
    EXPECT_EQ(reply.usage().cacheReadTokens, 8);
    EXPECT_EQ(reply.usage().cacheCreationTokens, 0);
    // Six chunks were read, but the usage chunk has no candidates and publishes nothing.
    EXPECT_EQ(step.updates, 5) << "one publication per chunk with candidates";
    // The publications carry the id of the final message, so a listener can treat them as updates
    // of one message.
    EXPECT_EQ(step.publishedIds, std::vector<std::string>(5, reply.message()->id()));
    // The message is updated in place; five publications must not leave five messages behind.
    EXPECT_EQ(step.conversation->messages.size(), 1u);

    // The call's signature goes back on its call; the text's was not carried past the call.
    auto next = DorvikLlmConversation::withSystemPrompt("");
    next->addMessage(DorvikLlmMessage::user("q"));
    next->addMessage(reply.message());
    // Answers the generated id, so the call is complete when the next request is built.
    next->addMessage(DorvikLlmMessage::tool(calls[0]->id, "found", test::namedTool("find")));
    // Index 0 is the user's question, index 1 the model's turn read above.
    const Json model = providerFor("gemini-x").buildRequestBody(*next)["contents"][1];
    EXPECT_EQ(model, (Json{{"role", "model"},
                           {"parts", Json::array({Json{{"text", "Hello."}},
                                                  Json{{"functionCall", {{"id", calls[0]->id}, {"name", "find"}, {"args", {{"q", "Ann"}}}}},
                                                       {"thoughtSignature", "sig-call"}}})}}))
        << model.dump();
}

TEST(VertexReply, ATextSignatureGoesBackOnTheText)
{
    ReadStep step;
    // The signature arrives alone in its own chunk, between the thought and the text. The reader
    // has to keep it although there is nothing yet to attach it to.
    const StepResult reply = step.read({
        chunkOf(Json::array({Json{{"text", "Plan."}, {"thought", true}}})),
        chunkOf(Json::array({Json{{"thoughtSignature", "sig-only"}}})),
        chunkOf(Json::array({Json{{"text", "Answer."}}}), "STOP"),
    });
    EXPECT_EQ(reply.message()->reasoning(), "Plan.");
    EXPECT_EQ(reply.message()->content(), "Answer.");
    auto next = DorvikLlmConversation::withSystemPrompt("");
    next->addMessage(DorvikLlmMessage::user("q"));
    next->addMessage(reply.message());
    // Ends the history with a user message, so the reply read above is sent as a past turn.
    next->addMessage(DorvikLlmMessage::user("and?"));
    EXPECT_EQ(providerFor("gemini-x").buildRequestBody(*next)["contents"][1]["parts"],
              Json::array({Json{{"text", "Answer."}, {"thoughtSignature", "sig-only"}}}))
        << "a part with neither text nor call leaves the signature pending for the text";
}

TEST(VertexReply, FinishTable)
{
    struct Case
    {
        const char* name;
        std::vector<Json> chunks;
        FinishReason finish;
        // Set only for a malformed call in this table; the other endings report no message.
        std::optional<QString> finishMessage;
        // Absent and empty differ: a malformed call or a bare tool call leaves no content, while a
        // blocked prompt gives an empty text.
        std::optional<std::string> content;
    };
    // For a malformed call the prefix of the finish message is cut off, a fixed text is used if
    // there is none, and the candidate's parts are not read. An unknown reason counts as toolCalls
    // when a call was received. Text of candidates 1 and 5 does not mix into candidate 0. A text
    // of the wrong kind ends the reading of its chunk only: "a" is kept, "never" is skipped, and
    // "b" from the next chunk still arrives, giving "ab".
    const std::vector<Case> cases = {
        {"malformed with a message",
         {Json{{"candidates", Json::array({Json{{"finishReason", "MALFORMED_FUNCTION_CALL"},
                                                 {"finishMessage", "Malformed function call: print(find(q='x'))"},
                                                 {"content", {{"parts", Json::array({Json{{"text", "unread"}}})}}}}})}}},
         FinishReason::malformedToolCall, QStringLiteral("print(find(q='x'))"), std::nullopt},
        {"malformed without a message",
         {Json{{"candidates", Json::array({Json{{"finishReason", "MALFORMED_FUNCTION_CALL"}}})}}},
         FinishReason::malformedToolCall, QStringLiteral("Model generated a malformed function call"), std::nullopt},
        {"a prompt blocked with only a block reason is a content filter",
         {Json{{"promptFeedback", {{"blockReason", "PROHIBITED_CONTENT"}}}, {"usageMetadata", {{"promptTokenCount", 7}}}}},
         FinishReason::contentFilter, std::nullopt, ""},
        {"safety", {chunkOf(Json::array({Json{{"text", "I"}}}), "SAFETY")}, FinishReason::contentFilter, std::nullopt, "I"},
        {"max tokens", {chunkOf(Json::array({Json{{"text", "cut"}}}), "MAX_TOKENS")}, FinishReason::length, std::nullopt, "cut"},
        {"an unknown reason with a call",
         {chunkOf(Json::array({Json{{"functionCall", {{"id", "c1"}, {"name", "f"}}}}}), "OTHER_REASON")}, FinishReason::toolCalls,
         std::nullopt, std::nullopt},
        {"a second candidate builds its own message; the first is the result",
         {chunkOf(Json::array({Json{{"text", "first"}}})), chunkOf(Json::array({Json{{"text", "second"}}}), std::nullopt, 1),
          chunkOf(Json::array({Json{{"text", "lost"}}}), std::nullopt, 5), chunkOf(Json::array(), "STOP")},
         FinishReason::stop, std::nullopt, "first"},
        {"a chunk with a field of the wrong kind is read up to it",
         {chunkOf(Json::array({Json{{"text", "a"}}, Json{{"text", 5}}, Json{{"text", "never"}}})), chunkOf(Json::array({Json{{"text", "b"}}}), "STOP")},
         FinishReason::stop, std::nullopt, "ab"},
    };
    for (const Case& c : cases) {
        // A new step for each row, since text and finish reason build up across the chunks of one
        // reply.
        ReadStep step;
        const StepResult reply = step.read(c.chunks);
        // Names are compared so that a failure prints readable text.
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(c.finish)) << c.name;
        EXPECT_EQ(reply.finishMessage(), c.finishMessage) << c.name;
        EXPECT_EQ(reply.message()->content(), c.content) << c.name;
    }
}

TEST(VertexReply, EndingsErrorsAndStops)
{
    {
        ReadStep step;
        // A try block is used because the fields of the exception are checked too. If nothing is
        // thrown, ADD_FAILURE reports it, since the catch block alone would then be skipped
        // silently.
        try {
            step.read({chunkOf(Json::array({Json{{"text", "no end"}}}))});
            ADD_FAILURE() << "a stream without a finish reason was taken";
        } catch (const StreamInterruptedException& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Response stream ended before the reply finished"));
            // The request itself had succeeded and the stream broke off later, so the status is
            // 200 and not an error code.
            EXPECT_EQ(failure.statusCode(), 200);
            EXPECT_TRUE(failure.headers().isEmpty());
        }
    }
    {
        ReadStep step;
        // Cancelled before reading. The same unfinished stream that threw in the block above now
        // returns normally, and its finish reason stays unknown.
        step.conversation->cancelSignal()->cancel();
        const StepResult reply = step.read({chunkOf(Json::array({Json{{"text", "so far"}}}))});
        EXPECT_EQ(reply.message()->content(), "so far") << "a stop by the user returns what was read";
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::unknown));
    }
    {
        ReadStep step;
        step.conversation->cancelSignal()->cancel();
        // Without any chunk there is still a message, with empty text, and the ending counts as
        // stop. The block above, where text had arrived, reports unknown.
        const StepResult reply = step.read({});
        EXPECT_EQ(reply.message()->content(), "");
        EXPECT_EQ(finishReasonName(reply.finishReason()), finishReasonName(FinishReason::stop));
    }
    {
        ReadStep step;
        try {
            // The reply already has its "STOP" when the error object arrives. An error later in
            // the stream still has to win over a finished reply.
            step.read({chunkOf(Json::array({Json{{"text", "a"}}}), "STOP"),
                       Json{{"type", "error"}, {"status", 429}, {"error", "Too many requests"}}});
            ADD_FAILURE() << "the proxy's error object was not raised";
        } catch (const ProviderException& failure) {
            // Status and text are taken from the object in the stream, so a 429 sent this way can
            // be retried like one sent as a response status.
            EXPECT_EQ(failure.statusCode(), 429);
            EXPECT_EQ(failure.body(), QStringLiteral("Too many requests"));
            EXPECT_TRUE(failure.isRetryable());
        }
    }
}

} // namespace vertex_provider_test
} // namespace pellum::dorvik
