#pragma once

#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsTrack.h"
#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QDateTime>

#include <memory>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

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

//! One event a port sent: the member and its properties as given.
struct TrackedEvent
{
    analytics::AnalyticsEvent event;
    analytics::AnalyticsProperties properties;

    bool operator==(const TrackedEvent& other) const = default;
};

//! The events sent through `port()`, oldest first; the port may outlive the recorder.
class TrackedEvents
{
public:
    analytics::AnalyticsTrack port() const
    {
        return [events = m_events](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
            events->push_back({event, properties});
        };
    }
    const std::vector<TrackedEvent>& all() const { return *m_events; }
    void clear() { m_events->clear(); }

private:
    std::shared_ptr<std::vector<TrackedEvent>> m_events = std::make_shared<std::vector<TrackedEvent>>();
};

inline void PrintTo(const TrackedEvent& tracked, std::ostream* out)
{
    *out << analytics::wireName(tracked.event).toStdString() << ' ';
    analytics::PrintTo(tracked.properties, out);
}

} // namespace pellum::test
