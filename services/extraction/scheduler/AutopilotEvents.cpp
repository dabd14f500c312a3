/*
 * Turns the autopilot's reports into analytics events, each sent through the track port together
 * with facts read from the other ports when the report arrives. Most reports are built and sent
 * within the call, but switching off first counts records in the database, so it runs as a
 * detached coroutine guarded by a shared alive flag. Skipped and completed runs share the last
 * skip reason, which keeps a repeated scheduled skip from being sent again. A fact that cannot be
 * read is sent as an absent value or left out, so it is not mistaken for zero. The fan-out at the
 * end forwards each report unchanged to a list of sinks.
 */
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

using analytics::AnalyticsEvent;
using analytics::AnalyticsProperties;
using analytics::AnalyticsValue;

AnalyticsValue valueOf(const QVariant& value)
{
    // Anything but a text, a number, a flag, a list or a map goes as its text.
    const AnalyticsValue typed = analytics::analyticsValueOf(value);
    // An invalid or null variant stays absent here, so the missing side of a change is not sent as
    // an empty text.
    if (typed.isAbsent() && value.isValid() && !value.isNull())
        return value.toString();
    return typed;
}

QString nowText(const AutopilotEventPorts& ports) { return QString::fromStdString(utils::isoTimeText(ports.now())); }

// The result points into the agent's own list, so the caller has to keep that agent alive while it
// uses the watch; enabled() holds it in a local for this reason.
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
    // Entries that are not objects are passed over before value() is called, because value()
    // throws on any other JSON type. An object without a uid compares as an empty text.
    for (const Json& entry : run.collections())
        if (entry.is_object() && entry.value("uid", std::string()) == collection.toStdString())
            return true;
    return false;
}

// The cast drops the fraction instead of rounding: 119 minutes counted in hours give 1. The result
// is negative when from lies after to.
template<typename Duration>
std::int64_t whole(utils::Instant from, utils::Instant to)
{
    return std::chrono::duration_cast<Duration>(to - from).count();
}

} // namespace

AutopilotEvents::AutopilotEvents(AutopilotEventPorts ports) : m_ports(std::move(ports)) {}

// A sendDisabled() still waiting for its count holds its own reference to this flag and reads
// false from it once the object is gone.
AutopilotEvents::~AutopilotEvents() { *m_alive = false; }

// The drafts the backend accepted at once are reported as reviewed ones by the collection
// analytics; there is no autopilot event of their own.
void AutopilotEvents::enabled(const QString& collection, const QString& entryPoint)
{
    // The agent is read once, so the watch, the cadence and the number of active watches all
    // describe the same state. Without the port or the agent those properties are absent, not
    // zero.
    const std::optional<ExtractionAgent> agent = m_ports.agent ? m_ports.agent() : std::nullopt;
    const ExtractionWatch* watch = watchOf(agent, collection);
    int active = 0;
    if (agent)
        for (const ExtractionWatch& each : agent->collections())
            active += each.active() ? 1 : 0;
    m_ports.track(AnalyticsEvent::autopilotEnabled,
                  {{QStringLiteral("collection_id"), collection},
                   {QStringLiteral("entry_point"), entryPoint},
                   {QStringLiteral("chats_rule"), watch ? AnalyticsValue(value(watch->rule())) : AnalyticsValue()},
                   {QStringLiteral("cadence_hours"), agent ? AnalyticsValue(cadenceMinutes(agent->cadence()) / 60) : AnalyticsValue()},
                   {QStringLiteral("auto_approval"), watch ? AnalyticsValue(watch->autoAccept()) : AnalyticsValue()},
                   {QStringLiteral("enabled_collection_count"), agent ? AnalyticsValue(active) : AnalyticsValue()},
                   {QStringLiteral("reads"), m_ports.reads ? m_ports.reads(collection) : AnalyticsValue()},
                   {QStringLiteral("$set_once"), AnalyticsProperties{{QStringLiteral("first_autopilot_on_at"), nowText(m_ports)}}}});
}

void AutopilotEvents::updated(const AutopilotSettingUpdate& update)
{
    AnalyticsProperties properties{
        {QStringLiteral("setting"), update.setting},
        {QStringLiteral("from"), valueOf(update.from)},
        {QStringLiteral("to"), valueOf(update.to)},
        {QStringLiteral("collection_id"), update.collection.isEmpty() ? AnalyticsValue() : AnalyticsValue(update.collection)},
        {QStringLiteral("entry_point"), update.entryPoint}};
    // The type is tested before the value because a QVariant holding text can also convert to
    // true. Only a change to a real true records the first approval time; switching off sends the
    // plain event.
    if (update.setting == QLatin1String("auto_approval") && update.to.typeId() == QMetaType::Bool && update.to.toBool())
        properties.set(QStringLiteral("$set_once"), AnalyticsProperties{{QStringLiteral("first_auto_approval_at"), nowText(m_ports)}});
    m_ports.track(AnalyticsEvent::autopilotUpdated, properties);
}

void AutopilotEvents::disabled(const QString& collection, const std::optional<utils::Instant>& addedAt)
{
    // The caller returns without waiting for the database count, and the event goes out when the
    // count ends.
    async::detach(sendDisabled(collection, addedAt), "autopilot switched off");
}

// Both parameters are taken by value because the coroutine outlives the call that started it, and
// references to the caller's arguments could dangle after the first suspension.
Future<void> AutopilotEvents::sendDisabled(QString collection, std::optional<utils::Instant> since)
{
    // The flag is copied into the coroutine before any suspension. Reading m_alive through the
    // object after the await would already touch freed memory if the object had been destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    QSet<QString> runs;
    // Without a switch-on time no run is collected, so the counts below become zero while the
    // minutes stay absent. A run that started exactly at that time is left out, as is one that
    // carries a dorvikRoomId.
    if (since && m_ports.runs)
        for (const ExtractionRun& run : m_ports.runs())
            if (!run.dorvikRoomId() && run.startedAt() > *since && covers(run, collection))
                runs.insert(run.uid());
    Future<std::optional<std::pair<std::int64_t, std::int64_t>>> counting = recordsByRun(collection, runs);
    const auto counted = co_await counting;
    // This has to come before any use of m_ports, since the object may have been destroyed during
    // the count. In that case no event is sent.
    if (!*alive)
        co_return;
    AnalyticsProperties properties{
        {QStringLiteral("collection_id"), collection},
        {QStringLiteral("entry_point"), "settings"},
        {QStringLiteral("minutes_since_on"),
         since ? AnalyticsValue(whole<std::chrono::minutes>(*since, m_ports.now())) : AnalyticsValue()},
        {QStringLiteral("runs_since_on"), runs.size()}};
    // A failed count leaves these three properties out, while the event itself is still sent. With
    // 3 accepted and 2 pending records, drafts_since_on is 5.
    if (counted) {
        properties.set(QStringLiteral("drafts_since_on"), counted->first + counted->second);
        properties.set(QStringLiteral("accepted_since_on"), counted->first);
        properties.set(QStringLiteral("pending_since_on"), counted->second);
    }
    m_ports.track(AnalyticsEvent::autopilotDisabled, properties);
}

Future<std::optional<std::pair<std::int64_t, std::int64_t>>> AutopilotEvents::recordsByRun(QString collection,
                                                                                          QSet<QString> runs)
{
    // Without runs there is nothing to look up, so the answer is a known zero and not the empty
    // result that stands for a failed read.
    if (runs.isEmpty())
        co_return std::pair<std::int64_t, std::int64_t>(0, 0);
    std::string placeholders;
    std::vector<database::Value> args{database::Value(collection)};
    QStringList sorted(runs.begin(), runs.end());
    // A QSet has no defined order; sorting gives the same runs the same argument order each time.
    sorted.sort();
    for (const QString& run : sorted) {
        // Three runs give "?, ?, ?". Only these marks enter the SQL text, and the uids are bound
        // as arguments, after the collection that fills the first mark of the query.
        placeholders += placeholders.empty() ? "?" : ", ?";
        args.emplace_back(run);
    }
    try {
        // A reviewed record counts even when it was deleted later, while an unreviewed one counts
        // only as long as it is not deleted.
        Future<database::Rows> reading =
            m_ports.select("SELECT reviewed, COUNT(*) FROM collection_records WHERE collection = ? AND run IN ("
                               + placeholders + ") AND (reviewed = 1 OR deleted_on IS NULL) GROUP BY reviewed",
                           std::move(args));
        // Nothing after this await touches the object, which may be gone by then; keep it to
        // locals.
        const database::Rows rows = co_await reading;
        std::pair<std::int64_t, std::int64_t> counts(0, 0);
        // Rows (0, 4) and (1, 7) give the pair (7, 4): accepted first, pending second.
        for (const database::Row& row : rows)
            (row.at(0).toInt() == 1 ? counts.first : counts.second) += row.at(1).toInt();
        co_return counts;
    } catch (...) {
        // The exception ends here, so sendDisabled() can still report the switch-off without the
        // counts.
        qCWarning(lcExtraction).noquote()
            << logging::text("AutopilotAnalytics: counting records by run failed", std::current_exception());
        co_return std::nullopt;
    }
}

void AutopilotEvents::tabViewed(const QString& entryPoint, const QString& tab)
{
    m_ports.track(AnalyticsEvent::autopilotTabViewed,
                  {{QStringLiteral("entry_point"), entryPoint},
                   {QStringLiteral("tab"), tab},
                   {QStringLiteral("$set_once"), AnalyticsProperties{{QStringLiteral("autopilot_discovered_via"), entryPoint}}}});
}

void AutopilotEvents::detailsOpened(const QString& surface, const QString& state)
{
    m_ports.track(AnalyticsEvent::autopilotDetailsOpened,
                  {{QStringLiteral("surface"), surface}, {QStringLiteral("state_shown"), state}});
}

void AutopilotEvents::runRequested(const QString& from)
{
    m_ports.track(AnalyticsEvent::autopilotRunRequested, {{QStringLiteral("trigger"), "manual"}, {QStringLiteral("from"), from}});
}

void AutopilotEvents::runCompleted(const AutopilotRunCompleted& completed)
{
    // A finished cycle ends the run of equal skips, so the next scheduled skip is reported even if
    // its reason is the same as before.
    m_lastSkipReason.reset();
    AnalyticsProperties properties{
        {QStringLiteral("$ai_session_id"), completed.runUid},
        {QStringLiteral("extraction_run_id"), completed.runUid},
        {QStringLiteral("outcome"), completed.outcome},
        {QStringLiteral("trigger"), completed.manual ? "manual" : "scheduled"},
        {QStringLiteral("wake_reason"), completed.wakeReason},
        {QStringLiteral("duration_ms"), std::int64_t(completed.duration.count())},
        {QStringLiteral("commit_created"), completed.counts.created},
        {QStringLiteral("commit_auto_accepted"), completed.counts.autoAccepted},
        {QStringLiteral("commit_amended"), completed.counts.amended},
        {QStringLiteral("commit_changes"), completed.counts.changes},
        {QStringLiteral("commit_skipped"), completed.counts.skipped}};
    // The extra properties pass through JSON text to become analytics values. If that text cannot
    // be parsed, an empty set is merged and the event keeps the properties above.
    if (completed.properties && completed.properties->is_object())
        properties.merge(AnalyticsProperties::fromJson(QByteArray::fromStdString(completed.properties->dump()))
                             .value_or(AnalyticsProperties()));
    m_ports.track(AnalyticsEvent::autopilotRunCompleted, properties);
}

void AutopilotEvents::runSkipped(const AutopilotRunSkipped& skipped)
{
    // Manual skips are always sent and also set the last reason. For the reason "offline", the
    // sequence scheduled, scheduled, manual, scheduled sends the first and the third.
    if (!skipped.manual && m_lastSkipReason == skipped.reason)
        return;
    m_lastSkipReason = skipped.reason;
    // One reading of the clock serves both ages below, so they are measured against the same
    // moment.
    const utils::Instant now = m_ports.now();
    const auto [pending, oldest] = m_ports.waiting ? m_ports.waiting() : std::pair<int, std::optional<utils::Instant>>();
    std::optional<utils::Instant> due;
    // The due time is looked up only if the check itself had read an agent; otherwise the overdue
    // property stays absent.
    if (skipped.agent && m_ports.agent)
        if (const std::optional<ExtractionAgent> agent = m_ports.agent())
            due = agent->nextRunAt();
    // With a run due at 10:00, a skip at 12:45 reports 2 hours overdue and one at 10:00 reports 0.
    // A due time still ahead gives an absent value.
    m_ports.track(AnalyticsEvent::autopilotRunSkipped,
                  {{QStringLiteral("reason"), skipped.reason},
                   {QStringLiteral("trigger"), skipped.manual ? "manual" : "scheduled"},
                   {QStringLiteral("pending_drafts"), pending},
                   {QStringLiteral("oldest_draft_age_h"),
                    oldest ? AnalyticsValue(whole<std::chrono::hours>(*oldest, now)) : AnalyticsValue()},
                   {QStringLiteral("overdue_h"),
                    due && *due <= now ? AnalyticsValue(whole<std::chrono::hours>(*due, now)) : AnalyticsValue()}});
}

// The sinks are called one after another in list order on the caller's thread. The pointers are
// not tested, so the list must hold no null.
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
// A sink that goes on working after this call must copy both arguments, as AutopilotEvents does,
// because they are passed on by reference.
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
