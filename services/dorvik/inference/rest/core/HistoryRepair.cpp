#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <algorithm>
#include <string_view>
#include <memory>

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

// The (id, name) of each call of \a message as the default reading sees them, in order,
// read in place; a custom reading's through \a callsOf (views valid during the visit only).
template<typename Visit>
void visitCalls(const DorvikLlmMessage& message, const CallsOf& callsOf, Visit&& visit)
{
    if (callsOf) {
        for (const auto& [id, name] : callsOf(message))
            visit(std::string_view(id), std::string_view(name));
        return;
    }
    if (const ToolCallList* live = message.liveToolCallsInPlace()) {
        for (const ToolCallPtr& call : *live)
            visit(std::string_view(call->id), std::string_view(call->name));
        return;
    }
    for (const MessagePartPtr& part : message.parts()) {
        if (const auto* call = partAs<ToolCallPart>(part))
            visit(std::string_view(call->id()), std::string_view(call->name()));
    }
}

template<typename Visit>
void visitCallIds(const DorvikLlmMessage& message, const CallsOf& callsOf, Visit&& visit)
{
    visitCalls(message, callsOf, [&](std::string_view id, std::string_view) { visit(id); });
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

    // Pass 1: every assistant message's calls, flat, message i's from callsFrom[i] to
    // callsFrom[i + 1]. The default reading is viewed in place; a custom reading's lists
    // are kept in `read`, whose strings the views point into.
    struct Call
    {
        std::string_view id;
        std::string_view name;
    };
    std::vector<Call> calls;
    std::vector<std::size_t> callsFrom(messages.size() + 1, 0);
    std::vector<std::unique_ptr<ToolCallIds>> read;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        callsFrom[i] = calls.size();
        if (!messages[i] || messages[i]->role() != DorvikLlmMessageRole::assistant)
            continue;
        if (callsOf) {
            read.push_back(std::make_unique<ToolCallIds>(callsOf(*messages[i])));
            for (const auto& [id, name] : *read.back())
                calls.push_back({id, name});
        } else {
            visitCalls(*messages[i], callsOf, [&](std::string_view id, std::string_view name) {
                calls.push_back({id, name});
            });
        }
    }
    callsFrom[messages.size()] = calls.size();

    // Pass 2: the tool messages sorted by the hash of the id they answer, then by place, so
    // that the first of an id found is the earliest; a sorted list costs less than a map.
    struct Result
    {
        std::size_t hash;
        std::size_t index;
        std::string_view id;
        bool used = false;
    };
    const std::hash<std::string_view> hashOf;
    std::vector<Result> results;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i] && messages[i]->role() == DorvikLlmMessageRole::tool) {
            const std::string_view id = answeredId(*messages[i]);
            results.push_back({hashOf(id), i, id});
        }
    }
    std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    const auto earliestResult = [&](std::string_view id) -> Result* {
        const std::size_t hash = hashOf(id);
        auto at = std::lower_bound(results.begin(), results.end(), hash,
                                   [](const Result& r, std::size_t h) { return r.hash < h; });
        for (; at != results.end() && at->hash == hash; ++at) {
            if (at->id == id)
                return &*at;
        }
        return nullptr;
    };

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
            if (callsFrom[i] == callsFrom[i + 1]) {
                if (!isBlank(message->contentView()))
                    answer.push_back(message);
                break;
            }
            answer.push_back(message);
            for (std::size_t c = callsFrom[i]; c < callsFrom[i + 1]; ++c) {
                const Call& call = calls[c];
                if (Result* found = earliestResult(call.id)) {
                    found->used = true;
                    answer.push_back(messages[found->index]);
                    continue;
                }
                ++missing;
                const std::string id(call.id);
                answer.push_back(std::make_shared<DorvikLlmMessage>(
                    DorvikLlmMessageRole::tool, id,
                    std::vector<MessagePartPtr>{
                        ToolResultPart::make(id, std::string(call.name), ErrorToolOutput{kInterruptedResultText})}));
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

    // Orphaned: the ids answered that no call asked for, each id once. A called id always
    // found its earliest result, so an id whose earliest result went unused was not called.
    std::size_t orphaned = 0;
    for (std::size_t r = 0; r < results.size(); ++r) {
        bool earliest = true;
        for (std::size_t e = r; e > 0 && results[e - 1].hash == results[r].hash; --e) {
            if (results[e - 1].id == results[r].id) {
                earliest = false;
                break;
            }
        }
        if (earliest && !results[r].used)
            ++orphaned;
    }
    qCWarning(lcDorvikInference).noquote() << logging::text("repaired request history (" + std::to_string(missing)
                               + " missing tool results, " + std::to_string(orphaned) + " orphaned results, "
                               + std::to_string(messages.size()) + " \u2192 " + std::to_string(answer.size())
                               + " messages)");
    return answer;
}

} // namespace pellum::dorvik
