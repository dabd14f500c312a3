#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pellum::dorvik {

namespace history_repair_local {

bool isBlank(const std::optional<std::string_view>& text)
{
    if (!text)
        return true;
    for (char c : *text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

// The id a tool message answers: its first result part's, else its own.
const std::string& answeredId(const DorvikLlmMessage& message)
{
    if (const ToolResultPart* result = message.toolResult())
        return result->id();
    return message.id();
}

// The ids of the calls of \a message as the default reading sees them, in order, read in
// place; a custom reading's ids through \a callsOf.
template<typename Visit>
void visitCallIds(const DorvikLlmMessage& message, const CallsOf& callsOf, Visit&& visit)
{
    if (callsOf) {
        for (const auto& [id, name] : callsOf(message))
            visit(std::string_view(id));
        return;
    }
    if (const ToolCallList* live = message.liveToolCallsInPlace()) {
        for (const ToolCallPtr& call : *live)
            visit(std::string_view(call->id));
        return;
    }
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* call = partAs<ToolCallPart>(part))
            visit(std::string_view(call->id()));
    }
}

// Whether repairing \a messages would answer them as they are: no empty slot, every
// assistant call answered by the tool message right after it (in call order, each id once),
// no other tool message, no blank assistant message without calls and no assistant message
// last. One pass with no copies, so a history that needs nothing pays for nothing.
bool needsNoRepair(const std::vector<MessagePtr>& messages, const CallsOf& callsOf)
{
    // The hash of each answered id: sorting numbers is cheaper than sorting the ids, and two
    // ids of one hash only send the history down the full repair, which answers the same.
    std::vector<std::size_t> answered;
    const std::hash<std::string_view> hashOf;
    std::size_t i = 0;
    while (i < messages.size()) {
        if (!messages[i])
            return false;
        const DorvikLlmMessage& message = *messages[i];
        switch (message.role()) {
        case DorvikLlmMessageRole::user:
            ++i;
            continue;
        case DorvikLlmMessageRole::tool:
            return false;
        case DorvikLlmMessageRole::assistant:
            break;
        }
        std::size_t next = i + 1;
        bool paired = true;
        visitCallIds(message, callsOf, [&](std::string_view id) {
            if (!paired)
                return;
            const MessagePtr* result = next < messages.size() ? &messages[next] : nullptr;
            if (!result || !*result || (*result)->role() != DorvikLlmMessageRole::tool || answeredId(**result) != id) {
                paired = false;
                return;
            }
            answered.push_back(hashOf(id));
            ++next;
        });
        if (!paired)
            return false;
        if (next == i + 1 && isBlank(message.contentView()))
            return false;
        i = next;
    }
    if (!messages.empty() && messages.back()->role() == DorvikLlmMessageRole::assistant)
        return false;
    // An id answered twice pairs its later call with the earlier result.
    std::sort(answered.begin(), answered.end());
    return std::adjacent_find(answered.begin(), answered.end()) == answered.end();
}

} // namespace history_repair_local

ToolCallIds callsOfToolCalls(const DorvikLlmMessage& message)
{
    ToolCallIds ids;
    for (const ToolCallPtr& call : message.toolCalls())
        ids.emplace_back(call->id, call->name);
    return ids;
}

ToolCallIds callsOfToolCallParts(const DorvikLlmMessage& message)
{
    ToolCallIds ids;
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* call = partAs<ToolCallPart>(part))
            ids.emplace_back(call->id(), call->name());
    }
    return ids;
}

std::vector<MessagePtr> repairHistory(const std::vector<MessagePtr>& messages, const CallsOf& callsOf)
{
    using namespace history_repair_local;
    if (needsNoRepair(messages, callsOf))
        return messages;
    const CallsOf& readCalls = callsOf ? callsOf : CallsOf(callsOfToolCalls);

    // Pass 1: every assistant message's calls (read once, used again in pass 3).
    std::vector<ToolCallIds> callsByIndex(messages.size());
    // Views into callsByIndex and into the messages, both of which outlive these sets.
    std::unordered_set<std::string_view> calledIds;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (!messages[i] || messages[i]->role() != DorvikLlmMessageRole::assistant)
            continue;
        const DorvikLlmMessage& message = *messages[i];
        callsByIndex[i] = readCalls(message);
        for (const auto& [id, name] : callsByIndex[i])
            calledIds.insert(id);
    }

    // Pass 2: tool messages by the id they answer; the earlier one wins.
    std::unordered_map<std::string_view, const MessagePtr*> resultsById;
    resultsById.reserve(calledIds.size());
    for (const MessagePtr& message : messages) {
        if (message && message->role() == DorvikLlmMessageRole::tool)
            resultsById.try_emplace(answeredId(*message), &message);
    }

    // Pass 3: the answer, results right after their calls.
    std::vector<MessagePtr> answer;
    answer.reserve(messages.size());
    std::size_t missing = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessagePtr& message = messages[i];
        if (!message)
            continue; // an empty slot is no message: dropped
        switch (message->role()) {
        case DorvikLlmMessageRole::user:
            answer.push_back(message);
            break;
        case DorvikLlmMessageRole::tool:
            break;
        case DorvikLlmMessageRole::assistant:
            if (callsByIndex[i].empty()) {
                if (!isBlank(message->contentView()))
                    answer.push_back(message);
                break;
            }
            answer.push_back(message);
            for (const auto& [id, name] : callsByIndex[i]) {
                auto found = resultsById.find(id);
                if (found != resultsById.end()) {
                    answer.push_back(*found->second);
                    continue;
                }
                ++missing;
                answer.push_back(std::make_shared<DorvikLlmMessage>(
                    DorvikLlmMessageRole::tool, id,
                    std::vector<MessagePartPtr>{
                        ToolResultPart::make(id, name, ErrorToolOutput{kInterruptedResultText})}));
            }
            break;
        }
    }

    // A request must not end with an assistant message without calls. An assistant
    // message with calls is always followed by its results, so a last assistant message
    // has none.
    while (!answer.empty() && answer.back()->role() == DorvikLlmMessageRole::assistant)
        answer.pop_back();

    if (answer == messages)
        return answer;

    std::size_t orphaned = 0;
    for (const auto& [id, message] : resultsById) {
        if (!calledIds.contains(id))
            ++orphaned;
    }
    qCWarning(lcDorvikInference).noquote() << logging::text("repaired request history (" + std::to_string(missing)
                               + " missing tool results, " + std::to_string(orphaned) + " orphaned results, "
                               + std::to_string(messages.size()) + " \u2192 " + std::to_string(answer.size())
                               + " messages)");
    return answer;
}

} // namespace pellum::dorvik
