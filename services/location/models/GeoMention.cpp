#include "services/location/models/GeoMention.h"

#include "core/utils/HtmlEscape.h"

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

QString GeoMention::formatCoordinate(double value)
{
    QString text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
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
    QString tag = QStringLiteral("<location lat=\"") + utils::escapeMarkupAttribute(formatCoordinate(latitude))
                  + QStringLiteral("\" lng=\"") + utils::escapeMarkupAttribute(formatCoordinate(longitude))
                  + QStringLiteral("\" source=\"") + geoSourceName(source) + u'"';
    if (formattedAddress)
        tag += QStringLiteral(" label=\"") + utils::escapeMarkupAttribute(*formattedAddress) + u'"';
    return tag + QStringLiteral("/>");
}

} // namespace pellum::location
