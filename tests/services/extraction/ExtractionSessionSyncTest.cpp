// Sessions over the extraction repository and the backend stand-in: the run object that
// the session and the repository share, the room leases on the backend, a failing
// provider, and a run carried on by a second session after the first one was dropped.
#include "services/extraction/runner/ExtractionSession.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/session/ExtractionSessionStarter.h"
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::test {
namespace extraction_session_sync_test {

using namespace extraction;
using namespace std::chrono_literals;
using nlohmann::json;

//! A planned window of \a count messages of \a room, from \a startMs, a minute apart.
ExtractionWindow plannedOf(const QString& room, int count, std::int64_t startMs)
{
    ExtractionWindow::Planned planned;
    planned.roomId = room;
    planned.collections = {collectionOf(QStringLiteral("c1"))};
    planned.messageCount = count;
    planned.from = utils::Instant{} + std::chrono::milliseconds(startMs);
    planned.to = utils::Instant{} + std::chrono::milliseconds(startMs + 60'000 * (count - 1));
    planned.fromEventId = QStringLiteral("$%1-%2").arg(room.mid(1)).arg(startMs);
    planned.toEventId = QStringLiteral("$%1-%2").arg(room.mid(1)).arg(startMs + 60'000 * (count - 1));
    planned.estimate = 200 * count;
    return ExtractionWindow::planned(std::move(planned));
}

//! Three rooms in five chunks.
std::vector<ExtractionChunk> fiveChunks()
{
    const std::int64_t t = 1'700'000'000'000;
    return {ExtractionChunk({plannedOf("!a", 3, t)}), ExtractionChunk({plannedOf("!a", 2, t + 3'600'000)}),
            ExtractionChunk({plannedOf("!b", 4, t)}), ExtractionChunk({plannedOf("!c", 2, t)}),
            ExtractionChunk({plannedOf("!c", 3, t + 3'600'000)})};
}

class ExtractionSessionSyncTest : public LeaseCallsTest
{
protected:
    void SetUp() override
    {
        // Writes take turns as on the real core: a step's saves and the syncs they start
        // run beside each other.
        m_core.oneTurnAtATime = true;
        LeaseCallsTest::SetUp();
    }
    void TearDown() override
    {
        // Every save started a sync in the background; they run in turn, so one more
        // waits for them all before the backend goes.
        try {
            await(repo().sync());
        } catch (...) {
        }
        LeaseCallsTest::TearDown();
    }

    ExtractionRunPtr startedRun(const std::vector<ExtractionChunk>& chunks)
    {
        ExtractionRunMake make;
        make.organisation = m_org;
        make.triggerSource = ExtractionTrigger::scheduled;
        make.uid = QStringLiteral("run-1");
        make.chunksPlanned = static_cast<int>(chunks.size());
        make.progress = ExtractionSessionStarter::plannedProgress(QStringLiteral("run-1"), chunks);
        auto run = std::make_shared<ExtractionRun>(std::move(make), systemWallClock());
        await(repo().startRun(run));
        return run;
    }

    //! A session saving through the repository, its leases on the backend; its chunk port
    //! plays the runner: leases, the chunk resolved again under them, a commit that writes
    //! the chunk's coverage on the backend, then the scripted answer.
    std::unique_ptr<ExtractionSession> session(ExtractionRunPtr run, std::vector<ExtractionChunk> chunks)
    {
        ExtractionSession::Setup setup;
        setup.run = run;
        setup.chunks = std::move(chunks);
        setup.organisation = m_org;
        setup.collections = {collectionOf(QStringLiteral("c1"))};
        // Real time here (the store's time-outs run on the clock): the waits of the
        // retries, checked on virtual time elsewhere, are cut short.
        setup.retryDelays = {1ms, 1ms};
        setup.leaseHolder = std::make_unique<ExtractionLeaseHolder>(run->uid(), QStringLiteral("DEVICE"),
                                                                    ExtractionLeaseHolder::repositoryLeases(repoAccess()));
        ExtractionSession::Ports ports;
        ports.runChunk = [this](ExtractionRunContext context) { return runChunk(std::move(context)); };
        ports.finishRun = [this](ExtractionRunPtr saved) {
            if (saved->status() != ExtractionRunStatus::running)
                ++endSaves;
            return repo().saveRun(std::move(saved));
        };
        ports.refreshRooms = [this](QSet<QString> rooms, QString organisation) {
            return repo().refreshRooms(std::move(rooms), std::move(organisation));
        };
        ports.resolveChunk = [this](ExtractionChunk chunk, QString, bool, std::optional<StartsByRoom>) {
            return uncovered(std::move(chunk));
        };
        ports.now = systemWallClock();
        return std::make_unique<ExtractionSession>(std::move(setup), std::move(ports));
    }

    //! The chunk's windows that the local coverage does not hold whole.
    Future<ExtractionPlan> uncovered(ExtractionChunk chunk)
    {
        const std::set<QString> ids = chunk.roomIds();
        Future<std::vector<ExtractionCoverage>> reading
            = repo().coverageForReport({QStringLiteral("c1")}, QSet<QString>(ids.begin(), ids.end()));
        const std::vector<ExtractionCoverage> segments = co_await reading;
        ExtractionPlan plan;
        for (const ExtractionWindow& window : chunk.windows()) {
            const bool covered = std::any_of(segments.begin(), segments.end(), [&](const ExtractionCoverage& segment) {
                return segment.roomId() == window.roomId() && segment.status() == ExtractionCoverageStatus::done
                    && segment.fromTs() <= *window.from() && *window.to() <= segment.toTs();
            });
            if (!covered)
                plan.windows.push_back(window);
        }
        co_return plan;
    }

    Future<ExtractionRunResult> runChunk(ExtractionRunContext context)
    {
        ExtractionChunk chunk = context.chunk;
        const std::set<QString> ids = chunk.roomIds();
        Future<QSet<QString>> claiming = context.leaseHolder->claim(QSet<QString>(ids.begin(), ids.end()));
        co_await claiming;
        Future<ExtractionChunk> resolving = context.resolver(chunk);
        chunk = co_await resolving;
        ExtractionRunResult result;
        result.run = context.runUid;
        if (chunk.windows().empty())
            co_return result;
        askedFor.push_back(chunk.windows().front().fromEventId().value_or(QString()));
        result.messages = static_cast<int>(chunk.messageCount());
        if (failing.count(*chunk.windows().front().fromEventId())) {
            result.error = QStringLiteral("the provider is overloaded");
            co_return result;
        }
        for (const ExtractionWindow& window : chunk.windows()) {
            const QString first = window.fromEventId().value_or(QString());
            ++commits[first];
            // Written on the backend at once, as a commit that landed (no nested event loop
            // inside the step).
            auto ms = [](utils::Instant time) {
                return std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
            };
            m_server->seed("INSERT INTO extraction_coverage (uid, organisation, room_id, collection, run, from_ts, "
                           "from_event_id, to_ts, to_event_id, processed_at, status, created_at, updated_at) VALUES ('cv-"
                           + first.mid(1).toStdString() + "-" + std::to_string(commits[first]) + "', '"
                           + m_org.toStdString() + "', '" + window.roomId()->toStdString() + "', 'c1', '"
                           + context.runUid.toStdString() + "', " + ms(*window.from()) + ", '" + first.toStdString()
                           + "', " + ms(*window.to()) + ", '" + window.toEventId().value_or(QString()).toStdString()
                           + "', '2024-05-01T10:00:00.000Z', 'done', '2024-05-01T10:00:00.000000+00:00', "
                             "'2024-05-01T10:00:00.000000+00:00')");
            result.drafted.push_back({QStringLiteral("c1"), false, QStringLiteral("r-") + first.mid(1)});
        }
        if (answerLost.erase(*chunk.windows().front().fromEventId())) {
            // The commit landed; its answer never came back.
            result.drafted.clear();
            result.error = QStringLiteral("the connection was closed");
            co_return result;
        }
        result.report = std::make_shared<const ExtractionReport>(ExtractionReport::fromToolCall(json{{"outcome", "done"}}));
        co_return result;
    }

    std::string backendText(const std::string& sql) { return m_server->scalar(sql).value_or("NULL"); }

    std::vector<QString> askedFor;
    std::map<QString, int> commits;
    std::set<QString> failing;
    std::set<QString> answerLost;
    int endSaves = 0;
};

TEST_F(ExtractionSessionSyncTest, AStepSavedWhileAPushOfTheRunIsUnderWayIsPushedAfterwards)
{
    const std::vector<ExtractionChunk> chunks = fiveChunks();
    ExtractionRunPtr run = startedRun(chunks);
    ASSERT_TRUE(await(repo().sync()));
    for (const char* method : {"PATCH", "POST"}) {
        backend::Fault slow;
        slow.pathPrefix = "/rest/v1/extraction_runs";
        slow.method = method;
        slow.delayMs = 600;
        slow.remaining = 1;
        m_server->addFault(slow);
    }
    markRequests();
    auto s = session(run, chunks);
    // The second step waits until the push of the first one is on its way.
    int before = 0;
    Future<void> ran = s->runToEnd({.beforeStep = [&]() -> Future<void> {
        if (++before == 2) {
            while (count("extraction_runs", "PATCH") + count("extraction_runs", "POST") == 0)
                co_await async::delay(5ms);
        }
    }});
    await(ran);
    EXPECT_EQ(run->status(), ExtractionRunStatus::done);

    // The background syncs of the saves run one after the other; one more finds nothing left.
    await(repo().sync());
    EXPECT_EQ(remoteRows("extraction_runs", "uid = 'run-1'")[0]["status"], "done");
    EXPECT_EQ(backendText("SELECT steps_done FROM extraction_runs WHERE uid = 'run-1'"), "5");
    EXPECT_EQ(backendText("SELECT json_extract(progress, '$.remaining.chunks') FROM extraction_runs WHERE uid = 'run-1'"),
              "0");
    EXPECT_EQ(scalar("SELECT status FROM extraction_runs WHERE uid = 'run-1'").toText(), "done");
    EXPECT_FALSE(scalar("SELECT id FROM extraction_runs WHERE uid = 'run-1'").isNull()) << "acknowledged";
    EXPECT_EQ(backendText("SELECT count(*) FROM extraction_room_leases WHERE run = 'run-1'"), "0");
    EXPECT_EQ(endSaves, 1);
}

TEST_F(ExtractionSessionSyncTest, AFailingProviderSetsItsChunkAsideAndThePartialRunReachesTheBackendWithItsMessage)
{
    const std::vector<ExtractionChunk> chunks = fiveChunks();
    ExtractionRunPtr run = startedRun(chunks);
    failing = {chunks[2].windows().front().fromEventId().value()};
    auto s = session(run, chunks);
    await(s->runToEnd({}));

    // Three attempts at the failing chunk, then the rest of the run.
    EXPECT_EQ(std::count(askedFor.begin(), askedFor.end(), *failing.begin()), 3);
    EXPECT_EQ(askedFor.size(), 4u + 3u);
    EXPECT_EQ(run->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(run->chunksDone(), 4);
    EXPECT_EQ(run->chunksFailed(), 1);
    Future<bool> synced = repo().sync();
    ASSERT_TRUE(spinUntil([&] { return synced.isReady(); }));
    EXPECT_EQ(remoteRows("extraction_runs", "uid = 'run-1'")[0]["status"], "partial");
    EXPECT_EQ(backendText("SELECT error FROM extraction_runs WHERE uid = 'run-1'"), "the provider is overloaded");
    EXPECT_EQ(backendText("SELECT json_extract(progress, '$.total.set_aside') FROM extraction_runs WHERE uid = 'run-1'"),
              "1");
}

TEST_F(ExtractionSessionSyncTest, ASecondSessionCarriesADroppedRunOnReadingOnlyWhatIsLeftAndEndsItOnce)
{
    const std::vector<ExtractionChunk> chunks = fiveChunks();
    ExtractionRunPtr run = startedRun(chunks);
    {
        auto first = session(run, chunks);
        for (int step = 0; step < 2; ++step) {
            Future<std::optional<ExtractionRunResult>> taken = first->runNextStep({}, {});
            ASSERT_TRUE(await(taken).has_value());
        }
        await(repo().sync());
        // The process dies here: nothing more is saved or released.
    }
    ASSERT_EQ(askedFor.size(), 2u);
    restartRepository();
    const std::vector<ExtractionRun> stored = await(repo().runsByUids({QStringLiteral("run-1")}));
    ASSERT_EQ(stored.size(), 1u);
    auto carried = std::make_shared<ExtractionRun>(stored.front());
    EXPECT_EQ(carried->stepsDone(), 2);
    EXPECT_EQ(carried->draftsCreated(), 2);

    // This device plans the whole run again from stale coverage; the third chunk's commit
    // lands but its answer is lost.
    answerLost = {chunks[2].windows().front().fromEventId().value()};
    ExtractionSessionStarter starter({[](ExtractionRunPtr) { return Future<void>::ready(); },
                                      [](ExtractionRunPtr) { return Future<void>::ready(); },
                                      [] { return QStringLiteral("unused"); }, systemWallClock()});
    ExtractionSessionStarter::Start start;
    start.chunks = chunks;
    start.resume = carried;
    ExtractionRunPtr resumed = await(starter.start(std::move(start)));
    auto second = session(resumed, chunks);
    await(second->runToEnd({}));

    // Chunks 1 and 2 were covered on the backend: the model is asked only for 3 to 5; the
    // retry of the third finds it covered and commits nothing more.
    const std::vector<QString> expected{chunks[0].windows()[0].fromEventId().value(),
                                        chunks[1].windows()[0].fromEventId().value(),
                                        chunks[2].windows()[0].fromEventId().value(),
                                        chunks[3].windows()[0].fromEventId().value(),
                                        chunks[4].windows()[0].fromEventId().value()};
    EXPECT_EQ(askedFor, (std::vector<QString>{expected[0], expected[1], expected[2], expected[3], expected[4]}));
    for (const auto& [window, times] : commits)
        EXPECT_EQ(times, 1) << window.toStdString() << " committed twice";
    EXPECT_EQ(resumed->stepsDone(), 7) << "two before, five here (two of them found covered)";
    EXPECT_EQ(resumed->chunksDone(), 7);
    EXPECT_EQ(resumed->chunksFailed(), 0);
    EXPECT_EQ(resumed->draftsCreated(), 4);
    EXPECT_EQ(endSaves, 1);
    EXPECT_TRUE(resumed->finishedAt().has_value());
    EXPECT_EQ(backendText("SELECT count(*) FROM extraction_room_leases WHERE run = 'run-1'"), "0");
}

} // namespace extraction_session_sync_test
} // namespace pellum::test
