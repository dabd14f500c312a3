/*
 * Goes through the due days in order, awaiting the check, the summary and each send before the
 * next, and stops at the first obstacle. Progress lives behind the reportedDay port, so a later
 * call resumes at the first unmarked day.
 */
#include "services/analytics/activity/ChatActivityWalk.h"

#include "services/analytics/activity/ChatActivityQuery.h"

#include <QtCore/QDateTime>

#include <algorithm>

namespace pellum::analytics {
namespace {

constexpr std::int64_t kRetryMs = 3'600'000;

} // namespace

Future<void> ChatActivityWalk::summarizeAccount(std::shared_ptr<ChatActivityQuery> query)
{
    const std::int64_t now = m_ports.nowMillis();
    if (m_retryAt && *m_retryAt > now)
        co_return;
    Future<std::optional<std::int64_t>> connecting = query->connectedSince();
    const std::optional<std::int64_t> since = co_await connecting;
    if (!since)
        co_return;

    const QTimeZone& zone = query->zone();
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, zone).date();
    const QDate weekAgo = today.addDays(-7);
    QDate first = std::max(QDateTime::fromMSecsSinceEpoch(*since, zone).date(), weekAgo);
    // A stored key that does not parse is ignored, leaving the earlier bounds in force.
    if (const std::optional<QString> reported = m_ports.reportedDay()) {
        const QDate last = QDate::fromString(*reported, Qt::ISODate);
        if (last.isValid())
            first = std::max(first, last.addDays(1));
    }

    for (QDate day = first; day < today; day = day.addDays(1)) {
        // With today the 15th, the 8th goes out unchecked and the 9th to 14th must be complete.
        if (day > weekAgo) {
            Future<bool> checking = query->isComplete(day);
            if (!co_await checking) {
                m_retryAt = now + kRetryMs;
                co_return;
            }
        }
        Future<std::vector<AnalyticsProperties>> summarizing = query->summarize(day);
        const std::vector<AnalyticsProperties> networks = co_await summarizing;
        // The counters may be wiped during an await, so this is asked again before sending and
        // before marking.
        if (m_ports.wiped())
            co_return;
        const QString key = query->day(day).key();
        for (const AnalyticsProperties& network : networks) {
            AnalyticsProperties properties{{QStringLiteral("day"), key}};
            for (const auto& [name, value] : network)
                properties.set(name, value);
            Future<bool> sending = m_ports.track(std::move(properties));
            // The day stays unmarked, so the next walk sends all its networks again.
            if (!co_await sending)
                co_return;
        }
        if (m_ports.wiped())
            co_return;
        m_ports.setReportedDay(key);
    }
}

} // namespace pellum::analytics
