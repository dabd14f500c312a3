#pragma once

#include <algorithm>

namespace pellum::app {

enum class SidebarMode { compact = 0, expanded = 1 };

//! \brief The sidebar's sizes and the rule by which a dragged width settles on a mode.
struct SidebarMetrics
{
    static constexpr double kCompactWidth = 48;
    static constexpr double kExpandedMinWidth = 120;
    static constexpr double kMaxWidth = 240;
    //! Widths from here up count as expanded: midway between compact and expanded.
    static constexpr double kSnapThreshold = (kCompactWidth + kExpandedMinWidth) / 2;
    static constexpr double kDefaultExpandedWidth = 185;
    static constexpr double kWindowCornerRadius = 20;
    static constexpr double kFloatingRadius = kWindowCornerRadius - 4;
    static constexpr double kFloatingMargin = 4;
    static constexpr double kResizeHandleWidth = 8;
    static constexpr double kHoverStripWidth = 8;

    struct Snap
    {
        SidebarMode mode;
        double width;
        bool operator==(const Snap&) const = default;
    };

    //! The mode for \a width; with \a snapWidth (on release) also the width it settles
    //! on: 48 when compact, within [120, 240] when expanded. While dragging the width
    //! stays where the pointer put it.
    static constexpr Snap snap(double width, bool snapWidth)
    {
        if (width >= kSnapThreshold)
            return {SidebarMode::expanded, snapWidth ? std::clamp(width, kExpandedMinWidth, kMaxWidth) : width};
        return {SidebarMode::compact, snapWidth ? kCompactWidth : width};
    }

    //! The drawn width of the sidebar in \a mode for the stored \a width.
    static constexpr double modeWidth(SidebarMode mode, double width)
    {
        return mode == SidebarMode::compact ? kCompactWidth : std::clamp(width, kExpandedMinWidth, kMaxWidth);
    }
};

//! \brief The assistant panel's width limits.
struct AiPanelMetrics
{
    static constexpr double kInitialWidth = 360;
    static constexpr double kMinWidth = 280;
    static constexpr double kMaxWidth = 500;
    static constexpr double kResizeHandleWidth = 8;
};

} // namespace pellum::app
