/*
 * Builds the small tools, calls and messages that the tests of the AI layer share, and turns
 * results back into plain strings for comparison. Calls and results are tied together by id:
 * assistantWith names each call "tool_" + id, and resultFor answers with a tool of the same name.
 * shapeOf then reduces a message list to its roles and ids, so a test can compare order and
 * pairing without the contents.
 */
#include "DorvikFixtures.h"

namespace pellum::dorvik::test {

DorvikLlmTool namedTool(const std::string& name, std::vector<utils::JsonSchemaProperty> parameters)
{
    DorvikLlmTool::Options options;
    // An empty list leaves the option at its default instead of setting it to an empty list.
    if (!parameters.empty())
        options.parameters = std::move(parameters);
    return DorvikLlmTool(
        name, "A tool for tests.",
        [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
           const std::shared_ptr<DorvikLlmConversation>&) { return Future<ToolAnswer>::ready(ToolAnswer{"ok", {}}); },
        std::move(options));
}

DorvikLlmTool contactTool()
{
    using utils::JsonParameterType;
    using utils::JsonSchema;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"name", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired().withDescription("The contact's name"))},
        {"phone", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription("The phone number"))},
        {"date", JsonSchema(JsonParameterType::String,
                            JsonSchema::Fields().withDescription("The meeting date").withPattern("^\\d{4}-\\d{2}-\\d{2}$"))},
    };
    // Borrows the "ok" handler of a throwaway tool; the name "x" goes no further.
    return DorvikLlmTool("add_contact", "Add a contact with a phone and a meeting date.", namedTool("x").handler(),
                         std::move(options));
}

ToolCallPtr callOf(const std::string& id, const std::string& name, const std::string& args)
{
    return std::make_shared<DorvikLlmToolCall>(id, name, args);
}

MessagePtr assistantWith(const std::string& text, const std::vector<std::string>& ids)
{
    // Made even without ids, so toolCalls is then an empty list and not a null pointer.
    auto calls = std::make_shared<ToolCallList>();
    for (const std::string& id : ids)
        calls->push_back(callOf(id, "tool_" + id));
    DorvikLlmMessage::AssistantParts parts;
    // Empty text leaves content unset, which gives a message of calls alone.
    if (!text.empty())
        parts.content = text;
    parts.toolCalls = calls;
    return DorvikLlmMessage::assistant(std::move(parts));
}

MessagePtr resultFor(const std::string& id, const std::string& text)
{
    return DorvikLlmMessage::tool(id, text, namedTool("tool_" + id));
}

std::vector<std::string> shapeOf(const std::vector<MessagePtr>& messages)
{
    std::vector<std::string> shape;
    // A role without a case below adds no entry, so the shape can be shorter than the list.
    for (const MessagePtr& message : messages) {
        switch (message->role()) {
        case DorvikLlmMessageRole::user:
            shape.push_back("user");
            break;
        case DorvikLlmMessageRole::assistant: {
            std::string text = "assistant[";
            bool first = true;
            for (const ToolCallPtr& call : message->toolCalls()) {
                text += (first ? "" : ",") + call->id;
                first = false;
            }
            shape.push_back(text + "]");
            break;
        }
        case DorvikLlmMessageRole::tool: {
            const ToolResultPart* result = message->toolResult();
            // Without a result part the id of the message itself stands in. A result with an error
            // output reads "tool(A,interrupted)".
            std::string id = result ? result->id() : message->id();
            shape.push_back("tool(" + id + (result && result->output().isError() ? ",interrupted" : "") + ")");
            break;
        }
        }
    }
    return shape;
}

std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

} // namespace pellum::dorvik::test
