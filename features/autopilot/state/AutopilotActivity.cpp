/*
 * Derives what the user sees of the autopilot (running, off, progress, last run) from the
 * scheduler, the stored runs and the agent's lease, all read afresh through ports. Listeners share
 * one watch on those sources plus a repeating tick, both started by the first listener and ended
 * with the last. The status questions build on each other: isInProgress judges a single run,
 * currentRun and lastRun select by it, and isRunning adds the scheduler, a pending stop and a
 * lease held by another device. Stopping goes to the local scheduler when that is active,
 * otherwise as a request to the server.
 */
#include "features/autopilot/state/AutopilotActivity.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogText.h"

#include <nlohmann/json.hpp>

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cmath>

// Debug messages of this category are off by default; info and above are shown.
Q_LOGGING_CATEGORY(lcAutopilot, "features.autopilot", QtInfoMsg)

namespace pellum::autopilot {

namespace {

using extraction::ExtractionRun;
using extraction::ExtractionRunPtr;
using extraction::ExtractionRunStatus;
using extraction::ExtractionSchedulerState;

// Names each required port with whether it is set. A port that the class calls without testing
// belongs in this list.
void checkPorts(const AutopilotActivityPorts& p)
{
    requirePorts("AutopilotActivity", {
        {"schedulerStatus", bool(p.schedulerStatus)}, {"resumptionRun", bool(p.resumptionRun)},
        {"runs", bool(p.runs)}, {"run", bool(p.run)}, {"agent", bool(p.agent)}, {"thisDevice", bool(p.thisDevice)},
        {"me", bool(p.me)}, {"online", bool(p.online)}, {"chatsConnected", bool(p.chatsConnected)},
        {"chatsConnectedAt", bool(p.chatsConnectedAt)}, {"collections", bool(p.collections)}, {"sync", bool(p.sync)},
        {"stopScheduler", bool(p.stopScheduler)}, {"requestStop", bool(p.requestStop)}, {"watch", bool(p.watch)},
        {"text", bool(p.text)}, {"plural", bool(p.plural)}, {"now", bool(p.now)},
    });
}

//! The integer at \a outer.\a inner of the progress document, when it is one.
std::optional<int> progressCount(const ExtractionRun& run, const char* outer, const char* inner)
{
    const extraction::Json& progress = run.progress();
    if (!progress.is_object())
        return std::nullopt;
    const auto part = progress.find(outer);
    if (part == progress.end() || !part->is_object())
        return std::nullopt;
    const auto value = part->find(inner);
    if (value == part->end() || !value->is_number_integer())
        return std::nullopt;
    return value->get<int>();
}

} // namespace

AutopilotActivity::AutopilotActivity(AutopilotActivityPorts ports, QObject* parent)
    : QObject(parent), m_ports((checkPorts(ports), std::move(ports)))
{
}

AutopilotActivity::~AutopilotActivity()
{
    // The watch callback captures this, so it has to be ended before the object goes away.
    if (m_unwatch)
        m_unwatch();
}

int AutopilotActivity::listen(std::function<void()> changed)
{
    const int id = ++m_lastListener;
    m_listeners.emplace(id, std::move(changed));
    // A size of 1 after the insertion means this is the first listener, so the watch and the tick
    // start exactly once. The new listener is not called here; it hears the next change.
    if (m_listeners.size() == 1) {
        m_unwatch = m_ports.watch([this] { notify(); });
        armTick();
    }
    return id;
}

void AutopilotActivity::unlisten(int id)
{
    if (m_listeners.erase(id) == 0 || !m_listeners.empty())
        return;
    // The member is emptied before the call, so the destructor cannot end the same watch a second
    // time.
    if (m_unwatch)
        std::exchange(m_unwatch, {})();
    // A tick already scheduled finds its generation gone and does nothing.
    ++m_tickGeneration;
    m_tickArmed = false;
}

void AutopilotActivity::notify()
{
    forgetEndedRuns();
    // A listener may stop listening (or another start) while being called.
    std::vector<int> ids;
    ids.reserve(m_listeners.size());
    for (const auto& [id, callback] : m_listeners)
        ids.push_back(id);
    // Looking each id up again skips listeners removed during this round. Those added meanwhile
    // wait for the next one.
    for (int id : ids) {
        if (const auto found = m_listeners.find(id); found != m_listeners.end()) {
            // The copy keeps the function alive while it runs, even if it removes its own entry.
            const std::function<void()> callback = found->second;
            callback();
        }
    }
}

void AutopilotActivity::armTick()
{
    m_tickArmed = true;
    // Each arming takes a new generation, so at most one scheduled tick is valid at a time.
    const std::uint64_t generation = ++m_tickGeneration;
    async::Clock::schedule(kTick, [self = QPointer<AutopilotActivity>(this), generation] {
        if (!self || self->m_tickGeneration != generation)
            return;
        // Progress estimates, leases and signs of life depend on the clock, so a run needs
        // notifications even when no source reports a change.
        if (self->isRunning())
            self->notify();
        // A listener may have stopped listening during the notification.
        if (self->m_tickGeneration == generation && !self->m_listeners.empty())
            self->armTick();
    });
}

void AutopilotActivity::setStopPending(bool pending)
{
    if (m_stopPending == pending)
        return;
    m_stopPending = pending;
    emit stopPendingChanged();
    // isRunning depends on this flag, so listeners have to be told as well as those connected to
    // the signal.
    notify();
}

bool AutopilotActivity::runningOrStarting() const
{
    const ExtractionSchedulerState state = m_ports.schedulerStatus().state;
    return state == ExtractionSchedulerState::running || state == ExtractionSchedulerState::starting;
}

bool AutopilotActivity::leasedElsewhere(utils::Instant now) const
{
    const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
    // A lease that ends exactly now has already expired.
    if (!agent || !agent->leaseUntil() || *agent->leaseUntil() <= now)
        return false;
    return agent->leaseDevice() != m_ports.thisDevice();
}

// True on any one sign of activity. The lease alone is enough, so this can be true while
// currentRun has no run to give.
bool AutopilotActivity::isRunning() const
{
    if (m_stopPending || runningOrStarting())
        return true;
    if (newestOfHistory([this](const ExtractionRun& run) { return isInProgress(run); }))
        return true;
    return leasedElsewhere(m_ports.now());
}

bool AutopilotActivity::isStarting() const
{
    return m_ports.schedulerStatus().state == ExtractionSchedulerState::starting;
}

bool AutopilotActivity::isOn(const QString& collectionUid) const
{
    const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
    return agent && agent->enabled() && agent->reads(collectionUid);
}

bool AutopilotActivity::isAnyOn() const
{
    const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
    if (!agent || !agent->enabled())
        return false;
    // Only collections that the port lists count; an agent reading nothing but other ones is not
    // on here.
    const std::vector<QString> collections = m_ports.collections();
    return std::any_of(collections.begin(), collections.end(), [&](const QString& uid) { return agent->reads(uid); });
}

bool AutopilotActivity::isRunningFor(const QString& collectionUid) const
{
    if (!isRunning())
        return false;
    const ExtractionRunPtr run = currentRun();
    // Without a run record the collections being read are unknown, so the agent's settings decide
    // instead.
    if (!run)
        return isOn(collectionUid);
    const extraction::Json& collections = run->collections();
    if (!collections.is_array())
        return false;
    const std::string uid = collectionUid.toStdString();
    return std::any_of(collections.begin(), collections.end(), [&](const extraction::Json& entry) {
        // An entry that is not an object yields its own end iterator and is passed over like one
        // without a uid.
        const auto found = entry.is_object() ? entry.find("uid") : entry.end();
        return found != entry.end() && found->is_string() && found->get<std::string>() == uid;
    });
}

namespace {

//! Whether \a run is one of the user's autopilot runs: not the assistant's, made by \a me
//! or by nobody recorded.
bool inHistory(const ExtractionRun& run, const std::optional<QString>& me)
{
    if (run.triggerSource() == extraction::ExtractionTrigger::agent)
        return false;
    // When no user is known, only runs without a recorded creator pass.
    return !run.createdByUid() || run.createdByUid() == me;
}

//! Newest first; the uid keeps runs started at the same instant in a fixed order.
bool newer(const ExtractionRun& a, const ExtractionRun& b)
{
    if (a.startedAt() != b.startedAt())
        return a.startedAt() > b.startedAt();
    return a.uid() < b.uid();
}

} // namespace

std::vector<ExtractionRunPtr> AutopilotActivity::history() const
{
    const std::optional<QString> me = m_ports.me();
    std::vector<ExtractionRunPtr> out;
    for (ExtractionRunPtr& run : m_ports.runs()) {
        if (run && inHistory(*run, me))
            out.push_back(std::move(run));
    }
    std::sort(out.begin(), out.end(), [](const ExtractionRunPtr& a, const ExtractionRunPtr& b) { return newer(*a, *b); });
    return out;
}

ExtractionRunPtr AutopilotActivity::newestOfHistory(const std::function<bool(const ExtractionRun&)>& wanted) const
{
    // One pass instead of sorting the whole history: views ask this on every rebuild.
    const std::optional<QString> me = m_ports.me();
    ExtractionRunPtr best;
    for (ExtractionRunPtr& run : m_ports.runs()) {
        // The wanted test comes last because isInProgress may ask several ports; it is spared for
        // runs that could not replace the best one found so far.
        if (!run || !inHistory(*run, me) || (best && !newer(*run, *best)) || !wanted(*run))
            continue;
        best = std::move(run);
    }
    return best;
}

// Decides whether a run stored as running is really under way, since the stored status alone may
// be outdated.
bool AutopilotActivity::isInProgress(const ExtractionRun& run) const
{
    if (run.status() != ExtractionRunStatus::running)
        return false;
    // The scheduler's own run needs no signs of life.
    if (m_ports.schedulerStatus().runUid == run.uid())
        return true;
    const utils::Instant now = m_ports.now();
    // A run of this device that the scheduler is not on (and does not keep to carry on)
    // counts only while another device holds the agent's lease, and then, like any run of
    // another device, only while it shows signs of life.
    if (m_ports.resumptionRun() != run.uid() && run.device() && run.device() == m_ports.thisDevice()) {
        const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
        if (!agent || !agent->leaseDevice() || agent->leaseDevice() == m_ports.thisDevice() || !agent->leaseUntil()
            || *agent->leaseUntil() <= now)
            return false;
    }
    return extraction::isRunAlive(run, now);
}

// While the local scheduler is active, only its run counts: the result is null if it names none
// yet or the record is not available, with no fallback to another device's run.
ExtractionRunPtr AutopilotActivity::currentRun() const
{
    if (runningOrStarting()) {
        const std::optional<QString> uid = m_ports.schedulerStatus().runUid;
        return uid ? m_ports.run(*uid) : nullptr;
    }
    return newestOfHistory([this](const ExtractionRun& run) { return isInProgress(run); });
}

// The newest run not in progress, which includes one still stored as running that no longer counts
// as alive.
ExtractionRunPtr AutopilotActivity::lastRun() const
{
    return newestOfHistory([this](const ExtractionRun& run) { return !isInProgress(run); });
}

// Estimates how much of the chunk being worked on is done, as a curve that rises quickly, then
// flattens below 90 % of its share. With a share of 0.2, 120 s give 0.2 * 0.9 * 0.632, about
// 0.114, and 240 s about 0.156. A negative elapsed time, as after a clock change, counts as 0.
double AutopilotActivity::currentChunkShare(std::chrono::milliseconds elapsed, double share)
{
    const double t = double(std::max<std::int64_t>(0, elapsed.count()));
    return share * 0.9 * (1.0 - std::exp(-t / 120000.0));
}

// Prefers message counts, which allow an estimate within a chunk, and falls back to whole chunks.
// Without a run or planned chunks there is no progress to give, which also keeps the divisor below
// from being zero.
std::optional<double> AutopilotActivity::progressOf(const ExtractionRun* run) const
{
    if (!run || run->chunksPlanned() == 0)
        return std::nullopt;
    const std::optional<int> planned = progressCount(*run, "planned", "messages");
    const std::optional<int> remaining = progressCount(*run, "remaining", "messages");
    if (planned && remaining && *planned > 0) {
        // With 200 messages planned, 150 remaining and 40 next, the finished part is 0.25; 120 s
        // into the chunk the estimate adds about 0.114, giving 0.364. A run that is no longer
        // running gets no estimate.
        double progress = double(*planned - *remaining) / double(*planned);
        if (run->status() == ExtractionRunStatus::running) {
            const int next = progressCount(*run, "next", "messages").value_or(0);
            const utils::Instant continued = run->lastContinuedAt().value_or(run->startedAt());
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_ports.now() - continued);
            progress += currentChunkShare(elapsed, double(next) / double(*planned));
        }
        return std::clamp(progress, 0.0, 1.0);
    }
    // Failed chunks count as dealt with: 3 done and 1 failed of 8 give 0.5.
    const double done = double(run->chunksDone() + run->chunksFailed()) / double(run->chunksPlanned());
    return std::clamp(done, 0.0, 1.0);
}

// The largest catch-up value among the active watches, or 0 without an agent or an active watch.
int AutopilotActivity::catchUp() const
{
    const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
    int most = 0;
    if (agent) {
        for (const extraction::ExtractionWatch& watch : agent->collections()) {
            if (watch.active())
                most = std::max(most, watch.catchUp());
        }
    }
    return most;
}

// The order sets the precedence: a run still going is "running" even after the autopilot was
// switched off, and the scheduler's waiting states show only while it is on.
QString AutopilotActivity::stateName() const
{
    if (isRunning())
        return QStringLiteral("running");
    if (!isAnyOn())
        return QStringLiteral("off");
    switch (m_ports.schedulerStatus().state) {
    case ExtractionSchedulerState::offline:
        return QStringLiteral("offline");
    case ExtractionSchedulerState::waitingForChats:
        return QStringLiteral("waiting_for_chats");
    default:
        return QStringLiteral("idle");
    }
}

void AutopilotActivity::loadCurrentRun()
{
    const std::optional<QString> uid = m_ports.schedulerStatus().runUid;
    if (!uid || uid == m_lastLoadAsked || m_ports.run(*uid))
        return;
    // Remembered before the sync starts, so repeated calls for the same uid do not start another
    // sync while its record is still absent.
    m_lastLoadAsked = uid;
    Future<bool> syncing = m_ports.sync();
    // The callback captures the future and not this, so it may run after the object is gone.
    syncing.onComplete([syncing] {
        if (syncing.hasError())
            qCWarning(lcAutopilot).noquote() << logging::text("AUTOPILOT: loading the current run failed", syncing.error());
    });
}

// True means the stop was passed on, not that the run has ended: the local scheduler is told and
// the answer is given at once. The origin text is used on that path only.
Future<bool> AutopilotActivity::stopCurrentRun(QString from)
{
    if (runningOrStarting()) {
        m_ports.stopScheduler(std::move(from));
        return Future<bool>::ready(true);
    }
    const ExtractionRunPtr run = currentRun();
    if (!run) {
        qCWarning(lcAutopilot).noquote()
            << logging::text("AUTOPILOT: asking the server to stop the run failed", std::string("no run in progress"));
        return Future<bool>::ready(false);
    }
    return askRemoteStop(run->uid());
}

// The uid is taken by value so that it lives in the coroutine's frame across the wait.
Future<bool> AutopilotActivity::askRemoteStop(QString runUid)
{
    // While this is set, isRunning stays true whatever the sources say.
    setStopPending(true);
    bool stopped = true;
    try {
        Future<void> asked = async::withTimeout(m_ports.requestStop(std::move(runUid)), kStopTimeout,
                                                "the stop request was not answered within 20 s");
        co_await async::guarded(this, asked);
    } catch (const async::OwnerGoneError&) {
        // The object no longer exists in this case, so the flag must not be reset and nothing is
        // logged.
        throw;
    } catch (...) {
        qCWarning(lcAutopilot).noquote()
            << logging::text("AUTOPILOT: asking the server to stop the run failed", std::current_exception());
        stopped = false;
    }
    // Reached after success, failure and timeout alike, so the pending state cannot outlast the
    // request.
    setStopPending(false);
    co_return stopped;
}

} // namespace pellum::autopilot
