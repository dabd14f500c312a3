#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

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

// FNV-1a over an id: ids are short, and the library's hash is not inlined.
std::uint64_t idHash(std::string_view id)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : id) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Open addressing over id hashes, room for \a count entries at half load at the most; a
// slot holds an entry's number plus one (0: free). Finding and adding cost a hash and a
// probe or two, where sorting cost a comparison sort of every id.
class IdSlots
{
public:
    explicit IdSlots(std::size_t count)
    {
        std::size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        m_hashes.assign(size, 0);
        m_entries.assign(size, 0);
        m_mask = size - 1;
    }

    // The entry of \a hash that \a same takes for its id, or none; else \a hash and
    // \a entry are added. Returns the entry found.
    template<typename Same>
    std::optional<std::uint32_t> findOrAdd(std::uint64_t hash, std::uint32_t entry, Same&& same)
    {
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            if (m_entries[at] == 0) {
                m_hashes[at] = hash;
                m_entries[at] = entry + 1;
                return std::nullopt;
            }
            if (m_hashes[at] == hash && same(m_entries[at] - 1))
                return m_entries[at] - 1;
        }
    }

    template<typename Same>
    std::optional<std::uint32_t> find(std::uint64_t hash, Same&& same) const
    {
        for (std::size_t at = hash & m_mask; m_entries[at] != 0; at = (at + 1) & m_mask) {
            if (m_hashes[at] == hash && same(m_entries[at] - 1))
                return m_entries[at] - 1;
        }
        return std::nullopt;
    }

private:
    std::vector<std::uint64_t> m_hashes;
    std::vector<std::uint32_t> m_entries;
    std::size_t m_mask = 0;
};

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
    // The hash of each answered id: two ids of one hash only send the history down the
    // full repair, which answers the same.
    IdSlots answered(messages.size());
    bool repeated = false;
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
            repeated = repeated || answered.findOrAdd(idHash(id), 0, [](std::uint32_t) { return true; });
            ++next;
        });
        if (!paired || repeated)
            return false;
        if (next == i + 1 && isBlank(message.contentView()))
            return false;
        i = next;
    }
    // An id answered twice (refused above) pairs its later call with the earlier result.
    return messages.empty() || messages.back()->role() != DorvikLlmMessageRole::assistant;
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

    // Pass 2: the tool messages by the id they answer, the earliest of each id found
    // through a table of id hashes; `resultAt` gives a tool message's result.
    struct Result
    {
        std::size_t index;
        std::string_view id;
        bool earliest = true;
        bool used = false;
    };
    std::vector<Result> results;
    std::vector<std::uint32_t> resultAt(messages.size(), 0);
    IdSlots earliestOf(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (!messages[i] || messages[i]->role() != DorvikLlmMessageRole::tool)
            continue;
        const std::string_view id = answeredId(*messages[i]);
        const auto entry = static_cast<std::uint32_t>(results.size());
        const bool seen = earliestOf
                              .findOrAdd(idHash(id), entry,
                                         [&](std::uint32_t other) { return results[other].id == id; })
                              .has_value();
        results.push_back({i, id, !seen});
        resultAt[i] = entry + 1;
    }
    const auto earliestResult = [&](std::string_view id) -> Result* {
        const auto found = earliestOf.find(idHash(id), [&](std::uint32_t other) { return results[other].id == id; });
        return found ? &results[*found] : nullptr;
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
                // Most results come right after their calls, the earliest of their id.
                const std::size_t after = i + 1 + (c - callsFrom[i]);
                Result* found = nullptr;
                if (after < messages.size() && resultAt[after] != 0) {
                    Result& next = results[resultAt[after] - 1];
                    if (next.earliest && next.id == call.id)
                        found = &next;
                }
                if (!found)
                    found = earliestResult(call.id);
                if (found) {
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
    for (const Result& result : results)
        if (result.earliest && !result.used)
            ++orphaned;
    qCWarning(lcDorvikInference).noquote() << logging::text("repaired request history (" + std::to_string(missing)
                               + " missing tool results, " + std::to_string(orphaned) + " orphaned results, "
                               + std::to_string(messages.size()) + " \u2192 " + std::to_string(answer.size())
                               + " messages)");
    return answer;
}

} // namespace pellum::dorvik
