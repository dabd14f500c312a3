#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// An id's hash, eight bytes at a time: ids are short, and the library's hash is not
// inlined. Equal ids give equal hashes; two ids of one hash are told apart by comparing them.
inline std::uint64_t idHash(std::string_view id)
{
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = id.size() * kMul;
    std::size_t at = 0;
    for (; at + 8 <= id.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, id.data() + at, 8);
        hash = (hash ^ word) * kMul;
    }
    // The last one to seven bytes, read without a copy through memory.
    const std::size_t left = id.size() - at;
    if (left > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(id.data() + at);
        std::uint64_t word = 0;
        if (left >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, bytes, 4);
            std::memcpy(&tail, bytes + left - 4, 4);
            word = (std::uint64_t(tail) << 32) | head;
        } else {
            word = (std::uint64_t(bytes[0]) << 16) | (std::uint64_t(bytes[left / 2]) << 8) | bytes[left - 1];
        }
        hash = (hash ^ word) * kMul;
    }
    // A multiplication carries a byte only upwards: fold the high bits into the low
    // ones, which pick a slot.
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    return hash ^ (hash >> 32);
}

// Open addressing over id hashes at half load at the most, grown as entries come; a slot
// holds the high half of a hash, which also picks the slot, and an entry's number plus one
// (0: free). Finding and adding cost a hash and a probe or two.
class IdSlots
{
public:
    //! Room for \a expected entries without growing.
    explicit IdSlots(std::size_t expected)
    {
        std::size_t size = 16;
        while (size < 2 * expected)
            size *= 2;
        m_slots.resize(size);
    }

    // The entry of \a hash that \a same takes for its id, or none; else \a hash and
    // \a entry are added. Returns the entry found.
    template<typename Same>
    std::optional<std::uint32_t> findOrAdd(std::uint64_t hash, std::uint32_t entry, Same&& same)
    {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.entry == 0) {
                slot = Slot{tag, entry + 1};
                if (2 * ++m_used > m_slots.size())
                    grow();
                return std::nullopt;
            }
            if (slot.tag == tag && same(slot.entry - 1))
                return slot.entry - 1;
        }
    }

    template<typename Same>
    std::optional<std::uint32_t> find(std::uint64_t hash, Same&& same) const
    {
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = tag & mask; m_slots[at].entry != 0; at = (at + 1) & mask) {
            if (m_slots[at].tag == tag && same(m_slots[at].entry - 1))
                return m_slots[at].entry - 1;
        }
        return std::nullopt;
    }

private:
    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };

    void grow()
    {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.entry == 0)
                continue;
            std::size_t at = slot.tag & mask;
            while (m_slots[at].entry != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// The id a tool message answers: its first result part's, else its own.
const std::string& answeredId(const DorvikLlmMessage& message)
{
    if (const ToolResultPart* result = message.toolResult())
        return result->id();
    return message.id();
}

// The (id, name) of each call of \a message as the default reading sees them, in order,
// read in place.
template<typename Visit>
void visitCalls(const DorvikLlmMessage& message, Visit&& visit)
{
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

// What the answer does with a message, as read once.
enum class Kind : std::uint8_t
{
    empty, // an empty slot: dropped
    user,
    tool, // placed after its call, if any calls it
    assistant, // text and no calls
    blankAssistant, // no calls and no text: dropped
    assistantWithCalls,
    //! Every call answered by the tool messages right after it, in call order, each the
    //! earliest result of its id: the answer keeps them as they stand.
    answeredAssistant,
};

// What pass 1 notes of message i: its kind, where its calls start in the flat list (entry
// count holds where the last message's end) and its result's entry plus one (0: none).
struct Noted
{
    Kind kind = Kind::empty;
    std::uint32_t callsFrom = 0;
    std::uint32_t resultAt = 0;
};

struct Call
{
    std::string_view id;
    std::string_view name;
};

struct Result
{
    std::size_t index;
    std::string_view id;
    bool earliest = true;
    bool used = false;
};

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
    const std::size_t count = messages.size();

    // Pass 1, the only one that reads the messages: each message's kind, every assistant
    // message's calls (flat, message i's from noted[i].callsFrom to noted[i + 1].callsFrom)
    // and every tool message's result, the earliest of each id found through a table of id
    // hashes. On the way it notes whether the list is already as the repair would answer it:
    // every call answered by the tool message right after it (in call order) that is the
    // earliest of its id, no other tool message, no empty slot, no blank assistant message
    // without calls and no assistant message last. A custom reading's lists are kept in
    // `read`, whose strings the views point into.
    std::vector<Noted> noted(count + 1);
    std::vector<Call> calls;
    std::vector<Result> results;
    // Calls and results are reckoned at up to half the messages each, which spares most
    // histories regrowing the lists and the table.
    calls.reserve(count / 2);
    results.reserve(count / 2);
    std::vector<std::unique_ptr<ToolCallIds>> read;
    IdSlots earliestOf(count / 2);
    bool inOrder = true;
    // The next call of the last assistant message that its following tool messages have
    // answered so far, that message, and whether it is still being answered in place.
    std::size_t awaited = 0;
    std::size_t caller = 0;
    bool answering = false;
    for (std::size_t i = 0; i < count; ++i) {
        noted[i].callsFrom = static_cast<std::uint32_t>(calls.size());
        const DorvikLlmMessage* message = messages[i].get();
        if (message && message->role() == DorvikLlmMessageRole::tool) {
            noted[i].kind = Kind::tool;
            const std::string_view id = answeredId(*message);
            const auto entry = static_cast<std::uint32_t>(results.size());
            const bool seen =
                earliestOf.findOrAdd(idHash(id), entry, [&](std::uint32_t other) { return results[other].id == id; })
                    .has_value();
            results.push_back({i, id, !seen});
            noted[i].resultAt = entry + 1;
            if (answering && !seen && calls[awaited].id == id) {
                if (++awaited == calls.size()) {
                    noted[caller].kind = Kind::answeredAssistant;
                    answering = false;
                }
            } else {
                inOrder = false;
                answering = false;
            }
            continue;
        }
        // Calls still awaited here are not answered where they stand.
        inOrder = inOrder && !answering && message;
        answering = false;
        if (!message)
            continue;
        if (message->role() == DorvikLlmMessageRole::user) {
            noted[i].kind = Kind::user;
            continue;
        }
        if (callsOf) {
            read.push_back(std::make_unique<ToolCallIds>(callsOf(*message)));
            for (const auto& [id, name] : *read.back())
                calls.push_back({id, name});
        } else {
            visitCalls(*message, [&](std::string_view id, std::string_view name) { calls.push_back({id, name}); });
        }
        if (calls.size() > noted[i].callsFrom) {
            noted[i].kind = Kind::assistantWithCalls;
            awaited = noted[i].callsFrom;
            caller = i;
            answering = true;
        } else if (isBlank(message->contentView())) {
            noted[i].kind = Kind::blankAssistant;
            inOrder = false;
        } else {
            noted[i].kind = Kind::assistant;
        }
    }
    noted[count].callsFrom = static_cast<std::uint32_t>(calls.size());
    // Nor is a list ending with an assistant message, or with calls still awaited.
    if (inOrder && !answering && (count == 0 || noted[count - 1].kind != Kind::assistant))
        return messages;

    const auto earliestResult = [&](std::string_view id) -> Result* {
        const auto found = earliestOf.find(idHash(id), [&](std::uint32_t other) { return results[other].id == id; });
        return found ? &results[*found] : nullptr;
    };

    // Pass 2, over what pass 1 read: the answer, results right after their calls. Messages
    // kept where they stand are copied a run at a time.
    std::vector<MessagePtr> answer;
    answer.reserve(count + 1);
    std::size_t runFrom = 0;
    const auto keepRun = [&](std::size_t to) {
        answer.insert(answer.end(), messages.begin() + std::ptrdiff_t(runFrom), messages.begin() + std::ptrdiff_t(to));
    };
    std::size_t missing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        switch (noted[i].kind) {
        case Kind::user:
        case Kind::assistant:
            break;
        case Kind::answeredAssistant:
            // Its results stand right after it, in call order.
            for (std::uint32_t c = noted[i].callsFrom; c < noted[i + 1].callsFrom; ++c)
                results[noted[++i].resultAt - 1].used = true;
            break;
        case Kind::empty:
        case Kind::tool:
        case Kind::blankAssistant:
            keepRun(i);
            runFrom = i + 1;
            break;
        case Kind::assistantWithCalls:
            keepRun(i + 1);
            runFrom = i + 1;
            for (std::uint32_t c = noted[i].callsFrom; c < noted[i + 1].callsFrom; ++c) {
                const Call& call = calls[c];
                // Most results come right after their calls, the earliest of their id.
                const std::size_t after = i + 1 + (c - noted[i].callsFrom);
                Result* found = nullptr;
                if (after < count && noted[after].resultAt != 0) {
                    Result& next = results[noted[after].resultAt - 1];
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
    keepRun(count);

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
