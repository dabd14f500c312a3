/*
 * Drives the starter of extraction runs through in-memory ports, without a backend. The fixture
 * hands the starter lambdas that record the run they are given and then succeed or fail as the
 * test has set, so a test sees both what was passed to storage and what came back to the caller. A
 * start without a run to resume goes through the start port, while a resumed run is changed in
 * place and skips it. Closing a resumed run goes through the finish port. The progress JSON is
 * checked alongside, from its first plan to the sums after a takeover.
 */
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/session/ExtractionSessionStarter.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::test {
namespace extraction_session_starter_test {

using namespace extraction;

// Fixed, so that times set by the starter can be compared exactly.
const utils::Instant kNow{std::chrono::seconds(1'750'000'000)};

//! Chunks of one planned window each, in rooms "!a", "!b", ... with these counts.
std::vector<ExtractionChunk> chunksOf(std::vector<std::pair<const char*, std::int64_t>> windows)
{
    std::vector<ExtractionChunk> out;
    for (const auto& [room, count] : windows) {
        ExtractionWindow::Planned planned;
        planned.roomId = QString::fromLatin1(room);
        planned.messageCount = count;
        planned.from = kNow - std::chrono::hours(2);
        planned.to = kNow;
        // With one window per chunk, a count given here is also the message count of its chunk.
        out.emplace_back(std::vector<ExtractionWindow>{ExtractionWindow::planned(planned)});
    }
    return out;
}

class ExtractionSessionStarterTest : public ::testing::Test
{
protected:
    // The ports capture the fixture and read its failure fields when called, so a test may set
    // them at any point before the call. Each call builds a new starter, but all of them record
    // into the same two lists.
    ExtractionSessionStarter starter()
    {
        ExtractionSessionStarter::Ports p;
        p.startRun = [this](ExtractionRunPtr run) {
            // Recorded before the outcome is chosen, so a refused run is listed too.
            started.push_back(run);
            if (startFailure)
                return Future<void>::failed(startFailure);
            return Future<void>::ready();
        };
        p.finishRun = [this](ExtractionRunPtr run) {
            finished.push_back(run);
            if (finishFailure)
                return Future<void>::failed(finishFailure);
            return Future<void>::ready();
        };
        p.newUid = [] { return QStringLiteral("run-new"); };
        p.now = [] { return kNow; };
        return ExtractionSessionStarter(p);
    }

    // A run as another session left it. Its plan is the chunks done and failed plus 4 still open,
    // the same 4 that progressOf() reports as remaining.
    ExtractionRunPtr carried(Json progress, int done = 3, int failed = 0) const
    {
        ExtractionRunMake make;
        make.organisation = QStringLiteral("org-1");
        make.uid = QStringLiteral("run-old");
        make.progress = std::move(progress);
        make.chunksDone = done;
        make.chunksFailed = failed;
        make.chunksPlanned = done + failed + 4;
        // The run's own clock is an hour behind kNow, so a kNow found in the run later must come
        // from the starter's clock.
        return std::make_shared<ExtractionRun>(make, [] { return kNow - std::chrono::hours(1); });
    }

    static Json progressOf(std::int64_t planned, std::int64_t remaining)
    {
        // The "total" part plays no role in the sums; it is there to show that a takeover keeps
        // keys it does not recompute.
        return Json{{"run_id", "run-old"}, {"planned", {{"messages", planned}}},
                    {"remaining", {{"messages", remaining}, {"chunks", 4}}}, {"total", {{"flagged", 2}}}};
    }

    CommitCollection c;
    std::vector<ExtractionRunPtr> started;
    std::vector<ExtractionRunPtr> finished;
    // Null means the port succeeds.
    std::exception_ptr startFailure;
    std::exception_ptr finishFailure;
};

TEST_F(ExtractionSessionStarterTest, ANewRunIsStoredWithItsPlanCollectionsAndProgress)
{
    ExtractionSessionStarter::Start start;
    // Room "!a" comes twice, so 3 chunks count as 2 rooms. The messages add up to 300 + 200 + 100
    // = 600, and "next" holds the 300 of the first chunk.
    start.chunks = chunksOf({{"!a", 300}, {"!b", 200}, {"!a", 100}});
    start.collections = {c.collection()};
    start.organisation = QStringLiteral("org-1");
    start.planSummary = [](const std::vector<ExtractionChunk>& chunks) { return Json{{"chunks", chunks.size()}}; };
    start.device = QStringLiteral("desk-1");
    const ExtractionRunPtr run = await(starter().start(start));
    ASSERT_EQ(started.size(), 1u);
    // Compares pointers: the caller gets the very object that was handed to the port.
    EXPECT_EQ(started[0], run);
    EXPECT_EQ(run->uid(), QStringLiteral("run-new"));
    EXPECT_EQ(run->status(), ExtractionRunStatus::running);
    EXPECT_EQ(run->chunksPlanned(), 3);
    EXPECT_EQ(run->roomsPlanned(), 2);
    EXPECT_EQ(run->scope(), (Json{{"chunks", 3}}));
    EXPECT_EQ(run->progress(), (Json{{"run_id", "run-new"},
                                     {"planned", {{"messages", 600}}},
                                     {"remaining", {{"messages", 600}, {"chunks", 3}}},
                                     {"next", {{"messages", 300}}}}));
}

TEST_F(ExtractionSessionStarterTest, InstructionsAreCopiedOnlyWhenGivenUnderTheCollectionsName)
{
    const collection::Collection& leads = c.collection();
    const Json byName = ExtractionSessionStarter::collectionsList({leads}, {{leads.name(), QStringLiteral("Only Berlin")}});
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0]["instructions"], "Only Berlin");
    EXPECT_EQ(byName[0]["media"], (Json{{"image", true}, {"audio", true}, {"pdf", true}}));
    // The same text keyed by uid is not picked up, as instructions are looked up by collection
    // name.
    const Json byUid = ExtractionSessionStarter::collectionsList({leads}, {{leads.uid(), QStringLiteral("Only Berlin")}});
    EXPECT_FALSE(byUid[0].contains("instructions"));
}

TEST_F(ExtractionSessionStarterTest, ARunThatCannotBeCreatedEndsTheStart)
{
    startFailure = std::make_exception_ptr(BackendError("backend refused the run"));
    LogCapture log;
    ExtractionSessionStarter::Start start;
    start.chunks = chunksOf({{"!a", 10}});
    start.organisation = QStringLiteral("org-1");
    try {
        await(starter().start(start));
        ADD_FAILURE() << "the start should end";
    } catch (const ExtractionStartException& error) {
        // The backend's text arrives unchanged in message(), while what() puts the exception's
        // type name in front.
        EXPECT_EQ(error.message(), QStringLiteral("backend refused the run"));
        EXPECT_STREQ(error.what(), "ExtractionStartException: backend refused the run");
    }
    EXPECT_TRUE(log.contains(QStringLiteral("EXTRACTION: starting run run-new failed")));
}

TEST_F(ExtractionSessionStarterTest, ATakenOverRunAddsUpItsChunksAndProgress)
{
    struct Case
    {
        std::int64_t planned, remaining, here;
        std::int64_t nextPlanned;
    };
    // Messages already read are planned minus remaining, and this device's own plan is added to
    // them. First case: 1000 - 400 + 500 = 1100. Second case: 1000 - 300 + 200 = 900, which is
    // below the old plan, so the expected total stays at 1000.
    for (const Case& tc : std::vector<Case>{{1000, 400, 500, 1100}, {1000, 300, 200, 1000}}) {
        SCOPED_TRACE(tc.here);
        LogCapture log;
        ExtractionSessionStarter::Start start;
        start.resume = carried(progressOf(tc.planned, tc.remaining), 3, 1);
        start.chunks = chunksOf({{"!a", tc.here - 50}, {"!b", 50}});
        const ExtractionRunPtr run = await(starter().start(start));
        EXPECT_EQ(run, start.resume);
        EXPECT_TRUE(started.empty()) << "a taken-over run is saved by its cycle";
        // Chunks done and failed before, plus the 2 planned here; the 4 open chunks of the old
        // plan are dropped, not added.
        EXPECT_EQ(run->chunksPlanned(), 3 + 1 + 2);
        EXPECT_EQ(run->lastContinuedAt(), kNow);
        EXPECT_EQ(run->progress()["planned"]["messages"], tc.nextPlanned);
        // Replaced by what this device planned, whatever the earlier session had left.
        EXPECT_EQ(run->progress()["remaining"], (Json{{"messages", tc.here}, {"chunks", 2}}));
        EXPECT_EQ(run->progress()["next"]["messages"], tc.here - 50);
        EXPECT_EQ(run->progress()["total"], (Json{{"flagged", 2}})) << "other keys stay";
        EXPECT_TRUE(log.contains(QStringLiteral("EXTRACTION LEASE: run run-old taken over, progress %1 of %2 messages left -> "
                                                "%3 of %4 messages left, 2 chunks left on this device")
                                     .arg(tc.remaining)
                                     .arg(tc.planned)
                                     .arg(tc.here)
                                     .arg(tc.nextPlanned)));
    }
}

TEST_F(ExtractionSessionStarterTest, AMalformedProgressStaysAsItIsAndReadsNone)
{
    // No object at all, a number where an object belongs, and text where a count belongs. In the
    // last one "remaining" is well formed, yet one unusable half is enough to make the summary
    // "none".
    for (const Json& progress : {Json(nullptr), Json{{"planned", 5}}, Json{{"planned", {{"messages", "many"}}}, {"remaining", {{"messages", 1}}}}}) {
        SCOPED_TRACE(progress.dump());
        EXPECT_EQ(ExtractionSessionStarter::progressForResume(progress, chunksOf({{"!a", 5}})), progress);
        EXPECT_EQ(ExtractionSessionStarter::progressSummary(progress), QStringLiteral("none"));
    }
}

TEST_F(ExtractionSessionStarterTest, ClosingATakenOverRun)
{
    const ExtractionRunPtr clean = carried(progressOf(10, 0));
    await(starter().closeResumed(clean));
    EXPECT_EQ(clean->status(), ExtractionRunStatus::done);
    EXPECT_EQ(clean->finishedAt(), kNow);
    // 3 chunks done and 2 failed end as partial, and the text passed in becomes the run's error.
    const ExtractionRunPtr withFailures = carried(progressOf(10, 0), 3, 2);
    await(starter().closeResumed(withFailures, false, QStringLiteral("rooms were leased")));
    EXPECT_EQ(withFailures->status(), ExtractionRunStatus::partial);
    EXPECT_EQ(withFailures->error(), QStringLiteral("rooms were leased"));
    EXPECT_EQ(finished.size(), 2u);

    finishFailure = std::make_exception_ptr(BackendError("offline"));
    LogCapture log;
    // Unlike a failed start, a failed close does not reach the caller; it is logged and the future
    // still completes normally.
    EXPECT_NO_THROW(await(starter().closeResumed(carried(progressOf(10, 0)), true)));
    EXPECT_TRUE(log.contains(QStringLiteral("EXTRACTION: closing resumed run run-old failed")));
}

} // namespace extraction_session_starter_test
} // namespace pellum::test
