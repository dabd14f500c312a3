// The session's step loop over a scripted chunk port, on virtual time: retries, what a
// step puts back into the plan, the run's counters, progress and final status, leases,
// stop, hand-over and yield.
#include "services/extraction/runner/ExtractionSession.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace pellum::test {
namespace extraction_session_test {

using extraction::ExtractionChunk;
using extraction::ExtractionReport;
using extraction::ExtractionRun;
using extraction::ExtractionRunPtr;
using extraction::ExtractionRunResult;
using extraction::ExtractionRunStatus;
using extraction::ExtractionSession;
using extraction::ExtractionSkip;
using extraction::ExtractionSkipReason;
using extraction::ExtractionWindow;
using extraction::Json;
using namespace std::chrono_literals;
using Rooms = QSet<QString>;

const QString kRun = QStringLiteral("run-1");

std::shared_ptr<const ExtractionReport> reportOf(const char* outcome, int unmatched = 0)
{
    Json arguments{{"outcome", outcome}};
    for (int i = 0; i < unmatched; ++i)
        arguments["unmatched"].push_back(Json{{"what_it_is", "a note " + std::to_string(i)}, {"why", "no fit"}});
    return std::make_shared<const ExtractionReport>(ExtractionReport::fromToolCall(arguments));
}

ExtractionRunResult clean(int messages)
{
    ExtractionRunResult result;
    result.run = kRun;
    result.messages = messages;
    result.report = reportOf("done");
    return result;
}

ExtractionRunResult failing(int messages, const char* error = "the provider is overloaded")
{
    ExtractionRunResult result;
    result.run = kRun;
    result.messages = messages;
    result.error = QString::fromUtf8(error);
    return result;
}

ExtractionRunResult blocked(int messages)
{
    ExtractionRunResult result = clean(messages);
    result.report = reportOf("blocked");
    return result;
}

ExtractionRunResult nothing()
{
    ExtractionRunResult result;
    result.run = kRun;
    return result;
}

//! A window of \a count messages of \a room, the first at \a startMs, one second apart.
ExtractionWindow windowOf(const QString& room, int count, std::int64_t startMs, const QString& prefix)
{
    std::vector<chat::ChatEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(message({.id = QStringLiteral("$%1%2").arg(prefix).arg(i), .ms = startMs + 1000 * i,
                                  .text = QStringLiteral("order %1").arg(i), .room = room}));
    return ExtractionWindow(room, {collectionOf(QStringLiteral("c1"))}, std::move(events));
}

ExtractionChunk chunkOf(const QString& room, int count, std::int64_t startMs = 1'000'000)
{
    return ExtractionChunk({windowOf(room, count, startMs, room.mid(1))});
}

//! A save as the session made it: the run as it stood then.
struct Save
{
    ExtractionRunStatus status;
    int stepsDone;
    int chunksDone;
    int chunksFailed;
    int draftsCreated;
    int draftsUpdated;
    std::optional<QString> error;
    Json progress;
    bool finished;
};

class ExtractionSessionTest : public ::testing::Test
{
protected:
    ExtractionSessionTest() { m_run = runWith({}); }

    static ExtractionRunPtr runWith(extraction::ExtractionRunMake make)
    {
        make.uid = kRun;
        make.organisation = QStringLiteral("org-1");
        make.triggerSource = extraction::ExtractionTrigger::scheduled;
        if (make.progress.is_null())
            make.progress = Json{{"run_id", "run-1"}, {"planned", {{"messages", 40}}}};
        return std::make_shared<ExtractionRun>(std::move(make), [] { return utils::Instant{} + 1'000'000s; });
    }

    //! Each call of the chunk port answers the next scripted result (claiming the chunk's
    //! rooms first, as the runner does); with none left, a clean read of the chunk.
    std::unique_ptr<ExtractionSession> session(std::vector<ExtractionChunk> chunks,
                                               std::vector<ExtractionSkip> skips = {})
    {
        extraction::ExtractionLeaseHolder::Leases leases;
        leases.claim = [this](std::optional<QString>, Rooms rooms, QString, int) {
            claims.push_back(rooms);
            Rooms granted = rooms;
            granted.subtract(busy);
            return Future<Rooms>::ready(granted);
        };
        leases.renew = [](Rooms rooms, QString, int) { return Future<Rooms>::ready(rooms); };
        leases.release = [this](std::optional<Rooms> rooms, QString) {
            releases.push_back(rooms);
            return Future<void>::ready();
        };
        ExtractionSession::Setup setup;
        setup.run = m_run;
        setup.chunks = std::move(chunks);
        setup.skips = std::move(skips);
        setup.organisation = QStringLiteral("org-1");
        setup.collections = {collectionOf(QStringLiteral("c1"))};
        setup.leaseHolder = std::make_unique<extraction::ExtractionLeaseHolder>(kRun, QStringLiteral("DEVICE"),
                                                                                std::move(leases));
        ExtractionSession::Ports ports;
        ports.runChunk = [this](extraction::ExtractionRunContext context) { return runChunk(std::move(context)); };
        ports.finishRun = [this](ExtractionRunPtr run) {
            saves.push_back(Save{run->status(), run->stepsDone(), run->chunksDone(), run->chunksFailed(),
                                 run->draftsCreated(), run->draftsUpdated(), run->error(), run->progress(),
                                 run->finishedAt().has_value()});
            if (failSaves)
                return Future<void>::failed(std::make_exception_ptr(TimeoutError("offline")));
            return Future<void>::ready();
        };
        ports.refreshRooms = [this](Rooms rooms, QString) {
            refreshed.push_back(rooms);
            return Future<void>::ready();
        };
        ports.resolveChunk = [this](ExtractionChunk chunk, QString, bool, std::optional<extraction::StartsByRoom>) {
            extraction::ExtractionPlan plan;
            plan.windows = resolveTo ? *resolveTo : chunk.windows();
            plan.skips = resolveSkips;
            return Future<extraction::ExtractionPlan>::ready(std::move(plan));
        };
        ports.now = [] { return utils::Instant{} + 2'000'000s; };
        ports.closeStaging = [this] { ++stagingClosed; };
        return std::make_unique<ExtractionSession>(std::move(setup), std::move(ports));
    }

    Future<ExtractionRunResult> runChunk(extraction::ExtractionRunContext context)
    {
        contexts.push_back(context);
        const std::set<QString> ids = context.chunk.roomIds();
        if (context.leaseHolder && !ids.empty()) {
            Future<Rooms> claiming = context.leaseHolder->claim(Rooms(ids.begin(), ids.end()));
            co_await claiming;
        }
        if (onRun)
            onRun(context);
        if (script.empty())
            co_return clean(static_cast<int>(context.chunk.messageCount()));
        ExtractionRunResult next = script.front();
        script.pop_front();
        co_return next;
    }

    //! Runs the session to its end on virtual time.
    void runToEnd(ExtractionSession& s, ExtractionSession::Drive drive = {})
    {
        Future<void> ran = s.runToEnd(std::move(drive));
        ASSERT_TRUE(m_clock.advanceUntil([&] { return ran.isReady(); }, 10min));
        ran.result();
    }

    async::FakeClock m_clock;
    ExtractionRunPtr m_run;
    std::deque<ExtractionRunResult> script;
    std::function<void(const extraction::ExtractionRunContext&)> onRun;
    std::vector<extraction::ExtractionRunContext> contexts;
    std::vector<Save> saves;
    std::vector<Rooms> claims;
    std::vector<std::optional<Rooms>> releases;
    std::vector<Rooms> refreshed;
    std::optional<std::vector<ExtractionWindow>> resolveTo;
    std::vector<ExtractionSkip> resolveSkips;
    Rooms busy;
    bool failSaves = false;
    int stagingClosed = 0;
};

// --- how a run ends ---

struct EndCase
{
    const char* name;
    std::vector<ExtractionRunResult> results;
    std::vector<ExtractionSkip> skips;
    ExtractionRunStatus status;
    std::optional<QString> error;
    int done;
    int failed;
    int attempts;
};

class SessionEnds : public ExtractionSessionTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(SessionEnds, TheRunEndsWithTheStatusItsChunksGive)
{
    const EndCase& c = GetParam();
    script.assign(c.results.begin(), c.results.end());
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)}, c.skips);
    runToEnd(*s);

    EXPECT_EQ(m_run->status(), c.status);
    EXPECT_EQ(m_run->error(), c.error);
    EXPECT_EQ(m_run->chunksDone(), c.done);
    EXPECT_EQ(m_run->chunksFailed(), c.failed);
    EXPECT_EQ(static_cast<int>(contexts.size()), c.attempts);
    EXPECT_TRUE(m_run->finishedAt().has_value());
    EXPECT_EQ(ExtractionSession::find(kRun), nullptr);
}

const QString kOverloaded = QStringLiteral("the provider is overloaded");

INSTANTIATE_TEST_SUITE_P(
    Table, SessionEnds,
    ::testing::Values(
        EndCase{"AllClean", {clean(4), clean(3)}, {}, ExtractionRunStatus::done, std::nullopt, 2, 0, 2},
        EndCase{"LastFailsAfterRetries", {clean(4), failing(3), failing(3), failing(3)}, {},
                ExtractionRunStatus::partial, kOverloaded, 1, 1, 4},
        EndCase{"AllFailNoneRead",
                {failing(4), failing(4), failing(4), failing(3), failing(3), failing(3)},
                {}, ExtractionRunStatus::failed, kOverloaded, 0, 2, 6},
        EndCase{"FirstFailsThenGoesOn", {failing(4), failing(4), failing(4), clean(3)}, {},
                ExtractionRunStatus::partial, kOverloaded, 1, 1, 4},
        EndCase{"CleanButARoomWasLeased", {clean(4), clean(3)}, {ExtractionSkip{"!c", ExtractionSkipReason::leased}},
                ExtractionRunStatus::partial, std::nullopt, 2, 0, 2},
        EndCase{"BlockedIsSetAsideWithoutRetry", {blocked(4), clean(3)}, {}, ExtractionRunStatus::partial,
                std::nullopt, 1, 1, 2},
        EndCase{"RetrySucceeds", {failing(4), clean(4), clean(3)}, {}, ExtractionRunStatus::done, std::nullopt, 2, 0,
                3},
        EndCase{"NoMessagesNoReportCountsAsRead", {nothing(), clean(3)}, {}, ExtractionRunStatus::done, std::nullopt,
                2, 0, 2},
        EndCase{"NothingReadEverywhereIsReadButNotClean", {nothing(), nothing()}, {}, ExtractionRunStatus::partial,
                std::nullopt, 2, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtractionSessionTest, APlanWithNoChunksReturnsAtOnceWithoutSaving)
{
    auto s = session({});
    runToEnd(*s);
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(contexts.empty());
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::running);
}

TEST_F(ExtractionSessionTest, RetriesWaitThreeThenTenSecondsOnTheClock)
{
    script = {failing(4), failing(4), failing(4)};
    auto s = session({chunkOf("!a", 4)});
    Future<void> ran = s->runToEnd({});
    settle();
    ASSERT_EQ(contexts.size(), 1u);
    m_clock.advance(2999ms);
    EXPECT_EQ(contexts.size(), 1u);
    m_clock.advance(1ms);
    settle();
    ASSERT_EQ(contexts.size(), 2u);
    m_clock.advance(9999ms);
    EXPECT_EQ(contexts.size(), 2u);
    m_clock.advance(1ms);
    settle();
    EXPECT_EQ(contexts.size(), 3u);
    ASSERT_TRUE(m_clock.advanceUntil([&] { return ran.isReady(); }, 1min));
    EXPECT_EQ(contexts.size(), 3u) << "at most three attempts";
    // The failure stands: the chunk is set aside and the run carries the provider's message.
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::failed);
    EXPECT_EQ(m_run->error(), kOverloaded);
    EXPECT_EQ(m_run->progress()["total"]["set_aside"], 1);
    EXPECT_EQ(m_run->progress()["total"]["messages_not_read"], 4);
    EXPECT_EQ(s->roomsSetAside(), (std::set<QString>{"!a"}));
}

TEST_F(ExtractionSessionTest, AStopWhileWaitingToRetryEndsTheStepWithoutAnotherAttempt)
{
    bool stopping = false;
    script = {failing(4)};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 2)});
    Future<void> ran = s->runToEnd({.stopped = [&] { return stopping; }});
    settle();
    stopping = true;
    ASSERT_TRUE(m_clock.advanceUntil([&] { return ran.isReady(); }, 1min));
    EXPECT_EQ(contexts.size(), 1u);
    // Stopped, the chunk is not set aside; the run ends early, partial, "cancelled".
    EXPECT_EQ(m_run->progress()["total"]["set_aside"], 0);
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(m_run->error(), QStringLiteral("cancelled"));
}

TEST_F(ExtractionSessionTest, ARetryMergesItsResultAfterTheEarlierAttempt)
{
    ExtractionRunResult first = failing(4);
    first.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}};
    first.draftCalls = 2;
    ExtractionRunResult second = clean(4);
    second.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}, {QStringLiteral("c1"), false, QStringLiteral("r2")}};
    second.draftCalls = 1;
    script = {first, second};
    auto s = session({chunkOf("!a", 4)});
    runToEnd(*s);
    EXPECT_EQ(m_run->draftsCreated(), 2);
    EXPECT_EQ(m_run->draftCalls(), 3);
    EXPECT_EQ(m_run->chunksDone(), 1);
}

TEST_F(ExtractionSessionTest, AStepThatThrowsCountsAsAFailedAttemptAndIsSetAside)
{
    int thrown = 0;
    onRun = [&](const extraction::ExtractionRunContext& context) {
        if (context.chunk.roomIds().count("!a")) {
            ++thrown;
            throw TimeoutError("the store is busy");
        }
    };
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s);
    EXPECT_EQ(thrown, 3);
    EXPECT_EQ(m_run->chunksFailed(), 1);
    EXPECT_EQ(m_run->chunksDone(), 1);
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(m_run->progress()["total"]["set_aside"], 1);
}

// --- the plan grows and shrinks ---

TEST_F(ExtractionSessionTest, LeftoverWindowsRunAsTheVeryNextChunk)
{
    ExtractionRunResult partial = clean(4);
    partial.leftover = {std::make_shared<const ExtractionWindow>(windowOf("!a", 2, 5'000'000, "late"))};
    script = {partial};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    m_run->setChunksPlanned(2);
    runToEnd(*s);
    ASSERT_EQ(contexts.size(), 3u);
    EXPECT_EQ(m_run->chunksPlanned(), 3) << "the chunk put back counts among those planned";
    EXPECT_EQ(m_run->chunksDone() + m_run->chunksFailed(), m_run->chunksPlanned());
    EXPECT_EQ(contexts[1].chunk.messageCount(), 2);
    EXPECT_EQ(*contexts[1].chunk.windows().front().fromEventId(), QStringLiteral("$late0"));
    EXPECT_EQ(contexts[2].chunk.roomIds(), (std::set<QString>{"!b"}));
    // Messages read: four given, two of them left over, then two and three.
    EXPECT_EQ(m_run->progress()["total"]["messages"], 2 + 2 + 3);
    // The leftover still needs "!a" after the first step: it goes after the second.
    EXPECT_EQ(releases, (std::vector<std::optional<Rooms>>{Rooms{"!a"}, std::nullopt}));
}

TEST_F(ExtractionSessionTest, ResolvingUnderTheLeaseRunsTheFirstPackAndDefersTheRestAsPlannedWindows)
{
    // Thirteen one-message windows of one room pack into two chunks (at most twelve each).
    std::vector<ExtractionWindow> resolved;
    for (int i = 0; i < 13; ++i)
        resolved.push_back(windowOf("!a", 1, 1'000'000 + 60'000 * i, QStringLiteral("w%1").arg(i)));
    resolveTo = resolved;
    resolveSkips = {ExtractionSkip{"!z", ExtractionSkipReason::covered}};
    std::optional<ExtractionChunk> ranNow;
    onRun = [&](const extraction::ExtractionRunContext& context) {
        if (!ranNow && context.resolver) {
            Future<ExtractionChunk> resolving = context.resolver(context.chunk);
            ASSERT_TRUE(resolving.isReady()) << "every port answers at once here";
            ranNow = resolving.result();
        }
    };
    auto s = session({chunkOf("!a", 13), chunkOf("!b", 2)});
    m_run->setChunksPlanned(2);
    runToEnd(*s);

    EXPECT_EQ(m_run->chunksPlanned(), 3) << "the deferred window's chunk counts among those planned";
    EXPECT_EQ(m_run->chunksDone() + m_run->chunksFailed(), m_run->chunksPlanned());
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed.front(), (Rooms{"!a"}));
    ASSERT_TRUE(ranNow);
    EXPECT_EQ(ranNow->windows().size(), 12u);
    // The thirteenth window came back as a planned window right after the step.
    ASSERT_EQ(contexts.size(), 3u);
    ASSERT_EQ(contexts[1].chunk.windows().size(), 1u);
    const ExtractionWindow& deferred = contexts[1].chunk.windows().front();
    EXPECT_TRUE(deferred.needsReading());
    EXPECT_EQ(deferred.fromEventId(), QStringLiteral("$w120"));
    EXPECT_EQ(deferred.messageCount(), 1);
    EXPECT_GE(deferred.estimate().value_or(0), 120);
    EXPECT_TRUE(std::any_of(s->skips().begin(), s->skips().end(),
                            [](const ExtractionSkip& skip) { return skip.roomId == "!z"; }));
}

TEST_F(ExtractionSessionTest, ARoomReadInSeveralChunksIsClaimedAndReadAgainOnceForEachGrant)
{
    // Every chunk is resolved under its lease; the third one finds the room lost and
    // claimed again, as after another device held it.
    int step = 0;
    onRun = [&](const extraction::ExtractionRunContext& context) {
        if (step++ == 2) {
            context.leaseHolder->markLost({"!a"});
            Future<Rooms> again = context.leaseHolder->claim({"!a"});
            ASSERT_TRUE(again.isReady());
        }
        Future<ExtractionChunk> resolving = context.resolver(context.chunk);
        ASSERT_TRUE(resolving.isReady());
    };
    auto s = session({chunkOf("!a", 4), chunkOf("!a", 3, 5'000'000), chunkOf("!a", 2, 9'000'000),
                      chunkOf("!b", 2, 9'000'000)});
    runToEnd(*s);

    EXPECT_EQ(m_run->status(), ExtractionRunStatus::done);
    EXPECT_EQ(m_run->chunksDone(), 4);
    // The second chunk of !a claims nothing; the third claims the lost room again.
    EXPECT_EQ(claims, (std::vector<Rooms>{{"!a"}, {"!a"}, {"!b"}}));
    EXPECT_EQ(refreshed, (std::vector<Rooms>{{"!a"}, {"!a"}, {"!b"}}));
}

TEST_F(ExtractionSessionTest, AChunkWhoseLeaseWasLostDropsItsRoomsFromLaterChunks)
{
    ExtractionRunResult lost = failing(4, "cancelled");
    script = {lost};
    auto s = session({chunkOf("!a", 4), ExtractionChunk({windowOf("!a", 2, 9'000'000, "x"), windowOf("!b", 2, 9'000'000, "y")}),
                      chunkOf("!a", 1, 12'000'000)});
    runToEnd(*s);
    // No retry for a lost lease, the later chunk keeps only !b, the last one goes.
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[1].chunk.roomIds(), (std::set<QString>{"!b"}));
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
}

TEST_F(ExtractionSessionTest, BusyRoomsAreSkippedAsLeasedAndKeepTheRunFromDone)
{
    ExtractionRunResult first = clean(4);
    first.busyRooms = {QStringLiteral("!c")};
    script = {first};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s);
    EXPECT_TRUE(std::any_of(s->skips().begin(), s->skips().end(), [](const ExtractionSkip& skip) {
        return skip.roomId == "!c" && skip.reason == ExtractionSkipReason::leased;
    }));
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
}

TEST_F(ExtractionSessionTest, WithoutRoomsKeepsTheChunksUpToTheIndex)
{
    const std::vector<ExtractionChunk> chunks{chunkOf("!a", 1), chunkOf("!a", 2), chunkOf("!b", 3),
                                              ExtractionChunk({windowOf("!a", 1, 5, "m"), windowOf("!b", 1, 5, "n")})};
    EXPECT_EQ(ExtractionSession::withoutRooms(chunks, 1, {}).size(), 4u);
    const std::vector<ExtractionChunk> left = ExtractionSession::withoutRooms(chunks, 1, {"!a"});
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].roomIds(), (std::set<QString>{"!a"}));
    EXPECT_EQ(left[1].roomIds(), (std::set<QString>{"!b"}));
    EXPECT_EQ(left[2].roomIds(), (std::set<QString>{"!b"}));
    EXPECT_EQ(left[2].windows().size(), 1u);
}

// --- counters and progress ---

TEST_F(ExtractionSessionTest, ARecordCreatedAndLaterAmendedCountsOnceAsCreated)
{
    ExtractionRunResult one = clean(4);
    one.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}};
    ExtractionRunResult two = clean(3);
    two.amended = {QStringLiteral("r9")};
    two.pending = {QStringLiteral("r8")};
    ExtractionRunResult three = clean(2);
    three.amended = {QStringLiteral("r1"), QStringLiteral("r9")};
    three.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}};
    script = {one, two, three};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3), chunkOf("!c", 2)});
    runToEnd(*s);
    EXPECT_EQ(m_run->draftsCreated(), 1);
    EXPECT_EQ(m_run->draftsUpdated(), 2);
    EXPECT_EQ(m_run->progress()["step"]["drafts"], 0) << "the last step counted nothing new";
}

TEST_F(ExtractionSessionTest, CountStepAddsToBothSets)
{
    QSet<QString> created{QStringLiteral("r1")};
    QSet<QString> updated{QStringLiteral("r2")};
    ExtractionRunResult result;
    result.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}, {QStringLiteral("c1"), false, QStringLiteral("r3")}};
    result.amended = {QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("r4")};
    result.pending = {QStringLiteral("r4"), QStringLiteral("r5")};
    EXPECT_EQ(ExtractionSession::countStep(result, created, updated), (ExtractionSession::StepCounts{1, 2}));
    EXPECT_EQ(created, (QSet<QString>{"r1", "r3"}));
    EXPECT_EQ(updated, (QSet<QString>{"r2", "r4", "r5"}));
}

TEST_F(ExtractionSessionTest, TheProgressDocumentHoldsItsKeysInOrder)
{
    ExtractionRunResult one = clean(4);
    one.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}};
    one.filesLeftOff = {QStringLiteral("scan.pdf")};
    one.filesNotRead = 1;
    one.report = reportOf("done", 2);
    script = {one};
    auto s = session({chunkOf("!a", 4, 1'000'000), chunkOf("!b", 3, 2'000'000)});
    Future<std::optional<ExtractionRunResult>> step = s->runNextStep({}, {});
    settle();
    ASSERT_TRUE(step.isReady());

    const Json expected = Json::parse(R"({
        "run_id": "run-1",
        "step": {"messages": 4, "back_to": "1970-01-01T00:16:40.000Z", "drafts": 1, "files_left_off": ["scan.pdf"]},
        "total": {"steps_done": 1, "messages": 4, "drafts": 1, "created": 1, "updated": 0, "flagged": 2,
                  "set_aside": 0, "messages_not_read": 0, "files_not_read": 1, "files_left_off": 1},
        "remaining": {"messages": 3, "back_to": "1970-01-01T00:33:20.000Z", "chunks": 1},
        "planned": {"messages": 40},
        "next": {"messages": 3}})");
    EXPECT_EQ(m_run->progress().dump(), expected.dump());
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::running);
    EXPECT_EQ(m_run->stepsDone(), 1);
    EXPECT_TRUE(m_run->summary().contains("unmatched"));
}

TEST_F(ExtractionSessionTest, TotalCountsThisSessionWhileDraftsAreTheRuns)
{
    // A run carried on from another device: two steps and five records already.
    extraction::ExtractionRunMake make;
    make.stepsDone = 2;
    make.chunksDone = 2;
    make.draftsCreated = 5;
    make.draftsUpdated = 1;
    make.progress = Json{{"run_id", "run-1"}, {"planned", {{"messages", 90}}}, {"remaining", {{"messages", 7}}}};
    m_run = runWith(make);
    ExtractionRunResult one = clean(4);
    one.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r7")}};
    script = {one};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s);
    const Json& total = m_run->progress()["total"];
    EXPECT_EQ(total["steps_done"], 2);
    EXPECT_EQ(total["messages"], 7);
    EXPECT_EQ(total["drafts"], 7);
    EXPECT_EQ(total["created"], 6);
    EXPECT_EQ(total["updated"], 1);
    EXPECT_EQ(m_run->stepsDone(), 4);
    EXPECT_EQ(m_run->chunksDone(), 4);
    EXPECT_EQ(m_run->progress()["planned"]["messages"], 90);
}

TEST_F(ExtractionSessionTest, RemainingCountsTheMessagesSetAsideAndTheirStart)
{
    script = {blocked(4)};
    auto s = session({chunkOf("!a", 4, 500'000), chunkOf("!b", 3, 2'000'000)});
    Future<std::optional<ExtractionRunResult>> step = s->runNextStep({}, {});
    settle();
    ASSERT_TRUE(step.isReady());
    const Json& remaining = m_run->progress()["remaining"];
    EXPECT_EQ(remaining["messages"], 3 + 4);
    EXPECT_EQ(remaining["back_to"], "1970-01-01T00:08:20.000Z");
    EXPECT_EQ(remaining["chunks"], 1);
    EXPECT_EQ(m_run->progress()["total"]["messages"], 0);
}

TEST_F(ExtractionSessionTest, AFailedSaveIsLoggedAndTheSessionGoesOn)
{
    failSaves = true;
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s);
    EXPECT_EQ(saves.size(), 2u);
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::done);
}

TEST_F(ExtractionSessionTest, EverySaveWritesWhatTheRunHoldsThen)
{
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3), chunkOf("!c", 2)});
    runToEnd(*s);
    ASSERT_EQ(saves.size(), 3u);
    for (std::size_t i = 0; i < saves.size(); ++i) {
        EXPECT_EQ(saves[i].stepsDone, static_cast<int>(i) + 1);
        EXPECT_EQ(saves[i].progress["remaining"]["chunks"], 2 - static_cast<int>(i));
    }
    EXPECT_EQ(saves[0].status, ExtractionRunStatus::running);
    EXPECT_EQ(saves[1].status, ExtractionRunStatus::running);
    EXPECT_EQ(saves[2].status, ExtractionRunStatus::done);
    EXPECT_FALSE(saves[1].finished);
    EXPECT_TRUE(saves[2].finished);
}

// --- leases ---

TEST_F(ExtractionSessionTest, RoomsNoLaterChunkNeedsAreReleasedAfterTheirStepAndAllAtTheEnd)
{
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3), chunkOf("!a", 2, 9'000'000)});
    runToEnd(*s);
    // After step 1 "!a" is still needed; after step 2 "!b" goes; after the last all go.
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0], std::optional<Rooms>(Rooms{"!b"}));
    EXPECT_EQ(releases[1], std::nullopt);
    EXPECT_TRUE(s->leaseHolder()->held().isEmpty());
    EXPECT_EQ(stagingClosed, 1);
}

// --- stop, hand-over and yield ---

TEST_F(ExtractionSessionTest, StopBeforeAnyStepCancelsAndKeepsTheError)
{
    extraction::ExtractionRunMake make;
    make.error = QStringLiteral("earlier trouble");
    m_run = runWith(make);
    auto s = session({chunkOf("!a", 4)});
    Future<void> stopped = s->stop();
    settle();
    ASSERT_TRUE(stopped.isReady());
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::cancelled);
    EXPECT_EQ(m_run->error(), QStringLiteral("earlier trouble"));
    EXPECT_TRUE(m_run->finishedAt().has_value());
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(s->leaseHolder()->disposed());
    // A stopped session takes no step.
    runToEnd(*s);
    EXPECT_TRUE(contexts.empty());
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(ExtractionSessionTest, AStopDuringAStepKeepsTheEndAndAddsWhatTheStepDid)
{
    ExtractionRunResult one = failing(4);
    one.drafted = {{QStringLiteral("c1"), false, QStringLiteral("r1")}};
    script = {one};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    ExtractionSession* running = s.get();
    onRun = [&](const extraction::ExtractionRunContext&) { async::detach(running->stop(), "stop"); };
    runToEnd(*s);
    EXPECT_EQ(contexts.size(), 1u) << "no retry and no further step once stopped";
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::cancelled);
    EXPECT_EQ(m_run->draftsCreated(), 1);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back().status, ExtractionRunStatus::cancelled);
}

TEST_F(ExtractionSessionTest, TheStoppedCallbackBeforeAnyStepEndsThePartialWithCancelled)
{
    auto s = session({chunkOf("!a", 4)});
    runToEnd(*s, {.stopped = [] { return true; }});
    EXPECT_TRUE(contexts.empty());
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(m_run->error(), QStringLiteral("cancelled"));
}

TEST_F(ExtractionSessionTest, AStopAfterAStepLeavesThePartialRun)
{
    int steps = 0;
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s, {.stopped = [&] { return steps >= 1; },
                  .onStep = [&](const ExtractionRunResult&) {
                      ++steps;
                      return Future<void>::ready();
                  }});
    EXPECT_EQ(contexts.size(), 1u);
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(m_run->error(), QStringLiteral("cancelled"));
    EXPECT_EQ(releases, (std::vector<std::optional<Rooms>>{Rooms{"!a"}}));
    EXPECT_TRUE(s->leaseHolder()->disposed());
}

TEST_F(ExtractionSessionTest, AnUnreachableStepEndsTheRunWithoutMovingOn)
{
    ExtractionRunResult down = nothing();
    down.unreachable = true;
    down.error = QStringLiteral("the server could not be reached");
    script = {clean(4), down};
    int told = 0;
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s, {.onStep = [&](const ExtractionRunResult&) {
                      ++told;
                      return Future<void>::ready();
                  }});
    EXPECT_EQ(contexts.size(), 2u) << "no retry when the backend cannot be reached";
    EXPECT_EQ(told, 2);
    EXPECT_EQ(s->stepIndex(), 1u);
    EXPECT_EQ(m_run->stepsDone(), 1);
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(m_run->error(), QStringLiteral("the server could not be reached"));
}

TEST_F(ExtractionSessionTest, AHandOverBeforeAStepReleasesEveryLeaseAndSavesNothingMore)
{
    int steps = 0;
    auto s = session({chunkOf("!a", 4), chunkOf("!a", 3, 9'000'000), chunkOf("!c", 2)});
    ExtractionSession::remember(*s);
    runToEnd(*s, {.onStep = [&](const ExtractionRunResult&) {
                      ++steps;
                      return Future<void>::ready();
                  },
                  .handOverAtBoundary = [&] { return steps == 1; }});
    EXPECT_EQ(contexts.size(), 1u);
    EXPECT_TRUE(s->yielded());
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(m_run->status(), ExtractionRunStatus::running);
    EXPECT_EQ(releases, (std::vector<std::optional<Rooms>>{std::nullopt}));
    EXPECT_TRUE(s->leaseHolder()->disposed());
    EXPECT_EQ(ExtractionSession::find(kRun), nullptr);
    EXPECT_EQ(stagingClosed, 1);
}

TEST_F(ExtractionSessionTest, ADisplacedSessionYieldsWithoutReleasingOrSaving)
{
    bool displaced = false;
    onRun = [&](const extraction::ExtractionRunContext&) { displaced = true; };
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    int told = 0;
    runToEnd(*s, {.onStep = [&](const ExtractionRunResult&) {
                      ++told;
                      return Future<void>::ready();
                  },
                  .isDisplaced = [&] { return displaced; }});
    EXPECT_TRUE(s->yielded());
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(releases.empty());
    EXPECT_TRUE(s->leaseHolder()->disposed());
    EXPECT_EQ(m_run->stepsDone(), 0);
}

TEST_F(ExtractionSessionTest, ALostLeaseWithADisplacedCallbackYieldsWithoutRecording)
{
    ExtractionRunResult lost = clean(4);
    lost.leaseLost = true;
    script = {lost};
    auto s = session({chunkOf("!a", 4), chunkOf("!b", 3)});
    runToEnd(*s, {.isDisplaced = [] { return false; }});
    EXPECT_TRUE(s->yielded());
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(contexts.size(), 1u);
}

TEST_F(ExtractionSessionTest, ALaterSessionOfTheSameRunKeepsItsPlaceAmongTheLive)
{
    auto first = session({chunkOf("!a", 4)});
    ExtractionSession::remember(*first);
    auto second = session({chunkOf("!a", 4)});
    ExtractionSession::remember(*second);
    first.reset();
    EXPECT_EQ(ExtractionSession::find(kRun), second.get());
    runToEnd(*second);
    EXPECT_EQ(ExtractionSession::find(kRun), nullptr);
}

TEST_F(ExtractionSessionTest, BackgroundStepsRunInTheTelemetryScopeOfTheirRun)
{
    std::optional<std::string> scoped;
    onRun = [&](const extraction::ExtractionRunContext&) { scoped = dorvik::currentAiScope().aiParentSessionId; };
    auto s = session({chunkOf("!a", 4)});
    runToEnd(*s);
    EXPECT_EQ(scoped, std::optional<std::string>("run-1"));
}

} // namespace extraction_session_test
} // namespace pellum::test
