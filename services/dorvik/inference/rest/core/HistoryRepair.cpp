#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace pellum::dorvik {

namespace history_repair_local {

inline bool isBlank(const std::optional<std::string_view>& text)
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

// Whether the first and the last Word of two runs of \a size bytes (at least one Word) are
// equal: for up to two Words that is every byte, the two reads overlapping when shorter.
template<typename Word>
[[gnu::always_inline]] inline bool sameEndWords(const char* x, const char* y, std::size_t size)
{
    Word x0, x1, y0, y1;
    std::memcpy(&x0, x, sizeof(Word));
    std::memcpy(&y0, y, sizeof(Word));
    std::memcpy(&x1, x + size - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, y + size - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

// Whether two ids are equal, compared in place: ids are short, and the library's compare is
// a call. Up to sixteen bytes are read as two words that may overlap, never past either id.
[[gnu::always_inline]] inline bool sameId(std::string_view a, std::string_view b)
{
    const std::size_t size = a.size();
    if (size != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.data();
    if (size > 16)
        return std::memcmp(x, y, size) == 0;
    if (size >= 8)
        return sameEndWords<std::uint64_t>(x, y, size);
    if (size >= 4)
        return sameEndWords<std::uint32_t>(x, y, size);
    // Zero to three bytes: the first, the middle and the last cover them all.
    return size == 0 || (x[0] == y[0] && x[size / 2] == y[size / 2] && x[size - 1] == y[size - 1]);
}

// The id a tool message answers: its first result part's, else its own.
inline const std::string& answeredId(const DorvikLlmMessage& message)
{
    if (const ToolResultPart* result = message.toolResult())
        return result->id();
    return message.id();
}

// The earliest tool message of each answered id, by its place in the list: open addressing
// over id hashes at half load at the most, grown as entries come. A slot is one word: the
// high half of the id's hash (which also picks the slot), whether a call took the message,
// and its place plus one (0: free), so that a new table is one fill of zeros. Ids of one
// hash are told apart by reading the id of the message at the place found. Places are
// below 2^31: a list that long would not fit in memory. The table is made by open(), once
// the results taken from the start of the list (FirstResults) are known.
class EarliestResults
{
public:
    //! Room for \a expected ids of \a messages without growing.
    EarliestResults(const std::vector<MessagePtr>& messages, std::size_t expected) : m_messages(messages)
    {
        m_size = 16;
        while (m_size < 2 * expected)
            m_size *= 2;
    }

    //! Makes the table, holding the results \a taken in place (FirstResults::taken()),
    //! each the earliest of its id.
    void open(const std::vector<std::uint64_t>& taken)
    {
        reset(m_size);
        for (const std::uint64_t entry : taken) {
            const std::size_t mask = m_size - 1;
            std::size_t at = (entry >> 32) & mask;
            while (m_slots[at] != 0)
                at = (at + 1) & mask;
            m_slots[at] = (entry & ~std::uint64_t(0xFFFFFFFF)) | kCalled | ((entry & 0xFFFFFFFF) + 1);
            if (2 * ++m_used > m_size)
                grow();
        }
    }

    //! The slot of \a id of \a hash: the one holding its earliest tool message when one
    //! was entered, else the free one where it would go (valid until the next add()).
    std::size_t slotOf(std::uint64_t hash, std::string_view id) const
    {
        const std::uint64_t tag = hash >> 32;
        const std::size_t mask = m_size - 1;
        std::size_t at = tag & mask;
        for (; m_slots[at] != 0; at = (at + 1) & mask) {
            if (m_slots[at] >> 32 == tag && sameId(answeredId(*m_messages[placeIn(m_slots[at])]), id))
                break;
        }
        return at;
    }

    bool holds(std::size_t slot) const { return m_slots[slot] != 0; }
    std::size_t placeAt(std::size_t slot) const { return placeIn(m_slots[slot]); }
    void markCalled(std::size_t slot)
    {
        if ((m_slots[slot] & kCalled) == 0) {
            m_slots[slot] |= kCalled;
            --m_uncalled;
        }
    }

    //! Enters \a place in \a slot, the free one slotOf() found for \a hash.
    void add(std::size_t slot, std::uint64_t hash, std::size_t place, bool called)
    {
        m_slots[slot] = ((hash >> 32) << 32) | (called ? kCalled : 0) | (place + 1);
        if (!called)
            ++m_uncalled;
        if (2 * ++m_used > m_size)
            grow();
    }

    //! Enters \a place, a result taken by the call right before it, as the earliest of \a id
    //! of \a hash; false, entering nothing, when an earlier result of the id was entered.
    bool enterTaken(std::uint64_t hash, std::string_view id, std::size_t place)
    {
        const std::size_t slot = slotOf(hash, id);
        if (holds(slot))
            return false;
        add(slot, hash, place, true);
        return true;
    }

    //! How many of the ids entered no call took. Kept as entries come and calls take them:
    //! counting the slots would read the whole table, and branch on every one.
    std::size_t uncalled() const { return m_uncalled; }

private:
    static constexpr std::uint64_t kCalled = std::uint64_t(1) << 31;

    static std::size_t placeIn(std::uint64_t slot) { return std::size_t(slot & (kCalled - 1)) - 1; }

    // Empty slots, \a size of them: a new array is filled with zeros at once.
    void reset(std::size_t size)
    {
        m_slots = std::make_unique<std::uint64_t[]>(size);
        m_size = size;
        m_used = 0;
    }

    void grow()
    {
        const std::unique_ptr<std::uint64_t[]> old = std::move(m_slots);
        const std::size_t oldSize = m_size;
        const std::size_t used = m_used;
        reset(2 * oldSize);
        m_used = used;
        const std::size_t mask = m_size - 1;
        for (std::size_t from = 0; from < oldSize; ++from) {
            const std::uint64_t slot = old[from];
            if (slot == 0)
                continue;
            std::size_t at = (slot >> 32) & mask;
            while (m_slots[at] != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    const std::vector<MessagePtr>& m_messages;
    std::unique_ptr<std::uint64_t[]> m_slots;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    std::size_t m_uncalled = 0;
};

// The results taken in place from the start of the list, while the messages stand as the
// repair answers them: each follows its own call in call order, so the only tool messages
// before one are results taken so far, and an earlier result of its id would be one of
// them. Nearly every id is new, and one bit per hash tells so without a table, in a branch
// that goes the same way every time: the bit of a new id is clear unless another id's hash
// shares it, and only then are the results taken looked through (the high half of their
// hash first, then the id). Each entry taken is the high half of its id's hash and its
// place (below 2^31, as the table's).
class FirstResults
{
public:
    FirstResults(const std::vector<MessagePtr>& messages, std::size_t expected) : m_messages(messages)
    {
        m_taken.reserve(expected);
    }

    //! As EarliestResults::enterTaken().
    bool enterTaken(std::uint64_t hash, std::string_view id, std::size_t place)
    {
        std::uint64_t& word = m_seen[(hash >> 6) % kWords];
        const std::uint64_t bit = std::uint64_t(1) << (hash & 63);
        if ((word & bit) != 0 && takenBefore(hash, id))
            return false;
        word |= bit;
        m_taken.push_back(((hash >> 32) << 32) | place);
        return true;
    }

    const std::vector<std::uint64_t>& taken() const { return m_taken; }

private:
    // 32,768 bits: with the few hundred results of a long history, few ids share a bit.
    static constexpr std::size_t kWords = 512;

    bool takenBefore(std::uint64_t hash, std::string_view id) const
    {
        const std::uint64_t tag = hash >> 32;
        for (const std::uint64_t entry : m_taken) {
            if (entry >> 32 == tag && sameId(answeredId(*m_messages[entry & 0xFFFFFFFF]), id))
                return true;
        }
        return false;
    }

    const std::vector<MessagePtr>& m_messages;
    std::array<std::uint64_t, kWords> m_seen{};
    std::vector<std::uint64_t> m_taken;
};

// The calls of one assistant message, one at a time and in place: the list a custom
// reading answers, else the live calls, else the message's ToolCallParts. The id and name
// read are valid until the next start().
class CallReader
{
public:
    explicit CallReader(const CallsOf& callsOf) : m_callsOf(callsOf) {}

    //! Reads the first call of \a message; false when it has none.
    [[gnu::always_inline]] bool start(const DorvikLlmMessage& message)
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
    [[gnu::always_inline]] bool next()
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

    [[gnu::always_inline]] bool load()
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

// Where takenInPlace() stopped: at message `at`, or inside its calls, the one `calls`
// reads now awaited at `after`.
struct Stop
{
    std::size_t at = 0;
    std::size_t after = 0;
    bool inCalls = false;
};

// Reads on from \a from while the messages stand as the repair answers them: user messages,
// assistant messages with text and no calls, and assistant messages with calls, each call
// followed by its result in call order, the first of its id. Those results enter
// \a results (EarliestResults, or FirstResults from the start) as called.
template<typename Results>
Stop takenInPlace(const std::vector<MessagePtr>& messages, std::size_t from, CallReader& calls, Results& results)
{
    const std::size_t count = messages.size();
    std::size_t i = from;
    while (i < count) {
        const DorvikLlmMessage* message = messages[i].get();
        if (!message || message->role() == DorvikLlmMessageRole::tool)
            return {i, 0, false};
        if (message->role() == DorvikLlmMessageRole::user) {
            ++i;
            continue;
        }
        if (!calls.start(*message)) {
            if (isBlank(message->contentView()))
                return {i, 0, false};
            ++i;
            continue;
        }
        std::size_t after = i + 1;
        do {
            const std::string_view id = calls.id();
            const DorvikLlmMessage* next = after < count ? messages[after].get() : nullptr;
            if (!next || next->role() != DorvikLlmMessageRole::tool || !sameId(answeredId(*next), id))
                return {i, after, true};
            // An earlier result of the id is its earliest, not this one.
            if (!results.enterTaken(idHash(id), id, after))
                return {i, after, true};
            ++after;
        } while (calls.next());
        i = after;
    }
    return {count, 0, false};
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
    const std::size_t count = messages.size();

    // Ids are reckoned at up to half the messages, which spares most histories regrowing
    // the table.
    EarliestResults results(messages, count / 2);
    CallReader calls(callsOf);

    // One pass over the messages, each read once. Tool messages enter the table as they
    // come, so the first one entered for an id is its earliest. Where the messages stand as
    // the repair answers them, which is most of a history, they are only read
    // (takenInPlace). Elsewhere a call whose earliest result came before it takes that one;
    // else the tool message right after it, when that answers it, stays where it stands;
    // else it waits in `pending` for a result further on, or none. The answer is built only
    // once something has to change: until then the messages read stand as the repair
    // answers them, and they go into it a run at a time.
    std::vector<MessagePtr> answer;
    bool changed = false;
    std::size_t runFrom = 0;
    // Keeps the run up to \a to; the next one starts at \a next.
    const auto endRun = [&](std::size_t to, std::size_t next) {
        if (!changed) {
            changed = true;
            answer.reserve(count + 1);
        }
        answer.insert(answer.end(), messages.begin() + std::ptrdiff_t(runFrom), messages.begin() + std::ptrdiff_t(to));
        runFrom = next;
    };
    struct Pending
    {
        std::size_t at; // in the answer
        std::uint64_t hash;
        std::string id;
        std::string name;
    };
    std::vector<Pending> pending;

    // From the start the results taken need no table; it is made where the reading stops,
    // which in most histories is at their end.
    Stop stop;
    {
        FirstResults first(messages, count / 2);
        stop = takenInPlace(messages, 0, calls, first);
        if (stop.at != count)
            results.open(first.taken());
    }
    // Each turn, the ones that go on as well, reads on from where the last one left off.
    std::size_t i = 0;
    for (;; stop = takenInPlace(messages, i, calls, results)) {
        i = stop.at;
        if (i == count)
            break;
        // The tool messages from i + 1 to `after` answer the calls read so far, in order;
        // while that holds they stay in the run.
        std::size_t after = stop.after;
        if (!stop.inCalls) {
            const DorvikLlmMessage* message = messages[i].get();
            if (!message) {
                endRun(i, i + 1);
                ++i;
                continue;
            }
            if (message->role() == DorvikLlmMessageRole::tool) {
                // No call right before it took it: it goes after the calls of its id, if any.
                const std::string_view id = answeredId(*message);
                const std::uint64_t hash = idHash(id);
                const std::size_t slot = results.slotOf(hash, id);
                if (!results.holds(slot))
                    results.add(slot, hash, i, false);
                endRun(i, i + 1);
                ++i;
                continue;
            }
            // An assistant message without calls or text.
            endRun(i, i + 1);
            ++i;
            continue;
        }
        bool inPlace = true;
        do {
            const std::string_view id = calls.id();
            const std::uint64_t hash = idHash(id);
            const std::size_t slot = results.slotOf(hash, id);
            if (results.holds(slot)) {
                results.markCalled(slot);
                if (inPlace) {
                    endRun(after, after);
                    inPlace = false;
                }
                answer.push_back(messages[results.placeAt(slot)]);
                continue;
            }
            if (inPlace && after < count) {
                const DorvikLlmMessage* next = messages[after].get();
                if (next && next->role() == DorvikLlmMessageRole::tool && sameId(answeredId(*next), id)) {
                    results.add(slot, hash, after, true);
                    ++after;
                    continue;
                }
            }
            if (inPlace) {
                endRun(after, after);
                inPlace = false;
            }
            pending.push_back({answer.size(), hash, std::string(id), std::string(calls.name())});
            answer.emplace_back();
        } while (calls.next());
        i = after;
    }
    // A request must not end with an assistant message without calls: one with calls
    // ends with its results.
    if (!changed && (count == 0 || messages[count - 1]->role() != DorvikLlmMessageRole::assistant))
        return messages;
    endRun(count, count);

    std::size_t missing = 0;
    for (const Pending& call : pending) {
        const std::size_t slot = results.slotOf(call.hash, call.id);
        if (results.holds(slot)) {
            results.markCalled(slot);
            answer[call.at] = messages[results.placeAt(slot)];
            continue;
        }
        ++missing;
        answer[call.at] = std::make_shared<DorvikLlmMessage>(
            DorvikLlmMessageRole::tool, call.id,
            std::vector<MessagePartPtr>{ToolResultPart::make(call.id, call.name, ErrorToolOutput{kInterruptedResultText})});
    }
    while (!answer.empty() && answer.back()->role() == DorvikLlmMessageRole::assistant)
        answer.pop_back();

    if (answer == messages)
        return answer;

    // Orphaned: the ids answered that no call asked for, each id once.
    qCWarning(lcDorvikInference).noquote() << logging::text("repaired request history (" + std::to_string(missing)
                               + " missing tool results, " + std::to_string(results.uncalled())
                               + " orphaned results, " + std::to_string(messages.size()) + " \u2192 "
                               + std::to_string(answer.size()) + " messages)");
    return answer;
}

} // namespace pellum::dorvik
