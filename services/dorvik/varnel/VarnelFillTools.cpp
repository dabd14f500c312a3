#include "services/dorvik/varnel/VarnelFillTools.h"

#include "core/utils/JsonSchema.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

namespace pellum::dorvik::varnel {

namespace varnel_fill_tools {

constexpr const char* kReadChatsDescription =
    "Read chats into one or more collections now, in the background. Without `room_ids` each collection reads its own "
    "chats from where it stopped; with `room_ids` exactly those chats are read, from `from` or `how_far_back` when "
    "the collection has no start for them. Set `again` to go through messages that were read before. Only one read "
    "runs at a time: a second one waits and starts by itself.";

} // namespace varnel_fill_tools

DorvikLlmTool varnelReadChatsTool(VarnelReadChats readChats, const std::string& name)
{
    using utils::JsonSchema;
    using Type = utils::JsonParameterType;
    using Fields = JsonSchema::Fields;
    const JsonSchema text(Type::String);
    const JsonSchema instruction(
        Type::Object, Fields().withProperties({
                          {"collection", JsonSchema(Type::String, Fields().withDescription("The collection's name.").withRequired())},
                          {"instructions", JsonSchema(Type::String, Fields().withDescription("What to mind for it.").withRequired())},
                      }));
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"collections", JsonSchema::array(text, JsonSchema::ArrayFields()
                                                    .withDescription("The collections to read into, by name.")
                                                    .withRequired())},
        {"room_ids", JsonSchema::array(text, JsonSchema::ArrayFields().withDescription(
                                                 "The chats to read, by id. Leave out to read each collection's own chats."))},
        {"chats", JsonSchema(Type::String, Fields()
                                               .withDescription("Instead of `room_ids`: read all visible chats, the group "
                                                                "chats or the one-to-one chats.")
                                               .withEnum({"all", "groups", "one_to_one"}))},
        {"from", JsonSchema(Type::String, Fields().withDescription("ISO-8601 time to read the given chats from."))},
        {"how_far_back",
         JsonSchema(Type::Integer, Fields().withDescription("Instead of `from`: read the given chats from this many days back."))},
        {"again", JsonSchema(Type::Boolean, Fields().withDescription("Go through messages that were already read."))},
        {"instructions", JsonSchema(Type::String, Fields().withDescription("Extra instructions for this read."))},
        {"collection_instructions",
         JsonSchema::array(instruction, JsonSchema::ArrayFields().withDescription("Extra instructions per collection."))},
    };
    return DorvikLlmTool(
        name, varnel_fill_tools::kReadChatsDescription,
        [readChats](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                    const std::shared_ptr<DorvikLlmConversation>& conversation) -> Future<ToolAnswer> {
            const QString id = conversation ? QString::fromStdString(conversation->id) : QString();
            Future<std::string> reading = readChats(arguments.value_or(Json::object()), id);
            std::string answer = co_await reading;
            co_return ToolAnswer{std::move(answer), {}};
        },
        std::move(options));
}

} // namespace pellum::dorvik::varnel
