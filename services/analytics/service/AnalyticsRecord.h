#pragma once

#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QString>

#include <cstddef>
#include <deque>
#include <vector>

namespace pellum::analytics {

//! \brief The newest events the analytics service tracked, with their properties as sent,
//! oldest first; beyond its capacity the oldest go. The walkthroughs read it, with or
//! without a project key.
class AnalyticsRecord
{
public:
    struct Entry
    {
        QString event;
        AnalyticsProperties properties;
    };

    explicit AnalyticsRecord(std::size_t capacity = 2000) : m_capacity(capacity) {}

    void add(QString event, AnalyticsProperties properties);
    const std::deque<Entry>& entries() const { return m_entries; }
    //! The properties of each recorded \a event, oldest first.
    std::vector<AnalyticsProperties> named(const QString& event) const;
    void clear() { m_entries.clear(); }

private:
    std::size_t m_capacity;
    std::deque<Entry> m_entries;
};

} // namespace pellum::analytics
