#pragma once

// The scheduler over recording fakes of its neighbours, on virtual time: the backend's
// lease answers are scripted, the session runs its chunks through the callbacks it is
// given, and every call is written down in order.
#include "core/async/Clock.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/extraction/scheduler/ExtractionScheduler.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! A session whose chunks each take one virtual second; it honours the callbacks as the
//! real session does: yields when displaced, stops when told, hands over at a boundary.
class FakeCycleSession : public extraction::ExtractionCycleSession
{
public:
    FakeCycleSession(extraction::ExtractionRunPtr run, int chunks) : m_run(std::move(run)), m_chunks(chunks) {}

    extraction::ExtractionRunPtr run() const override { return m_run; }
    int stepsTaken() const override { return m_steps; }
    bool yielded() const override { return m_yielded; }
    Future<void> runToEnd(extraction::ExtractionCycleCallbacks callbacks) override;
    bool hasChunksLeft() const override { return m_steps < m_chunks; }
    Future<void> stop() override
    {
        ++stops;
        return Future<void>::ready();
    }

    //! How often the session was told to stop.
    int stops = 0;

    //! Called when a step's model generation is stopped.
    int generationsStopped = 0;
    //! How long each step's model call takes.
    std::chrono::milliseconds stepTime{1000};
    //! The status the run ends with when every chunk was stepped.
    extraction::ExtractionRunStatus finalStatus = extraction::ExtractionRunStatus::done;
    //! Each step's result before it is handed to the step callback.
    std::function<extraction::ExtractionRunResult(int step)> stepResult;

private:
    extraction::ExtractionRunPtr m_run;
    int m_chunks = 0;
    int m_steps = 0;
    bool m_yielded = false;
};

//! A watch of \a collection under \a rule that already knows \a seen.
extraction::ExtractionWatch watchOf(const QString& collection, extraction::ExtractionWatchRule rule,
                                    QStringList seen = {});
//! The agent "agent-1" of "me" in org-1 with \a watches.
extraction::ExtractionAgent agentOf(std::vector<extraction::ExtractionWatch> watches, bool enabled = true,
                                    std::optional<utils::Instant> lastRun = std::nullopt);

class SchedulerHarness
{
public:
    SchedulerHarness();
    ~SchedulerHarness();

    extraction::ExtractionScheduler::Ports ports();
    extraction::ExtractionScheduler& scheduler();
    //! Runs virtual time until \a future is ready (at most \a limit).
    bool finish(const Future<void>& future, async::Clock::Duration limit = std::chrono::minutes(10));
    //! The calls whose text starts with \a prefix, in order.
    std::vector<std::string> calls(const std::string& prefix) const;
    utils::Instant wallNow() const;

    extraction::ExtractionAgent agentWith(std::vector<extraction::ExtractionWatch> watches, bool enabled = true) const;
    extraction::ExtractionRunPtr addRun(const QString& uid, extraction::ExtractionRunStatus status,
                                        std::optional<utils::Instant> heartbeat = std::nullopt);

    async::FakeClock clock;
    utils::Instant wallStart;
    std::vector<std::string> log;
    //! When each extraction sync was asked for.
    std::vector<async::Clock::Duration> syncTimes;
    std::vector<QString> states;

    std::optional<QString> organisation = QStringLiteral("org-1");
    std::optional<QString> me = QStringLiteral("me");
    bool aiTerms = true;
    bool online = true;
    bool connected = true;
    std::optional<utils::Instant> connectedAt;
    std::optional<QString> device = QStringLiteral("DEVICE");
    std::vector<QString> group = {QStringLiteral("!g1")};
    std::vector<QString> direct = {QStringLiteral("!d1")};
    std::vector<QString> ordered = {QStringLiteral("!d1"), QStringLiteral("!g1")};
    std::vector<collection::Collection> collections;
    std::optional<extraction::ExtractionAgent> agent;
    std::map<QString, extraction::ExtractionRunPtr> runs;
    std::vector<extraction::AiRecordChange> changes;
    std::optional<extraction::ExtractionAgentLease> savedLease;
    QSet<QString> staleClosed;
    int interactive = 0;
    bool fill = false;
    int syncFailures = 0;
    bool releaseFails = false;
    int jitter = 1234;

    std::deque<extraction::ExtractionAgentClaim> claims;
    std::deque<extraction::ExtractionAgentRenewal> renewals;
    //! How many of the next renewals fail by transport.
    int renewFailures = 0;
    //! When set, the next renewal waits for this before it answers.
    std::shared_ptr<Completer<void>> renewGate;
    //! When set, the next claim waits for this before it answers.
    std::shared_ptr<Completer<void>> claimGate;
    //! Chunks of the launched session; 0 launches no session.
    int chunks = 2;
    std::chrono::milliseconds stepTime{1000};
    //! How long the cycle's start-up of the AI layer and the chats takes.
    std::chrono::milliseconds prepareTime{0};
    extraction::ExtractionRunStatus finalStatus = extraction::ExtractionRunStatus::done;
    std::vector<extraction::ExtractionSkip> skips;
    std::function<void(extraction::ExtractionRun&)> onLaunched;
    std::shared_ptr<FakeCycleSession> session;
    std::vector<extraction::ExtractionCycleLaunchRequest> launches;
    std::vector<QStringList> accepted;
    struct Shown
    {
        QString title;
        QString body;
        QString payload;
    };
    std::vector<Shown> notices;
    int unreviewed = 0;
    std::vector<extraction::AiRecordChange> runChanges;
    std::vector<collection::Record> runRecords;
    std::shared_ptr<extraction::RecordingAutopilotAnalytics> analytics =
        std::make_shared<extraction::RecordingAutopilotAnalytics>();

private:
    std::unique_ptr<extraction::ExtractionScheduler> m_scheduler;
    int m_tokens = 0;
};

} // namespace pellum::test
