#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::location {

//! Where a place in a message was found: a shared pin, a map link (or a "geo:" URI), or
//! coordinates typed in the text.
enum class GeoSource { pin, link, text };

//! "pin", "link" or "text".
QString geoSourceName(GeoSource source);

//! \brief A latitude and a longitude in degrees, as a map link or a resolved short link
//! gives them.
struct Coordinates
{
    double lat = 0;
    double lng = 0;

    //! Both are numbers, |lat| <= 90, |lng| <= 180, and they are not both zero: (0, 0) is
    //! what a broken sender writes, never a place somebody shares.
    static bool valid(double lat, double lng);
    bool operator==(const Coordinates&) const = default;
};

//! \brief A place found in a chat message: its coordinates, where it was found and, for a
//! shared pin, the label its message gives.
struct GeoMention
{
    double latitude = 0;
    double longitude = 0;
    GeoSource source = GeoSource::text;
    std::optional<QString> formattedAddress;

    //! \a value with 6 decimals, trailing zeros and a trailing point removed ("12.5", "10",
    //! "0.123457").
    static QString formatCoordinate(double value);
    //! The self-closing `location` element: `lat`, `lng`, `source` and, with an address,
    //! `label` (escaped for an attribute), in that order.
    QString toTag() const;
    //! "GeoMention(lat, lng, source[, address])", for logs and test failures.
    QString toString() const;

    bool operator==(const GeoMention&) const = default;
};

} // namespace pellum::location
