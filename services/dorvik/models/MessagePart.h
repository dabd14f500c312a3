#pragma once

#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QByteArray>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellum::dorvik {

//! What an error output reads as wherever a message's text is read.
inline constexpr const char* kInterruptedResultText = "No result: this call was interrupted before it finished.";

//! The result text given to the model.
struct TextToolOutput
{
    std::string content;
};

//! A call that ended without a result (for example one that history repair answers).
struct ErrorToolOutput
{
    std::string message;
};

//! \brief The answer of one tool call: its text, or an error.
class ToolResultOutput
{
public:
    ToolResultOutput(TextToolOutput text) : m_value(std::move(text)) {}
    ToolResultOutput(ErrorToolOutput error) : m_value(std::move(error)) {}

    bool isError() const { return std::holds_alternative<ErrorToolOutput>(m_value); }
    const TextToolOutput* text() const { return std::get_if<TextToolOutput>(&m_value); }
    const ErrorToolOutput* error() const { return std::get_if<ErrorToolOutput>(&m_value); }

    //! The content of a text output; an error output reads as kInterruptedResultText.
    std::string readText() const { return std::string(readTextView()); }
    //! readText() without a copy; valid as long as this output.
    std::string_view readTextView() const;

private:
    std::variant<TextToolOutput, ErrorToolOutput> m_value;
};

enum class MessagePartKind { Text, Media, Reasoning, ToolCall, ToolResult };

//! \brief One piece of a message's content.
//!
//! Parts are immutable once made and shared between messages and copies of lists; message
//! equality compares the part objects themselves. Every part may carry `metadata`: a JSON
//! object from a provider's name ("anthropic", "vertex") to that provider's values, which
//! the provider that wrote them reads back.
class MessagePart
{
public:
    virtual ~MessagePart() = default;

    MessagePartKind kind() const { return m_kind; }
    const std::optional<Json>& metadata() const { return m_metadata; }

    //! The values of \a provider in the metadata, or nullptr.
    const Json* metadataOf(const std::string& provider) const;

    //! One-line description for logs and tests, e.g. TextPart(text: "Hi").
    virtual std::string toString() const = 0;

protected:
    MessagePart(MessagePartKind kind, std::optional<Json> metadata);
    //! ", metadata: {...}" when there is metadata, else nothing.
    std::string metadataSuffix() const;

private:
    MessagePartKind m_kind;
    std::optional<Json> m_metadata;
};

using MessagePartPtr = std::shared_ptr<const MessagePart>;

class TextPart final : public MessagePart
{
public:
    static constexpr MessagePartKind kKind = MessagePartKind::Text;

    explicit TextPart(std::string text, std::optional<Json> metadata = std::nullopt);
    static MessagePartPtr make(std::string text, std::optional<Json> metadata = std::nullopt);

    const std::string& text() const { return m_text; }
    std::string toString() const override;

private:
    std::string m_text;
};

//! An image, a PDF or an audio file sent with a user message.
class MediaPart final : public MessagePart
{
public:
    static constexpr MessagePartKind kKind = MessagePartKind::Media;

    MediaPart(QByteArray data, std::string mimeType, std::optional<Json> metadata = std::nullopt);
    static MessagePartPtr make(QByteArray data, std::string mimeType, std::optional<Json> metadata = std::nullopt);

    const QByteArray& data() const { return m_data; }
    const std::string& mimeType() const { return m_mimeType; }
    std::string toString() const override;

private:
    QByteArray m_data;
    std::string m_mimeType;
};

//! The model's reasoning, or (with empty text) a carrier of a provider's signature.
class ReasoningPart final : public MessagePart
{
public:
    static constexpr MessagePartKind kKind = MessagePartKind::Reasoning;

    explicit ReasoningPart(std::string thinking, std::optional<Json> metadata = std::nullopt);
    static MessagePartPtr make(std::string thinking, std::optional<Json> metadata = std::nullopt);

    const std::string& thinking() const { return m_thinking; }
    std::string toString() const override;

private:
    std::string m_thinking;
};

//! One call as the transcript holds it; `args` is JSON text.
class ToolCallPart final : public MessagePart
{
public:
    static constexpr MessagePartKind kKind = MessagePartKind::ToolCall;

    ToolCallPart(std::string id, std::string name, std::string args, std::optional<Json> metadata = std::nullopt);
    static MessagePartPtr make(std::string id, std::string name, std::string args,
                               std::optional<Json> metadata = std::nullopt);

    const std::string& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    const std::string& args() const { return m_args; }
    std::string toString() const override;

private:
    std::string m_id;
    std::string m_name;
    std::string m_args;
};

//! The answer to one call.
class ToolResultPart final : public MessagePart
{
public:
    static constexpr MessagePartKind kKind = MessagePartKind::ToolResult;

    ToolResultPart(std::string id, std::string name, ToolResultOutput output, std::optional<Json> metadata = std::nullopt);
    static MessagePartPtr make(std::string id, std::string name, ToolResultOutput output,
                               std::optional<Json> metadata = std::nullopt);

    const std::string& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    const ToolResultOutput& output() const { return m_output; }
    std::string toString() const override;

private:
    std::string m_id;
    std::string m_name;
    ToolResultOutput m_output;
};

//! \a part as \a T when it is one, else nullptr.
//! Read by the kind each part is made with: every part class is final and has one kind.
template<typename T>
const T* partAs(const MessagePartPtr& part)
{
    return part && part->kind() == T::kKind ? static_cast<const T*>(part.get()) : nullptr;
}

//! \brief A provider's signature that must travel back with the reasoning or with the tool
//! call it belongs to. In message metadata it stands under the provider key "vertex".
struct ReasoningMetadata
{
    std::string signature;
    std::optional<std::string> toolId;

    //! {"signature": ..., "tool_id": ...}, "tool_id" only when present.
    Json toJson() const;

    bool operator==(const ReasoningMetadata&) const = default;
};

//! The provider key under which reasoning signatures stand.
inline constexpr const char* kVertexProviderKey = "vertex";

} // namespace pellum::dorvik
