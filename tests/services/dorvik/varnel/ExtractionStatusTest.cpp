// The extraction-status tool over a fake source: runs, one run, chats with their gaps and
// late arrivals, the review backlog and the background agent, with the exact texts.
#include "services/dorvik/varnel/VarnelExtractionStatus.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/dorvik/varnel/FakeStatusSource.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace extraction_status_test {

using ::pellum::test::await;
using namespace extraction;

// Reads the date as local time and turns it into epoch milliseconds. Noon is the default hour,
// which keeps the instant well away from midnight, so the day written here is the day the expected
// texts show. Tests pass another hour when two runs on one day must differ.
utils::Instant at(int year, int month, int day, int hour = 12)
{
    const QDateTime local(QDate(year, month, day), QTime(hour, 0));
    return utils::Instant(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// Fixed at noon on 10 March 2025, the same moment the fake source gives from now(), so runs,
// agents and the tool agree on what the present is.
const WallClock kClock = [] { return at(2025, 3, 10); };

// Each run carries 3 drafts and 2 chunks, which is where the recurring "3 draft(s) from 2
// stretch(es)" comes from; changing either number breaks most of the expected texts. The pointer
// is to a mutable run, so a test can still set an error or an update count after building it.
ExtractionRunPtr run(const char* uid, utils::Instant started, ExtractionRunStatus status,
                     ExtractionTrigger trigger = ExtractionTrigger::scheduled, Json collections = Json::array())
{
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org");
    make.uid = QString::fromLatin1(uid);
    make.startedAt = started;
    make.status = status;
    make.triggerSource = trigger;
    make.collections = std::move(collections);
    make.draftsCreated = 3;
    make.chunksDone = 2;
    return std::make_shared<ExtractionRun>(make, kClock);
}

// A stretch of one chat read for one collection. The processing time is the same for every row and
// shows up as "last gone through on 2025-03-09".
ExtractionCoverage row(const char* room, const char* collection, utils::Instant from, utils::Instant to,
                       ExtractionCoverageStatus status = ExtractionCoverageStatus::done)
{
    ExtractionCoverage::Make make;
    make.organisation = QStringLiteral("org");
    make.roomId = QString::fromLatin1(room);
    make.collection = QString::fromLatin1(collection);
    make.fromTs = from;
    make.toTs = to;
    make.status = status;
    make.processedAt = at(2025, 3, 9);
    return ExtractionCoverage(make);
}

class ExtractionStatusTest : public ::testing::Test
{
protected:
    // Builds the tool afresh over the shared source on each call, so a test may change the source
    // between two questions. The arguments are parsed as JSON and the answer is awaited, and an
    // exception from the handler passes through to the caller, which the validation checks rely
    // on.
    std::string ask(const char* arguments)
    {
        const DorvikLlmTool tool = ExtractionStatusTool::asTool(source, "extraction_status");
        return await(tool.handler()("call", Json::parse(arguments), {}, nullptr)).text;
    }

    std::shared_ptr<FakeStatusSource> source = std::make_shared<FakeStatusSource>();
};

TEST_F(ExtractionStatusTest, RecentRunsWithTheLimitRules)
{
    EXPECT_EQ(ask("{}"), "No extraction has been run for this organisation yet.");
    // Runs are added oldest first, one a day from 1 to 25 January, so an answer that begins with
    // the 25th shows that the tool puts the newest first itself.
    for (int i = 1; i <= 25; ++i)
        source->m_runs.push_back(run(("r" + std::to_string(i)).c_str(), at(2025, 1, i), ExtractionRunStatus::done));
    const auto lines = [&](const char* args) {
        const std::string text = ask(args);
        // Every run takes one line. With limit 1 the text holds three newlines: after the heading,
        // after the run, and the blank line before the closing paragraph; 3 - 2 leaves 1 run.
        return std::count(text.begin(), text.end(), '\n') - 2; // the heading and the closing blank line
    };
    // No limit, a zero limit and a fractional one all fall back to 5, while 50 is cut down to 20.
    // An unknown "about" is answered as "runs" and still honours its limit.
    EXPECT_EQ(lines("{}"), 5);
    EXPECT_EQ(lines(R"({"about":"runs","limit":0})"), 5);
    EXPECT_EQ(lines(R"({"about":"runs","limit":50})"), 20);
    EXPECT_EQ(lines(R"({"about":"runs","limit":2.5})"), 5);
    EXPECT_EQ(lines(R"({"about":"whatever","limit":3})"), 3);
    const std::string text = ask(R"({"limit":1})");
    EXPECT_EQ(text, "The most recent extraction runs, newest first:\n"
                    "- Started 2025-01-25 on a schedule: finished, 3 draft(s) from 2 stretch(es).\n"
                    "\nThese say what was read and what it drafted. They do not say whether anything was missed.");
}

TEST_F(ExtractionStatusTest, OneSentencePerRun)
{
    // Pairs a run with its whole sentence. describeRun needs no source, so these cases skip the
    // tool call and its heading.
    struct Case
    {
        ExtractionRunPtr run;
        const char* expected;
    };
    auto failed = run("f", at(2025, 2, 1), ExtractionRunStatus::failed, ExtractionTrigger::manual);
    auto failedWithError = run("g", at(2025, 2, 1), ExtractionRunStatus::failed);
    // The error is set on the finished run and appears in brackets after "failed"; the run without
    // one gets no brackets.
    failedWithError->setError(QStringLiteral("offline"));
    // A manual and an agent trigger both read as "on the user's request". Collection entries
    // without a text name are passed over: of the four in the running case, the uid-only one and
    // the one named 7 drop out, leaving "Invoices and Leads". When no entry has a name, as in the
    // partial case, the "for ..." part is left out altogether.
    const Case cases[] = {
        {failed, "Started 2025-02-01 on the user's request: failed, 3 draft(s) from 2 stretch(es)."},
        {failedWithError, "Started 2025-02-01 on a schedule: failed (offline), 3 draft(s) from 2 stretch(es)."},
        {run("n", at(2025, 2, 1), ExtractionRunStatus::running, ExtractionTrigger::agent,
             Json::parse(R"([{"name":"Invoices"},{"uid":"x"},{"name":7},{"name":"Leads"}])")),
         "Started 2025-02-01 on the user's request for Invoices and Leads: still going, 3 draft(s) from 2 stretch(es)."},
        {run("p", at(2025, 2, 1), ExtractionRunStatus::partial, ExtractionTrigger::scheduled,
             Json::parse(R"([{"uid":"x"}])")),
         "Started 2025-02-01 on a schedule: stopped part way, 3 draft(s) from 2 stretch(es)."},
        {run("c", at(2025, 2, 1), ExtractionRunStatus::cancelled), "Started 2025-02-01 on a schedule: cancelled, 3 draft(s) from 2 stretch(es)."},
        {run("a", at(2025, 2, 1), ExtractionRunStatus::awaitingConsent),
         "Started 2025-02-01 on a schedule: paused after 0 step(s), waiting on the user, 3 draft(s) from 2 stretch(es)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractionStatusTool::describeRun(*c.run).toStdString(), c.expected);
}

TEST_F(ExtractionStatusTest, OneRunInDetail)
{
    // A missing or blank run_id is a mistake in the arguments and throws, whereas a well-formed id
    // that matches no run gets an ordinary answer.
    EXPECT_THROW(ask(R"({"about":"run"})"), ToolValidationException);
    EXPECT_THROW(ask(R"({"about":"run","run_id":"  "})"), ToolValidationException);
    EXPECT_EQ(ask(R"({"about":"run","run_id":"nope"})"), "There is no extraction run with id `nope`.");
    source->m_runs.push_back(run("r1", at(2025, 3, 1), ExtractionRunStatus::done));
    // In order: 4 records from the run, 1 of them still waiting for review, and 2 changes proposed
    // to saved records.
    source->m_output = {4, 1, 2};
    EXPECT_EQ(ask(R"({"about":"run","run_id":"r1"})"),
              "Started 2025-03-01 on a schedule: finished, 3 draft(s) from 2 stretch(es).\n"
              "It recorded no coverage — either it worked on messages the user picked out, which belong to no chat "
              "range, or it did not finish a chunk.\n\n"
              "4 record(s) came out of it, 1 still waiting on the user's review, 2 change(s) proposed to records "
              "already saved.");
    // One row falls in !a and eleven in !b, hence 2 chats and 12 stretches. The fake knows a name
    // for !a alone, so !b is shown by its id, and the second row is marked failed to check its
    // "not counted as read" note.
    for (int i = 0; i < 12; ++i)
        source->m_rows.push_back(row(i == 0 ? "!a" : "!b", "c1", at(2025, 2, 1), at(2025, 2, 2),
                                     i == 1 ? ExtractionCoverageStatus::failed : ExtractionCoverageStatus::done));
    const std::string text = ask(R"({"about":"run","run_id":"r1"})");
    EXPECT_NE(text.find("It covered 2 chat(s), in 12 stretch(es).\n- Brokers: 2025-02-01 to 2025-02-02\n"
                        "- !b: 2025-02-01 to 2025-02-02 (failed — not counted as read)\n"),
              std::string::npos)
        << text;
    // Counts the bullets by the newline before each one, moving one character past every hit so
    // the search advances. Inside this loop `at` is a text position and hides the date helper.
    std::size_t listed = 0;
    for (std::size_t at = text.find("\n- "); at != std::string::npos; at = text.find("\n- ", at + 1))
        ++listed;
    EXPECT_EQ(listed, 10u) << "ten of the twelve rows are listed";
}

TEST_F(ExtractionStatusTest, ChatsWithGapsLateArrivalsAndDeletedCollections)
{
    // With no rows, the wording follows the question: no chats given, one chat, or several. For
    // the last, the first 34 characters are enough to tell "those chats" from "that chat".
    EXPECT_EQ(ask(R"({"about":"chats"})"), "None of those collections have been filled from any chat yet.");
    EXPECT_EQ(ask(R"({"about":"chats","room_ids":["!a"]})"),
              "Nothing has been read in that chat for those collections yet. Every message in it is still unread as "
              "far as extraction is concerned.");
    EXPECT_EQ(ask(R"({"about":"chats","room_ids":["!a","!b"]})").substr(0, 34), "Nothing has been read in those cha");

    // The second row starts 1 ms after the first one ends, which counts as continuous, so nothing
    // is reported around 5 January. The third starts ten days after the second ends and gives the
    // one gap, 10 to 20 January. The row for "gone" names a collection the source does not list
    // and has only failed, so it is worded as deleted and as never read.
    const utils::Instant end1 = at(2025, 1, 5);
    source->m_rows = {
        row("!a", "c1", at(2025, 1, 1), end1),
        row("!a", "c1", end1 + std::chrono::milliseconds(1), at(2025, 1, 10)), // touches: no gap
        row("!a", "c1", at(2025, 1, 20), at(2025, 1, 25)),                     // a gap from the 10th to the 20th
        row("!b", "gone", at(2025, 1, 1), at(2025, 1, 2), ExtractionCoverageStatus::failed),
    };
    source->lateArrivals = true;
    EXPECT_EQ(ask(R"({"about":"chats"})"),
              "- Brokers / Invoices: read from 2025-01-01 to 2025-01-25, last gone through on 2025-03-09.\n"
              "  - Not read between 2025-01-10 and 2025-01-20.\n"
              "  - Messages have arrived in already-read stretches since they were read — backfilled history. Asking "
              "again would pick those up.\n"
              "- !b / a deleted collection: attempted but nothing was recorded as read.\n"
              "\nThis is what was read, not what was found: a stretch gone through for a collection may still hold "
              "something the agent did not draft.");

    // A gap is reported only if the source says messages lie in it; with none there, the same rows
    // give no gap line.
    source->gapsHoldMessages = false;
    source->lateArrivals = false;
    EXPECT_EQ(ask(R"({"about":"chats"})").find("Not read between"), std::string::npos) << "an empty gap is not reported";
    // Both lookups now fail, and they fall opposite ways. gapsHoldMessages is still false, so the
    // gap line returns because of the failure alone: an unchecked gap is reported as unread, while
    // an unchecked late arrival is not claimed.
    source->failLookups = true;
    const std::string failed = ask(R"({"about":"chats"})");
    EXPECT_NE(failed.find("Not read between"), std::string::npos) << "a gap that cannot be checked is kept";
    EXPECT_EQ(failed.find("backfilled"), std::string::npos) << "a failed late-arrival lookup counts as none";
}

TEST_F(ExtractionStatusTest, CollectionNamesThatMatchNothingAreNamedAndTheExistingOnesListed)
{
    // The fake hands back this row whichever collections are asked for, so which ones the tool
    // chose has to be read from the uids it recorded.
    source->m_rows = {row("!a", "c1", at(2025, 1, 1), at(2025, 1, 2))};
    EXPECT_EQ(ask(R"({"about":"chats","collections":["Receipts"]})"),
              "There is no collection named `Receipts`. The existing collections are: Invoices, Leads.");
    // Names that match nothing next to one that does are ignored.
    ask(R"({"about":"chats","collections":[" Leads ","Receipts",""]})");
    // " Leads " is trimmed before matching and becomes c2; the unknown and the empty name add
    // nothing to the lookup.
    EXPECT_EQ(source->lastCollectionUids, std::vector<QString>{"c2"});
}

TEST_F(ExtractionStatusTest, RoomIdsAreKeptToTheUsersChatsAndUnknownOnesNamed)
{
    // Ids are checked against the source's visible rooms, !a and !b. When none of those asked for
    // is visible, the answer is just the refusal.
    EXPECT_EQ(ask(R"({"about":"chats","room_ids":["!zz"]})"), "The chat id `!zz` is not among the user's chats.");
    EXPECT_TRUE(source->lastRoomIds.empty()) << "nothing was read for an unknown chat";
    // With a mix, the unknown ids are named in a first paragraph, ended by a blank line, and the
    // report goes on for the known chat alone.
    const std::string text = ask(R"({"about":"chats","room_ids":["!a","!x","!y"]})");
    EXPECT_EQ(text.substr(0, text.find("\n\n")), "The chat ids `!x`, `!y` are not among the user's chats.");
    EXPECT_EQ(source->lastRoomIds, std::vector<QString>{"!a"});
}

TEST_F(ExtractionStatusTest, TheReviewBacklog)
{
    EXPECT_EQ(ask(R"({"about":"drafts"})"),
              "Nothing is waiting on the user's review: every record extraction drafted for them has been accepted or "
              "declined, and no suggested update is open.");
    // The counts are totals that already include suggested updates, and updates are capped at the
    // total. Invoices has 3 waiting and 5 changes, giving 3 updates and no drafts; Leads has 4 and
    // 1 change, giving 3 drafts and 1 update. The total is 3 + 4 + 1 = 8; the collection with 0
    // gets no line, and the uid with no known collection is still counted.
    source->counts = {{"c1", 3}, {"c2", 4}, {"lost", 1}, {"c3", 0}};
    source->changes = {{"c1"}, {"c1"}, {"c1"}, {"c1"}, {"c1"}, {"c2"}};
    EXPECT_EQ(ask(R"({"about":"drafts"})"),
              "8 item(s) are waiting on the user's review:\n"
              "- 1 drafted record(s) in an unknown collection\n"
              "- 3 suggested update(s) to saved records in Invoices\n"
              "- 3 drafted record(s) and 1 suggested update(s) to saved records in Leads\n"
              "Only the user's own drafts count: another member's drafts are visible to that member alone.");
}

// Every watch names the same two chats, which the rule turns into 2 picked, 2 left out, or all.
// The start date shows in the text when catchUp is 0; otherwise the number of past messages is
// given instead.
ExtractionWatch watch(const char* collection, ExtractionWatchRule rule, int catchUp, bool autoAccept, bool active = true)
{
    ExtractionWatch::Make make;
    make.collection = QString::fromLatin1(collection);
    make.rule = rule;
    make.roomIds = {QStringLiteral("!a"), QStringLiteral("!b")};
    make.startFrom = at(2025, 2, 1);
    make.catchUp = catchUp;
    make.autoAccept = autoAccept;
    make.active = active;
    return ExtractionWatch(make);
}

TEST_F(ExtractionStatusTest, TheBackgroundAgent)
{
    // Ends each full answer about the agent, whether or not one has been set up, so it is written
    // once and appended to the expected texts.
    const std::string change = "Change which collections are organised automatically, and how often, with "
                               "set_keep_up_to_date; the [Organised automatically](app:keep-up-to-date) page shows it all.";
    EXPECT_EQ(ask(R"({"about":"agent"})"),
              "The user has never set up a background agent, so nothing runs on a schedule — extraction only happens "
              "when they ask. " + change);

    ExtractionAgent::Make make;
    make.enabled = true;
    make.cadence = ExtractionCadence::every1Hour;
    // The three differ in rule, starting point and review setting. The last is inactive and must
    // not appear under "It fills", and the second points to a collection the source no longer
    // lists.
    make.collections = {watch("c1", ExtractionWatchRule::selected, 50, false),
                        watch("gone", ExtractionWatchRule::except, 0, true),
                        watch("c2", ExtractionWatchRule::all, 0, false, false)};
    make.lastRunAt = at(2025, 3, 9);
    make.nextRunAt = at(2025, 3, 11);
    source->agent = ExtractionAgent(QStringLiteral("org"), QStringLiteral("me"), make, kClock);
    source->state = VarnelSchedulerState::waitingForChats;
    auto mine = run("b1", at(2025, 3, 9), ExtractionRunStatus::done);
    // Both runs start later on 9 March than b1, yet neither may be reported as the agent's last:
    // one was asked for through a conversation trigger rather than the schedule, and the other is
    // still running.
    source->m_runs = {run("asked", at(2025, 3, 9, 15), ExtractionRunStatus::done, ExtractionTrigger::agent),
                      run("going", at(2025, 3, 9, 16), ExtractionRunStatus::running), mine};
    // The source shares this pointer, so the change reaches the run already in its list. All three
    // runs have 3 drafts, so the update count is what shows that the answer was taken from this
    // one.
    mine->setDraftsUpdated(1);
    EXPECT_EQ(ask(R"({"about":"agent"})"),
              "The user's background agent is on, running at most every hour.\n"
              "It fills:\n"
              "- Invoices, from 2 chat(s) the user picked, starting each chat from its last 50 messages, then reading "
              "every new one, leaving its drafts for the user to review.\n"
              "- a deleted collection, from every chat except the 2 the user left out, reading new messages from "
              "2025-02-01 on, saving what it drafts without review.\n"
              "It last went through the user's chats on 2025-03-09.\n"
              "That run drafted 3 new record(s) and 1 update(s).\n"
              "It is next due on 2025-03-11.\n"
              "It is waiting for this device's chats to finish syncing.\n"
              "It only runs while one of the user's devices has the app open — if none is, nothing runs until one is.\n"
              + change);

    // The last and next run times stay set in make, so their absence below comes from the agent
    // being off. The list of what it fills is still given.
    make.enabled = false;
    make.cadence = ExtractionCadence::every3Hours;
    source->agent = ExtractionAgent(QStringLiteral("org"), QStringLiteral("me"), make, kClock);
    const std::string off = ask(R"({"about":"agent"})");
    EXPECT_EQ(off.substr(0, off.find('\n')), "The user's background agent is switched off, so nothing runs on a schedule.");
    EXPECT_EQ(off.find("It last went"), std::string::npos);
    EXPECT_EQ(off.find("due"), std::string::npos);
    EXPECT_NE(off.find("It fills:\n- Invoices"), std::string::npos);
}

TEST_F(ExtractionStatusTest, TheCadenceIsWrittenByOneFunction)
{
    // One hour is written without its number, which lets the result follow "at most" in the
    // agent's answer.
    EXPECT_EQ(ExtractionStatusTool::everyHours(ExtractionCadence::every1Hour), QStringLiteral("every hour"));
    EXPECT_EQ(ExtractionStatusTool::everyHours(ExtractionCadence::every3Hours), QStringLiteral("every 3 hours"));
    EXPECT_EQ(ExtractionStatusTool::everyHours(ExtractionCadence::every24Hours), QStringLiteral("every 24 hours"));
}

} // namespace extraction_status_test
} // namespace pellum::dorvik::varnel::test
