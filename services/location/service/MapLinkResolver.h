#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/location/models/GeoMention.h"

#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace pellum::location {

//! \brief The shared resolver of short map links: the coordinates a short link leads to.
//!
//! Rendering asks only the cache, so it never waits on the network; a caller that wants
//! the places of short links in its text resolves the messages' links first.
class MapLinkResolver
{
public:
    virtual ~MapLinkResolver() = default;
    //! The coordinates \a shortLink leads to, from the cache only; none while not resolved
    //! or when it leads to no place.
    virtual std::optional<Coordinates> cached(const QUrl& shortLink) const = 0;
    //! The coordinates \a link leads to; none for a link that is no short link or that
    //! cannot be followed to a place. Never fails.
    virtual async::Future<std::optional<Coordinates>> resolve(const QUrl& link) = 0;
    //! Resolves, side by side, the short links of those of \a events that are not audio
    //! messages; the links are read before the call returns. Never fails: a link that
    //! cannot be resolved is cached as leading nowhere.
    virtual async::Future<void> resolveIn(const std::vector<chat::ChatEvent>& events) = 0;
    async::Future<void> resolveIn(const std::vector<chat::ChatEventPtr>& events)
    {
        std::vector<chat::ChatEvent> plain;
        plain.reserve(events.size());
        for (const chat::ChatEventPtr& event : events)
            if (event)
                plain.push_back(*event);
        return resolveIn(plain);
    }
};

} // namespace pellum::location
