#pragma once

#include "services/location/models/GeoMention.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::chat {
class ChatEvent;
}

namespace pellum::location {

//! \brief Finds the places a chat message shows: the pin of a shared location, "geo:"
//! URIs, map links and coordinates written in its text.
//!
//! Map links are those of Google Maps (long links with "@lat,lng", a "q", "ll", "query",
//! "destination" or "center" of coordinates, or a place's "!3d…!4d…"), OpenStreetMap
//! ("mlat"/"mlon" or "#map=zoom/lat/lng") and Apple Maps ("ll" or "q"). Short links
//! ("maps.app.goo.gl/…", "goo.gl/maps/…") are read through the caller's lookup, which
//! answers the long link or nothing. Coordinates in text are two decimal numbers with at
//! least three decimals each ("52.5200, 13.4050") or with hemispheres
//! ("40.7128° N, 74.0060° W"). Synchronous, no input or output.
class GeoFinder
{
public:
    GeoFinder() = delete;

    //! The long link a short map link leads to, or none while it is not known.
    using ShortLinkLookup = std::function<std::optional<QString>(const QString& shortLink)>;

    //! The places of \a event: for a location message its pin (source `pin`, its trimmed
    //! body as the address unless blank or a "geo:" URI) or none without coordinates;
    //! nothing for an audio message; otherwise findInText() of its body.
    static std::vector<GeoMention> find(const chat::ChatEvent& event, const ShortLinkLookup& shortLinks);
    //! The places written in \a text in text order, without duplicates (two places at the
    //! same coordinates to 6 decimals are one): links and "geo:" URIs as `link`, other
    //! coordinates as `text`. An unset \a shortLinks resolves no short link.
    static std::vector<GeoMention> findInText(const QString& text, const ShortLinkLookup& shortLinks);
    //! The short map links in \a text, in text order, without repeats; what a resolver reads.
    static QStringList shortLinksIn(const QString& text);
    //! The place tags \a event carries, as a prompt budget counts them before any short link
    //! is resolved: 1 for a location message, 0 for an audio message or an empty text,
    //! otherwise the places findInText() finds in its text plus its short map links.
    static int countTags(const chat::ChatEvent& event);
    //! The coordinates a long map link names; none for other links.
    static std::optional<std::pair<double, double>> coordinatesOfLink(const QString& link);
};

} // namespace pellum::location
