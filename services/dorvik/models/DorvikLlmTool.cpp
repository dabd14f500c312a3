/*
 * Defines a tool as a handler plus options, and turns the property lists in those options into
 * object schemas once, at construction. Copies made with another handler carry the same schemas
 * and options along. The two exception types keep their data for whoever catches them and also put
 * it into what().
 */
#include "services/dorvik/models/DorvikLlmTool.h"

#include <ostream>

namespace pellum::dorvik {

namespace llm_tool_local {

std::optional<utils::JsonSchema> objectSchemaOf(const std::optional<DorvikLlmTool::Properties>& properties)
{
    // An absent list gives no schema, whereas a present but empty one gives an object schema
    // without properties.
    if (!properties)
        return std::nullopt;
    return utils::JsonSchema(utils::JsonParameterType::Object,
                             utils::JsonSchema::Fields().withProperties(*properties).withRequired(false)
                                 .withAdditionalProperties(false));
}

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

} // namespace llm_tool_local

DorvikLlmTool::DorvikLlmTool(std::string name, std::string description, Handler handler)
    : DorvikLlmTool(std::move(name), std::move(description), std::move(handler), Options())
{
}

// Both schemas read m_options because the parameter has been moved from. This relies on m_options
// being declared before them in the class, since members initialise in declaration order.
DorvikLlmTool::DorvikLlmTool(std::string name, std::string description, Handler handler, Options options)
    : m_name(std::move(name)), m_description(std::move(description)), m_handler(std::move(handler)),
      m_options(std::move(options)), m_parameters(llm_tool_local::objectSchemaOf(m_options.parameters)),
      m_checkedParameters(llm_tool_local::objectSchemaOf(m_options.checkedParameters))
{
}

DorvikLlmTool DorvikLlmTool::copyWith(Handler handler) const
{
    DorvikLlmTool copy = *this;
    copy.m_handler = std::move(handler);
    return copy;
}

DorvikLlmTool DorvikLlmTool::copyWith(Handler handler, NeedsReading needsReading) const
{
    DorvikLlmTool copy = copyWith(std::move(handler));
    copy.m_options.needsReading = std::move(needsReading);
    return copy;
}

std::string DorvikLlmTool::toString() const
{
    std::vector<std::string> names;
    if (m_options.parameters) {
        for (const auto& [name, schema] : *m_options.parameters)
            names.push_back(name);
    }
    return "DorvikLlmTool(name: " + m_name + ", parameters: {" + llm_tool_local::joined(names, ", ") + "})";
}

std::ostream& operator<<(std::ostream& out, const DorvikLlmTool& tool)
{
    return out << tool.toString();
}

// The base is built before m_errors, so the errors are joined before they are moved away. The list
// {"a", "b"} gives "ToolValidationException: a; b".
ToolValidationException::ToolValidationException(std::vector<std::string> errors)
    : std::runtime_error("ToolValidationException: " + llm_tool_local::joined(errors, "; ")),
      m_errors(std::move(errors))
{
}

ToolErrorException::ToolErrorException(std::string message)
    : std::runtime_error("ToolErrorException: " + message), m_message(std::move(message))
{
}

} // namespace pellum::dorvik
