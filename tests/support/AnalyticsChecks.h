#pragma once

#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QDateTime>

#include <optional>
#include <variant>

namespace pellum::test {

//! The text of \a key inside the `$set_once` object of \a properties when it is an object
//! and \a key an ISO 8601 UTC time in it; none otherwise (a JSON text, a missing key, a
//! time of another form).
inline std::optional<QString> setOnceTime(const analytics::AnalyticsProperties& properties, const QString& key)
{
    const analytics::AnalyticsValue once = properties.value(QStringLiteral("$set_once"));
    const auto* map = std::get_if<analytics::AnalyticsProperties>(&once.variant());
    if (!map)
        return std::nullopt;
    const std::optional<QString> time = map->value(key).text();
    if (!time || !time->endsWith(QLatin1Char('Z')) || !QDateTime::fromString(*time, Qt::ISODateWithMs).isValid())
        return std::nullopt;
    return time;
}

} // namespace pellum::test
