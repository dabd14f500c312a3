/*
 * Builds the parts of a message and renders them as text for logs and tests. Each make function
 * wraps a new part in a shared pointer to const, so it can be shared without anyone changing it.
 * The constructors pass their class's own kind and the metadata to MessagePart, and partAs later
 * relies on that kind for its cast. Each toString ends with the shared metadata suffix.
 */
#include "services/dorvik/models/MessagePart.h"

namespace pellum::dorvik {

namespace message_part_local {

std::string quoted(const std::string& text)
{
    // Dumping as a JSON string adds the quotes and escapes inner quotes and line breaks, so a text
    // of several lines still gives a one-line description.
    return Json(text).dump();
}

} // namespace message_part_local

// The error's own message is not returned here; callers that need it go through error(). For a
// text the view points into this output, for an error at a constant.
std::string_view ToolResultOutput::readTextView() const
{
    if (const auto* t = text())
        return t->content;
    return kInterruptedResultText;
}

MessagePart::MessagePart(MessagePartKind kind, std::optional<Json> metadata)
    : m_kind(kind), m_metadata(std::move(metadata))
{
}

// The pointer refers into this part's own metadata, so it must not outlive the part. Metadata that
// is not a JSON object is treated like none, since it cannot be searched by provider.
const Json* MessagePart::metadataOf(const std::string& provider) const
{
    if (!m_metadata || !m_metadata->is_object())
        return nullptr;
    auto it = m_metadata->find(provider);
    return it == m_metadata->end() ? nullptr : &*it;
}

std::string MessagePart::metadataSuffix() const
{
    return m_metadata ? ", metadata: " + m_metadata->dump() : std::string();
}

TextPart::TextPart(std::string text, std::optional<Json> metadata)
    : MessagePart(kKind, std::move(metadata)), m_text(std::move(text))
{
}

MessagePartPtr TextPart::make(std::string text, std::optional<Json> metadata)
{
    return std::make_shared<TextPart>(std::move(text), std::move(metadata));
}

std::string TextPart::toString() const
{
    return "TextPart(text: " + message_part_local::quoted(m_text) + metadataSuffix() + ")";
}

MediaPart::MediaPart(QByteArray data, std::string mimeType, std::optional<Json> metadata)
    : MessagePart(kKind, std::move(metadata)), m_data(std::move(data)), m_mimeType(std::move(mimeType))
{
}

MessagePartPtr MediaPart::make(QByteArray data, std::string mimeType, std::optional<Json> metadata)
{
    return std::make_shared<MediaPart>(std::move(data), std::move(mimeType), std::move(metadata));
}

std::string MediaPart::toString() const
{
    // Gives the size instead of the data, which keeps the line short for large files.
    return "MediaPart(mimeType: " + m_mimeType + ", bytes: " + std::to_string(m_data.size()) + metadataSuffix() + ")";
}

ReasoningPart::ReasoningPart(std::string thinking, std::optional<Json> metadata)
    : MessagePart(kKind, std::move(metadata)), m_thinking(std::move(thinking))
{
}

MessagePartPtr ReasoningPart::make(std::string thinking, std::optional<Json> metadata)
{
    return std::make_shared<ReasoningPart>(std::move(thinking), std::move(metadata));
}

std::string ReasoningPart::toString() const
{
    return "ReasoningPart(thinking: " + message_part_local::quoted(m_thinking) + metadataSuffix() + ")";
}

ToolCallPart::ToolCallPart(std::string id, std::string name, std::string args, std::optional<Json> metadata)
    : MessagePart(kKind, std::move(metadata)), m_id(std::move(id)), m_name(std::move(name)),
      m_args(std::move(args))
{
}

MessagePartPtr ToolCallPart::make(std::string id, std::string name, std::string args, std::optional<Json> metadata)
{
    return std::make_shared<ToolCallPart>(std::move(id), std::move(name), std::move(args), std::move(metadata));
}

std::string ToolCallPart::toString() const
{
    // The arguments are JSON text already, so they are inserted as they are; quoting them would
    // escape them a second time.
    return "ToolCallPart(id: " + m_id + ", name: " + m_name + ", args: " + m_args + metadataSuffix() + ")";
}

ToolResultPart::ToolResultPart(std::string id, std::string name, ToolResultOutput output, std::optional<Json> metadata)
    : MessagePart(kKind, std::move(metadata)), m_id(std::move(id)), m_name(std::move(name)),
      m_output(std::move(output))
{
}

MessagePartPtr ToolResultPart::make(std::string id, std::string name, ToolResultOutput output,
                                    std::optional<Json> metadata)
{
    return std::make_shared<ToolResultPart>(std::move(id), std::move(name), std::move(output), std::move(metadata));
}

std::string ToolResultPart::toString() const
{
    // The output holds one of two alternatives, so once isError() is known the matching pointer is
    // not null. Unlike readTextView, this shows the error's real message.
    const std::string output = m_output.isError()
        ? "ErrorToolOutput(message: " + message_part_local::quoted(m_output.error()->message) + ")"
        : "TextToolOutput(content: " + message_part_local::quoted(m_output.text()->content) + ")";
    return "ToolResultPart(id: " + m_id + ", name: " + m_name + ", output: " + output + metadataSuffix() + ")";
}

Json ReasoningMetadata::toJson() const
{
    Json json = Json::object();
    json["signature"] = signature;
    // The key is left out rather than written as null, so a reader can tell by its presence
    // whether the signature belongs to a tool call.
    if (toolId)
        json["tool_id"] = *toolId;
    return json;
}

} // namespace pellum::dorvik
