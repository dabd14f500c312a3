#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::location {

//! \brief The shared resolver of short map links ("https://maps.app.goo.gl/..."): what
//! long link a short one leads to.
//!
//! Rendering asks only the cache, so it never waits on the network; a caller that wants
//! the places of short links in its text resolves the messages' links first.
class MapLinkResolver
{
public:
    virtual ~MapLinkResolver() = default;
    //! The long link \a shortLink leads to, from the cache only; none while not resolved.
    virtual std::optional<QString> cached(const QString& shortLink) const = 0;
    //! Resolves, side by side, the short links of those of \a events that are not audio
    //! messages. Never fails: a link that cannot be resolved stays unresolved.
    virtual async::Future<void> resolveIn(std::vector<chat::ChatEventPtr> events) = 0;
};

//! \brief No resolver: no short link is ever resolved, so short links name no place.
class NoMapLinkResolver final : public MapLinkResolver
{
public:
    std::optional<QString> cached(const QString&) const override { return std::nullopt; }
    async::Future<void> resolveIn(std::vector<chat::ChatEventPtr>) override { return async::Future<void>::ready(); }
};

} // namespace pellum::location
