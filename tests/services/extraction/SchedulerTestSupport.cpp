/*
 * Stands in for all that the extraction scheduler talks to, so that its cycles run in memory on a
 * virtual clock. The harness hands the scheduler a set of ports whose lambdas read the harness's
 * fields at call time, append a line to a shared log and answer from scripted queues, failure
 * counters or gates. Launching creates a fake session that walks through its chunks and asks the
 * scheduler's callbacks at each boundary. Tests set the fields, advance the clock until a future
 * is ready, then read the log, the session and the recorded states.
 */
#include "tests/services/extraction/SchedulerTestSupport.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/services/extraction/RunnerTestSupport.h"

namespace pellum::test {

using namespace extraction;

namespace scheduler_support_local {

// The parameters are taken by value because the coroutine is suspended after the caller has
// returned; references to the caller's locals would dangle by then.
template<typename T>
Future<T> answerOnceOpen(std::shared_ptr<Completer<void>> gate, T answer)
{
    Future<void> waited = gate->future();
    co_await waited;
    co_return answer;
}

//! \a answer once \a gate completes, when a gate is set; the gate serves one call.
template<typename T>
Future<T> afterGate(std::shared_ptr<Completer<void>>& gate, T answer)
{
    if (!gate)
        return Future<T>::ready(std::move(answer));
    // The gate leaves the harness before the wait begins, so a second call made meanwhile finds
    // none and is answered at once. That lets one late renewal overlap the renewals of the next
    // cycle.
    std::shared_ptr<Completer<void>> taken = std::move(gate);
    gate.reset();
    return answerOnceOpen(std::move(taken), std::move(answer));
}

} // namespace scheduler_support_local

// Mimics a cycle chunk by chunk. Being displaced or handing over marks the session as yielded,
// while a plain stop returns without that mark. All these early returns skip the final status, so
// the run keeps the one it had.
Future<void> FakeCycleSession::runToEnd(ExtractionCycleCallbacks callbacks)
{
    for (int i = 0; i < m_chunks; ++i) {
        if (callbacks.isDisplaced()) {
            m_yielded = true;
            co_return;
        }
        if (callbacks.shouldStop())
            co_return;
        Future<void> before = callbacks.beforeStep();
        co_await before;
        // Asked again because beforeStep may have taken virtual time, for instance while an
        // assistant step ran, and the cycle may have been stopped or displaced in that time.
        if (callbacks.isDisplaced()) {
            m_yielded = true;
            co_return;
        }
        if (callbacks.shouldStop())
            co_return;
        // The first chunk is exempt, so a session asked to hand over still does one step. With
        // three 90 s chunks and a request at 60 s, step 1 ends at 90 s and the session yields when
        // i is 1.
        if (i > 0 && callbacks.handOverAtBoundary()) {
            m_yielded = true;
            co_return;
        }
        auto stopped = std::make_shared<bool>(false);
        // Hands the scheduler a way to stop the generation in hand. Calling it is counted but does
        // not shorten the delay below. It captures this session, which must therefore outlive any
        // use of it.
        callbacks.conversation([this, stopped] {
            *stopped = true;
            ++generationsStopped;
        });
        co_await async::delay(stepTime);
        // The chunk counts as done before displacement is checked, so a session displaced during a
        // step reports that step as taken but never passes its result to onStep.
        ++m_steps;
        m_run->setChunksDone(m_run->chunksDone() + 1);
        if (callbacks.isDisplaced()) {
            m_yielded = true;
            co_return;
        }
        ExtractionRunResult step = stepResult ? stepResult(i) : ExtractionRunResult{};
        Future<void> counted = callbacks.onStep(std::move(step));
        co_await counted;
    }
    // Reached after the last chunk has run and its onStep has completed.
    m_run->setStatus(finalStatus);
}

ExtractionWatch watchOf(const QString& collection, ExtractionWatchRule rule, QStringList seen)
{
    ExtractionWatch::Make make;
    make.collection = collection;
    make.rule = rule;
    // Rooms missing from this list are new to the watch; a test makes a new group by listing it in
    // the harness but not here.
    make.seenRooms = std::move(seen);
    make.startFrom = iso("2024-01-01T00:00:00Z");
    make.addedAt = iso("2024-04-30T10:00:00Z");
    return ExtractionWatch(std::move(make));
}

ExtractionAgent agentOf(std::vector<ExtractionWatch> watches, bool enabled, std::optional<utils::Instant> lastRun)
{
    ExtractionAgent::Make make;
    make.uid = QStringLiteral("agent-1");
    make.enabled = enabled;
    make.collections = std::move(watches);
    make.lastRunAt = lastRun;
    // The agent's own clock stands still at midnight, ten hours before the harness's wall time
    // begins, and does not follow the virtual clock.
    return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make),
                           [] { return iso("2024-05-01T00:00:00Z"); });
}

SchedulerHarness::SchedulerHarness() : wallStart(iso("2024-05-01T10:00:00Z"))
{
    // The chats have been connected since 09:50, ten minutes before the first check can run.
    connectedAt = wallStart - std::chrono::minutes(10);
    collections = {collectionOf(QStringLiteral("c1"))};
    agent = agentWith({watchOf(QStringLiteral("c1"), ExtractionWatchRule::all, {QStringLiteral("!g1"), QStringLiteral("!d1")})});
}

SchedulerHarness::~SchedulerHarness() = default;

utils::Instant SchedulerHarness::wallNow() const
{
    // Wall time moves only with the virtual clock: after 90 s of it this gives 10:01:30.
    return wallStart + std::chrono::duration_cast<std::chrono::microseconds>(clock.now());
}

ExtractionAgent SchedulerHarness::agentWith(std::vector<ExtractionWatch> watches, bool enabled) const
{
    return agentOf(std::move(watches), enabled);
}

ExtractionRunPtr SchedulerHarness::addRun(const QString& uid, ExtractionRunStatus status,
                                          std::optional<utils::Instant> heartbeat)
{
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    make.uid = uid;
    make.status = status;
    make.triggerSource = ExtractionTrigger::scheduled;
    make.heartbeatAt = heartbeat;
    make.startedAt = wallNow() - std::chrono::hours(1);
    make.createdByUid = QStringLiteral("me");
    // The run reads the time through the harness, so it must not be used after the harness is
    // gone.
    auto run = std::make_shared<ExtractionRun>(std::move(make), [this] { return wallNow(); });
    // A second run with the same uid replaces the first in the map; holders of the old pointer
    // keep the old run.
    runs[uid] = run;
    return run;
}

std::vector<std::string> SchedulerHarness::calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const auto& line : log) {
        // Matches at the start of the line only, and longer names match too: "sync" also returns
        // the "syncCollections" lines.
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    }
    return out;
}

bool SchedulerHarness::finish(const Future<void>& future, async::Clock::Duration limit)
{
    return clock.advanceUntil([&] { return future.isReady(); }, limit, std::chrono::milliseconds(100));
}

ExtractionScheduler& SchedulerHarness::scheduler()
{
    // Built on first use, so a test can set fields beforehand. Later changes to most fields still
    // take effect, because the ports read them on each call.
    if (!m_scheduler) {
        m_scheduler = std::make_unique<ExtractionScheduler>(ports());
        QObject::connect(m_scheduler.get(), &ExtractionScheduler::statusChanged, [this] {
            const auto& s = m_scheduler->status();
            // Recorded as the state's name, followed by a colon and the run's uid when the status
            // has one.
            states.push_back(name(s.state) + (s.runUid ? QStringLiteral(":") + *s.runUid : QString()));
        });
    }
    return *m_scheduler;
}

ExtractionScheduler::Ports SchedulerHarness::ports()
{
    using scheduler_support_local::afterGate;
    ExtractionScheduler::Ports p;
    p.retire = [](const ExtractionScheduler*) {};
    p.organisation = [this] { return organisation; };
    p.me = [this] { return me; };
    p.aiTermsAccepted = [this] { return aiTerms; };
    p.online = [this] { return online; };
    p.chatsConnected = [this] { return connected; };
    p.chatsConnectedAt = [this] { return connectedAt; };
    p.device = [this] { return Future<std::optional<QString>>::ready(device); };
    p.visibleRooms = [this](std::optional<bool> isDirect) {
        // No filter gives the ordered list, true the direct rooms and false the groups. The three
        // lists are independent, so a new group has to be added to both group and ordered.
        return Future<std::vector<QString>>::ready(!isDirect ? ordered : *isDirect ? direct : group);
    };
    p.initializeServices = [this] {
        log.push_back("initializeServices");
        return Future<void>::ready();
    };
    p.initializeForCycle = [this] { return prepareTime.count() > 0 ? async::delay(prepareTime) : Future<void>::ready(); };
    p.initializeExtraction = [] { return Future<void>::ready(); };
    p.syncExtraction = [this] {
        log.push_back("sync");
        // Log line and time are noted before the failure is decided, so failed attempts show up in
        // both.
        syncTimes.push_back(clock.now());
        if (syncFailures > 0) {
            --syncFailures;
            return Future<bool>::failed(std::make_exception_ptr(BackendError("offline")));
        }
        return Future<bool>::ready(false);
    };
    p.syncCollections = [this] {
        log.push_back("syncCollections");
        return Future<void>::ready();
    };
    p.collections = [this] { return collections; };
    p.agent = [this] { return agent; };
    p.saveAgent = [this](ExtractionAgent saved) {
        log.push_back("saveAgent");
        // The saved agent becomes the one the agent port returns from now on, so a later read sees
        // what the scheduler wrote.
        agent = saved;
        return Future<ExtractionAgent>::ready(saved);
    };
    p.run = [this](const QString& uid) {
        const auto it = runs.find(uid);
        return it == runs.end() ? ExtractionRunPtr{} : it->second;
    };
    p.runs = [this] {
        std::vector<ExtractionRunPtr> out;
        for (const auto& [uid, run] : runs)
            out.push_back(run);
        return out;
    };
    p.changes = [this] { return changes; };
    p.finishRun = [this](ExtractionRunPtr run) {
        log.push_back("finishRun " + run->uid().toStdString());
        return Future<void>::ready();
    };
    p.acceptAutomatically = [this](QStringList uids) {
        accepted.push_back(uids);
        return Future<void>::ready();
    };
    p.claimAgent = [this](std::optional<QString> dev, bool manual, QString org, QString platform, int seconds,
                          QString token) {
        // The manual mark and the device are appended only when present, the device last.
        log.push_back("claim " + org.toStdString() + " " + platform.toStdString() + " " + std::to_string(seconds) + " "
                      + token.toStdString() + (manual ? " manual" : "") + (dev ? " " + dev->toStdString() : ""));
        ExtractionAgentClaim answer{ExtractionAgentClaimReason::claimed, device, std::nullopt};
        // Scripted answers are used in order, and once they run out each claim succeeds. The
        // answer is taken before the gate is waited for, so it belongs to this call however late
        // it arrives.
        if (!claims.empty()) {
            answer = claims.front();
            claims.pop_front();
        }
        return afterGate(claimGate, answer);
    };
    p.renewAgent = [this](QString org, int seconds, QString token) {
        log.push_back("renew " + org.toStdString() + " " + std::to_string(seconds) + " " + token.toStdString());
        // A transport failure comes first and uses up neither a scripted answer nor the gate. With
        // renewFailures at 100, five renewals leave 95.
        if (renewFailures > 0) {
            --renewFailures;
            return Future<ExtractionAgentRenewal>::failed(
                std::make_exception_ptr(BackendError("the backend could not be reached")));
        }
        // The first value says whether the lease is still held, the second whether a hand-off is
        // asked for. By default it is held and nobody asks.
        ExtractionAgentRenewal answer{true, false};
        if (!renewals.empty()) {
            answer = renewals.front();
            renewals.pop_front();
        }
        return afterGate(renewGate, answer);
    };
    p.releaseAgent = [this](bool completed, QString org, QString token) {
        log.push_back("release " + std::string(completed ? "completed" : "unfinished") + " " + org.toStdString() + " "
                      + token.toStdString());
        if (releaseFails)
            return Future<void>::failed(std::make_exception_ptr(BackendError("release refused")));
        return Future<void>::ready();
    };
    p.closeStaleRuns = [this](QString) { return Future<QSet<QString>>::ready(staleClosed); };
    p.savedLease = [this] { return Future<std::optional<ExtractionAgentLease>>::ready(savedLease); };
    p.saveLease = [this](std::optional<ExtractionAgentLease> lease) {
        log.push_back("saveLease " + (lease ? lease->toJsonString().toStdString() : std::string("none")));
        savedLease = lease;
        return Future<void>::ready();
    };
    // This lambda is a coroutine, and its captured pointer lives in the lambda object, not in the
    // coroutine's frame. The ports must stay alive until the launch has finished.
    p.launch = [this](ExtractionCycleLaunchRequest request) -> Future<ExtractionCycleLaunch> {
        log.push_back("launch");
        launches.push_back(request);
        ExtractionCycleLaunch launch;
        launch.skips = skips;
        // With no chunks the launch ends without a session and before the start gate, so no
        // renewal is made for it.
        if (chunks == 0)
            co_return launch;
        // The start gate is passed before a run is created or the session begins.
        Future<void> gate = request.beforeStart();
        co_await gate;
        ExtractionRunPtr run = request.resume;
        if (!run) {
            // The uid is fixed, so a second new run takes the place of the first in the map; a
            // resumed run keeps its own.
            run = addRun(QStringLiteral("run-new"), ExtractionRunStatus::running);
            run->setDraftsCreated(0);
        }
        if (onLaunched)
            onLaunched(*run);
        // Replaces the session of the previous cycle. A test that still needs the old one has to
        // keep its own pointer.
        session = std::make_shared<FakeCycleSession>(run, chunks);
        session->stepTime = stepTime;
        session->finalStatus = finalStatus;
        launch.session = session;
        co_return launch;
    };
    p.closeResumed = [this](ExtractionRunPtr run) {
        log.push_back("closeResumed " + run->uid().toStdString());
        return Future<void>::ready();
    };
    p.isLive = [](const QString&) { return false; };
    p.catchUpStarts = [this](ExtractionScheduler::CatchUpRequests requests, QString) {
        log.push_back("catchUp " + std::to_string(requests.size()));
        return Future<StartsByRoom>::ready(StartsByRoom{});
    };
    p.interactiveSteps = [this] { return interactive; };
    p.fillRunning = [this] { return fill; };
    p.autoApplyStep = [](ExtractionRunResult, std::optional<QString>, ExtractionRunPtr) {
        return Future<ExtractionAutoStep>::ready(ExtractionAutoStep{1, 0, 0, 0});
    };
    p.review.unreviewedForRun = [this](QString) {
        std::vector<collection::Record> records;
        for (int i = 0; i < unreviewed; ++i) {
            collection::Record::Make make;
            make.collection = QStringLiteral("c1");
            make.organisationId = QStringLiteral("org-1");
            records.push_back(collection::Record::make(std::move(make)));
        }
        return Future<std::vector<collection::Record>>::ready(std::move(records));
    };
    p.review.recordsForRun = [this](QString) {
        return Future<std::pair<std::vector<AiRecordChange>, std::vector<collection::Record>>>::ready(
            {runChanges, runRecords});
    };
    p.words.text = [](const QString& key, std::optional<qint64> count) {
        // Keeps the part of the key after its last dot and adds the count if there is one:
        // "a.b.title" with 3 gives "title(3)".
        return count ? key.section('.', -1) + QStringLiteral("(%1)").arg(*count) : key.section('.', -1);
    };
    p.words.autopilotRoute = [](const std::vector<std::pair<QString, QString>>& query) {
        QStringList parts;
        for (const auto& [k, v] : query)
            parts << k + "=" + v;
        return QStringLiteral("/home/autopilot?") + parts.join('&');
    };
    p.showLocal = [this](QString title, QString body, QString payload) {
        notices.push_back({title, body, payload});
        return Future<void>::ready();
    };
    p.analytics = [this]() -> AutopilotAnalytics& { return *analytics; };
    p.now = [this] { return wallNow(); };
    p.uniform = [this](int low, int high) {
        log.push_back("uniform " + std::to_string(low) + ".." + std::to_string(high));
        // The range is logged for the test to check, but the fixed jitter is returned whatever the
        // range is.
        return jitter;
    };
    // Tokens are numbered by call, so the first is token-1 and the next token-2. Expected log
    // lines depend on this, and an extra call would shift them.
    p.newUuid = [this] { return QStringLiteral("token-%1").arg(++m_tokens); };
    return p;
}

} // namespace pellum::test
