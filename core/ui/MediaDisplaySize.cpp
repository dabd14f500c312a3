/*
 * Fits a media size into the timeline's limits, using 300 wide at 4:3 when either side is unknown.
 */
#include "core/ui/MediaDisplaySize.h"

#include <algorithm>

namespace pellum::ui {

QSizeF MediaDisplaySize::resolve(std::optional<double> width, std::optional<double> height, double maxHeight)
{
    // Keeps the upper bound at 80 or more, as std::clamp requires low <= high.
    const double m = std::max(maxHeight, 80.0);
    const double w = width.value_or(0);
    const double h = height.value_or(0);
    const bool known = w > 0 && h > 0;
    const double aspect = known ? w / h : 4.0 / 3.0;
    const double displayWidth = known ? std::clamp(w, 80.0, 300.0) : 300.0;
    // 1920x1080 gives 300 x 168.75.
    const double displayHeight = std::clamp(displayWidth / aspect, 80.0, m);
    return {displayWidth, displayHeight};
}

QSizeF MediaDisplaySize::size(double width, double height, double maxHeight) const
{
    return resolve(width > 0 ? std::optional(width) : std::nullopt, height > 0 ? std::optional(height) : std::nullopt, maxHeight);
}

} // namespace pellum::ui
