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

// The id a tool message answers: its first result part's, else its own.
const std::string& answeredId(const DorvikLlmMessage& message)
{
    if (const ToolResultPart* result = message.toolResult())
        return result->id();
    return message.id();
}

// The earliest tool message of each answered id, by its place in the list: open addressing
// over id hashes at half load at the most, grown as entries come. A slot is one word, the
// high half of the id's hash (which also picks the slot) over the place plus one (0: free),
// so a new table is one fill of zeros. Ids of one hash are told apart by reading the id of
// the message at the place found.
class EarliestResults
{
public:
    //! Room for \a expected ids of \a messages without growing.
    EarliestResults(const std::vector<MessagePtr>& messages, std::size_t expected) : m_messages(messages)
    {
        std::size_t size = 16;
        while (size < 2 * expected)
            size *= 2;
        m_slots.resize(size);
    }

    //! The place of the earliest tool message answering \a id; \a place becomes that when
    //! none came before.
    std::size_t findOrAdd(std::string_view id, std::size_t place)
    {
        const std::uint64_t hash = idHash(id);
        const std::uint64_t tag = hash >> 32;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = (hash >> 32) & mask;; at = (at + 1) & mask) {
            const std::uint64_t slot = m_slots[at];
            if (slot == 0) {
                m_slots[at] = (tag << 32) | (place + 1);
                if (2 * ++m_used > m_slots.size())
                    grow();
                return place;
            }
            if (slot >> 32 == tag && answeredId(*m_messages[placeOf(slot)]) == id)
                return placeOf(slot);
        }
    }

    //! The place of the earliest tool message answering \a id, if any does.
    std::optional<std::size_t> find(std::string_view id) const
    {
        const std::uint64_t hash = idHash(id);
        const std::uint64_t tag = hash >> 32;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = (hash >> 32) & mask; m_slots[at] != 0; at = (at + 1) & mask) {
            const std::uint64_t slot = m_slots[at];
            if (slot >> 32 == tag && answeredId(*m_messages[placeOf(slot)]) == id)
                return placeOf(slot);
        }
        return std::nullopt;
    }

private:
    static std::size_t placeOf(std::uint64_t slot) { return std::size_t(slot & 0xFFFFFFFFu) - 1; }

    void grow()
    {
        std::vector<std::uint64_t> old(2 * m_slots.size());
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0)
                continue;
            std::size_t at = (slot >> 32) & mask;
            while (m_slots[at] != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    const std::vector<MessagePtr>& m_messages;
    std::vector<std::uint64_t> m_slots;
    std::size_t m_used = 0;
};

// The calls of one assistant message, one at a time and in place: the list a custom
// reading answers, else the live calls, else the message's ToolCallParts. The id and name
// read are valid until the next start().
class CallReader
{
public:
    explicit CallReader(const CallsOf& callsOf) : m_callsOf(callsOf) {}

    //! Reads the first call of \a message; false when it has none.
    bool start(const DorvikLlmMessage& message)
    {
        m_at = 0;
        if (m_callsOf) {
            m_read = m_callsOf(message);
            m_from = From::read;
        } else if ((m_live = message.liveToolCallsInPlace())) {
            m_from = From::live;
        } else {
            m_part = message.parts().data();
            m_partsEnd = m_part + message.parts().size();
            m_from = From::parts;
        }
        return load();
    }

    //! Reads the next call; false past the last.
    bool next()
    {
        if (m_from == From::parts)
            ++m_part;
        else
            ++m_at;
        return load();
    }

    std::string_view id() const { return m_id; }
    std::string_view name() const { return m_name; }

private:
    enum class From : std::uint8_t
    {
        read,
        live,
        parts,
    };

    bool load()
    {
        switch (m_from) {
        case From::read:
            if (m_at == m_read.size())
                return false;
            m_id = m_read[m_at].first;
            m_name = m_read[m_at].second;
            return true;
        case From::live:
            if (m_at == m_live->size())
                return false;
            m_id = (*m_live)[m_at]->id;
            m_name = (*m_live)[m_at]->name;
            return true;
        case From::parts:
            for (; m_part != m_partsEnd; ++m_part) {
                if (const auto* call = partAs<ToolCallPart>(*m_part)) {
                    m_id = call->id();
                    m_name = call->name();
                    return true;
                }
            }
            return false;
        }
        return false;
    }

    const CallsOf& m_callsOf;
    From m_from = From::live;
    ToolCallIds m_read;
    const ToolCallList* m_live = nullptr;
    const MessagePartPtr* m_part = nullptr;
    const MessagePartPtr* m_partsEnd = nullptr;
    std::size_t m_at = 0;
    std::string_view m_id;
    std::string_view m_name;
};

// Where the repair has to start, or the list's size when it needs none. Up to there the
// list is as the repair answers it: every call answered by the tool messages right after
// it, in call order, each the earliest of its id; no other tool message, no empty slot and
// no assistant message without calls or text. Nor may it end with calls still awaited or
// with an assistant message. Each tool message read is entered in \a results.
std::size_t pairedUpTo(const std::vector<MessagePtr>& messages, EarliestResults& results, CallReader& calls)
{
    const std::size_t count = messages.size();
    // The last assistant message with calls, while its following tool messages answer
    // them; calls holds the next one awaited.
    std::size_t caller = 0;
    bool answering = false;
    for (std::size_t i = 0; i < count; ++i) {
        const DorvikLlmMessage* message = messages[i].get();
        if (message && message->role() == DorvikLlmMessageRole::tool) {
            const std::string_view id = answeredId(*message);
            const bool earliest = results.findOrAdd(id, i) == i;
            if (!answering || !earliest || calls.id() != id)
                return answering ? caller : i;
            answering = calls.next();
            continue;
        }
        if (answering)
            return caller;
        if (!message)
            return i;
        if (message->role() == DorvikLlmMessageRole::user)
            continue;
        if (calls.start(*message)) {
            caller = i;
            answering = true;
        } else if (isBlank(message->contentView())) {
            return i;
        }
    }
    if (answering)
        return caller;
    // A last assistant message here has no calls: its results would follow it.
    if (count > 0 && messages[count - 1]->role() == DorvikLlmMessageRole::assistant)
        return count - 1;
    return count;
}

// What the repair does with a message past the paired part, as read once.
enum class Kind : std::uint8_t
{
    empty, // an empty slot: dropped
    user,
    assistant, // kept with its calls' results after it, unless it has neither calls nor text
    laterResult, // a tool message answering an id answered before: dropped
    // The earliest tool message of its id, placed after each call of that id: not yet
    // called, and called.
    earliestResult,
    calledResult,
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

    // Ids are reckoned at up to half the messages, which spares most histories regrowing
    // the table.
    EarliestResults results(messages, count / 2);
    CallReader calls(callsOf);
    const std::size_t from = pairedUpTo(messages, results, calls);
    if (from == count)
        return messages;

    // The messages before `from` stay as they are. Past it, a first pass notes each
    // message's kind and enters the rest of the tool messages, so that a call finds its
    // result wherever it stands; the second builds the answer, results right after their
    // calls, copying the messages kept where they stand a run at a time.
    std::vector<Kind> kinds(count - from);
    for (std::size_t i = from; i < count; ++i) {
        const DorvikLlmMessage* message = messages[i].get();
        Kind& kind = kinds[i - from];
        if (!message)
            kind = Kind::empty;
        else if (message->role() == DorvikLlmMessageRole::user)
            kind = Kind::user;
        else if (message->role() == DorvikLlmMessageRole::assistant)
            kind = Kind::assistant;
        else
            kind = results.findOrAdd(answeredId(*message), i) == i ? Kind::earliestResult : Kind::laterResult;
    }
    const auto kindAt = [&](std::size_t i) { return i < count ? kinds[i - from] : Kind::empty; };

    std::vector<MessagePtr> answer;
    answer.reserve(count + 1);
    answer.assign(messages.begin(), messages.begin() + std::ptrdiff_t(from));
    std::size_t runFrom = from;
    const auto keepRunTo = [&](std::size_t to) {
        answer.insert(answer.end(), messages.begin() + std::ptrdiff_t(runFrom), messages.begin() + std::ptrdiff_t(to));
        runFrom = to;
    };
    std::size_t missing = 0;
    for (std::size_t i = from; i < count; ++i) {
        if (kinds[i - from] == Kind::user)
            continue;
        if (kinds[i - from] != Kind::assistant) {
            keepRunTo(i);
            runFrom = i + 1;
            continue;
        }
        const DorvikLlmMessage& message = *messages[i];
        if (!calls.start(message)) {
            if (isBlank(message.contentView())) {
                keepRunTo(i);
                runFrom = i + 1;
            }
            continue;
        }
        keepRunTo(i + 1);
        // Most results come right after their calls, the earliest of their id.
        std::size_t after = i + 1;
        do {
            std::optional<std::size_t> found;
            const Kind next = kindAt(after);
            if ((next == Kind::earliestResult || next == Kind::calledResult)
                && answeredId(*messages[after]) == calls.id())
                found = after;
            else
                found = results.find(calls.id());
            ++after;
            if (found) {
                if (*found >= from)
                    kinds[*found - from] = Kind::calledResult;
                answer.push_back(messages[*found]);
                continue;
            }
            ++missing;
            const std::string id(calls.id());
            answer.push_back(std::make_shared<DorvikLlmMessage>(
                DorvikLlmMessageRole::tool, id,
                std::vector<MessagePartPtr>{
                    ToolResultPart::make(id, std::string(calls.name()), ErrorToolOutput{kInterruptedResultText})}));
        } while (calls.next());
    }
    keepRunTo(count);

    // A request must not end with an assistant message without calls. An assistant
    // message with calls is always followed by its results, so a last assistant message
    // has none.
    while (!answer.empty() && answer.back()->role() == DorvikLlmMessageRole::assistant)
        answer.pop_back();

    if (answer == messages)
        return answer;

    // Orphaned: the ids answered that no call asked for, each id once. Those answered
    // before `from` were all called right before their results.
    const auto orphaned = std::size_t(std::count(kinds.begin(), kinds.end(), Kind::earliestResult));
    qCWarning(lcDorvikInference).noquote() << logging::text("repaired request history (" + std::to_string(missing)
                               + " missing tool results, " + std::to_string(orphaned) + " orphaned results, "
                               + std::to_string(messages.size()) + " \u2192 " + std::to_string(answer.size())
                               + " messages)");
    return answer;
}

} // namespace pellum::dorvik
