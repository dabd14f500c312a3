#pragma once

#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::analytics {

//! \brief The usage of one local calendar day: plain counters, sets of distinct ids, send
//! timing samples, maxima, the local hours with chat activity, the foreground periods and
//! times, the send-failure events sent and whether the day's chat summary went out.
//!
//! Growth stops silently at the caps; `merge` (two records of one day) keeps everything.
struct UsageDay
{
    using Period = std::pair<std::int64_t, std::int64_t>;

    static constexpr int kDistinctCap = 1000;
    static constexpr int kSampleCap = 200;
    static constexpr int kPeriodCap = 200;
    static constexpr int kFailureEventCap = 3;

    QHash<QString, std::int64_t> counts;
    QHash<QString, QSet<QString>> distinct;
    QHash<QString, QList<std::int64_t>> samples;
    QHash<QString, std::int64_t> maxima;
    //! Bit h set: a chat key was counted in local hour h.
    std::uint32_t hours = 0;
    //! Milliseconds since the epoch, start and end.
    std::vector<Period> periods;
    std::int64_t foregroundMs = 0;
    std::int64_t chatOpenMs = 0;
    int failureEvents = 0;
    bool chatSent = false;

    void count(const QString& key, std::int64_t by) { counts[key] += by; }
    //! Adds \a id to the key's set while it holds fewer than kDistinctCap ids.
    void countDistinct(const QString& key, const QString& id);
    //! Adds \a ms to the key's samples while it holds fewer than kSampleCap.
    void addSample(const QString& key, std::int64_t ms);
    void raiseMaximum(const QString& key, std::int64_t value);
    void addHour(int hour) { hours |= (std::uint32_t(1) << hour); }
    //! Adds the period while the day holds fewer than kPeriodCap.
    void addPeriod(std::int64_t start, std::int64_t end);

    //! Adds \a other, a record of the same day, into this one: counters and times add, id
    //! sets and hours unite, samples and periods append (past the caps), maxima keep the
    //! larger, the chat summary is sent when either says so.
    void merge(const UsageDay& other);

    //! Whether a chat key (one not of the collection list) has a counter or an id set.
    bool hasChatKeys() const;
    bool hasSamples() const;
    bool hasCollectionKeys() const;

    //! The 71 chat keys in list order (id-set size, else counter, else 0), the timings'
    //! 50th and 95th percentiles, `auto_resent_max_age_min`, `active_hours`,
    //! `foreground_minutes` and `chat_open_minutes`.
    AnalyticsProperties toProperties() const;
    //! The 36 collection keys in list order.
    AnalyticsProperties toCollectionProperties() const;

    QJsonObject toJson() const;
    //! Reads each member when present; absent ones stay empty, 0 or false.
    static UsageDay fromJson(const QJsonObject& json);
};

//! The local calendar days by day key ("2026-12-30"), oldest first.
using UsageDays = std::map<QString, UsageDay>;

//! The stored text of \a days (a JSON object of day key to day); none when no day is held.
std::optional<QString> encodeUsageDays(const UsageDays& days);
//! The days of a stored text; none when it is no JSON object.
std::optional<UsageDays> decodeUsageDays(const QString& text);

} // namespace pellum::analytics
