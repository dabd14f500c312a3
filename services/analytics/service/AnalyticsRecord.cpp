/*
 * Holds tracked events in memory up to a capacity and returns copies of their properties by event
 * name.
 */
#include "services/analytics/service/AnalyticsRecord.h"

namespace pellum::analytics {

void AnalyticsRecord::add(QString event, AnalyticsProperties properties)
{
    // Needed for the loop below: with a capacity of zero its condition would hold even for an
    // empty deque.
    if (m_capacity == 0)
        return;
    while (m_entries.size() >= m_capacity)
        m_entries.pop_front();
    m_entries.push_back(Entry{std::move(event), std::move(properties)});
}

std::vector<AnalyticsProperties> AnalyticsRecord::named(const QString& event) const
{
    std::vector<AnalyticsProperties> found;
    for (const Entry& entry : m_entries)
        if (entry.event == event)
            found.push_back(entry.properties);
    return found;
}

} // namespace pellum::analytics
