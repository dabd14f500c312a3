#pragma once

#include "services/chat/models/ChatContentType.h"
#include "services/chat/models/ChatEvent.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>

#include <optional>
#include <vector>

namespace pellum::chat {

//! One page of a room's timeline, newest first, and whether older (or newer) history
//! exists beyond it.
struct TimelinePage
{
    std::vector<ChatEvent> events;
    bool hasMore = false;
};

//! The named arguments of a timeline read.
struct TimelineOptions
{
    //! The page lies strictly before (older) or after this time; none: from the newest
    //! (older) or the oldest (newer) message.
    std::optional<QDateTime> from;
    //! The event at `from` the page continues from: events of the same time on the far
    //! side of it in (time, id) order are on the page. None: the whole time is left out.
    std::optional<QString> fromEventId;
    bool older = true;
    //! Only these content types; none or empty filters nothing.
    std::optional<QList<ChatContentType>> contentTypes;
};

//! The messages of one room between two times, oldest first, relations filled.
using MessageWindow = std::vector<ChatEvent>;

} // namespace pellum::chat
