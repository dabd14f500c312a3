/*
 * Lays out an editor's choices as chips and folds those that do not fit into one overflow badge.
 * One pass over the choices keeps their order and sends each either to the chips or to the badge's
 * tooltip.
 */
#include "features/collection/field_editors/ChoiceChips.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::collection {

ChoiceChipRow ChoiceChipRow::of(const std::vector<ChoiceChip>& all, bool singleLine, bool showAll)
{
    // Seven choices give two chips and "+5" with singleLine, which wins over showAll; with neither
    // flag they give three chips and "+4".
    ChoiceChipRow row;
    std::size_t shown = all.size();
    if (singleLine) {
        shown = std::min<std::size_t>(all.size(), 2);
        row.chipWidth = kDenseChipWidth;
        row.oneLine = true;
    } else if (showAll) {
        row.tooltips = true;
    } else {
        shown = all.size() <= 4 ? all.size() : 3;
        row.chipWidth = kDenseChipWidth;
    }
    QStringList hiddenLabels;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i < shown)
            row.chips.append(all[i]);
        else
            hiddenLabels.append(all[i].label);
    }
    row.hidden = int(hiddenLabels.size());
    if (row.hidden > 0) {
        row.badgeText = QStringLiteral("+%1").arg(row.hidden);
        row.badgeTooltip = hiddenLabels.join(QStringLiteral(", "));
    }
    return row;
}

} // namespace pellum::collection
