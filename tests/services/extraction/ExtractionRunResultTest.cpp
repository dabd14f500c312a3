/*
 * Checks how the result of a retried run is merged with the earlier attempt, when a result counts
 * as clean, and how a run's outcome is taken from its progress. Merging is called on the later
 * result with the earlier one as argument: lists and call counts accumulate, while the error
 * state, report and message count come from the later attempt. The outcome can be built from a
 * progress document and an error text or from a whole run, and both ways must agree.
 */
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/models/ExtractionRunResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using namespace extraction;

//! A report the results only hold and pass on; nothing here reads it.
std::shared_ptr<const ExtractionReport> someReport()
{
    // The static gives the pointer a fixed, non-null address. The aliasing constructor below
    // shares ownership of a separate int, so releasing the last reference deletes that int and
    // never touches an ExtractionReport.
    static const int s_report = 0;
    return std::shared_ptr<const ExtractionReport>(std::make_shared<int>(0),
                                                   reinterpret_cast<const ExtractionReport*>(&s_report));
}

// Leaves the report unset, so a result from here is not clean until a test adds one.
ExtractionRunResult attempt(const char* run)
{
    ExtractionRunResult r;
    r.run = QString::fromUtf8(run);
    r.collections = {QStringLiteral("Leads")};
    return r;
}

TEST(ExtractionRunResultTest, ARetryMergesIntoTheEarlierAttempt)
{
    ExtractionRunResult earlier = attempt("run-1");
    earlier.drafted = {{"leads", false, "n1"}, {"leads", false, "n2"}};
    earlier.autoAccepted = {QStringLiteral("n9")};
    earlier.pending = {QStringLiteral("r1")};
    earlier.changes = {QStringLiteral("ch-1")};
    earlier.gone = {QStringLiteral("r7")};
    earlier.filesLeftOff = {QStringLiteral("a.png r1 (failed)")};
    earlier.counts = {2, 1, 0, 1, 0};
    earlier.draftCalls = 4;
    earlier.emptyDraftCalls = 1;
    earlier.messages = 30;
    earlier.error = QStringLiteral("the server could not be reached");
    earlier.unreachable = true;
    earlier.busyRooms = {QStringLiteral("!busy:x")};

    ExtractionRunResult later = attempt("run-1");
    // n2 is in both attempts with a different flag, which lets the merge show whose flag is kept;
    // n3 is new.
    later.drafted = {{"leads", true, "n2"}, {"leads", false, "n3"}};
    later.pending = {QStringLiteral("r1"), QStringLiteral("r2")};
    later.changes = {QStringLiteral("ch-1"), QStringLiteral("ch-2")};
    later.amended = {QStringLiteral("r5")};
    later.filesLeftOff = {QStringLiteral("a.png r1 (failed)")};
    later.counts = {1, 0, 1, 1, 2};
    later.draftCalls = 3;
    later.emptyDraftCalls = 2;
    later.messages = 25;
    later.mediaRead = 2;
    later.report = someReport();

    // Order matters: the receiver is the newer attempt and the argument the older one.
    const ExtractionRunResult merged = later.after(earlier);
    // Earlier records come first, then the later ones not yet listed, so the later n2 with its
    // true flag is dropped.
    EXPECT_EQ(merged.drafted, (std::vector<CommittedRecord>{{"leads", false, "n1"}, {"leads", false, "n2"}, {"leads", false, "n3"}}))
        << "a record created twice is listed once, with the earlier reviewed flag";
    EXPECT_EQ(merged.autoAccepted, QStringList{"n9"});
    EXPECT_EQ(merged.pending, (QStringList{"r1", "r2"}));
    EXPECT_EQ(merged.changes, (QStringList{"ch-1", "ch-2"}));
    EXPECT_EQ(merged.amended, QStringList{"r5"});
    EXPECT_EQ(merged.gone, QStringList{"r7"});
    // Unlike the lists of ids, these notes are joined without removing duplicates.
    EXPECT_EQ(merged.filesLeftOff, (QStringList{"a.png r1 (failed)", "a.png r1 (failed)"})) << "repeats stay";
    // Counts add up field by field: {2,1,0,1,0} and {1,0,1,1,2} give {3,1,1,2,2}.
    EXPECT_EQ(merged.counts, (AiCommitCounts{3, 1, 1, 2, 2}));
    EXPECT_EQ(merged.draftCalls, 7);
    EXPECT_EQ(merged.emptyDraftCalls, 3);
    // Messages are not summed: 30 and 25 give the later 25, not 55.
    EXPECT_EQ(merged.messages, 25);
    EXPECT_EQ(merged.mediaRead, 2);
    // The later attempt had no error and reached its rooms, so the earlier error, unreachable flag
    // and busy room must not carry over; otherwise the merged result could not be clean.
    EXPECT_FALSE(merged.error);
    EXPECT_FALSE(merged.unreachable);
    EXPECT_TRUE(merged.busyRooms.isEmpty());
    EXPECT_EQ(merged.report, later.report);
    EXPECT_TRUE(merged.isClean()) << "a successful retry of a failed attempt is clean";
}

TEST(ExtractionRunResultTest, CleanNeedsAReportAndNoErrorCapOrBusyChat)
{
    ExtractionRunResult clean = attempt("run-1");
    clean.report = someReport();
    EXPECT_TRUE(clean.isClean());
    EXPECT_FALSE(attempt("run-1").isClean()) << "no report";
    ExtractionRunResult failed = clean;
    failed.error = QStringLiteral("cancelled");
    EXPECT_FALSE(failed.isClean());
    ExtractionRunResult capped = clean;
    capped.hitCap = true;
    EXPECT_FALSE(capped.isClean());
    // Returns a changed copy that keeps the other data; the original stays without busy rooms, as
    // checked below.
    const ExtractionRunResult busy = clean.withBusyRooms({QStringLiteral("!a:x")});
    EXPECT_FALSE(busy.isClean());
    EXPECT_EQ(busy.collections, clean.collections);
    EXPECT_EQ(busy.report, clean.report);
    EXPECT_TRUE(clean.busyRooms.isEmpty());
}

TEST(ExtractionRunResultTest, ARunsOutcomeComesFromItsProgressTotals)
{
    // A fraction is cut, so 3.7 becomes 3, and a null count becomes 0.
    const Json progress = Json::parse(R"({"total": {"flagged": 3.7, "set_aside": 2, "files_not_read": null}})");
    EXPECT_EQ(ExtractionRunOutcome::of(&progress, QStringLiteral("partly read")),
              (ExtractionRunOutcome{3, 2, 0, QStringLiteral("partly read")}));
    // Only an object under "total" is used. Here it is the number 4, and the flagged count under
    // "step" must not be picked up in its place.
    const Json noTotal = Json::parse(R"({"step": {"flagged": 3}, "total": 4})");
    EXPECT_EQ(ExtractionRunOutcome::of(&noTotal, std::nullopt), ExtractionRunOutcome{});
    EXPECT_EQ(ExtractionRunOutcome::of(nullptr, QStringLiteral("failed")),
              (ExtractionRunOutcome{0, 0, 0, QStringLiteral("failed")}));

    // A fixed clock keeps the constructed runs independent of the real time.
    const WallClock clock = [] { return utils::Instant(std::chrono::seconds(1700000000)); };
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    make.progress = progress;
    make.error = QStringLiteral("partly read");
    EXPECT_EQ(ExtractionRunOutcome::of(ExtractionRun(make, clock)),
              (ExtractionRunOutcome{3, 2, 0, QStringLiteral("partly read")}));
    // Assigning nullptr makes the progress JSON null, which must give the same empty outcome as
    // having no progress document.
    make.progress = nullptr;
    make.error.reset();
    EXPECT_EQ(ExtractionRunOutcome::of(ExtractionRun(make, clock)), ExtractionRunOutcome{}) << "a run without progress";
}

} // namespace
} // namespace pellum::test
