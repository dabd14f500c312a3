/*
 * Calculates with closed time ranges and writes plan results as text. Subtracting finds what a set
 * of covers leaves open, uniting merges ranges into a sorted, disjoint list; both sort by start
 * and then need a single pass. Both also treat ranges one step apart as touching.
 */
#include "services/extraction/runner/ExtractionPlan.h"

#include <algorithm>

namespace pellum::extraction {

namespace extraction_plan_local {

bool byFrom(const ExtractionRange& a, const ExtractionRange& b)
{
    return a.from < b.from;
}

} // namespace extraction_plan_local

// In milliseconds, 0..100 without 20..30 and 25..50 gives 0..19, moves the open start to 31 and
// then 51, and ends with 51..100.
std::vector<ExtractionRange> ExtractionRange::subtract(const std::vector<ExtractionRange>& covers) const
{
    std::vector<ExtractionRange> pieces;
    if (isEmpty())
        return pieces;
    std::vector<ExtractionRange> sorted;
    std::copy_if(covers.begin(), covers.end(), std::back_inserter(sorted),
                 [](const ExtractionRange& c) { return !c.isEmpty(); });
    std::sort(sorted.begin(), sorted.end(), extraction_plan_local::byFrom);
    // One sweep over the covers by their start: what lies between the reach of the covers
    // so far and the next cover's start is left.
    utils::Instant left = from;
    for (const auto& cover : sorted) {
        if (to < cover.from)
            break;
        // Such a cover lies before the range or inside earlier covers. After 0..50 the open start
        // is 51; taking 10..20 into account would move it back to 21.
        if (cover.to < left)
            continue;
        // Instants are finer than a step: a gap of 0.4 milliseconds would give a piece that ends
        // before it begins, so it is dropped.
        if (left < cover.from && !(cover.from - kStep < left))
            pieces.push_back({left, cover.from - kStep});
        left = cover.to + kStep;
    }
    if (!(to < left))
        pieces.push_back({left, to});
    return pieces;
}

std::vector<ExtractionRange> ExtractionRange::unite(std::vector<ExtractionRange> ranges)
{
    std::erase_if(ranges, [](const ExtractionRange& r) { return r.isEmpty(); });
    std::stable_sort(ranges.begin(), ranges.end(), extraction_plan_local::byFrom);
    std::vector<ExtractionRange> kept;
    for (const auto& range : ranges) {
        // 0..10 and 11..20 become 0..20, while 12..20 stays separate. The larger end is kept
        // because a range may lie wholly inside the previous one.
        if (kept.empty() || range.from > kept.back().to + kStep)
            kept.push_back(range);
        else
            kept.back().to = std::max(kept.back().to, range.to);
    }
    return kept;
}

QString ExtractionRange::toString() const
{
    return QStringLiteral("ExtractionRange(") + QString::fromStdString(utils::isoTimeText(from)) + QStringLiteral("..")
           + QString::fromStdString(utils::isoTimeText(to)) + QStringLiteral(")");
}

QString name(ExtractionSkipReason reason)
{
    switch (reason) {
    case ExtractionSkipReason::covered:
        return QStringLiteral("covered");
    case ExtractionSkipReason::empty:
        return QStringLiteral("empty");
    case ExtractionSkipReason::leased:
        return QStringLiteral("leased");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("empty");
}

QString ExtractionSkip::toString() const
{
    return QStringLiteral("ExtractionSkip(") + roomId + QStringLiteral(", ") + name(reason) + QStringLiteral(")");
}

QString ExtractionPlan::toString() const
{
    return QStringLiteral("ExtractionPlan(%1 windows, %2 skipped)").arg(windows.size()).arg(skips.size());
}

} // namespace pellum::extraction
