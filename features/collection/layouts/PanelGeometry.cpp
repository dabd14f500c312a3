/*
 * Turns the available width and the panel's state into the width, limits and mode the side panel
 * is drawn with. The record panel picks its width in order: full, custom, dual, default; settings
 * have one fixed width. Everything is a pure function of its arguments, so the result must be
 * worked out again whenever an input changes.
 */
#include "features/collection/layouts/PanelGeometry.h"

#include "features/collection/views/CollectionSidePanelState.h"

#include <algorithm>

namespace pellum::collection::PanelGeometry {

double defaultWidth(double available)
{
    if (available <= kMinimumWidth)
        return available;
    return std::max(kMinimumWidth, 0.45 * available);
}

double dualWidth(double available)
{
    if (available <= kDualMinimumWidth)
        return available;
    // At 800 the default is 420, so 420 + 380 meets the lower bound exactly; at 1000 it gives 450
    // + 380 = 830.
    return std::clamp(defaultWidth(available) + kChatsWidth, kDualMinimumWidth, available);
}

bool showsDualPane(bool chatsWanted, double available)
{
    return chatsWanted && available >= kDualMinimumWidth;
}

Layout layout(const Inputs& in)
{
    const double w = std::max(0.0, in.available);
    Layout out;
    out.maximum = w;
    if (in.panel == Panel::none) {
        out.width = defaultWidth(w);
        out.minimum = std::min(kMinimumWidth, w);
        return out;
    }
    if (in.panel == Panel::settings) {
        out.width = std::clamp(kSettingsWidth, 0.0, w);
        out.minimum = out.width;
        out.maximum = out.width;
        return out;
    }
    out.full = in.expanded || (in.customWidth && SidePanelWidth::expanded(std::nullopt, *in.customWidth, w));
    out.dual = showsDualPane(in.chatsWanted, w);
    // Only an explicit request replaces the record: with the flag set at 700, dual is false and
    // the chats take its place.
    out.chatsInstead = in.chatsFlag.value_or(false) && !out.dual;
    // Capping the minimum at w keeps the bounds of the custom width's clamp in order on narrow
    // windows.
    out.minimum = std::clamp(out.dual ? kDualMinimumWidth : kMinimumWidth, 0.0, w);
    out.resizable = !out.full;
    if (out.full)
        out.width = w;
    else if (in.customWidth)
        out.width = std::clamp(*in.customWidth, out.minimum, w);
    else if (out.dual)
        out.width = dualWidth(w);
    else
        out.width = defaultWidth(w);
    return out;
}

double coveredWidth(bool narrowShell, Panel panel, bool full, double width, double available)
{
    if (narrowShell || panel == Panel::none)
        return 0;
    if (full)
        return available;
    return std::clamp(width, 0.0, std::max(0.0, available));
}

} // namespace pellum::collection::PanelGeometry
