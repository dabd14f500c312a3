#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::location {

//! Where a place in a message was found: a shared pin, a map link (or a "geo:" URI), or
//! coordinates written in the text.
enum class GeoSource { pin, link, text };

//! "pin", "link" or "text".
QString geoSourceName(GeoSource source);

//! \brief A place found in a chat message: its coordinates, where it was found and, when
//! the message names it, its address.
struct GeoMention
{
    double latitude = 0;
    double longitude = 0;
    GeoSource source = GeoSource::text;
    std::optional<QString> formattedAddress;

    //! \a value with 6 decimals, trailing zeros and a trailing point removed ("52.5",
    //! "13.404954", "0").
    static QString formatCoordinate(double value);
    //! The self-closing `location` element: `lat`, `lng`, `source` and, with an address,
    //! `label` (escaped for an attribute), in that order.
    QString toTag() const;

    bool operator==(const GeoMention&) const = default;
};

} // namespace pellum::location
