/*
 * Checks coordinates and writes a location mention in two forms: a markup tag with rounded numbers
 * and an escaped label, and a plain text with full precision and the address as it is.
 */
#include "services/location/models/GeoMention.h"

#include "core/utils/HtmlEscape.h"

#include <cmath>

namespace pellum::location {

QString geoSourceName(GeoSource source)
{
    switch (source) {
    case GeoSource::pin: return QStringLiteral("pin");
    case GeoSource::link: return QStringLiteral("link");
    case GeoSource::text: break;
    }
    return QStringLiteral("text");
}

bool Coordinates::valid(double lat, double lng)
{
    // NaN is neither above 90 nor above 180, so the range test alone would let it through.
    if (std::isnan(lat) || std::isnan(lng))
        return false;
    if (std::abs(lat) > 90 || std::abs(lng) > 180)
        return false;
    // Only the pair 0, 0 is refused; 0, 10 is valid.
    return lat != 0 || lng != 0;
}

QString GeoMention::formatCoordinate(double value)
{
    QString text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
        // With six decimals, 52.500000 becomes "52.5", and 13.000000 becomes "13." and then "13".
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative value rounds to "-0", which names no other place than "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString GeoMention::toTag() const
{
    QString tag = QStringLiteral("<location lat=\"") + formatCoordinate(latitude) + QStringLiteral("\" lng=\"")
                  + formatCoordinate(longitude) + QStringLiteral("\" source=\"") + geoSourceName(source) + u'"';
    if (formattedAddress)
        tag += QStringLiteral(" label=\"") + utils::escapeMarkupAttribute(*formattedAddress) + u'"';
    return tag + QStringLiteral("/>");
}

QString GeoMention::toString() const
{
    // Seventeen significant digits are enough to tell any two doubles apart, unlike the rounded
    // tag.
    QString text = QStringLiteral("GeoMention(") + QString::number(latitude, 'g', 17) + QStringLiteral(", ")
                   + QString::number(longitude, 'g', 17) + QStringLiteral(", ") + geoSourceName(source);
    if (formattedAddress)
        text += QStringLiteral(", ") + *formattedAddress;
    return text + u')';
}

} // namespace pellum::location
