#pragma once

#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/dorvik/models/MessagePart.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellum::dorvik {

class DorvikLlmTool;

enum class DorvikLlmMessageRole { user, assistant, tool };

//! The role's text form: "user", "assistant" or "tool".
std::string roleText(DorvikLlmMessageRole role);

//! \brief One message of a model conversation.
//!
//! Held through `std::shared_ptr` (MessagePtr): a conversation, a repaired request history
//! and the screens share the same objects. Messages are treated as values except where the
//! loop and the compaction change them in place (`isCompacted`, `traceId`, the live tool
//! calls and, for calls the loop drops or recovers, the parts). Kinds of message that add
//! members derive from this class and keep its behaviour.
class DorvikLlmMessage
{
public:
    //! A message of \a role with \a parts. An assistant message keeps \a liveToolCalls (a new
    //! empty list when null); user and tool messages have none and ignore it.
    DorvikLlmMessage(DorvikLlmMessageRole role, std::string id, std::vector<MessagePartPtr> parts,
                     std::shared_ptr<ToolCallList> liveToolCalls = nullptr);
    virtual ~DorvikLlmMessage() = default;

    //! Role user, a new UUID v4 id, one TextPart.
    static std::shared_ptr<DorvikLlmMessage> user(std::string text);
    //! Role user, a new id, the media parts in order and then one TextPart with \a text.
    static std::shared_ptr<DorvikLlmMessage> userMedia(std::vector<MessagePartPtr> media, std::string text);

    //! What an assistant message is built from; see assistant().
    struct AssistantParts
    {
        std::optional<std::string> id;
        std::optional<std::string> content;
        std::optional<std::string> reasoning;
        //! Kept by the message as it is (the same list object).
        std::shared_ptr<ToolCallList> toolCalls;
        //! Signatures by call id, placed right before their call's ToolCallPart.
        std::map<std::string, ReasoningMetadata> toolCallSignatures;
        std::optional<ReasoningMetadata> reasoningMetadata;
    };

    //! An assistant message: the reasoning part (carrying `reasoningMetadata` under
    //! "vertex"), the text part, and per call its signature carrier (from
    //! `toolCallSignatures`, or from `reasoningMetadata` when its toolId names the call)
    //! followed by its ToolCallPart. With `reasoningMetadata` but neither reasoning nor
    //! calls, an empty ReasoningPart carrying it comes first.
    static std::shared_ptr<DorvikLlmMessage> assistant(AssistantParts parts);

    //! Role tool, id = \a callId, one ToolResultPart (call id, the tool's name, the text).
    static std::shared_ptr<DorvikLlmMessage> tool(const std::string& callId, const std::string& result,
                                                  const DorvikLlmTool& tool);

    DorvikLlmMessageRole role() const { return m_role; }
    const std::string& id() const { return m_id; }
    const std::vector<MessagePartPtr>& parts() const { return m_parts; }

    //! Set by the history compaction once a summary replaces the message.
    bool isCompacted = false;
    //! The trace of the run that produced this assistant message.
    std::optional<std::string> traceId;

    //! The text of the first TextPart, or of the first ToolResultPart's output when that
    //! comes first (an error output reads as kInterruptedResultText); absent otherwise.
    std::optional<std::string> content() const;
    //! content() without a copy; valid as long as the message.
    std::optional<std::string_view> contentView() const;
    //! The thinking of the first ReasoningPart.
    std::optional<std::string> reasoning() const;
    const ToolResultPart* toolResult() const;

    //! The live tool calls when there are any; otherwise new pending calls built from the
    //! ToolCallParts, anew on every read.
    ToolCallList toolCalls() const;
    //! A copy of the live list.
    ToolCallList liveToolCalls() const;
    //! The live list when it holds calls, read in place; null otherwise (toolCalls() then
    //! builds its calls from the ToolCallParts).
    const ToolCallList* liveToolCallsInPlace() const
    {
        return m_liveToolCalls && !m_liveToolCalls->empty() ? m_liveToolCalls.get() : nullptr;
    }
    bool hasToolCalls() const;

    //! Empties the live list and fills it with \a calls; the list object stays the same.
    //! Only assistant messages have a live list: throws StateError for the others.
    void overrideToolCalls(const ToolCallList& calls);

    //! Replaces the parts in place. The agent loop uses it to drop the calls of a reply that
    //! will not run, and to add a call it recovered from the reply's text.
    void replaceParts(std::vector<MessagePartPtr> parts) { m_parts = std::move(parts); }

    //! Same role and the same part objects in the same order.
    bool operator==(const DorvikLlmMessage& other) const;
    std::size_t hash() const;

    //! A multi-line description: role, id and one line per part.
    std::string toString() const;

private:
    DorvikLlmMessageRole m_role;
    std::string m_id;
    std::vector<MessagePartPtr> m_parts;
    // Null for user and tool messages: they hold an unchangeable empty list.
    std::shared_ptr<ToolCallList> m_liveToolCalls;
};

using MessagePtr = std::shared_ptr<DorvikLlmMessage>;

} // namespace pellum::dorvik
