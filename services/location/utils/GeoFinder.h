#pragma once

#include "services/location/models/GeoMention.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatEvent;
}

namespace pellum::location {

//! \brief Finds the places a chat message shows: the pin of a shared location, map links,
//! "geo:" URIs and coordinates typed in its text; and reads map links.
//!
//! Map links are those of the two map services of MapHosts: the maps domain's pages (a
//! place's "!3d…!4d…", coordinates in "q", "query", "ll", "sll", "center", "destination",
//! "daddr" or "coordinates", in a "search" or "place" path segment, or the "@lat,lng" map
//! centre of a page that is no search or directions page), and the second service's. Short
//! links carry no coordinates; they are read through the caller's lookup, which answers
//! what the resolver found or nothing. Typed coordinates need four or more decimals
//! ("52.5200, 13.4050", "12.3456° S 45.6789° W"). Synchronous, no input or output.
class GeoFinder
{
public:
    GeoFinder() = delete;

    //! The coordinates a short link resolved to, or none while it is not known.
    using ShortLinkLookup = std::function<std::optional<Coordinates>(const QUrl& shortLink)>;

    //! The places of \a event: for a location message its pin, or when the pin is not
    //! valid the first place in its text, both of source `pin` with the label of its text;
    //! nothing for an audio message; otherwise inText() of its text without duplicates (two
    //! places are one when both coordinates agree to 5 decimals), in the order found.
    static std::vector<GeoMention> find(const chat::ChatEvent& event, const ShortLinkLookup& shortLinks);
    //! The place tags \a event carries, as a prompt budget counts them before any short link
    //! is resolved: 1 for a location message, 0 for an audio message or an empty text,
    //! otherwise the places inText() finds without lookup plus the short links.
    static int countTags(const chat::ChatEvent& event);
    //! The places in \a text, not deduplicated: map links first (short ones through
    //! \a shortLink when given), then "geo:" URIs, both of source `link`, then typed
    //! coordinates of source `text`.
    static std::vector<GeoMention> inText(const QString& text, const ShortLinkLookup& shortLink = {});
    //! The links in \a text in order, without the punctuation that ends a sentence and with
    //! "https://" in front of one written without a scheme.
    static std::vector<QUrl> linksIn(const QString& text);
    //! The links of linksIn() that are short map links.
    static std::vector<QUrl> shortLinksIn(const QString& text);
    static bool isShortLink(const QUrl& url);
    static bool isMapHost(const QUrl& url);
    //! The coordinates a map link names; none for a link of no map host or that names none.
    static std::optional<Coordinates> parseMapUrl(const QUrl& url);
    //! The label of a location message's text: its lines without links, "geo:" URIs, a
    //! leading "Location:" and lines of bare coordinates, joined with ", " and cut to 160
    //! characters; none when nothing is left.
    static std::optional<QString> labelOf(const QString& text);
};

} // namespace pellum::location
