/*
 * Searches a page for the next row to review, going forward from a given row and then wrapping to
 * the start.
 */
#include "features/collection/models/CollectionRow.h"

namespace pellum::collection {

std::optional<CollectionRow> CollectionRow::nextDraftAfter(const std::vector<CollectionRow>& rows, const QString& uid)
{
    // For rows A, B, C and uid B, start becomes 2, so C is tried first, then A. For an unknown uid
    // it stays 0 and the second loop has nothing to do.
    std::size_t start = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].record.uid() == uid) {
            start = i + 1;
            break;
        }
    }
    const auto fits = [&uid](const CollectionRow& row) { return row.needsReview() && row.record.uid() != uid; };
    for (std::size_t i = start; i < rows.size(); ++i)
        if (fits(rows[i]))
            return rows[i];
    for (std::size_t i = 0; i < start && i < rows.size(); ++i)
        if (fits(rows[i]))
            return rows[i];
    return std::nullopt;
}

} // namespace pellum::collection
