// The autopilot's run rows, its status details and its mascot over the fake activity:
// the mark and text of each kind of run, the running and idle details with their stop, the
// details' place under the pill, and the mascot's mood per collection.
#include "core/ui/BuddyItem.h"
#include "features/autopilot/state/AutopilotDetailsState.h"
#include "features/autopilot/state/AutopilotRunRow.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedTimeZone.h"

namespace pellum::test {
namespace {

using namespace std::chrono_literals;
using extraction::ExtractionRunMake;
using extraction::ExtractionRunStatus;
using extraction::ExtractionSchedulerState;

// One run and the line expected for it. The first fields go into the run and inProgress decides
// its times; mark and text are what the row must show.
struct RowCase
{
    const char* name;
    ExtractionRunStatus status;
    int done;
    int failed;
    int created;
    int updated;
    // Null leaves the run's error as the fixture made it, so a case without an error differs from
    // one with an empty text.
    const char* error;
    // True keeps the times the fixture gives a run, which count as fresh; false moves them back
    // far enough that no device seems to work on it.
    bool inProgress;
    const char* mark;
    // The text is compared as its key, with a count after "#" and an argument in braces, so no
    // case depends on a language.
    const char* text;
};

class RunRowTest : public AutopilotPageFixture, public ::testing::WithParamInterface<RowCase>
{
};

TEST_P(RunRowTest, EachRunReadsAsItsFirstMatchingRow)
{
    const RowCase& c = GetParam();
    const Run r = run(QStringLiteral("run-1"), [&](ExtractionRunMake& make) {
        make.status = c.status;
        make.chunksDone = c.done;
        make.chunksFailed = c.failed;
        // With no planned chunks there is no share to show, so a run in progress reads as plain
        // run_in_progress. The percent form has its own test below.
        make.chunksPlanned = 0;
        make.draftsCreated = c.created;
        make.draftsUpdated = c.updated;
        if (c.error)
            make.error = QString::fromUtf8(c.error);
        // Not in progress: an hour without a sign of life.
        if (!c.inProgress) {
            // The status alone doesn't make a run count as in progress: with these times a run
            // still marked running reads as run_failed. The heartbeat stays later than the start,
            // as in a real run.
            make.heartbeatAt = now - 1h;
            make.startedAt = now - 2h;
        }
        make.device = QStringLiteral("DEV2");
    });
    const autopilot::AutopilotRunRow row = autopilot::AutopilotRunRow::of(activity(), *r);
    EXPECT_EQ(row.mark, QString::fromUtf8(c.mark)) << c.name;
    EXPECT_EQ(row.text, QString::fromUtf8(c.text)) << c.name;
}

// The cases fix which rule wins when several fit. Created and updated drafts add up, 2 + 1 giving
// #3. A partial run with no chunk done or failed reads as cancelled, while 2 done and 1 failed
// read as partial. The error "interrupted" beats the partial text, but a run in progress beats
// that error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRowTest,
    ::testing::Values(
        RowCase{"done with 2 + 1", ExtractionRunStatus::done, 3, 0, 2, 1, nullptr, false, "check",
                "settings.ai_autopilot.run_extracted#3"},
        RowCase{"done with nothing", ExtractionRunStatus::done, 3, 0, 0, 0, nullptr, false, "check",
                "settings.ai_autopilot.run_nothing_new"},
        RowCase{"partial, no chunk", ExtractionRunStatus::partial, 0, 0, 0, 0, nullptr, false, "stop",
                "settings.ai_autopilot.run_cancelled"},
        RowCase{"partial with some", ExtractionRunStatus::partial, 2, 1, 0, 0, nullptr, false, "warning",
                "settings.ai_autopilot.run_partial"},
        RowCase{"interrupted", ExtractionRunStatus::partial, 2, 0, 0, 0, "interrupted", false, "warning",
                "settings.ai_autopilot.run_interrupted"},
        RowCase{"interrupted but in progress", ExtractionRunStatus::running, 0, 0, 0, 0, "interrupted", true,
                "progress", "settings.ai_autopilot.run_in_progress"},
        RowCase{"running that no device works on", ExtractionRunStatus::running, 0, 0, 0, 0, nullptr, false, "warning",
                "settings.ai_autopilot.run_failed"},
        RowCase{"cancelled", ExtractionRunStatus::cancelled, 1, 0, 0, 0, nullptr, false, "stop",
                "settings.ai_autopilot.run_cancelled"},
        RowCase{"awaiting consent", ExtractionRunStatus::awaitingConsent, 1, 0, 0, 0, nullptr, false, "warning",
                "settings.ai_autopilot.run_partial"},
        RowCase{"failed", ExtractionRunStatus::failed, 1, 0, 0, 0, nullptr, false, "warning",
                "settings.ai_autopilot.run_failed"}));

TEST_F(AutopilotPageFixture, ARowInProgressShowsItsPercentAndARowWithoutLabelItsStart)
{
    // The label shows local time, so the zone has to be set before the row is built for 09:05Z to
    // read as 9:05 AM on any machine.
    ScopedLocalZone zone("UTC0");
    const Run r = run(QStringLiteral("run-1"), [&](ExtractionRunMake& make) {
        make.device = QStringLiteral("DEV2");
        // One of four chunks gives a progress of 0.25 and the argument 25 in the text. The
        // heartbeat is left alone, so the run still counts as in progress despite its fixed start.
        make.chunksPlanned = 4;
        make.chunksDone = 1;
        make.startedAt = *utils::parseIsoTime("2026-03-04T09:05:00Z");
    });
    const autopilot::AutopilotRunRow row = autopilot::AutopilotRunRow::of(activity(), *r);
    EXPECT_EQ(row.mark, QStringLiteral("progress"));
    EXPECT_DOUBLE_EQ(row.progress, 0.25);
    EXPECT_EQ(row.text, QStringLiteral("settings.ai_autopilot.run_in_progress_percent{25}"));
    // Two spaces part the day from the time here, while the details' last run further down has
    // one.
    EXPECT_EQ(row.label, QStringLiteral("Mar 4  9:05 AM"));
    // A label handed in replaces the start time altogether.
    EXPECT_EQ(autopilot::AutopilotRunRow::of(activity(), *r, QStringLiteral("Last")).label, QStringLiteral("Last"));
}

class AutopilotDetailsTest : public AutopilotPageFixture
{
protected:
    // Builds the details on first use and then returns the same object. The tests need that: what
    // the details have read, and whether a stop is under way, must last from one expectation to
    // the next.
    autopilot::AutopilotDetailsState& details()
    {
        if (!m_details) {
            m_details = std::make_unique<autopilot::AutopilotDetailsState>();
            m_details->setHost(&host());
        }
        return *m_details;
    }

private:
    // As a member of the derived class it is destroyed before the fixture's own members, so the
    // details go before what the base holds.
    std::unique_ptr<autopilot::AutopilotDetailsState> m_details;
};

// One run is seen first as another device's, then as this device's own, then gone. Each stage
// builds on the one before, so the order of the blocks matters.
TEST_F(AutopilotDetailsTest, ARunOfAnotherDeviceShowsTheStatusAsItsNoteAndStopsThroughTheBackend)
{
    agentOn({QStringLiteral("c1")});
    run(QStringLiteral("run-2"), [&](ExtractionRunMake& make) {
        make.device = QStringLiteral("DEV2");
        // Without planned chunks the headline stays at planning, even though the progress below
        // already names 10 remaining chunks.
        make.chunksPlanned = 0;
        make.roomsPlanned = 4;
        make.draftsCreated = 2;
        make.collections = extraction::Json::array({{{"uid", "c1"}, {"name", "Orders"}}, {{"uid", "c2"}, {"name", ""}}});
        make.progress = {{"remaining", {{"chunks", 10}}}};
    });
    EXPECT_TRUE(details().running());
    EXPECT_EQ(details().note(), QStringLiteral("settings.ai_autopilot.status_running"));
    EXPECT_EQ(details().chips(), QStringList{QStringLiteral("Orders")}) << "only collections with a name";
    EXPECT_EQ(details().detailLine(),
              QStringLiteral("settings.ai_autopilot.run_chats#4 · collections.autopilot.records_so_far#2"));
    EXPECT_EQ(details().headline(), QStringLiteral("collections.autopilot.planning")) << "no progress yet";
    // The run is changed in place and nobody is told, so the headline must still be the one read
    // before. Only watcher() makes the details read the run again.
    runs.back()->setChunksPlanned(10);
    EXPECT_EQ(details().headline(), QStringLiteral("collections.autopilot.planning")) << "read once per change";
    watcher();
    // 10 chunks of 25 s are 250 s, a little over four minutes, shown as 4.
    EXPECT_EQ(details().headline(), QStringLiteral("varnel.fill.minutes_left#4")) << "10 chunks of 25 s";
    EXPECT_EQ(details().actionLabel(), QStringLiteral("collections.autopilot.stop"));

    // The answer has to be set before stopped() is called, since that call asks the backend to
    // stop the run.
    stopAnswer = Future<void>::failed(std::make_exception_ptr(BackendError("permission denied", 403, "42501")));
    LogCapture log;
    await(details().stopped());
    EXPECT_EQ(remoteStops, QStringList{QStringLiteral("run-2")});
    EXPECT_FALSE(details().stopping()) << "usable again at once after a failure";

    // Naming run-2 in the scheduler's status turns the same run into this device's own. The note
    // changes and the next stop goes to the scheduler with a reason, not to the backend with the
    // run's uid.
    status = {ExtractionSchedulerState::running, QStringLiteral("run-2")};
    EXPECT_EQ(details().note(), QStringLiteral("varnel.fill.keep_open_short")) << "this device does the work";
    await(details().stopped());
    EXPECT_EQ(schedulerStops, QStringList{QStringLiteral("popover")});
    // Unlike the failed remote stop, an accepted one keeps stopping() true, and the end of the
    // stop call alone doesn't clear it.
    EXPECT_TRUE(details().stopping()) << "until the autopilot is seen idle";
    // Both the status and the runs are emptied before watcher(), so the next reading finds nothing
    // running and ends the stopping state.
    status = {};
    runs.clear();
    watcher();
    EXPECT_FALSE(details().stopping());
}

TEST_F(AutopilotDetailsTest, TheIdleCardOffersTheHistoryWithTheLastRunOrTheSetUp)
{
    // No agent exists yet, so the card offers the set-up, has no valid last run and opens the page
    // without a tab.
    EXPECT_EQ(details().actionLabel(), QStringLiteral("collections.autopilot.set_up"));
    EXPECT_EQ(details().body(), QStringLiteral("settings.ai_autopilot.status_off"));
    EXPECT_FALSE(details().lastRun().valid);
    details().openPage();
    EXPECT_EQ(calls.last(), QStringLiteral("go /home/autopilot")) << "no tab while nothing is watched";

    ScopedLocalZone zone("UTC0");
    agentOn({QStringLiteral("c1")});
    // A finished run leaves the card idle but gives it a last run, and the watched collection
    // turns the action into the history.
    run(QStringLiteral("old"), [&](ExtractionRunMake& make) {
        make.status = ExtractionRunStatus::done;
        make.startedAt = *utils::parseIsoTime("2026-03-04T09:05:00Z");
    });
    EXPECT_EQ(details().actionLabel(), QStringLiteral("collections.autopilot.history"));
    const autopilot::AutopilotRunRow last = details().lastRun();
    ASSERT_TRUE(last.valid);
    EXPECT_EQ(last.label, QStringLiteral("collections.autopilot.last_run{Mar 4 9:05 AM}"));
    EXPECT_EQ(last.mark, QStringLiteral("check"));
    details().openPage();
    EXPECT_EQ(calls.last(), QStringLiteral("go /home/autopilot?tab=history"));
    host().detailsOpened(QStringLiteral("ask_ai_header"));
    EXPECT_EQ(views.last(), QStringLiteral("details ask_ai_header idle"));
}

// The numbers in the cases are a card 300 wide, a margin of 8 to either edge and a gap of 6 below
// the pill.
TEST_F(AutopilotDetailsTest, TheCardOpensUnderThePillEightFromEitherEdge)
{
    const double width = 1000;
    const struct
    {
        double anchorLeft;
        bool rtl;
        // At 960 the card would end at 1260, so it moves back to 692. At 2 it moves in to 8, and
        // at 400 it stays at the pill's left. From right to left the right edges meet: 500 + 40 -
        // 300 = 240.
        double left;
    } cases[] = {{960, false, 1000 - 300 - 8}, {2, false, 8}, {400, false, 400}, {500, true, 500 + 40 - 300}};
    for (const auto& c : cases) {
        const QPointF place = autopilot::AutopilotDetailsState::place(QRectF(c.anchorLeft, 10, 40, 28), width, c.rtl);
        EXPECT_DOUBLE_EQ(place.x(), c.left) << c.anchorLeft;
        EXPECT_DOUBLE_EQ(place.y(), 10 + 28 + 6);
    }
    // Here the right limit is 200 - 300 - 8 = -108, which lies below the left limit of 8. The left
    // limit has to win, so the order in which the two are applied matters.
    EXPECT_DOUBLE_EQ(autopilot::AutopilotDetailsState::place(QRectF(100, 0, 40, 28), 200, false).x(), 8)
        << "an overlay narrower than the card keeps 8 at the start";
}

TEST_F(AutopilotPageFixture, TheMascotMovesOnlyForTheCollectionTheRunCovers)
{
    using Mood = ui::BuddyItem::Mood;
    // c1 and c2 are watched and c3 is not, which separates the autopilot's resting mood from the
    // plain one.
    agentOn({QStringLiteral("c1"), QStringLiteral("c2")});
    EXPECT_EQ(host().buddyMood(QStringLiteral("c1"), true), Mood::AutopilotStatic);
    EXPECT_EQ(host().buddyMood(QStringLiteral("c3"), true), Mood::Static);
    EXPECT_EQ(host().buddyMood(QString(), false), Mood::Static);
    // While starting, the status has no run to name, so the watched collections stand in for those
    // the run will cover.
    status = {ExtractionSchedulerState::starting, std::nullopt};
    EXPECT_EQ(host().buddyMood(QStringLiteral("c1"), true), Mood::Autopilot) << "no run known: the watched ones";
    // The run covers only c2, so c1 falls back to the resting mood although it is still watched.
    run(QStringLiteral("run-1"), [](ExtractionRunMake& make) {
        make.collections = extraction::Json::array({{{"uid", "c2"}}});
    });
    // The uid must be that of the run added above, as the run's own collections now decide who
    // moves.
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    EXPECT_EQ(host().buddyMood(QStringLiteral("c1"), true), Mood::AutopilotStatic);
    EXPECT_EQ(host().buddyMood(QStringLiteral("c2"), true), Mood::Autopilot);
    // With no collection given, the mascot moves for the run as a whole; the same call without a
    // run and with false gave the plain mood.
    EXPECT_EQ(host().buddyMood(QString(), true), Mood::Autopilot);
}

} // namespace
} // namespace pellum::test
