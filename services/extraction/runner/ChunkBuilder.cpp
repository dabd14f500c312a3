/*
 * Splits long windows into pieces and groups windows into chunks by estimated size. For each
 * piece, cut first takes as many messages as fit the target, then lets sessionCut pull the end
 * back to a long pause, and finally lets clearOfBursts and clearOfTies move it off places that
 * should stay together. The size noted on each piece is what pack looks for before estimating
 * again. The helpers compare neighbouring messages, so they rely on events being in time order.
 */
#include "services/extraction/runner/ChunkBuilder.h"

#include "services/extraction/runner/ChunkBudget.h"

#include <algorithm>

namespace pellum::extraction {

namespace chunk_builder_local {

constexpr std::int64_t kBurstGapMs = 180 * 1000;
constexpr std::int64_t kGroupPauseMs = 3600 * 1000;
constexpr std::int64_t kDirectPauseMs = 4 * 3600 * 1000;
constexpr int kClearingPasses = 3;

std::int64_t millisOf(const chat::ChatEvent& event)
{
    return event.serverTs().toMSecsSinceEpoch();
}

} // namespace chunk_builder_local


// Joins neighbours only, and a burst is a chain of such pairs. A text next to a file from the same
// sender belongs to the burst, but two texts in a row break the chain.
bool ChunkBuilder::joined(const chat::ChatEvent& first, const chat::ChatEvent& second)
{
    return first.senderId() == second.senderId() && chunk_builder_local::millisOf(second) - chunk_builder_local::millisOf(first) < chunk_builder_local::kBurstGapMs
           && (FileRuns::isFile(first) || FileRuns::isFile(second));
}

std::optional<std::size_t> ChunkBuilder::sessionCut(std::span<const chat::ChatEvent> events, std::size_t n,
                                                    bool isGroup)
{
    if (n < 2 || n > events.size())
        return std::nullopt;
    const std::int64_t pause = isGroup ? chunk_builder_local::kGroupPauseMs : chunk_builder_local::kDirectPauseMs;
    std::optional<std::size_t> best;
    std::int64_t bestGap = 0;
    // The index i is also the length of the piece that ends before message i. For n = 9 the gaps
    // before messages 6, 7 and 8 are tried; in a group, gaps of 1, 3 and 3 hours give 7, because
    // the strict comparison keeps the earlier of equal gaps.
    for (std::size_t i = n - n / 3; i <= n - 1; ++i) {
        const std::int64_t gap = chunk_builder_local::millisOf(events[i]) - chunk_builder_local::millisOf(events[i - 1]);
        if (gap >= pause && (!best || gap > bestGap)) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

std::size_t ChunkBuilder::clearOfBursts(std::span<const chat::ChatEvent> events, std::size_t n,
                                        const collection::MediaPolicy& policy)
{
    // A cut at either end of the list separates nothing, and this test also keeps the reads of n -
    // 1 and n in range.
    if (n == 0 || n >= events.size() || !joined(events[n - 1], events[n]))
        return n;
    std::size_t start = n - 1;
    while (start > 0 && joined(events[start - 1], events[start]))
        --start;
    // Moving back leaves the whole burst to the next piece: if messages 3 to 8 form a burst, a cut
    // at 6 becomes 3.
    if (start > 0)
        return start;
    // The burst begins the piece: keep it whole unless that passes the hard limit. The
    // walk stops as soon as it does, so a long run of files costs no more than one piece.
    std::int64_t size = ChunkBudget::estimate(events.first(n + 1), policy);
    if (size > kHardLimit)
        return n;
    std::size_t end = n;
    while (end + 1 < events.size() && joined(events[end], events[end + 1])) {
        ++end;
        size += ChunkBudget::estimateEvent(events[end], policy);
        if (size > kHardLimit)
            return n;
    }
    return end + 1;
}

// Works to the millisecond. Times 5, 7, 7, 9 with a cut at 2 give 1; times 7, 7, 7, 9 with a cut
// at 1 give 3. A cut of at least 1 never becomes 0, and the forward move has no size limit.
std::size_t ChunkBuilder::clearOfTies(std::span<const chat::ChatEvent> events, std::size_t n)
{
    if (n == 0 || n >= events.size() || chunk_builder_local::millisOf(events[n - 1]) != chunk_builder_local::millisOf(events[n]))
        return n;
    std::size_t start = n - 1;
    while (start > 0 && chunk_builder_local::millisOf(events[start - 1]) == chunk_builder_local::millisOf(events[start]))
        --start;
    if (start > 0)
        return start;
    const std::int64_t time = chunk_builder_local::millisOf(events.front());
    std::size_t end = n;
    while (end < events.size() && chunk_builder_local::millisOf(events[end]) == time)
        ++end;
    return end;
}

std::vector<ExtractionWindow> ChunkBuilder::cut(ExtractionWindow window, const collection::MediaPolicy& policy)
{
    std::vector<ExtractionWindow> pieces;
    if (window.messageCount() == 0)
        return pieces;
    // Each message is estimated once here; the loop below reuses the costs and keeps remaining as
    // the total of what is not yet cut.
    std::vector<std::int64_t> costs;
    costs.reserve(window.events().size());
    std::int64_t remaining = 0;
    for (const auto& e : window.events()) {
        costs.push_back(ChunkBudget::estimateEvent(e, policy));
        remaining += costs.back();
    }
    if (remaining <= kTarget) {
        window.noteLoadedSize(policy, remaining);
        pieces.push_back(std::move(window));
        return pieces;
    }

    // This span looks into window, so window must not be moved or changed while the loop takes
    // slices from it.
    const std::span<const chat::ChatEvent> events = window.events();
    std::size_t start = 0;
    while (start < events.size()) {
        const std::span<const chat::ChatEvent> rest = events.subspan(start);
        if (remaining <= kTarget) {
            pieces.push_back(window.slice(start, rest.size()));
            pieces.back().noteLoadedSize(policy, remaining);
            break;
        }
        std::size_t n = 0;
        std::int64_t running = 0;
        // Stops before the first message that would pass the target: costs of 15000, 20000 and
        // 10000 give two messages, 35000 in all.
        while (n < rest.size() && running + costs[start + n] <= kTarget)
            running += costs[start + n++];
        // A first message larger than the target leaves n at 0; taking it alone keeps the loop
        // moving.
        n = std::max<std::size_t>(n, 1);
        if (const auto session = sessionCut(rest, n, window.isGroup()))
            n = *session;
        // Leaving a burst can land the cut between equal times, and leaving those can land it in a
        // burst again. The loop ends once a pass changes nothing, and the pass limit stops the two
        // from moving the cut back and forth forever. Ties are cleared last in a pass, so they win
        // over bursts.
        for (int pass = 0; pass < chunk_builder_local::kClearingPasses; ++pass) {
            const std::size_t cleared = clearOfTies(rest, clearOfBursts(rest, n, policy));
            if (cleared == n)
                break;
            n = cleared;
        }
        n = std::clamp<std::size_t>(n, 1, rest.size());

        // The cut may have moved since running was summed, so the size is added up again for the
        // final length; remaining would drift otherwise.
        std::int64_t size = 0;
        for (std::size_t i = start; i < start + n; ++i)
            size += costs[i];
        pieces.push_back(window.slice(start, n));
        pieces.back().noteLoadedSize(policy, size);
        remaining -= size;
        start += n;
    }
    return pieces;
}

std::vector<ExtractionChunk> ChunkBuilder::pack(std::vector<ExtractionWindow> windows,
                                                const collection::MediaPolicy& policy)
{
    std::vector<ExtractionChunk> chunks;
    std::vector<ExtractionWindow> current;
    std::int64_t total = 0;
    for (auto& window : windows) {
        if (window.messageCount() == 0)
            continue;
        std::int64_t size = window.estimate().value_or(0);
        if (!window.events().empty()) {
            const std::optional<std::int64_t> noted = window.loadedSize(policy);
            size = noted ? *noted : ChunkBudget::estimate(window.events(), policy);
        }
        // The check for an empty chunk lets an oversized window in, after which its total forces
        // the next window into a new chunk. Sizes of 15000, 20000, 50000 and 3000 give three
        // chunks: the first two together, then one each.
        if (!current.empty() && (total + size > kTarget || current.size() >= kMaxWindows)) {
            chunks.emplace_back(std::move(current));
            // A moved-from vector has no guaranteed content, so it is reset before it is filled
            // again.
            current = {};
            total = 0;
        }
        current.push_back(std::move(window));
        total += size;
    }
    if (!current.empty())
        chunks.emplace_back(std::move(current));
    return chunks;
}

} // namespace pellum::extraction
