#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionAgentLease.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/scheduler/ExtractionAutoApply.h"
#include "services/extraction/scheduler/ExtractionCycleNotice.h"
#include "services/extraction/scheduler/ExtractionCycleSession.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::extraction {

class AutopilotAnalytics;

//! Where background extraction stands on this device, in this order.
enum class ExtractionSchedulerState { idle, offline, waitingForChats, starting, running };

//! The member's name ("waitingForChats").
QString name(ExtractionSchedulerState state);

//! \brief The scheduler's published state and, while a cycle runs, the uid of its run when known.
struct ExtractionSchedulerStatus
{
    ExtractionSchedulerState state = ExtractionSchedulerState::idle;
    std::optional<QString> runUid;

    bool operator==(const ExtractionSchedulerStatus&) const = default;
};

//! \brief The flags of the scheduler, one place for every transition. All start false or none.
struct ExtractionSchedulerFlags
{
    //! The pending retry is a manual check.
    bool retryManual = false;
    //! Stop was pressed while a manual check was starting; cleared by runNow.
    bool stopWhileStarting = false;
    //! The scheduler was wiped; never cleared.
    bool ended = false;
    //! The user asked the running cycle to stop; cleared by every ready check.
    bool stopRequested = false;
    //! Where that stop came from.
    std::optional<QString> stoppedFrom;
    //! A renewal found that another device holds the agent lease.
    bool leaseLost = false;
    //! The last renewal said another desktop asked for the lease.
    bool handOffRequested = false;
    //! The run the last cycle handed over to another device; kept between cycles.
    std::optional<QString> handedOverRun;
};

//! \brief The totals of one cycle's steps, for its analytics event.
struct ExtractionCycleTotals
{
    int mediaRead = 0;
    int unmatched = 0;
    int unmatchedElsewhere = 0;
    int autoAccepted = 0;
    int autoAcceptStale = 0;
    int autoAcceptFailed = 0;
    AiCommitCounts counts;

    //! Adds a step's media reads, unmatched items (and those naming where they belong) and
    //! commit counts.
    void addStep(const ExtractionRunResult& step);
    //! Adds what the step's automatic acceptance counted.
    void addAutoApply(const ExtractionAutoStep& applied);

    bool operator==(const ExtractionCycleTotals&) const = default;
};

//! \brief Runs background extraction ("Autopilot") for the signed-in user in the current
//! workspace: wakes every 120 s, on start, on resume, on its own retry and on run-now;
//! checks that the device may work, claims the workspace's agent lease so that one device
//! works at a time, runs one cycle (plan, launch a session, keep the lease, follow
//! hand-over and stop requests), gives the lease back and tells the user what it made.
//!
//! One check runs at a time and a cycle only inside a check. Everything runs on the UI
//! thread; timers come from async::Clock, so tests drive them on a FakeClock. The flags
//! are read between awaits. Nothing is shown to the user but the cycle's notice; every
//! failure is logged and ends in an outcome.
//!
//! Before each cycle the user's consent to the AI terms is required: without it nothing
//! is claimed and no chat leaves the device.
class ExtractionScheduler : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT

public:
    using WakeReason = ExtractionWakeReason;
    using CatchUpRequests = ExtractionScopeResolver::CatchUpRequests;

    //! What the scheduler needs of its neighbours and of its holder; every port is required.
    struct Ports
    {
        //! Called by a reset or a wipe with this instance: its holder lets it go.
        std::function<void(const ExtractionScheduler*)> retire;

        // The account, the device and the chats.
        std::function<std::optional<QString>()> organisation;
        //! The signed-in user's id.
        std::function<std::optional<QString>()> me;
        std::function<bool()> aiTermsAccepted;
        std::function<bool()> online;
        std::function<bool()> chatsConnected;
        //! When the chat service last became connected; none when unknown.
        std::function<std::optional<utils::Instant>()> chatsConnectedAt;
        //! This device's id as the room leases name it; none when it cannot be read.
        std::function<Future<std::optional<QString>>()> device;
        //! The visible rooms: groups (false), direct chats (true) or all in chat-list order
        //! (none), pinned rooms not first.
        std::function<Future<std::vector<QString>>(std::optional<bool> direct)> visibleRooms;

        // Start-up.
        //! The organisation, collection and extraction services, in parallel.
        std::function<Future<void>()> initializeServices;
        //! The AI layer, the location service and the chat service, in parallel.
        std::function<Future<void>()> initializeForCycle;

        // The extraction service and the collections.
        std::function<Future<void>()> initializeExtraction;
        std::function<Future<bool>()> syncExtraction;
        std::function<Future<void>()> syncCollections;
        std::function<std::vector<collection::Collection>()> collections;
        std::function<std::optional<ExtractionAgent>()> agent;
        std::function<Future<ExtractionAgent>(ExtractionAgent)> saveAgent;
        std::function<ExtractionRunPtr(const QString&)> run;
        std::function<std::vector<ExtractionRunPtr>()> runs;
        std::function<std::vector<AiRecordChange>()> changes;
        std::function<Future<void>(ExtractionRunPtr)> finishRun;
        //! The bulk accept with `auto` set.
        std::function<Future<void>(QStringList)> acceptAutomatically;

        // The backend's leases and run control, and the saved lease.
        std::function<Future<ExtractionAgentClaim>(std::optional<QString> device, bool manual, QString organisation,
                                                   QString platform, int seconds, QString token)>
            claimAgent;
        std::function<Future<ExtractionAgentRenewal>(QString organisation, int seconds, QString token)> renewAgent;
        std::function<Future<void>(bool completed, QString organisation, QString token)> releaseAgent;
        std::function<Future<QSet<QString>>(QString organisation)> closeStaleRuns;
        std::function<Future<std::optional<ExtractionAgentLease>>()> savedLease;
        std::function<Future<void>(std::optional<ExtractionAgentLease>)> saveLease;

        // Sessions and the assistant's work.
        std::function<Future<ExtractionCycleLaunch>(ExtractionCycleLaunchRequest)> launch;
        //! Closes a carried-on run that has nothing left to read.
        std::function<Future<void>(ExtractionRunPtr)> closeResumed;
        //! Whether a session of this process works on the run.
        std::function<bool(const QString&)> isLive;
        //! Starts for catch-up requests (saved into the agent's watches).
        std::function<Future<StartsByRoom>(CatchUpRequests, QString organisation)> catchUpStarts;
        //! Assistant-started extraction steps running now. Assistant steps are counted:
        //! the program counts an unfinished assistant fill as one running step, so a
        //! background check defers by kDeferral while it runs, and a cycle that a fill
        //! began beside waits kInteractivePoll at a time before each of its chunks until
        //! the fill is done (or the cycle is wiped, stopped or loses its lease). One model
        //! conversation at a time keeps the assistant's answers quick.
        std::function<int()> interactiveSteps;
        //! An assistant-started fill is current and not finished.
        std::function<bool()> fillRunning;
        //! The automatic acceptance of one step.
        std::function<Future<ExtractionAutoStep>(ExtractionRunResult, std::optional<QString> me, ExtractionRunPtr run)>
            autoApplyStep;

        // The notice and analytics.
        ExtractionCycleNotice::Review review;
        ExtractionCycleNotice::Words words;
        std::function<Future<void>(QString title, QString body, QString payload)> showLocal;
        std::function<AutopilotAnalytics&()> analytics;

        // Time and chance.
        WallClock now;
        //! A whole number uniform over [low, high].
        std::function<int(int low, int high)> uniform;
        std::function<QString()> newUuid;
    };

    static constexpr async::Clock::Duration kWakeEvery{120'000};
    static constexpr async::Clock::Duration kRenewEvery{60'000};
    static constexpr async::Clock::Duration kChatsSettle{60'000};
    static constexpr async::Clock::Duration kDeferral{60'000};
    static constexpr async::Clock::Duration kJitterBase{2'000};
    static constexpr int kJitterSpreadMs = 4'999;
    static constexpr async::Clock::Duration kInteractivePoll{2'000};
    static constexpr async::Clock::Duration kWipeWait{10'000};
    static constexpr int kLeaseSeconds = 240;
    static constexpr const char* kPlatform = "desktop";

    //! ArgumentError when a port is unset. Built by the program, which holds the current one;
    //! a sign-out's wipe retires it and the next use builds a fresh one.
    explicit ExtractionScheduler(Ports ports, QObject* parent = nullptr);
    ~ExtractionScheduler() override;

    //! The application's lifecycle: on a resume of an initialised scheduler, starts the
    //! periodic wake when none runs and wakes; nothing otherwise.
    void onLifecycle(bool resumed);

    const ExtractionSchedulerStatus& status() const { return m_status; }
    bool isBusy() const;
    const std::optional<QString>& handedOverRun() const { return m_flags.handedOverRun; }
    const ExtractionSchedulerFlags& flags() const { return m_flags; }
    //! A retry is armed.
    bool retryPending() const { return m_retryPending; }
    bool checking() const { return m_checking.has_value() && !m_checking->isReady(); }
    //! A scheduled check waits out its spread (kJitterBase and up to kJitterSpreadMs more)
    //! before it claims the agent.
    bool spreading() const { return m_spreading; }

    //! Starts a check unless one runs; the check in flight otherwise (its reason and
    //! manual flag hold, these are dropped). Never fails.
    Future<void> wake(WakeReason reason, bool manual = false);
    //! A manual check, after the check in flight; \a from goes to analytics.
    Future<void> runNow(QString from = QStringLiteral("run_now"));
    //! Stops a manual check before its cycle, or the running cycle.
    void stopCurrentRun(QString from);

    void reset() override;

    //! The user's background cycles (not started by the assistant, made by the signed-in
    //! user or by nobody recorded), newest first.
    std::vector<ExtractionRunPtr> cycles() const;
    //! The uids of leftover changes to accept: of ended runs made by \a me that no session
    //! of this process works on, the pending changes made by \a me outside any assistant
    //! conversation in a collection of their run's auto-accept set, in \a changes' order.
    static QStringList leftoverChanges(const std::vector<ExtractionRunPtr>& runs,
                                       const std::vector<AiRecordChange>& changes, const std::optional<QString>& me,
                                       const std::function<bool(const QString&)>& isLive);
    //! The run scope of a new background run planned as \a chunks.
    static Json planSummary(const std::vector<ExtractionChunk>& chunks, utils::Instant boundary, int collections,
                            bool autoAccept, const std::vector<QString>& autoAcceptCollections,
                            const std::map<QString, std::vector<QString>>& missingChats);

signals:
    void statusChanged();

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    struct Cycle;
    struct Token
    {
        QString token;
        bool reused = false;
    };

    Future<void> check(WakeReason reason, bool manual);
    //! Steps 2 to 15; true when a cycle ran.
    Future<bool> checkSteps(WakeReason reason, bool manual);
    bool ready(bool manual);
    void retrySoon(async::Clock::Duration delay, bool manual);
    void cancelRetry();
    void set(ExtractionSchedulerStatus status);
    void rest();
    void startTimer();
    void scheduleWakeTick(std::uint64_t generation);
    void endNow();
    Future<Token> claimToken(QString organisation);
    Future<void> saveLease(std::optional<ExtractionAgentLease> lease);
    Future<bool> closeStaleRuns(QString organisation);
    Future<void> applyLeftoverChanges();
    void skipped(const QString& reason, bool manual, const std::optional<ExtractionAgent>& agent);

    Future<void> runCycle(std::shared_ptr<Cycle> cycle);
    Future<void> cycleBody(std::shared_ptr<Cycle> cycle);
    Future<void> endCycle(std::shared_ptr<Cycle> cycle);
    Future<void> renew(std::shared_ptr<Cycle> cycle);
    Future<void> beforeStart(std::shared_ptr<Cycle> cycle);
    Future<void> beforeStep(std::shared_ptr<Cycle> cycle);
    Future<void> onStep(std::shared_ptr<Cycle> cycle, ExtractionRunResult step);
    Future<void> waitForInteractiveSteps();
    void startRenewals(std::shared_ptr<Cycle> cycle);
    ExtractionCycleCallbacks callbacksFor(std::shared_ptr<Cycle> cycle);
    Future<void> notify(QString runUid);

    Ports m_ports;
    ExtractionSchedulerStatus m_status;
    ExtractionSchedulerFlags m_flags;
    std::optional<Future<void>> m_checking;
    bool m_timerRunning = false;
    std::uint64_t m_timerGeneration = 0;
    bool m_retryPending = false;
    bool m_spreading = false;
    std::uint64_t m_retryGeneration = 0;
    std::uint64_t m_renewGeneration = 0;
    std::shared_ptr<Cycle> m_cycle;
    std::function<void()> m_stopGeneration;
};

} // namespace pellum::extraction
