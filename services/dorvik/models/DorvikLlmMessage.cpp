/*
 * Builds conversation messages and reads them back by scanning their parts in order, where the
 * first match wins. An assistant message holds its tool calls twice: as parts, and as a live list
 * of shared call objects whose status can change. Readers prefer the live list while it has
 * entries and fall back to the parts, so dropping calls means changing both. Signatures travel as
 * metadata on reasoning parts, which may have empty text.
 */
#include "services/dorvik/models/DorvikLlmMessage.h"

#include "core/errors/Errors.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <functional>

namespace pellum::dorvik {

std::string roleText(DorvikLlmMessageRole role)
{
    switch (role) {
    case DorvikLlmMessageRole::user:
        return "user";
    case DorvikLlmMessageRole::assistant:
        return "assistant";
    case DorvikLlmMessageRole::tool:
        return "tool";
    }
    return "user";
}

namespace llm_message_local {

Json signatureMetadata(const ReasoningMetadata& signature)
{
    Json metadata = Json::object();
    metadata[kVertexProviderKey] = signature.toJson();
    return metadata;
}

} // namespace llm_message_local

DorvikLlmMessage::DorvikLlmMessage(DorvikLlmMessageRole role, std::string id, std::vector<MessagePartPtr> parts,
                                   std::shared_ptr<ToolCallList> liveToolCalls)
    : m_role(role), m_id(std::move(id)), m_parts(std::move(parts))
{
    // A null argument becomes a new empty list, so an assistant message can rely on
    // m_liveToolCalls being set. For other roles it stays null, which is how overrideToolCalls
    // tells them apart.
    if (m_role == DorvikLlmMessageRole::assistant)
        m_liveToolCalls = liveToolCalls ? std::move(liveToolCalls) : std::make_shared<ToolCallList>();
}

MessagePtr DorvikLlmMessage::user(std::string text)
{
    return std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::user, newUuidV4(),
                                              std::vector<MessagePartPtr>{TextPart::make(std::move(text))});
}

MessagePtr DorvikLlmMessage::userMedia(std::vector<MessagePartPtr> media, std::string text)
{
    media.push_back(TextPart::make(std::move(text)));
    return std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::user, newUuidV4(), std::move(media));
}

MessagePtr DorvikLlmMessage::assistant(AssistantParts in)
{
    using llm_message_local::signatureMetadata;
    std::optional<Json> metadata;
    if (in.reasoningMetadata)
        metadata = signatureMetadata(*in.reasoningMetadata);
    const bool hasCalls = in.toolCalls && !in.toolCalls->empty();

    std::vector<MessagePartPtr> parts;
    // A signature with no thinking and no calls to attach to still has to travel, so an empty part
    // carries it. With content "Hi" the parts are then that carrier followed by the TextPart.
    if (in.reasoningMetadata && !in.reasoning && !hasCalls)
        parts.push_back(ReasoningPart::make(std::string(), metadata));
    if (in.reasoning)
        parts.push_back(ReasoningPart::make(*in.reasoning, metadata));
    if (in.content)
        parts.push_back(TextPart::make(*in.content));
    if (hasCalls) {
        for (const ToolCallPtr& call : *in.toolCalls) {
            // A signature listed for the call wins over reasoningMetadata. With calls a and b, a
            // signature for a, reasoningMetadata whose toolId is b, and neither thinking nor
            // content, the parts are carrier a, call a, carrier b, call b.
            auto signature = in.toolCallSignatures.find(call->id);
            if (signature != in.toolCallSignatures.end())
                parts.push_back(ReasoningPart::make(std::string(), signatureMetadata(signature->second)));
            else if (in.reasoningMetadata && in.reasoningMetadata->toolId == call->id)
                parts.push_back(ReasoningPart::make(std::string(), signatureMetadata(*in.reasoningMetadata)));
            parts.push_back(ToolCallPart::make(call->id, call->name, call->argumentsText));
        }
    }
    std::string id = in.id ? std::move(*in.id) : newUuidV4();
    return std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, std::move(id), std::move(parts),
                                              in.toolCalls ? in.toolCalls : std::make_shared<ToolCallList>());
}

MessagePtr DorvikLlmMessage::tool(const std::string& callId, const std::string& result, const DorvikLlmTool& tool)
{
    return std::make_shared<DorvikLlmMessage>(
        DorvikLlmMessageRole::tool, callId,
        std::vector<MessagePartPtr>{ToolResultPart::make(callId, tool.name(), TextToolOutput{result})});
}

std::optional<std::string> DorvikLlmMessage::content() const
{
    if (auto view = contentView())
        return std::string(*view);
    return std::nullopt;
}

std::optional<std::string_view> DorvikLlmMessage::contentView() const
{
    // Whichever of the two kinds comes first ends the search, even if the other follows. The view
    // borrows the part's text, so do not keep it across a replaceParts that drops the part.
    for (const MessagePartPtr& part : m_parts) {
        if (const auto* text = partAs<TextPart>(part))
            return std::string_view(text->text());
        if (const auto* result = partAs<ToolResultPart>(part))
            return result->output().readTextView();
    }
    return std::nullopt;
}

std::optional<std::string> DorvikLlmMessage::reasoning() const
{
    for (const MessagePartPtr& part : m_parts) {
        if (const auto* reasoning = partAs<ReasoningPart>(part))
            return reasoning->thinking();
    }
    return std::nullopt;
}

const ToolResultPart* DorvikLlmMessage::toolResult() const
{
    for (const MessagePartPtr& part : m_parts) {
        if (const auto* result = partAs<ToolResultPart>(part))
            return result;
    }
    return nullptr;
}

ToolCallList DorvikLlmMessage::toolCalls() const
{
    if (m_liveToolCalls && !m_liveToolCalls->empty())
        return *m_liveToolCalls;
    // Calls built here are detached from the message: a status set on one is lost, and the next
    // read starts from pending again.
    ToolCallList built;
    for (const MessagePartPtr& part : m_parts) {
        if (const auto* call = partAs<ToolCallPart>(part))
            built.push_back(std::make_shared<DorvikLlmToolCall>(call->id(), call->name(), call->args()));
    }
    return built;
}

ToolCallList DorvikLlmMessage::liveToolCalls() const
{
    // The vector is copied but its pointers are shared, so a status change shows in the message
    // while an added or removed entry does not.
    return m_liveToolCalls ? *m_liveToolCalls : ToolCallList{};
}

bool DorvikLlmMessage::hasToolCalls() const
{
    if (m_liveToolCalls && !m_liveToolCalls->empty())
        return true;
    for (const MessagePartPtr& part : m_parts) {
        if (part->kind() == MessagePartKind::ToolCall)
            return true;
    }
    return false;
}

// Swapping contents keeps the shared list object, so its other holders see the new calls. The
// parts are untouched: after an override with an empty list, toolCalls() still builds calls from
// any ToolCallParts until replaceParts removes them.
void DorvikLlmMessage::overrideToolCalls(const ToolCallList& calls)
{
    if (!m_liveToolCalls)
        throw StateError("Only assistant messages hold tool calls");
    // Copied first: \a calls may be the live list itself.
    ToolCallList next = calls;
    m_liveToolCalls->swap(next);
}

bool DorvikLlmMessage::operator==(const DorvikLlmMessage& other) const
{
    // Parts compare by pointer, so two separate user("Hi") messages are unequal; the id plays no
    // role.
    return m_role == other.m_role && m_parts == other.m_parts;
}

std::size_t DorvikLlmMessage::hash() const
{
    // Mixes the same fields as operator==, so equal messages hash alike. replaceParts can change
    // the result, so do not call it on a message that serves as a key in a hashed container.
    std::size_t seed = std::hash<int>{}(static_cast<int>(m_role));
    for (const MessagePartPtr& part : m_parts)
        seed ^= std::hash<const MessagePart*>{}(part.get()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

std::string DorvikLlmMessage::toString() const
{
    std::string text = "DorvikLlmMessage(role: " + roleText(m_role) + ", id: " + m_id;
    if (isCompacted)
        text += ", compacted";
    if (traceId)
        text += ", traceId: " + *traceId;
    text += ")";
    for (const MessagePartPtr& part : m_parts)
        text += "\n  " + part->toString();
    return text;
}

} // namespace pellum::dorvik
