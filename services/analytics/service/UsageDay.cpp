/*
 * Holds one day's usage tallies: adds to them, merges two records into one, and writes them out in
 * two forms. Event properties flatten the tallies, sets to their sizes and samples to percentiles,
 * while the JSON form keeps the raw values so that a loaded day can go on counting. toJson and
 * fromJson share the key names below and must change together. Reading is lenient: a missing or
 * mistyped field becomes zero or empty, and only text that is not a JSON object is refused as a
 * whole.
 */
#include "services/analytics/service/UsageDay.h"

#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/models/UsageCounts.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <cmath>

namespace pellum::analytics {

namespace usage_day_local {

// Field names of a stored day. After a rename, days already stored would read that field as empty.
const QString kCounts = QStringLiteral("counts");
const QString kDistinct = QStringLiteral("distinct");
const QString kSamples = QStringLiteral("samples");
const QString kMaxima = QStringLiteral("maxima");
const QString kHours = QStringLiteral("hours");
const QString kPeriods = QStringLiteral("periods");
const QString kForeground = QStringLiteral("foreground_ms");
const QString kChatOpen = QStringLiteral("chat_open_ms");
const QString kFailures = QStringLiteral("failure_events");
const QString kChatSent = QStringLiteral("chat_sent");

// Rounds to the nearest minute, halves up: 89,999 ms gives 1 and 90,000 ms gives 2.
std::int64_t minutes(std::int64_t ms)
{
    return std::llround(double(ms) / 60000.0);
}

// Goes through double, so whole numbers are exact up to 2^53; anything but a JSON number gives 0.
std::int64_t number(const QJsonValue& value)
{
    return value.isDouble() ? std::int64_t(value.toDouble()) : 0;
}

QJsonObject numbers(const QHash<QString, std::int64_t>& map)
{
    QJsonObject out;
    // The qint64 cast picks one QJsonValue constructor; where std::int64_t is long, the call would
    // be ambiguous without it.
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), qint64(it.value()));
    return out;
}

QHash<QString, std::int64_t> numbersOf(const QJsonValue& value)
{
    QHash<QString, std::int64_t> out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), number(it.value()));
    return out;
}

} // namespace usage_day_local

void UsageDay::countDistinct(const QString& key, const QString& id)
{
    QSet<QString>& ids = distinct[key];
    if (ids.size() < kDistinctCap)
        ids.insert(id);
}

// Keeps the first kSampleCap timings rather than the latest, so once the cap is reached the
// percentiles describe the earlier part of the day.
void UsageDay::addSample(const QString& key, std::int64_t ms)
{
    QList<std::int64_t>& held = samples[key];
    if (held.size() < kSampleCap)
        held.append(ms);
}

void UsageDay::raiseMaximum(const QString& key, std::int64_t value)
{
    // The first value is stored as it is, not compared with a default 0, so a key is present only
    // once something was recorded.
    auto it = maxima.find(key);
    if (it == maxima.end())
        maxima.insert(key, value);
    else
        *it = std::max(*it, value);
}

void UsageDay::addPeriod(std::int64_t start, std::int64_t end)
{
    if (periods.size() < std::size_t(kPeriodCap))
        periods.emplace_back(start, end);
}

// Counts and clocks add up, so merging the same record twice doubles them, while an id found in
// both sets counts once: {a, b} with {b, c} gives 3. The caps bound single additions only; a
// merged list can be longer than its cap.
void UsageDay::merge(const UsageDay& other)
{
    for (auto it = other.counts.begin(); it != other.counts.end(); ++it)
        counts[it.key()] += it.value();
    for (auto it = other.distinct.begin(); it != other.distinct.end(); ++it)
        distinct[it.key()].unite(it.value());
    for (auto it = other.samples.begin(); it != other.samples.end(); ++it)
        samples[it.key()].append(it.value());
    for (auto it = other.maxima.begin(); it != other.maxima.end(); ++it)
        raiseMaximum(it.key(), it.value());
    hours |= other.hours;
    periods.insert(periods.end(), other.periods.begin(), other.periods.end());
    foregroundMs += other.foregroundMs;
    chatOpenMs += other.chatOpenMs;
    failureEvents += other.failureEvents;
    chatSent = chatSent || other.chatSent;
}

// A key that is not a collection key counts as a chat key, even an unknown one. Its presence is
// enough, whatever its value; samples, maxima and clocks are not looked at.
bool UsageDay::hasChatKeys() const
{
    const auto chat = [](const QString& key) { return !isCollectionUsageKey(key); };
    const QList<QString> countKeys = counts.keys();
    const QList<QString> setKeys = distinct.keys();
    return std::any_of(countKeys.begin(), countKeys.end(), chat) || std::any_of(setKeys.begin(), setKeys.end(), chat);
}

// Looks for a list with content, since a key can hold an empty one, for instance after fromJson
// reads an empty array.
bool UsageDay::hasSamples() const
{
    return std::any_of(samples.begin(), samples.end(), [](const QList<std::int64_t>& held) { return !held.isEmpty(); });
}

bool UsageDay::hasCollectionKeys() const
{
    const QList<QString> countKeys = counts.keys();
    const QList<QString> setKeys = distinct.keys();
    return std::any_of(countKeys.begin(), countKeys.end(), isCollectionUsageKey) ||
           std::any_of(setKeys.begin(), setKeys.end(), isCollectionUsageKey);
}

namespace usage_day_local {

template<std::size_t N>
void addKeys(const UsageDay& day, const std::array<QString, N>& keys, AnalyticsProperties& out)
{
    // Each key is set, with 0 when nothing was counted. A set takes precedence over a plain count:
    // 5 counts over 2 different ids report 2.
    for (const QString& key : keys) {
        const auto ids = day.distinct.find(key);
        if (ids != day.distinct.end())
            out.set(key, qint64(ids->size()));
        else
            out.set(key, qint64(day.counts.value(key, 0)));
    }
}

} // namespace usage_day_local

AnalyticsProperties UsageDay::toProperties() const
{
    using namespace usage_day_local;
    AnalyticsProperties out;
    addKeys(*this, chatUsageKeys(), out);
    for (ChatUsageTiming timing : {ChatUsageTiming::sent, ChatUsageTiming::delivered}) {
        const QString& name = key(timing);
        const QList<std::int64_t> held = samples.value(name);
        const std::vector<std::int64_t> values(held.begin(), held.end());
        out.set(name + QStringLiteral("_p50"), ChatActivityQuery::percentile(values, 50));
        out.set(name + QStringLiteral("_p95"), ChatActivityQuery::percentile(values, 95));
    }
    const QString maxAge = QStringLiteral("auto_resent_max_age_min");
    // An empty value tells that nothing was recorded, which a 0 could not.
    out.set(maxAge, maxima.contains(maxAge) ? AnalyticsValue(qint64(maxima.value(maxAge))) : AnalyticsValue());
    AnalyticsValue::List active;
    // Bit h stands for hour h: a mask of 16896 (512 + 16384) gives hours 9 and 14.
    for (int hour = 0; hour < 24; ++hour)
        if (hours & (std::uint32_t(1) << hour))
            active.emplace_back(hour);
    out.set(QStringLiteral("active_hours"), std::move(active));
    // Rounded only here, from the day's total: three stretches of 20 s give 1 minute, though each
    // alone would round to 0.
    out.set(QStringLiteral("foreground_minutes"), qint64(minutes(foregroundMs)));
    out.set(QStringLiteral("chat_open_minutes"), qint64(minutes(chatOpenMs)));
    return out;
}

AnalyticsProperties UsageDay::toCollectionProperties() const
{
    AnalyticsProperties out;
    usage_day_local::addKeys(*this, collectionUsageKeys(), out);
    return out;
}

// Writes each field even when empty, including the periods, failure events and chatSent, which
// toProperties does not read.
QJsonObject UsageDay::toJson() const
{
    using namespace usage_day_local;
    QJsonObject out;
    out.insert(kCounts, numbers(counts));
    QJsonObject sets;
    // A QSet has no fixed order, so equal days can give different text.
    for (auto it = distinct.begin(); it != distinct.end(); ++it)
        sets.insert(it.key(), QJsonArray::fromStringList(QStringList(it.value().begin(), it.value().end())));
    out.insert(kDistinct, sets);
    QJsonObject timings;
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        QJsonArray values;
        for (std::int64_t ms : it.value())
            values.append(qint64(ms));
        timings.insert(it.key(), values);
    }
    out.insert(kSamples, timings);
    out.insert(kMaxima, numbers(maxima));
    QJsonArray hourList;
    for (int hour = 0; hour < 24; ++hour)
        if (hours & (std::uint32_t(1) << hour))
            hourList.append(hour);
    out.insert(kHours, hourList);
    QJsonArray periodList;
    for (const auto& [start, end] : periods)
        periodList.append(QJsonArray{qint64(start), qint64(end)});
    out.insert(kPeriods, periodList);
    out.insert(kForeground, qint64(foregroundMs));
    out.insert(kChatOpen, qint64(chatOpenMs));
    out.insert(kFailures, failureEvents);
    out.insert(kChatSent, chatSent);
    return out;
}

UsageDay UsageDay::fromJson(const QJsonObject& json)
{
    using namespace usage_day_local;
    UsageDay day;
    day.counts = numbersOf(json.value(kCounts));
    const QJsonObject sets = json.value(kDistinct).toObject();
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        QSet<QString>& ids = day.distinct[it.key()];
        for (const QJsonValue& id : it.value().toArray())
            if (id.isString())
                ids.insert(id.toString());
    }
    const QJsonObject timings = json.value(kSamples).toObject();
    for (auto it = timings.begin(); it != timings.end(); ++it) {
        QList<std::int64_t>& held = day.samples[it.key()];
        for (const QJsonValue& ms : it.value().toArray())
            held.append(number(ms));
    }
    day.maxima = numbersOf(json.value(kMaxima));
    for (const QJsonValue& hour : json.value(kHours).toArray()) {
        const std::int64_t h = number(hour);
        // Hours outside 0 to 23 are skipped, as toJson and toProperties read only those 24 bits.
        if (h >= 0 && h < 24)
            day.addHour(int(h));
    }
    for (const QJsonValue& period : json.value(kPeriods).toArray()) {
        const QJsonArray pair = period.toArray();
        if (pair.size() == 2)
            day.periods.emplace_back(number(pair[0]), number(pair[1]));
    }
    day.foregroundMs = number(json.value(kForeground));
    day.chatOpenMs = number(json.value(kChatOpen));
    day.failureEvents = int(number(json.value(kFailures)));
    day.chatSent = json.value(kChatSent).toBool(false);
    return day;
}

std::optional<QString> encodeUsageDays(const UsageDays& days)
{
    // No days give none rather than "{}", so the setting is left without a value.
    if (days.empty())
        return std::nullopt;
    QJsonObject all;
    for (const auto& [key, day] : days)
        all.insert(key, day.toJson());
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

// None means the text could not be read, whereas "{}" is valid and gives an empty map. A day whose
// value is not an object becomes an empty day and the others still load.
std::optional<UsageDays> decodeUsageDays(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    UsageDays days;
    const QJsonObject all = document.object();
    for (auto it = all.begin(); it != all.end(); ++it)
        days[it.key()] = UsageDay::fromJson(it.value().toObject());
    return days;
}

} // namespace pellum::analytics
