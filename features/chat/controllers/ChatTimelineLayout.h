#pragma once

#include "services/chat/models/ChatTimeline.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::chatui {

//! \brief How the message list lays out its items: which neighbours form a group, the
//! space above an item and the height estimate of an item not yet built.
//!
//! Every rule looks only at the item and its two neighbours, so a change far away never
//! changes an item.
class ChatTimelineLayout
{
public:
    struct Grouping
    {
        bool groupStart = false;
        bool groupEnd = false;
        bool operator==(const Grouping&) const = default;
    };

    //! What the estimates depend on besides the items.
    struct Context
    {
        bool groupRoom = false;
        std::optional<QString> userId;
        //! The largest media height: 40 % of the window height, at least 80.
        double maxMediaHeight = 80;
    };

    static constexpr qint64 kGroupGapSeconds = 30 * 60;

    //! Same sender of the first events, the earliest events on one local calendar day and
    //! at most 30 minutes apart (exactly 30 still groups).
    static bool sharesGroup(const chat::ChatTimelineItem& a, const chat::ChatTimelineItem& b);
    //! The grouping of the item at \a index (0 the newest).
    static Grouping grouping(const chat::ChatTimeline& items, int index);
    //! Space above a message item: 0 under a date chip or at the top, 12 at a group start,
    //! else 4; 0 for dividers and chips.
    static int spaceAbove(const chat::ChatTimeline& items, int index);
    //! The estimate for \a index; an index past the items is the loading row; none is the
    //! request without an index.
    static double estimateExtent(const chat::ChatTimeline& items, std::optional<int> index, const Context& context);
    //! The largest media height for a window \a windowHeight high.
    static double maxMediaHeightFor(double windowHeight);
    //! The duration of an animated jump over \a distance: distance / 3 + 300, 300 to 900.
    static int jumpDurationMs(double distance);
};

} // namespace pellum::chatui
