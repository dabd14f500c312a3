#include "services/extraction/scheduler/AutopilotEvents.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/models/ExtractionAgentEnums.h"
#include "services/extraction/models/ExtractionRunEnums.h"

#include <nlohmann/json.hpp>

#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <chrono>

namespace pellum::extraction {
namespace {

Json text(const QString& value) { return value.toStdString(); }

Json jsonOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString& item : value.toStringList())
            list.push_back(item.toStdString());
        return list;
    }
    default:
        return value.toString().toStdString();
    }
}

std::string nowText(const AutopilotEventPorts& ports) { return utils::isoTimeText(ports.now()); }

const ExtractionWatch* watchOf(const std::optional<ExtractionAgent>& agent, const QString& collection)
{
    if (!agent)
        return nullptr;
    for (const ExtractionWatch& watch : agent->collections())
        if (watch.collection() == collection)
            return &watch;
    return nullptr;
}

bool covers(const ExtractionRun& run, const QString& collection)
{
    if (!run.collections().is_array())
        return false;
    for (const Json& entry : run.collections())
        if (entry.is_object() && entry.value("uid", std::string()) == collection.toStdString())
            return true;
    return false;
}

template<typename Duration>
std::int64_t whole(utils::Instant from, utils::Instant to)
{
    return std::chrono::duration_cast<Duration>(to - from).count();
}

} // namespace

AutopilotEvents::AutopilotEvents(AutopilotEventPorts ports) : m_ports(std::move(ports)) {}

AutopilotEvents::~AutopilotEvents() { *m_alive = false; }

// The drafts the backend accepted at once are reported as reviewed ones by the collection
// analytics; there is no autopilot event of their own.
void AutopilotEvents::enabled(const QString& collection, const QString& entryPoint)
{
    const std::optional<ExtractionAgent> agent = m_ports.agent ? m_ports.agent() : std::nullopt;
    const ExtractionWatch* watch = watchOf(agent, collection);
    Json properties = Json::object();
    properties["collection_id"] = text(collection);
    properties["entry_point"] = text(entryPoint);
    properties["chats_rule"] = watch ? text(value(watch->rule())) : Json();
    properties["cadence_hours"] = agent ? Json(cadenceMinutes(agent->cadence()) / 60) : Json();
    properties["auto_approval"] = watch ? Json(watch->autoAccept()) : Json();
    int active = 0;
    if (agent)
        for (const ExtractionWatch& each : agent->collections())
            active += each.active() ? 1 : 0;
    properties["enabled_collection_count"] = agent ? Json(active) : Json();
    properties["reads"] = m_ports.reads ? m_ports.reads(collection) : Json();
    properties["$set_once"] = Json{{"first_autopilot_on_at", nowText(m_ports)}};
    m_ports.track("autopilot_enabled", properties);
}

void AutopilotEvents::updated(const AutopilotSettingUpdate& update)
{
    Json properties = Json::object();
    properties["setting"] = text(update.setting);
    properties["from"] = jsonOf(update.from);
    properties["to"] = jsonOf(update.to);
    properties["collection_id"] = update.collection.isEmpty() ? Json() : text(update.collection);
    properties["entry_point"] = text(update.entryPoint);
    if (update.setting == QLatin1String("auto_approval") && update.to.typeId() == QMetaType::Bool && update.to.toBool())
        properties["$set_once"] = Json{{"first_auto_approval_at", nowText(m_ports)}};
    m_ports.track("autopilot_updated", properties);
}

void AutopilotEvents::disabled(const QString& collection, const std::optional<utils::Instant>& addedAt)
{
    async::detach(sendDisabled(collection, addedAt), "autopilot switched off");
}

Future<void> AutopilotEvents::sendDisabled(QString collection, std::optional<utils::Instant> since)
{
    const std::shared_ptr<bool> alive = m_alive;
    QSet<QString> runs;
    if (since && m_ports.runs)
        for (const ExtractionRun& run : m_ports.runs())
            if (!run.dorvikRoomId() && run.startedAt() > *since && covers(run, collection))
                runs.insert(run.uid());
    Future<std::optional<std::pair<std::int64_t, std::int64_t>>> counting = recordsByRun(collection, runs);
    const auto counted = co_await counting;
    if (!*alive)
        co_return;
    Json properties = Json::object();
    properties["collection_id"] = text(collection);
    properties["entry_point"] = "settings";
    properties["minutes_since_on"] = since ? Json(whole<std::chrono::minutes>(*since, m_ports.now())) : Json();
    properties["runs_since_on"] = runs.size();
    if (counted) {
        properties["drafts_since_on"] = counted->first + counted->second;
        properties["accepted_since_on"] = counted->first;
        properties["pending_since_on"] = counted->second;
    }
    m_ports.track("autopilot_disabled", properties);
}

Future<std::optional<std::pair<std::int64_t, std::int64_t>>> AutopilotEvents::recordsByRun(QString collection,
                                                                                          QSet<QString> runs)
{
    if (runs.isEmpty())
        co_return std::pair<std::int64_t, std::int64_t>(0, 0);
    std::string placeholders;
    std::vector<database::Value> args{database::Value(collection)};
    QStringList sorted(runs.begin(), runs.end());
    sorted.sort();
    for (const QString& run : sorted) {
        placeholders += placeholders.empty() ? "?" : ", ?";
        args.emplace_back(run);
    }
    try {
        Future<database::Rows> reading =
            m_ports.select("SELECT reviewed, COUNT(*) FROM collection_records WHERE collection = ? AND run IN ("
                               + placeholders + ") AND (reviewed = 1 OR deleted_on IS NULL) GROUP BY reviewed",
                           std::move(args));
        const database::Rows rows = co_await reading;
        std::pair<std::int64_t, std::int64_t> counts(0, 0);
        for (const database::Row& row : rows)
            (row.at(0).toInt() == 1 ? counts.first : counts.second) += row.at(1).toInt();
        co_return counts;
    } catch (...) {
        qCWarning(lcExtraction).noquote()
            << logging::text("AutopilotAnalytics: counting records by run failed", std::current_exception());
        co_return std::nullopt;
    }
}

void AutopilotEvents::tabViewed(const QString& entryPoint, const QString& tab)
{
    m_ports.track("autopilot_tab_viewed", Json{{"entry_point", text(entryPoint)},
                                               {"tab", text(tab)},
                                               {"$set_once", Json{{"autopilot_discovered_via", text(entryPoint)}}}});
}

void AutopilotEvents::detailsOpened(const QString& surface, const QString& state)
{
    m_ports.track("autopilot_details_opened", Json{{"surface", text(surface)}, {"state_shown", text(state)}});
}

void AutopilotEvents::runRequested(const QString& from)
{
    m_ports.track("autopilot_run_requested", Json{{"trigger", "manual"}, {"from", text(from)}});
}

void AutopilotEvents::runCompleted(const AutopilotRunCompleted& completed)
{
    m_lastSkipReason.reset();
    Json properties = Json::object();
    const Json run = completed.runUid ? text(*completed.runUid) : Json();
    properties["$ai_session_id"] = run;
    properties["extraction_run_id"] = run;
    properties["outcome"] = text(completed.outcome);
    properties["trigger"] = completed.manual ? "manual" : "scheduled";
    properties["wake_reason"] = completed.wakeReason ? text(*completed.wakeReason) : Json();
    properties["duration_ms"] = static_cast<std::int64_t>(completed.duration.count());
    properties["commit_created"] = completed.counts.created;
    properties["commit_auto_accepted"] = completed.counts.autoAccepted;
    properties["commit_amended"] = completed.counts.amended;
    properties["commit_changes"] = completed.counts.changes;
    properties["commit_skipped"] = completed.counts.skipped;
    if (completed.properties && completed.properties->is_object())
        for (const auto& [key, value] : completed.properties->items())
            properties[key] = value;
    m_ports.track("autopilot_run_completed", properties);
}

void AutopilotEvents::runSkipped(const AutopilotRunSkipped& skipped)
{
    if (!skipped.manual && m_lastSkipReason == skipped.reason)
        return;
    m_lastSkipReason = skipped.reason;
    const utils::Instant now = m_ports.now();
    const auto [pending, oldest] = m_ports.waiting ? m_ports.waiting() : std::pair<int, std::optional<utils::Instant>>();
    Json properties = Json::object();
    properties["reason"] = text(skipped.reason);
    properties["trigger"] = skipped.manual ? "manual" : "scheduled";
    properties["pending_drafts"] = pending;
    properties["oldest_draft_age_h"] = oldest ? Json(whole<std::chrono::hours>(*oldest, now)) : Json();
    std::optional<utils::Instant> due;
    if (skipped.agent && m_ports.agent)
        if (const std::optional<ExtractionAgent> agent = m_ports.agent())
            due = agent->nextRunAt();
    properties["overdue_h"] = due && *due <= now ? Json(whole<std::chrono::hours>(*due, now)) : Json();
    m_ports.track("autopilot_run_skipped", properties);
}

void AutopilotAnalyticsFanOut::runRequested(const QString& from)
{
    for (const auto& sink : m_sinks)
        sink->runRequested(from);
}
void AutopilotAnalyticsFanOut::runSkipped(const AutopilotRunSkipped& skipped)
{
    for (const auto& sink : m_sinks)
        sink->runSkipped(skipped);
}
void AutopilotAnalyticsFanOut::runCompleted(const AutopilotRunCompleted& completed)
{
    for (const auto& sink : m_sinks)
        sink->runCompleted(completed);
}
void AutopilotAnalyticsFanOut::tabViewed(const QString& entryPoint, const QString& tab)
{
    for (const auto& sink : m_sinks)
        sink->tabViewed(entryPoint, tab);
}
void AutopilotAnalyticsFanOut::detailsOpened(const QString& surface, const QString& state)
{
    for (const auto& sink : m_sinks)
        sink->detailsOpened(surface, state);
}
void AutopilotAnalyticsFanOut::updated(const AutopilotSettingUpdate& update)
{
    for (const auto& sink : m_sinks)
        sink->updated(update);
}
void AutopilotAnalyticsFanOut::disabled(const QString& collection, const std::optional<utils::Instant>& addedAt)
{
    for (const auto& sink : m_sinks)
        sink->disabled(collection, addedAt);
}
void AutopilotAnalyticsFanOut::enabled(const QString& collection, const QString& entryPoint)
{
    for (const auto& sink : m_sinks)
        sink->enabled(collection, entryPoint);
}

} // namespace pellum::extraction
