// The background cycle: carry-on, planning, launch, the run to its end and the end steps,
// with the callbacks the session is driven through and the cycle notice.
#include "services/extraction/scheduler/ExtractionScheduler.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"
#include "services/extraction/scheduler/ExtractionSchedulerCycle_p.h"
#include "services/extraction/session/ExtractionSessionStarter.h"

#include <QtCore/QPointer>

#include <nlohmann/json.hpp>

#include <set>

namespace pellum::extraction {

namespace scheduler_cycle_local {

// Turns a missing value into the word null, so a log line shows that a run had no device or a
// cycle no outcome. A present but empty string prints as nothing.
std::string text(const std::optional<QString>& value)
{
    return value ? value->toStdString() : std::string("null");
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

//! The collection uids a carried-on run names in its collections list.
QSet<QString> collectionsOf(const ExtractionRun& run)
{
    QSet<QString> uids;
    // A list that is not an array, and entries without a string uid, are passed over instead of
    // throwing. The result may therefore be empty, which cycleBody takes as no restriction on
    // collections.
    if (!run.collections().is_array())
        return uids;
    for (const auto& entry : run.collections()) {
        if (entry.is_object() && entry.contains("uid") && entry["uid"].is_string())
            uids.insert(QString::fromStdString(entry["uid"].get<std::string>()));
    }
    return uids;
}

// Copies the agent with just the watches whose collection is in the set, in their old order. A
// collection in the set that the agent does not watch is not added, so a run that names A and B
// under an agent watching B and C leaves B alone.
ExtractionAgent limitedTo(const ExtractionAgent& agent, const QSet<QString>& collections)
{
    std::vector<ExtractionWatch> watches;
    for (const auto& watch : agent.collections()) {
        if (collections.contains(watch.collection()))
            watches.push_back(watch);
    }
    ExtractionAgent::Changes changes;
    changes.collections = std::move(watches);
    return agent.copyWith(std::move(changes));
}

//! The boundary a carried-on run keeps: its scope's, else its start.
utils::Instant boundaryOf(const ExtractionRun& run)
{
    const Json& scope = run.scope();
    if (scope.is_object() && scope.contains("boundary") && scope["boundary"].is_string()) {
        // Text that does not parse as a time falls through to the run's start, the same as a scope
        // without a boundary.
        if (const auto parsed = utils::parseIsoTime(scope["boundary"].get<std::string>()))
            return *parsed;
    }
    return run.startedAt();
}

// Keeps "no run to count" (null) apart from "a run that counted nothing" (0) in the analytics. The
// caller still has to pass some value when nothing is present.
Json optionalCount(bool present, int value)
{
    return present ? Json(value) : Json(nullptr);
}

} // namespace scheduler_cycle_local

// Sums one step into the cycle's totals. An item that names where it belongs counts in both
// figures: three unmatched items, one of them with belongsIn, add 3 to unmatched and 1 to
// unmatchedElsewhere. A step without a report still adds its media reads and commit counts.
void ExtractionCycleTotals::addStep(const ExtractionRunResult& step)
{
    mediaRead += step.mediaRead;
    if (step.report) {
        for (const auto& item : step.report->unmatched()) {
            ++unmatched;
            if (item.belongsIn)
                ++unmatchedElsewhere;
        }
    }
    counts = counts + step.counts;
}

// Accepted records and accepted changes go into one figure: 2 records and 3 changes raise
// autoAccepted by 5. Stale and failed ones are kept apart from it.
void ExtractionCycleTotals::addAutoApply(const ExtractionAutoStep& applied)
{
    autoAccepted += applied.records + applied.changes;
    autoAcceptStale += applied.stale;
    autoAcceptFailed += applied.failed;
}

Json ExtractionScheduler::planSummary(const std::vector<ExtractionChunk>& chunks, utils::Instant boundary,
                                      int collections, bool autoAccept,
                                      const std::vector<QString>& autoAcceptCollections,
                                      const std::map<QString, std::vector<QString>>& missingChats)
{
    // The set counts a room once however many windows it has, while windows counts each one.
    // Windows on rooms A, A and B plus one without a room give rooms 2 and windows 4.
    std::set<QString> rooms;
    int windows = 0;
    for (const auto& chunk : chunks) {
        for (const auto& window : chunk.windows()) {
            ++windows;
            if (window.roomId())
                rooms.insert(*window.roomId());
        }
    }
    Json accepted = Json::array();
    for (const auto& uid : autoAcceptCollections)
        accepted.push_back(uid.toStdString());
    Json scope = Json::object();
    scope["kind"] = "background";
    scope["boundary"] = utils::isoTimeText(boundary);
    scope["collections"] = collections;
    scope["rooms"] = static_cast<int>(rooms.size());
    scope["windows"] = windows;
    scope["auto_accept"] = autoAccept;
    scope["auto_accept_collections"] = std::move(accepted);
    // Adds up the lengths of the lists, so a chat missing from two collections counts twice. The
    // key is left out when nothing is missing, so a reader must take its absence as zero.
    std::size_t missing = 0;
    for (const auto& [collection, list] : missingChats)
        missing += list.size();
    if (missing > 0)
        scope["missing_chats"] = missing;
    return scope;
}

// Wraps cycleBody so that its failures become an outcome and endCycle runs on each path. endCycle
// is awaited after the try block because C++ forbids co_await inside a catch handler.
Future<void> ExtractionScheduler::runCycle(std::shared_ptr<Cycle> cycle)
{
    // These flags describe the previous cycle and must be cleared before renewals start, or an old
    // lost lease would end this cycle at once. stopRequested is not cleared here: a stop pressed
    // since the check was found ready still counts.
    m_flags.leaseLost = false;
    m_flags.handOffRequested = false;
    m_flags.handedOverRun.reset();
    m_flags.stoppedFrom.reset();
    // Set before the first renewal can answer, since renew drops answers for a cycle that is not
    // the current one.
    m_cycle = cycle;
    set({ExtractionSchedulerState::running, cycle->carryOn});
    cycle->startedAt = async::Clock::now();
    // Wall time is kept beside the async::Clock time because a new run uses it as its boundary,
    // while startedAt serves to measure the duration.
    cycle->startedWall = m_ports.now();
    startRenewals(cycle);

    try {
        Future<void> body = cycleBody(cycle);
        co_await body;
    } catch (const ExtractionStartException&) {
        cycle->outcome = m_flags.stopRequested ? "stopped" : "failed";
        // A start that failed before there was a session reports the work as not completed, unless
        // the user stopped it. Losing the lease in beforeStart thus gives "failed" with completed
        // false.
        cycle->completed = m_flags.stopRequested || cycle->sessionPhase;
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("cycle failed", std::current_exception());
        cycle->outcome = "failed";
        cycle->completed = true;
    }
    Future<void> ended = endCycle(cycle);
    co_await ended;
}

// Prepares and runs one cycle, leaving its result in the cycle's outcome, completed and session
// for endCycle to read. The early returns set an outcome first; after a full run it may stay
// unset, and endCycle then derives it. Exceptions are left to runCycle.
Future<void> ExtractionScheduler::cycleBody(std::shared_ptr<Cycle> cycle)
{
    using namespace scheduler_cycle_local;
    // Carry on the run the claim named, once this device has it.
    if (cycle->carryOn) {
        const QString uid = *cycle->carryOn;
        bool synced = false;
        // Up to three tries, each wait coming before its try: at once, then 3 s and 10 s after the
        // failure before. With syncs that fail instantly, the last try is 13 s in. Only a failed
        // sync is tried again.
        for (const auto wait : {async::Clock::Duration(0), async::Clock::Duration(3'000), async::Clock::Duration(10'000)}) {
            if (wait.count() > 0)
                co_await async::delay(wait);
            // Checked after the wait, because a stop or a wipe may have come during it. Completed
            // is false since nothing was read.
            if (m_flags.ended || m_flags.stopRequested) {
                cycle->outcome = m_flags.stopRequested ? "stopped" : "failed";
                cycle->completed = false;
                co_return;
            }
            try {
                Future<bool> extraction = m_ports.syncExtraction();
                co_await extraction;
                Future<void> collections = m_ports.syncCollections();
                co_await collections;
                // Set when both syncs have succeeded. If all three tries fail the loop ends with
                // this still false, and the cycle gives up below instead of planning on old data.
                synced = true;
            } catch (...) {
                qCInfo(lcExtractionScheduler).noquote() << logging::text("syncing before carrying on a run failed - "
                                                                         + errorText(std::current_exception()));
                continue;
            }
            cycle->resumed = m_ports.run(uid);
            // After a good sync a run that is still absent is not waited for; the cycle ends as
            // failed and not completed.
            if (!cycle->resumed) {
                qCInfo(lcExtractionScheduler).noquote() << logging::text("Lease: told to carry on run " + uid.toStdString()
                                                                         + " but it is not here");
                cycle->outcome = "failed";
                cycle->completed = false;
                co_return;
            }
            const ExtractionRun& run = *cycle->resumed;
            qCInfo(lcExtractionScheduler).noquote() << logging::text("Lease: carrying on run " + uid.toStdString() + " started on "
                                                                     + text(run.device()) + ", status " + value(run.status()).toStdString()
                                                                     + ", steps " + std::to_string(run.stepsDone()) + ", chunks "
                                                                     + std::to_string(run.chunksDone()) + " done / " + std::to_string(run.chunksFailed())
                                                                     + " failed of " + std::to_string(run.chunksPlanned()));
            break;
        }
        if (!synced) {
            cycle->outcome = m_flags.stopRequested ? "stopped" : "failed";
            cycle->completed = false;
            co_return;
        }
    }

    // Visible rooms are read after this, one read at a time: groups, direct chats, then all in
    // chat-list order. The planner needs the first two to tell the kinds apart and the third for
    // the order.
    Future<void> prepared = m_ports.initializeForCycle();
    co_await prepared;
    Future<std::vector<QString>> groupRead = m_ports.visibleRooms(false);
    const std::vector<QString> group = co_await groupRead;
    Future<std::vector<QString>> directRead = m_ports.visibleRooms(true);
    const std::vector<QString> direct = co_await directRead;
    Future<std::vector<QString>> orderedRead = m_ports.visibleRooms(std::nullopt);
    const std::vector<QString> ordered = co_await orderedRead;

    const ExtractionAgent& agent = cycle->agent;
    QSet<QString> named;
    if (cycle->resumed)
        named = collectionsOf(*cycle->resumed);
    // A carried-on run stays within the collections it began with. The limited copy is used for
    // picking targets alone; automatic acceptance below still reads the whole agent.
    const ExtractionAgent planned = named.isEmpty() ? agent : limitedTo(agent, named);
    const ExtractionAgentTargets targets =
        ExtractionAgentPlanner::targets(ordered, planned, m_ports.collections(), direct, group);

    // A failure to save new chats is logged and the cycle goes on, since the targets have already
    // been worked out.
    if (!targets.arrivals.empty()) {
        try {
            // The new chats go into the agent as it is now, not as the cycle found it: the
            // user may have changed its watches while the cycle got ready, and saving the
            // cycle's copy would undo that.
            const std::optional<ExtractionAgent> current = m_ports.agent();
            Future<ExtractionAgent> saved =
                m_ports.saveAgent(ExtractionAgentPlanner::withArrivals(current ? *current : agent, targets.arrivals));
            co_await saved;
        } catch (...) {
            qCCritical(lcExtractionScheduler).noquote() << logging::text("recording new chats failed", std::current_exception());
        }
    }
    cycle->chats = static_cast<int>(targets.rooms.size());
    cycle->collectionCount = static_cast<int>(targets.collections.size());

    // With no chats to read, a carried-on run has to be closed here, as no session will be
    // launched to finish it.
    if (targets.isEmpty()) {
        if (cycle->resumed) {
            Future<void> closed = m_ports.closeResumed(cycle->resumed);
            co_await closed;
        }
        cycle->outcome = "no_chats";
        cycle->completed = true;
        co_return;
    }

    // A new run reads up to the moment its cycle started, however long the planning took.
    const utils::Instant boundary = cycle->resumed ? boundaryOf(*cycle->resumed) : cycle->startedWall;
    const std::vector<QString> autoAccept = ExtractionAgentPlanner::autoAcceptCollections(agent, targets.collections);
    cycle->autoCollectionCount = static_cast<int>(autoAccept.size());

    // Starts asked for by a catch-up replace the planner's for the same room and collection, and
    // leave the room's other collections as planned. If the planner starts room R at 10:00 for
    // collections A and B and a catch-up says 08:00 for A, R starts at 08:00 for A and 10:00 for
    // B.
    Future<StartsByRoom> catchUpRead = m_ports.catchUpStarts(targets.catchUp, cycle->org);
    const StartsByRoom caughtUp = co_await catchUpRead;
    StartsByRoom starts = targets.startsByRoom;
    for (const auto& [room, byCollection] : caughtUp) {
        for (const auto& [collection, time] : byCollection)
            starts[room][collection] = time;
    }

    // Read anew, because the awaits above leave time for the selection to change. With none
    // selected the StateError reaches runCycle, which records the cycle as failed.
    const std::optional<QString> organisation = m_ports.organisation();
    if (!organisation)
        throw StateError("No organisation is currently selected");

    ExtractionCycleLaunchRequest request;
    request.collections = targets.collections;
    request.collectionsByRoom = targets.collectionsByRoom;
    request.organisation = *organisation;
    request.rooms = targets.rooms;
    request.scope = ExtractionScope{ExtractionScopeKind::rooms, boundary, false};
    // Captures values, not references to targets or the agent, so the summary can be built
    // whenever the launch has its chunks.
    request.planSummary = [boundary, collections = cycle->collectionCount, autoAcceptAll = agent.autoAccept(),
                           autoAccept, missing = targets.missingChats](const std::vector<ExtractionChunk>& chunks) {
        return planSummary(chunks, boundary, collections, autoAcceptAll, autoAccept, missing);
    };
    request.starts = std::move(starts);
    request.resume = cycle->resumed;
    // Lets the launch ask for a last check of the stop flag and the lease; the lambda holds the
    // cycle so that it outlives the wait.
    request.beforeStart = [this, cycle] { return beforeStart(cycle); };
    request.trigger = cycle->manual ? ExtractionTrigger::manual : ExtractionTrigger::scheduled;
    request.wakeReason = cycle->wakeReason;
    Future<ExtractionCycleLaunch> launching = m_ports.launch(std::move(request));
    const ExtractionCycleLaunch launch = co_await launching;

    // A chat skipped because its room is leased leaves work over, so completed is false; with no
    // skips it is true. This value stands when no session was made, and is set again after a
    // session has run.
    cycle->completed = std::none_of(launch.skips.begin(), launch.skips.end(), [](const ExtractionSkip& skip) {
        return skip.reason == ExtractionSkipReason::leased;
    });
    if (!launch.session) {
        cycle->outcome = "nothing_new";
        co_return;
    }

    // From here on a start exception counts as completed in runCycle, since a session exists.
    cycle->sessionPhase = true;
    cycle->session = launch.session;
    const ExtractionRunPtr run = launch.session->run();
    set({ExtractionSchedulerState::running, run->uid()});
    // The launch may have given a carried-on run a new plan, so it is saved before the first step.
    // If saving fails, the session runs all the same.
    if (cycle->resumed) {
        try {
            Future<void> saved = m_ports.finishRun(run);
            co_await saved;
        } catch (...) {
            qCCritical(lcExtractionScheduler).noquote() << logging::text("saving the plan of carried-on run " + run->uid().toStdString()
                                         + " failed",
                                                                         std::current_exception());
        }
    }
    // Saves the lease again, now with the run's uid next to the token, so that the saved lease
    // names the run being worked on.
    Future<void> saving = saveLease(ExtractionAgentLease{cycle->org, cycle->token, run->uid()});
    co_await saving;
    // Asks once more before the first step, so that a hand-over request or a lost lease is known
    // without waiting for the timer.
    Future<void> renewed = renew(cycle);
    co_await renewed;

    Future<void> running = launch.session->runToEnd(callbacksFor(cycle));
    co_await running;

    // A wiped or displaced cycle counts as completed if it took at least one step. A session that
    // yielded is set to false just below, whatever it took, because its run is still to be carried
    // on.
    cycle->completed = (m_flags.ended || m_flags.leaseLost) ? launch.session->stepsTaken() > 0 : true;
    if (launch.session->yielded()) {
        // Leaves the outcome open so that endCycle names it: "stopped" for a stop, otherwise
        // "interrupted" for the lost lease.
        if (m_flags.leaseLost || m_flags.stopRequested)
            cycle->outcome.reset();
        else
            cycle->outcome = m_flags.handOffRequested ? "handed_off" : "interrupted";
        cycle->completed = false;
    }
}

// Closes a cycle whether or not it got a session. The order matters: renewals stop first, a
// yielded run is synced before the lease is released, and the outcome is settled after the last
// sync, when the run's status is freshest.
Future<void> ExtractionScheduler::endCycle(std::shared_ptr<Cycle> cycle)
{
    using namespace scheduler_cycle_local;
    // Makes the waiting renewal tick out of date, so it neither renews nor schedules another.
    ++m_renewGeneration;
    m_stopGeneration = {};
    const std::shared_ptr<ExtractionCycleSession> session = cycle->session;
    const ExtractionRunPtr sessionRun = session ? session->run() : nullptr;
    const bool yielded = session && session->yielded();
    // Remembered just for a true hand-over; a session that yielded to a stop or a lost lease
    // leaves handedOverRun empty.
    if (yielded && m_flags.handOffRequested && !m_flags.leaseLost && !m_flags.stopRequested)
        m_flags.handedOverRun = sessionRun->uid();
    // Goes idle before the release and the syncs, so the user does not see a running cycle while
    // they finish. A wiped scheduler, or one already starting again, keeps its state.
    if (!m_flags.ended && m_status.state != ExtractionSchedulerState::starting)
        set({ExtractionSchedulerState::idle, std::nullopt});

    qCInfo(lcExtractionScheduler).noquote() << logging::text("Lease: cycle over, outcome " + text(cycle->outcome) + ", "
                                                             + (m_flags.leaseLost ? std::string("lease already taken, not releasing")
                                                : "releasing the lease (completed " + flag(cycle->completed) + ")"));
    bool released = false;
    if (!m_flags.leaseLost) {
        // Synced while the lease is still held: once it is released another device may claim it
        // and look for this run. A failed sync is logged and does not hold back the release.
        if (yielded) {
            try {
                Future<bool> synced = m_ports.syncExtraction();
                co_await synced;
            } catch (...) {
                qCCritical(lcExtractionScheduler).noquote() << logging::text("syncing a handed-over run failed",
                                                                             std::current_exception());
            }
        }
        try {
            Future<void> releasing = m_ports.releaseAgent(cycle->completed, cycle->org, cycle->token);
            co_await releasing;
            released = true;
        } catch (...) {
            qCCritical(lcExtractionScheduler).noquote() << logging::text("releasing the agent failed", std::current_exception());
        }
    }
    // After a failed release the saved lease stays, so that the next claim offers its token.
    if (m_flags.leaseLost || released) {
        Future<void> cleared = saveLease(std::nullopt);
        co_await cleared;
    }

    if (!m_flags.ended) {
        try {
            Future<bool> synced = m_ports.syncExtraction();
            co_await synced;
        } catch (...) {
            qCCritical(lcExtractionScheduler).noquote() << logging::text("syncing after the cycle failed", std::current_exception());
        }
        // No notice for a run that another cycle will carry on, or one the user stopped.
        if (session && !yielded && !m_flags.stopRequested) {
            Future<void> noticed = notify(sessionRun->uid());
            co_await noticed;
        }
    }

    // Looked up again after the syncs, so that status and counts come from the stored run. It may
    // be null, and the session's own run then supplies the counts.
    ExtractionRunPtr finalRun;
    if (session)
        finalRun = m_ports.run(sessionRun->uid());
    // The first match wins: a stop by the user outranks a wipe or a lost lease, and these outrank
    // the run's own status. "done" remains for a cycle with no run to ask.
    if (!cycle->outcome) {
        if (m_flags.stopRequested)
            cycle->outcome = "stopped";
        else if (m_flags.ended || m_flags.leaseLost)
            cycle->outcome = "interrupted";
        else if (finalRun)
            cycle->outcome = value(finalRun->status());
        else
            cycle->outcome = "done";
    }

    auto properties = std::make_shared<Json>(Json::object());
    Json& p = *properties;
    p["chats"] = cycle->chats;
    p["collection_count"] = cycle->collectionCount;
    p["steps"] = session ? session->stepsTaken() : 0;
    const ExtractionRunPtr counted = finalRun ? finalRun : sessionRun;
    p["chunks_failed"] = optionalCount(bool(counted), counted ? counted->chunksFailed() : 0);
    p["drafts_created"] = optionalCount(bool(counted), counted ? counted->draftsCreated() : 0);
    p["drafts_updated"] = optionalCount(bool(counted), counted ? counted->draftsUpdated() : 0);
    p["media_read"] = cycle->totals.mediaRead;
    p["unmatched"] = cycle->totals.unmatched;
    p["unmatched_elsewhere"] = cycle->totals.unmatchedElsewhere;
    p["auto_approval"] = cycle->agent.autoAccept();
    p["auto_collection_count"] = cycle->autoCollectionCount;
    p["auto_accepted"] = cycle->totals.autoAccepted;
    p["auto_accept_stale"] = cycle->totals.autoAcceptStale;
    p["auto_accept_failed"] = cycle->totals.autoAcceptFailed;
    // The key is written in either case, with null when the user did not stop the cycle.
    if (m_flags.stopRequested && m_flags.stoppedFrom)
        p["stopped_from"] = m_flags.stoppedFrom->toStdString();
    else
        p["stopped_from"] = nullptr;

    AutopilotRunCompleted completed;
    completed.counts = cycle->totals.counts;
    completed.duration = std::chrono::duration_cast<std::chrono::milliseconds>(async::Clock::now() - cycle->startedAt);
    completed.manual = cycle->manual;
    completed.outcome = *cycle->outcome;
    completed.properties = std::move(properties);
    if (sessionRun)
        completed.runUid = sessionRun->uid();
    if (cycle->wakeReason)
        completed.wakeReason = value(*cycle->wakeReason);
    m_ports.analytics().runCompleted(completed);
    // Let go last, and only if it is still the current one, so a cycle set in the meantime is not
    // dropped.
    if (m_cycle == cycle)
        m_cycle.reset();
}

// Renews the lease every kRenewEvery until the generation moves on, the first time one interval
// after the call. Each renewal asks for kLeaseSeconds, 240 s, so ticks at 60, 120 and 180 s fall
// within one term and a single failed renewal can be made good.
void ExtractionScheduler::startRenewals(std::shared_ptr<Cycle> cycle)
{
    const std::uint64_t generation = ++m_renewGeneration;
    // The function refers to itself weakly and the scheduled callback holds it strongly. A strong
    // reference to itself would keep it, and the cycle it captures, alive for good; this way both
    // are let go when no further tick is scheduled.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [self = QPointer<ExtractionScheduler>(this), generation, cycle, weakTick = std::weak_ptr(tick)] {
        if (!self || generation != self->m_renewGeneration)
            return;
        // The next tick is scheduled before this renewal starts, so a slow or failed answer does
        // not delay it.
        if (auto next = weakTick.lock())
            async::Clock::schedule(kRenewEvery, [next] { (*next)(); });
        async::detach(self->renew(cycle), "ExtractionScheduler: lease renewal");
    };
    async::Clock::schedule(kRenewEvery, [tick] { (*tick)(); });
}

// Asks the backend to prolong the lease and copies the answer into the flags that the session's
// callbacks read. A request that throws changes no flag: it is no proof that the lease is gone,
// and a later renewal asks again.
Future<void> ExtractionScheduler::renew(std::shared_ptr<Cycle> cycle)
{
    ExtractionAgentRenewal answer;
    try {
        Future<ExtractionAgentRenewal> renewing = m_ports.renewAgent(cycle->org, kLeaseSeconds, cycle->token);
        answer = co_await renewing;
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("renewing the agent lease failed", std::current_exception());
        co_return;
    }
    // An answer that comes after its cycle ended says nothing about the next one.
    if (m_cycle != cycle)
        co_return;
    if (!answer.ok) {
        qCInfo(lcExtractionScheduler).noquote() << logging::text("lost the agent lease");
        // Set before endNow, so that whatever it ends already finds the lease marked as lost.
        m_flags.leaseLost = true;
        endNow();
        co_return;
    }
    // Logged when the request first appears, not on each renewal that repeats it.
    if (answer.handoffRequested && !m_flags.handOffRequested)
        qCInfo(lcExtractionScheduler).noquote() << logging::text("Lease: a desktop asked for this cycle (" + scheduler_cycle_local::text(cycle->device)
                                                                 + "), finishing the chunk in hand first");
    // Follows the latest answer both ways, so a request that was withdrawn no longer makes the
    // session yield.
    m_flags.handOffRequested = answer.handoffRequested;
}

// The last gate before a run starts. It refuses by throwing ExtractionStartException, which
// runCycle turns into "stopped" or "failed". The lease is renewed here because planning may have
// taken long.
Future<void> ExtractionScheduler::beforeStart(std::shared_ptr<Cycle> cycle)
{
    if (m_flags.stopRequested)
        throw ExtractionStartException(QStringLiteral("stopped"));
    Future<void> renewed = renew(cycle);
    co_await renewed;
    if (m_flags.leaseLost)
        throw ExtractionStartException(QStringLiteral("lost the agent lease"));
}

// Returns at once when no assistant step runs, otherwise looks again every 2 s. The flags are part
// of the condition so that a stop, a wipe or a lost lease ends the wait; the renewal timer keeps
// running and can set the last of these.
Future<void> ExtractionScheduler::waitForInteractiveSteps()
{
    while (m_ports.interactiveSteps() > 0 && !m_flags.ended && !m_flags.stopRequested && !m_flags.leaseLost)
        co_await async::delay(kInteractivePoll);
}

// The renewal comes after the wait, which can be long, so that the hand-over and lease flags are
// fresh when the step begins.
Future<void> ExtractionScheduler::beforeStep(std::shared_ptr<Cycle> cycle)
{
    Future<void> waited = waitForInteractiveSteps();
    co_await waited;
    Future<void> renewed = renew(cycle);
    co_await renewed;
}

Future<void> ExtractionScheduler::onStep(std::shared_ptr<Cycle> cycle, ExtractionRunResult step)
{
    // Must come before the step is moved into autoApplyStep below. It also means that a step whose
    // automatic acceptance fails still counts as read.
    cycle->totals.addStep(step);
    const ExtractionRunPtr run = cycle->session ? cycle->session->run() : nullptr;
    try {
        Future<ExtractionAutoStep> applying = m_ports.autoApplyStep(std::move(step), m_ports.me(), run);
        const ExtractionAutoStep applied = co_await applying;
        cycle->totals.addAutoApply(applied);
    } catch (...) {
        // A failed acceptance is logged and kept from the session, so the run goes on to its next
        // step.
        qCCritical(lcExtractionScheduler).noquote() << logging::text("applying " + (run ? run->uid().toStdString() : std::string("null"))
                                     + " step automatically failed",
                                                                     std::current_exception());
    }
}

// Ties a session to the scheduler's flags. The lambdas read the flags when called, so a stop or a
// renewal's answer takes effect at the session's next question. Stop, displacement and hand-over
// are separate questions because a hand-over waits for a chunk boundary.
ExtractionCycleCallbacks ExtractionScheduler::callbacksFor(std::shared_ptr<Cycle> cycle)
{
    ExtractionCycleCallbacks callbacks;
    callbacks.shouldStop = [this] { return m_flags.ended || m_flags.stopRequested; };
    // Keeps the session's way to cut off the model's answer; endCycle empties it so that a later
    // stop cannot reach a finished session.
    callbacks.conversation = [this](std::function<void()> stopGeneration) { m_stopGeneration = std::move(stopGeneration); };
    callbacks.onStep = [this, cycle](ExtractionRunResult step) { return onStep(cycle, std::move(step)); };
    callbacks.isDisplaced = [this] { return m_flags.leaseLost; };
    callbacks.handOverAtBoundary = [this] { return m_flags.handOffRequested; };
    callbacks.beforeStep = [this, cycle] { return beforeStep(cycle); };
    return callbacks;
}

// Shows the cycle's notice, if there is one. A run that is no longer found, a failed reading or an
// empty result ends it silently for the user; just the failed reading is logged.
Future<void> ExtractionScheduler::notify(QString runUid)
{
    const ExtractionRunPtr run = m_ports.run(runUid);
    if (!run)
        co_return;
    std::optional<ExtractionCycleNotice> notice;
    try {
        Future<std::optional<ExtractionCycleNotice>> reading = ExtractionCycleNotice::noticeFor(run, m_ports.review);
        notice = co_await reading;
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("reading what a cycle left for its notice failed",
                                                                     std::current_exception());
        co_return;
    }
    if (!notice)
        co_return;
    Future<void> shown =
        m_ports.showLocal(notice->title(m_ports.words), notice->body(m_ports.words), notice->route(m_ports.words));
    co_await shown;
}

} // namespace pellum::extraction
