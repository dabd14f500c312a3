// The scheduler's lifecycle, timers, readiness, lease token and the check.
#include "services/extraction/scheduler/ExtractionScheduler.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/extraction/scheduler/ExtractionSchedulerCycle_p.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::extraction {

namespace scheduler_local {


std::string text(const QString& value)
{
    return value.toStdString();
}

// An absent value is logged as "null", which keeps it apart from an empty string.
std::string text(const std::optional<QString>& value)
{
    return value ? value->toStdString() : std::string("null");
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace scheduler_local

QString name(ExtractionSchedulerState state)
{
    switch (state) {
    case ExtractionSchedulerState::idle:
        return QStringLiteral("idle");
    case ExtractionSchedulerState::offline:
        return QStringLiteral("offline");
    case ExtractionSchedulerState::waitingForChats:
        return QStringLiteral("waitingForChats");
    case ExtractionSchedulerState::starting:
        return QStringLiteral("starting");
    case ExtractionSchedulerState::running:
        return QStringLiteral("running");
    }
    return QStringLiteral("idle");
}

ExtractionScheduler::ExtractionScheduler(Ports ports, QObject* parent)
    : QObject(parent), lifecycle::Wipe("ExtractionScheduler"), m_ports(std::move(ports))
{
    // Refers to the member because the parameter has already been moved from at this point. A port
    // added to Ports needs its own entry in the list below to be checked here; nested ones are
    // listed by their path, such as "words.text".
    const Ports& p = m_ports;
    requirePorts("ExtractionScheduler",
                 {{"retire", bool(p.retire)},
                  {"organisation", bool(p.organisation)},
                  {"me", bool(p.me)},
                  {"aiTermsAccepted", bool(p.aiTermsAccepted)},
                  {"online", bool(p.online)},
                  {"chatsConnected", bool(p.chatsConnected)},
                  {"chatsConnectedAt", bool(p.chatsConnectedAt)},
                  {"device", bool(p.device)},
                  {"visibleRooms", bool(p.visibleRooms)},
                  {"initializeServices", bool(p.initializeServices)},
                  {"initializeForCycle", bool(p.initializeForCycle)},
                  {"initializeExtraction", bool(p.initializeExtraction)},
                  {"syncExtraction", bool(p.syncExtraction)},
                  {"syncCollections", bool(p.syncCollections)},
                  {"collections", bool(p.collections)},
                  {"agent", bool(p.agent)},
                  {"saveAgent", bool(p.saveAgent)},
                  {"run", bool(p.run)},
                  {"runs", bool(p.runs)},
                  {"changes", bool(p.changes)},
                  {"finishRun", bool(p.finishRun)},
                  {"acceptAutomatically", bool(p.acceptAutomatically)},
                  {"claimAgent", bool(p.claimAgent)},
                  {"renewAgent", bool(p.renewAgent)},
                  {"releaseAgent", bool(p.releaseAgent)},
                  {"closeStaleRuns", bool(p.closeStaleRuns)},
                  {"savedLease", bool(p.savedLease)},
                  {"saveLease", bool(p.saveLease)},
                  {"launch", bool(p.launch)},
                  {"closeResumed", bool(p.closeResumed)},
                  {"isLive", bool(p.isLive)},
                  {"catchUpStarts", bool(p.catchUpStarts)},
                  {"interactiveSteps", bool(p.interactiveSteps)},
                  {"fillRunning", bool(p.fillRunning)},
                  {"autoApplyStep", bool(p.autoApplyStep)},
                  {"review.unreviewedForRun", bool(p.review.unreviewedForRun)},
                  {"review.recordsForRun", bool(p.review.recordsForRun)},
                  {"words.text", bool(p.words.text)},
                  {"words.autopilotRoute", bool(p.words.autopilotRoute)},
                  {"showLocal", bool(p.showLocal)},
                  {"analytics", bool(p.analytics)},
                  {"now", bool(p.now)},
                  {"uniform", bool(p.uniform)},
                  {"newUuid", bool(p.newUuid)}});
}

ExtractionScheduler::~ExtractionScheduler() = default;

void ExtractionScheduler::onLifecycle(bool resumed)
{
    if (!isInitialized() || !resumed)
        return;
    // The periodic wake is not stopped in the background; a resume only makes sure it runs.
    startTimer();
    async::detach(wake(WakeReason::activation), "ExtractionScheduler: wake on resume");
}

void ExtractionScheduler::reset()
{
    m_ports.retire(this);
}

// The services are awaited before the timer starts, so no wake can run ahead of them. The first
// wake is detached: initialization completes without waiting for that check.
Future<void> ExtractionScheduler::onInitialize()
{
    Future<void> started = m_ports.initializeServices();
    co_await started;
    startTimer();
    async::detach(wake(WakeReason::activation), "ExtractionScheduler: first wake");
}

Future<void> ExtractionScheduler::onWipe()
{
    // Set before anything else, because set(), ready() and the timer callbacks all test it. From
    // here on a check still under way can publish no status, and a tick or retry that fires
    // returns at once.
    m_flags.ended = true;
    m_timerRunning = false;
    ++m_timerGeneration;
    cancelRetry();
    // Ends the current generation first, so that the check awaited below has less left to do
    // before the time limit.
    endNow();
    if (m_checking && !m_checking->isReady()) {
        try {
            Future<void> waited = async::withTimeout(*m_checking, kWipeWait, "the check did not end in time");
            co_await waited;
        } catch (...) {
            // The check goes on by itself; it publishes nothing any more.
        }
    }
    // Assigned directly, since set() ignores every status once the scheduler has ended.
    m_status = ExtractionSchedulerStatus{};
    emit statusChanged();
    m_ports.retire(this);
}

bool ExtractionScheduler::isBusy() const
{
    return m_status.state == ExtractionSchedulerState::running || m_status.state == ExtractionSchedulerState::starting;
}

void ExtractionScheduler::set(ExtractionSchedulerStatus status)
{
    if (m_flags.ended)
        return;
    // The statuses without a run are shared values: setting one again tells nobody. A
    // running status is new every time.
    if (status.state != ExtractionSchedulerState::running && status == m_status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

// Leaves starting and running alone. A manual check that ends without a cycle is still in starting
// here, so check() and runNow() do that reset themselves.
void ExtractionScheduler::rest()
{
    if (!isBusy())
        set({ExtractionSchedulerState::idle, std::nullopt});
}

void ExtractionScheduler::startTimer()
{
    if (m_timerRunning)
        return;
    m_timerRunning = true;
    // The new generation outdates any tick armed earlier, so at most one chain of ticks goes on.
    scheduleWakeTick(++m_timerGeneration);
}

void ExtractionScheduler::scheduleWakeTick(std::uint64_t generation)
{
    // An armed tick is not cancelled but outdated: it compares the generation it captured with the
    // current one. The QPointer covers a scheduler destroyed in the meantime.
    async::Clock::schedule(kWakeEvery, [self = QPointer<ExtractionScheduler>(this), generation] {
        if (!self || generation != self->m_timerGeneration || self->m_flags.ended)
            return;
        // The next tick is armed before the wake, so the interval does not depend on how long the
        // check takes.
        self->scheduleWakeTick(generation);
        async::detach(self->wake(WakeReason::timer), "ExtractionScheduler: periodic wake");
    });
}

// Keeps a single retry: a new one replaces the one that was pending. The manual mark is sticky
// across such replacements. If a retry from the user's request is pending and an automatic check
// then asks for its own, true || false keeps the retry manual. The mark is cleared when the retry
// fires or when the user stops during starting.
void ExtractionScheduler::retrySoon(async::Clock::Duration delay, bool manual)
{
    cancelRetry();
    m_flags.retryManual = m_flags.retryManual || manual;
    m_retryPending = true;
    // The generation is captured after cancelRetry() raised it, so this callback matches while the
    // replaced one no longer does.
    async::Clock::schedule(delay, [self = QPointer<ExtractionScheduler>(this), generation = m_retryGeneration] {
        if (!self || generation != self->m_retryGeneration || self->m_flags.ended)
            return;
        self->m_retryPending = false;
        const bool retryManual = self->m_flags.retryManual;
        self->m_flags.retryManual = false;
        async::detach(self->wake(WakeReason::activation, retryManual), "ExtractionScheduler: retry");
    });
}

// Outdates the pending callback but leaves the manual mark, which retrySoon() relies on when it
// replaces a retry.
void ExtractionScheduler::cancelRetry()
{
    ++m_retryGeneration;
    m_retryPending = false;
}

void ExtractionScheduler::endNow()
{
    if (m_stopGeneration)
        m_stopGeneration();
}

// Does more than answer: it publishes offline or waitingForChats as the cause and, while the chats
// settle, arms a retry. A missing organisation or user and unaccepted AI terms return false
// without touching the status, so the caller has to clear a starting state itself.
bool ExtractionScheduler::ready(bool manual)
{
    if (m_flags.ended || !m_ports.organisation() || !m_ports.me())
        return false;
    if (!m_ports.aiTermsAccepted()) {
        // No chat goes to a model provider before the user agreed to the AI terms.
        qCInfo(lcExtractionScheduler).noquote() << logging::text("the AI terms are not accepted, no chats are read");
        return false;
    }
    if (!m_ports.online()) {
        set({ExtractionSchedulerState::offline, std::nullopt});
        return false;
    }
    if (!m_ports.chatsConnected()) {
        set({ExtractionSchedulerState::waitingForChats, std::nullopt});
        return false;
    }
    const std::optional<utils::Instant> since = m_ports.chatsConnectedAt();
    // Without a known connection time the chats count as settled. Otherwise the retry covers just
    // the rest of the settle time: if that time were 10 s and the chats connected 4 s ago, it
    // would come in 6 s.
    const auto elapsed = since ? std::chrono::duration_cast<async::Clock::Duration>(m_ports.now() - *since)
                               : kChatsSettle;
    if (elapsed >= kChatsSettle)
        return true;
    if (!isBusy())
        set({ExtractionSchedulerState::waitingForChats, std::nullopt});
    retrySoon(kChatsSettle - elapsed, manual);
    return false;
}

// Runs one check at a time. A caller that arrives during a check gets that check's future, and its
// own reason and manual flag are dropped; this is why runNow() waits for a running check before it
// calls here.
Future<void> ExtractionScheduler::wake(WakeReason reason, bool manual)
{
    if (m_checking && !m_checking->isReady())
        return *m_checking;
    Future<void> started = check(reason, manual);
    m_checking = started;
    // Attached after m_checking is set, so it finds the future to clear even if it runs at once.
    // The sameAs test keeps a late completion from clearing a newer check.
    started.onComplete([self = QPointer<ExtractionScheduler>(this), started] {
        if (self && self->m_checking && self->m_checking->sameAs(started))
            self->m_checking.reset();
    });
    return started;
}

Future<void> ExtractionScheduler::check(WakeReason reason, bool manual)
{
    bool cycleRan = false;
    // The user can press stop while runNow() still waits for an earlier check; the manual check
    // that follows then takes no steps.
    if (!(manual && m_flags.stopWhileStarting)) {
        bool failed = false;
        try {
            // Errors of the steps end here: they are logged and the status goes to rest, so they
            // do not reach whoever awaits the check.
            Future<bool> steps = checkSteps(reason, manual);
            cycleRan = co_await steps;
        } catch (...) {
            qCCritical(lcExtractionScheduler).noquote() << logging::text("check failed", std::current_exception());
            failed = true;
        }
        if (failed)
            rest();
    }
    // A manual check that ran no cycle must not leave starting on display. With a retry pending it
    // stays, since the user's request is still to be carried out.
    if (manual && !cycleRan && m_status.state == ExtractionSchedulerState::starting && !m_retryPending)
        set({ExtractionSchedulerState::idle, std::nullopt});
}

void ExtractionScheduler::skipped(const QString& reason, bool manual, const std::optional<ExtractionAgent>& agent)
{
    m_ports.analytics().runSkipped({reason, manual, agent ? std::optional<QString>(agent->uid()) : std::nullopt});
}

// Returns true only after a cycle was run to its end; each earlier exit returns false. The order
// matters: stale runs are closed and leftovers applied before the agent is tested, and the lease
// is claimed last, once nothing local speaks against a cycle.
Future<bool> ExtractionScheduler::checkSteps(WakeReason reason, bool manual)
{
    using namespace scheduler_local;
    if (!ready(manual)) {
        if (manual && m_status.state == ExtractionSchedulerState::offline)
            skipped(QStringLiteral("offline"), manual, std::nullopt);
        else if (manual && m_status.state == ExtractionSchedulerState::waitingForChats)
            skipped(QStringLiteral("chats_loading"), manual, std::nullopt);
        co_return false;
    }
    // A stop request belongs to the cycle it was made in and must not end the one this check may
    // start.
    m_flags.stopRequested = false;
    if (manual)
        set({ExtractionSchedulerState::starting, std::nullopt});

    // A failed sync does not end the check; it goes on with what the ports return.
    try {
        Future<void> initialized = m_ports.initializeExtraction();
        co_await initialized;
        Future<bool> synced = m_ports.syncExtraction();
        co_await synced;
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("sync before a check failed", std::current_exception());
    }

    // Read again because the organisation can change during the awaits above. Without one the
    // exception ends the check, and check() logs it.
    const std::optional<QString> organisation = m_ports.organisation();
    if (!organisation)
        throw StateError("No organisation is currently selected");
    const QString org = *organisation;

    Future<bool> closing = closeStaleRuns(org);
    const bool stale = co_await closing;
    // Runs before the agent is tested, so changes left over from earlier runs are accepted even
    // when the agent is now disabled.
    Future<void> leftovers = applyLeftoverChanges();
    co_await leftovers;

    const std::optional<ExtractionAgent> agent = m_ports.agent();
    if (!agent || !agent->enabled()) {
        if (!isBusy())
            set({ExtractionSchedulerState::idle, std::nullopt});
        co_return false;
    }

    // Automatic checks wait a base time plus a random part, which spreads the claims of devices
    // that wake together. A manual check skips the wait, as the user is watching.
    if (!manual) {
        const int spread = m_ports.uniform(0, kJitterSpreadMs);
        m_spreading = true;
        Future<void> spreadOut = async::delay(kJitterBase + async::Clock::Duration(spread));
        co_await spreadOut;
        m_spreading = false;
        // The wait may have outlasted the connection, the sign-in or the scheduler itself, so
        // readiness is tested again.
        if (m_flags.ended || !ready(manual))
            co_return false;
    }

    // Assistant steps and a running fill go first. The retry carries the manual flag, so a
    // deferred request of the user comes back as manual and its starting status stays until then.
    if (m_ports.interactiveSteps() > 0 || m_ports.fillRunning()) {
        skipped(QStringLiteral("deferred"), manual, agent);
        retrySoon(kDeferral, manual);
        co_return false;
    }
    // Last look at a stop before the claim; one that arrives while the claim is under way is
    // caught after it.
    if (manual && m_flags.stopWhileStarting)
        co_return false;

    Future<Token> tokenRead = claimToken(org);
    const Token token = co_await tokenRead;
    Future<std::optional<QString>> deviceRead = m_ports.device();
    const std::optional<QString> device = co_await deviceRead;
    Future<ExtractionAgentClaim> claiming =
        m_ports.claimAgent(device, manual, org, QString::fromLatin1(kPlatform), kLeaseSeconds, token.token);
    const ExtractionAgentClaim claim = co_await claiming;
    qCInfo(lcExtractionScheduler).noquote() << logging::text(std::string("Lease: claim as ") + kPlatform + " (" + text(device) + ") -> "
                                                             + text(value(claim.reason)) + ", held by " + text(claim.leaseDevice) + ", run "
                                                             + text(claim.runUid) + ", manual " + flag(manual));

    if (claim.reason == ExtractionAgentClaimReason::claimed) {
        // Saved before the cycle starts, so that claimToken() can find the token if the program
        // ends in the middle. No run is known yet, hence the empty third field.
        Future<void> saving = saveLease(ExtractionAgentLease{org, token.token, std::nullopt});
        co_await saving;
        if (m_flags.ended || (manual && m_flags.stopWhileStarting)) {
            // A stop (or a wipe) came while the claim was under way: give the lease back
            // at once; a wiped scheduler starts no cycle.
            try {
                // The order keeps a failed release recoverable: the exception skips the clearing,
                // so the saved lease stays for claimToken() in a later check. The port is called
                // directly because the saveLease() wrapper would swallow its error.
                Future<void> released = m_ports.releaseAgent(false, org, token.token);
                co_await released;
                Future<void> cleared = m_ports.saveLease(std::nullopt);
                co_await cleared;
            } catch (...) {
                qCCritical(lcExtractionScheduler).noquote() << logging::text("releasing a lease taken after a Stop failed",
                                                                             std::current_exception());
            }
            co_return false;
        }
        auto cycle = std::make_shared<Cycle>();
        cycle->agent = *agent;
        cycle->manual = manual;
        cycle->org = org;
        // The run named by the claim, if there is one, is handed to the cycle to carry on.
        cycle->carryOn = claim.runUid;
        cycle->token = token.token;
        cycle->device = device;
        // A manual cycle gets no wake reason. For an automatic one, closing one of this user's own
        // stale runs outweighs the trigger: a timer wake with stale set is recorded as resume.
        if (!manual)
            cycle->wakeReason = stale ? WakeReason::resume : reason;
        Future<void> ran = runCycle(cycle);
        co_await ran;
        co_return true;
    }

    // A refused token that came from the saved lease is forgotten, so the next check does not try
    // it again. A new token was not saved by this check, so there is nothing to clear.
    if (token.reused) {
        Future<void> cleared = saveLease(std::nullopt);
        co_await cleared;
    }
    // These two refusals are reported to analytics; other reasons just go to rest.
    if (claim.reason == ExtractionAgentClaimReason::leased)
        skipped(QStringLiteral("running_elsewhere"), manual, agent);
    else if (claim.reason == ExtractionAgentClaimReason::handoffRequested)
        skipped(QStringLiteral("handoff_requested"), manual, agent);
    rest();
    co_return false;
}

// Chooses the token to claim with. A saved lease is reused when it belongs to this organisation
// and its run is still alive; otherwise it is given back and a new token is made. An error on the
// way is logged and also ends in a new token, so the check can go on.
Future<ExtractionScheduler::Token> ExtractionScheduler::claimToken(QString organisation)
{
    try {
        Future<std::optional<ExtractionAgentLease>> read = m_ports.savedLease();
        const std::optional<ExtractionAgentLease> saved = co_await read;
        if (saved) {
            // A lease saved without a run counts as fresh. One that names a run is fresh only if
            // the run is found and alive, so an unknown run leads to giving the lease back.
            bool fresh = true;
            if (saved->run) {
                const ExtractionRunPtr run = m_ports.run(*saved->run);
                fresh = run && isRunAlive(*run, m_ports.now());
            }
            if (saved->org == organisation && fresh) {
                qCInfo(lcExtractionScheduler).noquote() << logging::text("Lease: claiming with the token this device held when it stopped (run "
                                                                         + scheduler_local::text(saved->run) + ")");
                co_return Token{saved->token, true};
            }
            qCInfo(lcExtractionScheduler).noquote() << logging::text("Lease: giving back the lease this device held when it stopped (run "
                                                                     + scheduler_local::text(saved->run) + ")");
            // Released with the organisation it was taken for, which may differ from the current
            // one, and cleared only after the release went through.
            Future<void> released = m_ports.releaseAgent(false, saved->org, saved->token);
            co_await released;
            Future<void> cleared = m_ports.saveLease(std::nullopt);
            co_await cleared;
        }
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("giving back its own lease failed", std::current_exception());
    }
    co_return Token{m_ports.newUuid(), false};
}

// A lease that cannot be saved is logged and not passed on, so a cycle whose claim succeeded still
// runs.
Future<void> ExtractionScheduler::saveLease(std::optional<ExtractionAgentLease> lease)
{
    try {
        Future<void> saved = m_ports.saveLease(std::move(lease));
        co_await saved;
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("saving the lease token failed", std::current_exception());
    }
}

// Lists background runs, newest first, leaving out those the agent trigger started. A run without
// a creator is kept; one with a creator is kept only if that is the signed-in user, so with nobody
// signed in just the creatorless ones remain. The stable sort keeps the given order for equal
// start times.
std::vector<ExtractionRunPtr> ExtractionScheduler::cycles() const
{
    const std::optional<QString> me = m_ports.me();
    std::vector<ExtractionRunPtr> out;
    for (const auto& run : m_ports.runs()) {
        if (!run || run->triggerSource() == ExtractionTrigger::agent)
            continue;
        const auto& creator = run->createdByUid();
        if (!creator || creator->isEmpty() || (me && *creator == *me))
            out.push_back(run);
    }
    std::stable_sort(out.begin(), out.end(), [](const ExtractionRunPtr& a, const ExtractionRunPtr& b) {
        return a->startedAt() > b->startedAt();
    });
    return out;
}

// The result tells whether a run from cycles() was among those closed, not whether anything was
// closed. The sync comes before cycles() so that the list is read after the closing; when nothing
// was closed it is spared.
Future<bool> ExtractionScheduler::closeStaleRuns(QString organisation)
{
    try {
        Future<QSet<QString>> closing = m_ports.closeStaleRuns(organisation);
        const QSet<QString> closed = co_await closing;
        if (closed.isEmpty())
            co_return false;
        Future<bool> synced = m_ports.syncExtraction();
        co_await synced;
        const auto mine = cycles();
        co_return std::any_of(mine.begin(), mine.end(),
                              [&](const ExtractionRunPtr& run) { return closed.contains(run->uid()); });
    } catch (...) {
        qCCritical(lcExtractionScheduler).noquote() << logging::text("closing stale runs failed", std::current_exception());
    }
    co_return false;
}

// Finds pending changes of this user's earlier runs that automatic acceptance did not reach. Each
// change is judged by the scope of its own run: if run A allows collection X and run B allows Y, a
// change of A in Y is left for review.
QStringList ExtractionScheduler::leftoverChanges(const std::vector<ExtractionRunPtr>& runs,
                                                 const std::vector<AiRecordChange>& changes,
                                                 const std::optional<QString>& me,
                                                 const std::function<bool(const QString&)>& isLive)
{
    if (!me)
        return {};
    QHash<QString, QSet<QString>> autoByRun;
    for (const auto& run : runs) {
        if (!run || run->createdByUid() != me)
            continue;
        // Runs that may still take steps are left out, by status here and by isLive below; their
        // changes are handled after each step.
        if (run->status() == ExtractionRunStatus::running || run->status() == ExtractionRunStatus::awaitingConsent)
            continue;
        if (isLive(run->uid()))
            continue;
        QSet<QString> scope = run->autoAcceptCollections();
        if (!scope.isEmpty())
            autoByRun.insert(run->uid(), std::move(scope));
    }
    QStringList out;
    if (autoByRun.isEmpty())
        return out;
    for (const auto& change : changes) {
        if (!change.run() || change.createdBy() != me || change.conversation()
            || change.status() != AiRecordChangeStatus::pending)
            continue;
        const auto scope = autoByRun.constFind(*change.run());
        if (scope != autoByRun.constEnd() && scope->contains(change.collection()) && !out.contains(change.uid()))
            out << change.uid();
    }
    return out;
}

// Has no try block, unlike the steps around it: an error travels through checkSteps() to check(),
// which logs it and calls rest().
Future<void> ExtractionScheduler::applyLeftoverChanges()
{
    const QStringList uids = leftoverChanges(m_ports.runs(), m_ports.changes(), m_ports.me(), m_ports.isLive);
    if (uids.isEmpty())
        co_return;
    Future<void> accepted = m_ports.acceptAutomatically(uids);
    co_await accepted;
}

Future<void> ExtractionScheduler::runNow(QString from)
{
    m_ports.analytics().runRequested(from);
    // Cleared before the first await, so a stop pressed from now on counts against this request
    // and an older one does not.
    m_flags.stopWhileStarting = false;
    if (!isBusy())
        set({ExtractionSchedulerState::starting, std::nullopt});
    std::exception_ptr failure;
    try {
        // Waits for the running check first, because wake() would otherwise return that check and
        // the manual request would be lost.
        if (m_checking && !m_checking->isReady()) {
            Future<void> inFlight = *m_checking;
            co_await inFlight;
        }
        Future<void> manual = wake(WakeReason::activation, true);
        co_await manual;
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is held back until here so that the starting status is cleared on failure too.
    if (m_status.state == ExtractionSchedulerState::starting && !m_retryPending)
        set({ExtractionSchedulerState::idle, std::nullopt});
    if (failure)
        std::rethrow_exception(failure);
}

void ExtractionScheduler::stopCurrentRun(QString from)
{
    if (m_status.state == ExtractionSchedulerState::starting) {
        // No run exists yet, so the flag is what stops the check: it is tested before the steps,
        // before the claim and after it, where the lease is given back.
        m_flags.stopWhileStarting = true;
        cancelRetry();
        // cancelRetry() does not clear this mark; if it stayed, the next automatic retry would run
        // as manual.
        m_flags.retryManual = false;
        set({ExtractionSchedulerState::idle, std::nullopt});
        return;
    }
    if (m_status.state != ExtractionSchedulerState::running)
        return;
    // Both are set before endNow(), so whatever reacts to the ended generation already sees that
    // the user asked for it and from where.
    m_flags.stopRequested = true;
    m_flags.stoppedFrom = std::move(from);
    endNow();
}

} // namespace pellum::extraction
