/*
 * Covers the tool side of a conversation: calls made by a model, the tools that answer them, their
 * exceptions, and replacing a tool in a conversation. The call tests follow one DorvikLlmToolCall
 * from pending through previews to success or failure. The tool tests look at the schema and flags
 * derived from the options, and at copies made with another handler. Most objects come from the
 * fixtures callOf and namedTool, which fill in what a test leaves out.
 */
#include "DorvikFixtures.h"

#include "services/dorvik/models/DorvikLlmConversation.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace pellum;
using namespace pellum::dorvik;
using dorvik::test::callOf;
using dorvik::test::namedTool;
using utils::JsonParameterType;
using utils::JsonSchema;

TEST(ToolCall, ArgumentsAreAnObjectOrAbsent)
{
    // Text that is empty, broken, or valid JSON of another kind gives no arguments and no
    // exception. "{}" is the case to watch: it is a valid object, yet counts as absent. In the
    // last row "b" stands before "a", so sorting the keys would be noticed.
    const std::vector<std::pair<std::string, std::optional<Json>>> cases = {
        {"", std::nullopt},
        {"{}", std::nullopt},
        {"[1]", std::nullopt},
        {"x{", std::nullopt},
        {"\"text\"", std::nullopt},
        {"{\"b\":1,\"a\":[2]}", Json::parse("{\"b\":1,\"a\":[2]}")},
    };
    for (const auto& [text, expected] : cases) {
        auto arguments = callOf("A", "t", text)->arguments();
        // Has to be an ASSERT, because the code below dereferences both optionals once expected is
        // set.
        ASSERT_EQ(arguments.has_value(), expected.has_value()) << text;
        if (expected) {
            // Compares the dumped text, since that is where the key order becomes visible.
            EXPECT_EQ(arguments->dump(), expected->dump()) << "key order kept: " << text;
        }
    }
}

TEST(ToolCall, StartsPendingWithTheHumanisedName)
{
    // Underscores become spaces and the first character is upper-cased. In "_x_" that first
    // character is the underscore, so the x stays small and the result is " x ". An empty name
    // stays empty.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"draft_records", "Draft records"}, {"report", "Report"}, {"", ""}, {"_x_", " x "}, {"Find", "Find"}};
    for (const auto& [name, humanised] : names) {
        EXPECT_EQ(humanizeToolName(name), humanised);
        auto call = callOf("A", name);
        EXPECT_EQ(call->preview, humanised);
        // The humanised name is only a default and does not count as a preview, so it must not
        // enter the history later.
        EXPECT_FALSE(call->hasPreview);
        EXPECT_EQ(call->status, DorvikLlmToolCallStatus::pending);
        EXPECT_FALSE(call->finishedAt.has_value());
    }
}

TEST(ToolCall, PreviewKeysAAThenNone)
{
    auto call = callOf("A");
    // A second preview under the same key replaces the first in place. "reading 1" is therefore
    // lost, and only "reading 2" moves to the history when "done" arrives without a key.
    call->setPreview("reading 1", "a");
    call->setPreview("reading 2", "a");
    call->setPreview("done");
    EXPECT_EQ(call->previewHistory, std::vector<std::string>{"reading 2"});
    EXPECT_EQ(call->preview, "done");
    EXPECT_FALSE(call->previewKey.has_value());
    EXPECT_TRUE(call->hasPreview);

    auto keyed = callOf("B");
    keyed->setPreview("one");
    keyed->setPreview("two", "k");
    keyed->setPreview("three", "j");
    // Going from no key to "k" and from "k" to "j" are both changes, so "one" and "two" are kept.
    // The current text "three" is not part of the history.
    EXPECT_EQ(keyed->previewHistory, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(keyed->previewKey, "j");
}

TEST(ToolCall, ASinkTakesThePreviewAndTheCallStaysAsItIs)
{
    auto call = callOf("A", "search_records");
    std::vector<std::pair<std::string, std::optional<std::string>>> sunk;
    // Captures sunk by reference, so the vector has to stay alive as long as the call may report
    // previews.
    call->previewSink = [&](const std::string& text, const std::optional<std::string>& key) { sunk.emplace_back(text, key); };
    call->setPreview("looking", "k");
    call->setFail("no luck");
    // setFail sends its message through the same sink as setPreview, which makes two entries.
    EXPECT_EQ(sunk.size(), 2u);
    EXPECT_EQ(sunk[0].second, "k");
    EXPECT_EQ(sunk[1].first, "no luck");
    EXPECT_FALSE(call->hasPreview);
    // The texts went to the sink, so the call still shows the name it started with.
    EXPECT_EQ(call->preview, "Search records");
    EXPECT_EQ(call->status, DorvikLlmToolCallStatus::fail) << "the status still changes";
}

TEST(ToolCall, SuccessAndFailEndTheCall)
{
    auto ok = callOf("A");
    ok->setSuccess(std::string("payload"));
    EXPECT_EQ(ok->status, DorvikLlmToolCallStatus::success);
    // The result is held as std::any, and the cast needs the exact stored type. That is why a
    // std::string is passed above: a plain literal could be stored as a const char pointer and the
    // cast would throw.
    EXPECT_EQ(std::any_cast<std::string>(ok->result), "payload");
    EXPECT_TRUE(ok->finishedAt.has_value());

    auto failed = callOf("B");
    failed->setPreview("working", "w");
    failed->setFail("Tool not found");
    EXPECT_EQ(failed->status, DorvikLlmToolCallStatus::fail);
    EXPECT_EQ(failed->preview, "Tool not found");
    // The failure text becomes the current preview and pushes the keyed one into the history, just
    // as a new setPreview would.
    EXPECT_EQ(failed->previewHistory, std::vector<std::string>{"working"});
    EXPECT_TRUE(failed->finishedAt.has_value());

    EXPECT_EQ(toolCallStatusText(DorvikLlmToolCallStatus::cancelled), "cancelled");
    EXPECT_EQ(toolCallStatusText(DorvikLlmToolCallStatus::pending), "pending");
}

TEST(ToolCall, EqualityComparesIdAndNameOnly)
{
    auto a = callOf("A", "t", "{\"x\":1}");
    auto same = callOf("A", "t", "{\"x\":2}");
    // Makes status and result differ too, besides the arguments, so equality has to ignore all
    // three.
    same->setSuccess(1);
    EXPECT_TRUE(*a == *same);
    EXPECT_FALSE(*a == *callOf("B", "t"));
    EXPECT_FALSE(*a == *callOf("A", "u"));

    // Adds nothing to its base. Id and name equal those of the first call, so only the dynamic
    // type can make the comparison below fail.
    struct Special : DorvikLlmToolCall
    {
        using DorvikLlmToolCall::DorvikLlmToolCall;
    };
    EXPECT_FALSE(*a == Special("A", "t", "{}")) << "another kind of call";
}

TEST(ToolCall, TextForm)
{
    EXPECT_EQ(callOf("call_1", "report", "{\"outcome\":\"done\"}")->toString(),
              "DorvikLlmToolCall(id: call_1, function: report, input: {\"outcome\":\"done\"})");
}

TEST(Tool, ParametersAreAClosedOptionalObjectSchema)
{
    // Only query is marked as required. The flag sits on the property, while the finished schema
    // lists the name in the required array of the enclosing object.
    auto tool = namedTool("find_records", {{"query", JsonSchema(JsonParameterType::String,
                                                                 JsonSchema::Fields().withRequired())},
                                           {"limit", JsonSchema(JsonParameterType::Integer)}});
    ASSERT_TRUE(tool.parameters().has_value());
    // Compares the exact text, so the order of members and properties matters as well: query comes
    // before limit, as declared.
    EXPECT_EQ(tool.parameters()->toJson().dump(),
              R"({"type":"object","required":["query"],"properties":{"query":{"type":"string"},)"
              R"("limit":{"type":"integer"}},"additionalProperties":false})");
    // This asks whether the parameter object itself is required, which is separate from the
    // required list inside it.
    EXPECT_FALSE(tool.parameters()->required());
    EXPECT_FALSE(tool.checkedParameters().has_value());
    EXPECT_TRUE(tool.strict());
    EXPECT_FALSE(tool.stopAfterCall());
    EXPECT_FALSE(tool.ignoreUnknownArguments());
    EXPECT_FALSE(tool.repairArguments());
    EXPECT_FALSE(tool.needsReading());
    EXPECT_FALSE(tool.holdUntilRead().has_value());
    EXPECT_EQ(tool.toString(), "DorvikLlmTool(name: find_records, parameters: {query, limit})");

    auto bare = namedTool("report");
    // A tool without properties has no parameter schema at all, not an empty object. Its text form
    // still prints empty braces.
    EXPECT_FALSE(bare.parameters().has_value());
    EXPECT_EQ(bare.toString(), "DorvikLlmTool(name: report, parameters: {})");
}

TEST(Tool, CopyWithSwapsOnlyTheHandler)
{
    // The options set below differ from the defaults checked in the previous test, so a copy that
    // falls back to a default is noticed.
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{{"q", JsonSchema(JsonParameterType::String)}};
    options.checkedParameters = DorvikLlmTool::Properties{{"q", JsonSchema(JsonParameterType::String)}};
    options.strict = false;
    options.stopAfterCall = true;
    options.holdUntilRead = "Read the results first.";
    options.needsReading = [](const std::any& payload) { return payload.has_value(); };
    DorvikLlmTool tool("t", "desc",
                       [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                          const ConversationPtr&) { return Future<ToolAnswer>::ready(ToolAnswer{"inner", 1}); },
                       options);
    // Counts the passes through the wrapper. It is captured by reference and has to outlive the
    // copy's handler.
    int wrapped = 0;
    // The old handler is captured by value, so the wrapper can call it without holding on to the
    // tool.
    auto copy = tool.copyWith([inner = tool.handler(), &wrapped](const std::string& id, const std::optional<Json>& args,
                                                                 const ToolPreviewCallback& preview,
                                                                 const ConversationPtr& conversation) {
        ++wrapped;
        return inner(id, args, preview, conversation);
    });
    EXPECT_EQ(copy.name(), "t");
    EXPECT_EQ(copy.description(), "desc");
    EXPECT_FALSE(copy.strict());
    EXPECT_TRUE(copy.stopAfterCall());
    EXPECT_EQ(copy.holdUntilRead(), "Read the results first.");
    EXPECT_TRUE(copy.checkedParameters().has_value());
    // An empty std::function would throw when called, so its presence is asserted before the call
    // below.
    ASSERT_TRUE(copy.needsReading());
    EXPECT_TRUE(copy.needsReading()(std::any(1)));
    // The empty preview callback and the null conversation are fine here because neither the
    // wrapper nor the inner handler uses them.
    auto answer = pellum::test::await(copy.handler()("c", std::nullopt, {}, nullptr));
    EXPECT_EQ(answer.text, "inner");
    EXPECT_EQ(wrapped, 1);
}

TEST(Tool, ExceptionTextForms)
{
    ToolValidationException validation({"$.a: required property \"a\" is missing", "$.b: expected a number, got text"});
    // The errors are joined with "; " in the order given, behind the name of the exception.
    EXPECT_EQ(validation.toString(), "ToolValidationException: $.a: required property \"a\" is missing; "
                                     "$.b: expected a number, got text");
    EXPECT_EQ(validation.errors().size(), 2u);
    ToolErrorException error("Collection `x` does not exist.");
    EXPECT_EQ(error.toString(), "ToolErrorException: Collection `x` does not exist.");
    EXPECT_EQ(error.message(), "Collection `x` does not exist.");
}

TEST(Conversation, ReplaceToolFindsTheFirstOfTheName)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    conversation->addTools({namedTool("a"), namedTool("b")});
    // Adds a second tool named "a" and does not reject it, so the list is a, b, a.
    conversation->addTools({namedTool("a")});
    // An unknown name returns false and adds nothing, hence the count of three afterwards.
    EXPECT_FALSE(conversation->replaceTool(namedTool("unknown")));
    ASSERT_EQ(conversation->tools().size(), 3u);
    EXPECT_TRUE(conversation->replaceTool(namedTool("b", {{"x", JsonSchema(JsonParameterType::Number)}})));
    auto tools = conversation->tools();
    // The replacement keeps the position of the old tool: index 1 is still "b", now with a
    // parameter.
    EXPECT_EQ(tools[1].toString(), "DorvikLlmTool(name: b, parameters: {x})");
    EXPECT_TRUE(conversation->replaceTool(namedTool("a", {{"y", JsonSchema(JsonParameterType::Number)}})));
    // Fetched again because the variable was filled before the second replacement.
    tools = conversation->tools();
    EXPECT_EQ(tools[0].toString(), "DorvikLlmTool(name: a, parameters: {y})");
    EXPECT_EQ(tools[2].toString(), "DorvikLlmTool(name: a, parameters: {})") << "only the first is replaced";
}
