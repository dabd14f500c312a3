// Starting sessions over fakes of the launcher's ports: what is asked of the leases and the
// resolver, new and carried-on runs, the gate before a start, the live sessions, and the
// background cycle's view of a session.
#include "services/extraction/session/ExtractionLauncher.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <numeric>

namespace pellum::test {
namespace extraction_launcher_test {

using namespace extraction;

const utils::Instant kNow{std::chrono::seconds(1'750'000'000)};

ExtractionWindow plannedIn(const QString& room, std::int64_t count, const QString& collection = QStringLiteral("c1"))
{
    ExtractionWindow::Planned planned;
    planned.roomId = room;
    planned.collections = {collectionOf(collection)};
    planned.messageCount = count;
    planned.from = kNow - std::chrono::hours(2);
    planned.to = kNow;
    planned.fromEventId = QStringLiteral("$first-") + room.mid(1);
    planned.toEventId = QStringLiteral("$last-") + room.mid(1);
    planned.estimate = 200 * count;
    return ExtractionWindow::planned(std::move(planned));
}

//! Leases that grant every room at once and give back without a request.
ExtractionLeaseHolder::Leases grantingLeases()
{
    ExtractionLeaseHolder::Leases leases;
    leases.claim = [](std::optional<QString>, QSet<QString> rooms, QString, int) {
        return Future<QSet<QString>>::ready(rooms);
    };
    leases.renew = [](QSet<QString> rooms, QString, int) { return Future<QSet<QString>>::ready(rooms); };
    leases.release = [](std::optional<QSet<QString>>, QString) { return Future<void>::ready(); };
    return leases;
}

class ExtractionLauncherTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const QString& uid : {QStringLiteral("run-new"), QStringLiteral("run-old")})
            ExtractionSession::forget(uid);
    }

    ExtractionLauncher launcher()
    {
        ExtractionLauncher::Ports p;
        p.leasedRooms = [this](QSet<QString> rooms, std::optional<QString> exceptRun, QString organisation) {
            leaseAsks.push_back({rooms, exceptRun, organisation});
            return Future<QSet<QString>>::ready(leasedByOthers);
        };
        p.resolve = [this](ExtractionScopeResolver::Request request) {
            requests.push_back(request);
            return Future<ExtractionPlan>::ready(plan);
        };
        p.starter.startRun = [this](ExtractionRunPtr run) {
            started.push_back(run);
            return startFailure ? Future<void>::failed(startFailure) : Future<void>::ready();
        };
        p.starter.finishRun = [this](ExtractionRunPtr run) {
            finished.push_back(run);
            return Future<void>::ready();
        };
        p.starter.newUid = [this] {
            ++uidsMade;
            return QStringLiteral("run-new");
        };
        p.starter.now = [] { return kNow; };
        if (claiming) {
            p.claimRun = [this](ExtractionRunPtr run) -> Future<ExtractionRunPtr> {
                claimed.push_back(run->uid());
                return Future<ExtractionRunPtr>::ready(onBackend);
            };
        }
        p.leaseHolder = [](QString run) {
            return std::make_unique<ExtractionLeaseHolder>(run, QStringLiteral("DEVICE"), grantingLeases());
        };
        p.sessionPorts = [this](ExtractionRunPtr, QString organisation) {
            sessionOrganisations.push_back(organisation);
            ExtractionSession::Ports ports;
            ports.runChunk = [this](ExtractionRunContext context) {
                ranChunks.push_back(context.chunk.windows().front().roomId().value_or(QString()));
                ExtractionRunResult result;
                result.run = context.runUid;
                result.messages = static_cast<int>(context.chunk.messageCount());
                result.report = std::make_shared<const ExtractionReport>(
                    ExtractionReport::fromToolCall(Json{{"outcome", "done"}}));
                return Future<ExtractionRunResult>::ready(result);
            };
            ports.finishRun = [this](ExtractionRunPtr run) {
                finished.push_back(run);
                return Future<void>::ready();
            };
            ports.refreshRooms = [](QSet<QString>, QString) { return Future<void>::ready(); };
            ports.resolveChunk = [](ExtractionChunk chunk, QString, bool, std::optional<StartsByRoom>) {
                return Future<ExtractionPlan>::ready(ExtractionPlan{chunk.windows(), {}});
            };
            ports.now = [] { return kNow; };
            return ports;
        };
        p.staging = [this](QString) {
            ExtractionLauncher::Staging staging;
            staging.close = [this] { ++stagingClosed; };
            return staging;
        };
        return ExtractionLauncher(std::move(p));
    }

    ExtractionLauncher::Launch launchOf(std::vector<QString> rooms)
    {
        ExtractionLauncher::Launch launch;
        launch.collections = {collectionOf(QStringLiteral("c1")), collectionOf(QStringLiteral("c2"))};
        launch.organisation = QStringLiteral("org-1");
        launch.rooms = std::move(rooms);
        launch.scope = ExtractionScope{ExtractionScopeKind::rooms, kNow, false};
        launch.planSummary = [](const std::vector<ExtractionChunk>& chunks) {
            return Json{{"kind", "test"}, {"chunks", chunks.size()}};
        };
        return launch;
    }

    ExtractionRunPtr carriedRun(std::int64_t planned, std::int64_t remaining, int failed = 0) const
    {
        ExtractionRunMake make;
        make.organisation = QStringLiteral("org-1");
        make.uid = QStringLiteral("run-old");
        make.triggerSource = ExtractionTrigger::scheduled;
        make.status = ExtractionRunStatus::running;
        make.chunksDone = 3;
        make.chunksFailed = failed;
        make.chunksPlanned = 3 + failed + 4;
        make.progress = Json{{"run_id", "run-old"}, {"planned", {{"messages", planned}}},
                             {"remaining", {{"messages", remaining}, {"chunks", 4}}}};
        return std::make_shared<ExtractionRun>(make, [] { return kNow - std::chrono::hours(1); });
    }

    struct LeaseAsk
    {
        QSet<QString> rooms;
        std::optional<QString> exceptRun;
        QString organisation;
    };

    bool claiming = false;
    ExtractionRunPtr onBackend;
    std::vector<QString> claimed;
    QSet<QString> leasedByOthers;
    ExtractionPlan plan;
    std::vector<LeaseAsk> leaseAsks;
    std::vector<ExtractionScopeResolver::Request> requests;
    std::vector<ExtractionRunPtr> started;
    std::vector<ExtractionRunPtr> finished;
    std::exception_ptr startFailure;
    std::vector<QString> sessionOrganisations;
    std::vector<QString> ranChunks;
    int uidsMade = 0;
    int stagingClosed = 0;
};

TEST_F(ExtractionLauncherTest, ANewRunIsPlannedStartedAndEnteredAmongTheLiveSessions)
{
    plan.windows = {plannedIn("!a", 30), plannedIn("!b", 20), plannedIn("!a", 10)};
    plan.skips = {{QStringLiteral("!c"), ExtractionSkipReason::covered}};
    leasedByOthers = {QStringLiteral("!d")};
    ExtractionLauncher::Launch launch = launchOf({"!a", "!b", "!c", "!d"});
    launch.scope.reprocess = true;
    launch.directRooms = {QStringLiteral("!b")};
    launch.collectionInstructions = {{QStringLiteral("Collection c1"), QStringLiteral("Only invoices.")},
                                     {QStringLiteral("c2"), QStringLiteral("Keyed by uid.")}};
    launch.trigger = ExtractionTrigger::manual;
    launch.wakeReason = ExtractionWakeReason::timer;
    launch.dorvikRoomId = QStringLiteral("conv-1");
    int gated = 0;
    launch.beforeStart = [&] {
        ++gated;
        EXPECT_TRUE(started.empty()) << "the gate comes before the run";
        return Future<void>::ready();
    };
    const ExtractionLaunch launched = await(launcher().launch(std::move(launch)));

    ASSERT_EQ(leaseAsks.size(), 1u);
    EXPECT_EQ(leaseAsks[0].rooms, (QSet<QString>{"!a", "!b", "!c", "!d"}));
    EXPECT_EQ(leaseAsks[0].exceptRun, std::nullopt);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].leasedByOthers, leasedByOthers);
    EXPECT_EQ(requests[0].roomIds, (std::vector<QString>{"!a", "!b", "!c", "!d"}));
    EXPECT_EQ(requests[0].directRooms, QSet<QString>{"!b"});
    EXPECT_TRUE(requests[0].scope.reprocess);
    EXPECT_EQ(gated, 1);

    ASSERT_TRUE(launched.session);
    EXPECT_EQ(launched.skipped, plan.skips);
    ASSERT_EQ(started.size(), 1u);
    const ExtractionRun& run = *started[0];
    EXPECT_EQ(run.uid(), QStringLiteral("run-new"));
    EXPECT_EQ(run.device(), QStringLiteral("DEVICE"));
    EXPECT_EQ(run.triggerSource(), ExtractionTrigger::manual);
    EXPECT_EQ(run.wakeReason(), ExtractionWakeReason::timer);
    EXPECT_EQ(run.dorvikRoomId(), QStringLiteral("conv-1"));
    EXPECT_EQ(run.roomsPlanned(), 2);
    EXPECT_EQ(run.chunksPlanned(), static_cast<int>(launched.chunks.size()));
    EXPECT_EQ(run.progress()["planned"]["messages"], 60);
    EXPECT_EQ(run.scope()["kind"], "test");
    ASSERT_EQ(run.collections().size(), 2u);
    EXPECT_EQ(run.collections()[0]["instructions"], "Only invoices.");
    EXPECT_FALSE(run.collections()[1].contains("instructions")) << "an instruction under a uid is not a name";
    EXPECT_EQ(uidsMade, 1);
    EXPECT_EQ(launched.session->run()->uid(), run.uid());
    EXPECT_EQ(launched.session->leaseHolder()->run(), run.uid());
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-new")), launched.session.get());
    EXPECT_EQ(sessionOrganisations, (std::vector<QString>{"org-1"}));
}

TEST_F(ExtractionLauncherTest, NothingToReadGivesNoSessionAndClosesOnlyACarriedRun)
{
    struct Case
    {
        const char* name;
        bool carried;
        int failedChunks;
        std::vector<ExtractionSkip> skips;
        std::optional<ExtractionRunStatus> closedAs;
    };
    const std::vector<Case> cases{
        {"new run, all covered", false, 0, {{QStringLiteral("!a"), ExtractionSkipReason::covered}}, std::nullopt},
        {"carried, all covered", true, 0, {{QStringLiteral("!a"), ExtractionSkipReason::covered}},
         ExtractionRunStatus::done},
        {"carried with failed chunks", true, 2, {{QStringLiteral("!a"), ExtractionSkipReason::empty}},
         ExtractionRunStatus::partial},
        {"carried, a room leased elsewhere", true, 0,
         {{QStringLiteral("!a"), ExtractionSkipReason::covered}, {QStringLiteral("!b"), ExtractionSkipReason::leased}},
         ExtractionRunStatus::partial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        finished.clear();
        plan = ExtractionPlan{{}, c.skips};
        ExtractionLauncher::Launch launch = launchOf({"!a", "!b"});
        if (c.carried)
            launch.resume = carriedRun(1000, 400, c.failedChunks);
        bool gated = false;
        launch.beforeStart = [&] {
            gated = true;
            return Future<void>::ready();
        };
        const ExtractionLaunch launched = await(launcher().launch(std::move(launch)));
        EXPECT_FALSE(launched.session);
        EXPECT_TRUE(launched.chunks.empty());
        EXPECT_EQ(launched.skipped, c.skips);
        EXPECT_TRUE(started.empty()) << "no run is created";
        EXPECT_FALSE(gated);
        if (c.closedAs) {
            ASSERT_EQ(finished.size(), 1u);
            EXPECT_EQ(finished[0]->status(), *c.closedAs);
            EXPECT_EQ(finished[0]->finishedAt(), kNow);
        } else {
            EXPECT_TRUE(finished.empty());
        }
    }
}

TEST_F(ExtractionLauncherTest, ACarriedRunIsClaimedFromTheBackendAndTakenOverWithItsProgress)
{
    claiming = true;
    // The backend's row: planned 1,000, 400 left; this device plans 500 messages.
    onBackend = carriedRun(1000, 400);
    ExtractionRunPtr local = carriedRun(1000, 900);
    plan.windows = {plannedIn("!a", 300), plannedIn("!b", 200)};
    ExtractionLauncher::Launch launch = launchOf({"!a", "!b"});
    launch.resume = local;
    const ExtractionLaunch launched = await(launcher().launch(std::move(launch)));

    EXPECT_EQ(claimed, (std::vector<QString>{"run-old"}));
    ASSERT_EQ(leaseAsks.size(), 1u);
    EXPECT_EQ(leaseAsks[0].exceptRun, QStringLiteral("run-old")) << "its own rooms are not leased by others";
    EXPECT_EQ(requests[0].resumeRun, QStringLiteral("run-old"));
    ASSERT_TRUE(launched.session);
    EXPECT_TRUE(started.empty()) << "a carried run is not created again";
    EXPECT_EQ(uidsMade, 0);
    const ExtractionRunPtr& run = launched.session->run();
    EXPECT_EQ(run, onBackend) << "the backend's copy is carried on";
    EXPECT_EQ(run->progress()["planned"]["messages"], 1100);
    EXPECT_EQ(run->progress()["remaining"]["messages"], 500);
    EXPECT_EQ(run->chunksPlanned(), 3 + static_cast<int>(launched.chunks.size()));
    EXPECT_EQ(run->lastContinuedAt(), kNow);
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-old")), launched.session.get());
}

TEST_F(ExtractionLauncherTest, ARunTheBackendNoLongerHoldsIsNotCarriedOn)
{
    claiming = true;
    plan.windows = {plannedIn("!a", 3)};
    ExtractionLauncher::Launch launch = launchOf({"!a"});
    launch.resume = carriedRun(10, 4);
    EXPECT_THROW(await(launcher().launch(std::move(launch))), ExtractionStartException);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-old")), nullptr);
}

TEST_F(ExtractionLauncherTest, AFailedGateOrAFailedCreationStartsNothing)
{
    plan.windows = {plannedIn("!a", 3)};
    {
        ExtractionLauncher::Launch launch = launchOf({"!a"});
        launch.beforeStart = [] {
            return Future<void>::failed(std::make_exception_ptr(ExtractionStartException(QStringLiteral("stopped"))));
        };
        try {
            await(launcher().launch(std::move(launch)));
            ADD_FAILURE() << "the gate's refusal passes on";
        } catch (const ExtractionStartException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("stopped"));
        }
        EXPECT_TRUE(started.empty());
    }
    startFailure = std::make_exception_ptr(StateError("the server said no"));
    try {
        await(launcher().launch(launchOf({"!a"})));
        ADD_FAILURE() << "a run that cannot be created ends the start";
    } catch (const ExtractionStartException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("the server said no"))) << e.message().toStdString();
    }
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-new")), nullptr) << "nothing is entered";
    EXPECT_TRUE(sessionOrganisations.empty());
}

TEST_F(ExtractionLauncherTest, TheLaterOfTwoLaunchesOfOneRunIsTheLiveOne)
{
    plan.windows = {plannedIn("!a", 3)};
    ExtractionLauncher::Launch first = launchOf({"!a"});
    first.resume = carriedRun(10, 4);
    ExtractionLaunch earlier = await(launcher().launch(std::move(first)));
    ExtractionLauncher::Launch second = launchOf({"!a"});
    second.resume = carriedRun(10, 4);
    ExtractionLaunch later = await(launcher().launch(std::move(second)));
    ASSERT_TRUE(earlier.session && later.session);
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-old")), later.session.get());
    // The earlier one ending leaves the later one entered.
    earlier.session.reset();
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-old")), later.session.get());
}

TEST_F(ExtractionLauncherTest, APlannedLaunchStartsAnAssistantRunOverItsOwnChunks)
{
    EXPECT_FALSE(await(launcher().launchPlanned({})).session) << "no chunks, no session";
    EXPECT_TRUE(started.empty());

    ExtractionLauncher::Planned planned;
    planned.chunks = {ExtractionChunk({plannedIn("!a", 4)}), ExtractionChunk({plannedIn("!b", 6)})};
    planned.collections = {collectionOf(QStringLiteral("c1"))};
    planned.organisation = QStringLiteral("org-1");
    planned.dorvikRoomId = QStringLiteral("conv-9");
    planned.runInstructions = QStringLiteral("Fill the prices.");
    planned.readItself = {QStringLiteral("c2")};
    const ExtractionLaunch launched = await(launcher().launchPlanned(std::move(planned)));
    ASSERT_TRUE(launched.session);
    EXPECT_TRUE(leaseAsks.empty());
    EXPECT_TRUE(requests.empty()) << "the caller planned the chunks";
    EXPECT_TRUE(launched.skipped.empty());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->triggerSource(), ExtractionTrigger::agent);
    EXPECT_EQ(started[0]->wakeReason(), std::nullopt);
    EXPECT_EQ(started[0]->instructions(), QStringLiteral("Fill the prices."));
    EXPECT_EQ(started[0]->chunksPlanned(), 2);
    EXPECT_EQ(started[0]->progress()["planned"]["messages"], 10);
}

TEST_F(ExtractionLauncherTest, TheCyclesViewRunsTheSessionThroughItsCallbacks)
{
    plan.windows = {plannedIn("!a", 3), plannedIn("!b", 2, QStringLiteral("c2"))};
    ExtractionCycleLaunchRequest request;
    request.collections = {collectionOf(QStringLiteral("c1")), collectionOf(QStringLiteral("c2"))};
    request.organisation = QStringLiteral("org-1");
    request.rooms = {QStringLiteral("!a"), QStringLiteral("!b")};
    request.scope = ExtractionScope{ExtractionScopeKind::rooms, kNow, false};
    request.trigger = ExtractionTrigger::scheduled;
    const ExtractionCycleLaunch launched
        = await(launcher().forCycle(std::move(request), {QStringLiteral("!a")}, QStringLiteral("Acme")));
    ASSERT_TRUE(launched.session);
    EXPECT_EQ(requests[0].directRooms, QSet<QString>{"!a"});
    std::vector<int> steps;
    int before = 0;
    ExtractionCycleCallbacks callbacks;
    callbacks.shouldStop = [] { return false; };
    callbacks.isDisplaced = [] { return false; };
    callbacks.handOverAtBoundary = [] { return false; };
    callbacks.beforeStep = [&] {
        ++before;
        return Future<void>::ready();
    };
    callbacks.onStep = [&](ExtractionRunResult result) {
        steps.push_back(result.messages);
        return Future<void>::ready();
    };
    await(launched.session->runToEnd(std::move(callbacks)));
    EXPECT_EQ(launched.session->stepsTaken(), static_cast<int>(launched.chunks.size()));
    EXPECT_FALSE(launched.session->yielded());
    EXPECT_EQ(before, static_cast<int>(launched.chunks.size()));
    EXPECT_EQ(std::accumulate(steps.begin(), steps.end(), 0), 5);
    EXPECT_EQ(launched.session->run()->status(), ExtractionRunStatus::done);
    EXPECT_EQ(stagingClosed, 1) << "the run's staging closes with it";
    EXPECT_EQ(ExtractionSession::find(QStringLiteral("run-new")), nullptr) << "a finished session is forgotten";
}

} // namespace extraction_launcher_test
} // namespace pellum::test
