// The autopilot's analytics events: the keys of a completed run in order, repeated
// scheduled skips sent once, switching on and off with the drafts the runs since made
// counted from collection_records of a temporary app.sqlite, and a setting changed.
#include "services/extraction/scheduler/AutopilotEvents.h"

#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/support/AnalyticsChecks.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using extraction::AutopilotEvents;
using extraction::AutopilotRunCompleted;
using extraction::AutopilotRunSkipped;
using extraction::Json;
using database::Value;

// A fixed time of 20,000 whole days after the clock's epoch. Ages and overdue times are computed
// from it, so their expected values can be exact.
const utils::Instant kNow = utils::Instant(std::chrono::hours(24 * 20000));

// Comparing this list checks the order as well as the names. That needs a JSON type that keeps
// insertion order: the default nlohmann type sorts its keys, and the expected lists here are not
// sorted.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// The ports read the fixture's fields when they are called, not when they are set up. A test can
// therefore fill the runs, agent, pending and oldest fields at any point before it raises an
// event.
class AutopilotEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The connection is opened with the application's own database options. The tests insert
        // into collection_records without creating it, so the tables come from there.
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        extraction::AutopilotEventPorts p;
        // Keeps each event twice, as typed properties and as parsed JSON. The typed form is stored
        // first, so a test that has waited for an entry in sent finds the matching one in typed.
        p.track = [this](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
            typed.push_back({event, properties});
            sent.emplace_back(analytics::wireName(event).toStdString(), Json::parse(properties.toJson().toStdString()));
        };
        p.agent = [this] { return agent; };
        p.runs = [this] { return runs; };
        // Counts the query before passing it on to the real database, so a test can show that no
        // query was made at all.
        p.select = [this](std::string sql, std::vector<Value> args) {
            ++selects;
            return app->select(std::move(sql), std::move(args));
        };
        p.waiting = [this] { return std::pair(pending, oldest); };
        p.now = [] { return kNow; };
        events = std::make_unique<AutopilotEvents>(std::move(p));
    }

    // Waits for the statement to finish, so the rows are in place, or the tables gone, before the
    // next line raises an event.
    void exec(const std::string& sql, std::vector<Value> args = {}) { await(app->execute(sql, std::move(args))); }

    // Takes the run before the reviewed flag, while the table lists reviewed before run; the
    // values below follow the table. The deleted flag becomes any time that is not null, or null
    // for a record that still exists.
    void record(const char* uid, const char* run, bool reviewed, bool deleted, const char* collection = "c-1")
    {
        exec("INSERT INTO collection_records (uid, organisation, collection, created_at, reviewed, run, deleted_on) "
             "VALUES (?, 'org-1', ?, 0, ?, ?, ?)",
             {Value(uid), Value(collection), Value(reviewed), Value(run), deleted ? Value(std::int64_t(5)) : Value()});
    }

    // A run with a conversation counts as the assistant's and not as the autopilot's; leave it out
    // for a scheduled run.
    extraction::ExtractionRun run(const char* uid, utils::Instant startedAt, std::vector<std::string> collections,
                                  std::optional<QString> conversation = std::nullopt)
    {
        extraction::ExtractionRunMake make;
        make.organisation = QStringLiteral("org-1");
        make.uid = QString::fromLatin1(uid);
        make.startedAt = startedAt;
        make.dorvikRoomId = conversation;
        for (const std::string& collection : collections)
            make.collections.push_back(Json{{"uid", collection}});
        return extraction::ExtractionRun(make, [] { return kNow; });
    }

    // Members are destroyed in reverse order, so events goes first, then this hold on the
    // connection, and the directory last. Declared after the connection, the directory would be
    // removed while the database could still be open in it.
    QTemporaryDir dir;
    std::shared_ptr<database::Connection> app;
    std::unique_ptr<AutopilotEvents> events;
    //! The events as sent, and as JSON objects (absent values null) for reading.
    std::vector<test::TrackedEvent> typed;
    std::vector<std::pair<std::string, Json>> sent;
    std::vector<extraction::ExtractionRun> runs;
    std::optional<extraction::ExtractionAgent> agent;
    // The number of queries made through the select port. Statements run with exec bypass it and
    // are not counted.
    int selects = 0;
    int pending = 0;
    // Empty means that no draft is waiting, in line with a pending count of 0.
    std::optional<utils::Instant> oldest;
};

TEST_F(AutopilotEventsTest, ACompletedRunSendsItsKeysInOrderWithEveryCommitCount)
{
    // Sets no commit counts, so the zeros below show that missing counts are sent as 0 and not
    // left out.
    AutopilotRunCompleted completed;
    completed.duration = std::chrono::milliseconds(1234);
    completed.outcome = QStringLiteral("no_chats");
    completed.runUid = QStringLiteral("run-1");
    completed.wakeReason = QStringLiteral("timer");
    // The run's own properties come after the fixed keys, in the order given here.
    completed.properties = std::make_shared<const Json>(Json{{"chats", 3}, {"steps", 2}});
    events->runCompleted(completed);

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "autopilot_run_completed");
    const Json& p = sent[0].second;
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{"$ai_session_id", "extraction_run_id", "outcome", "trigger", "wake_reason",
                                                   "duration_ms", "commit_created", "commit_auto_accepted", "commit_amended",
                                                   "commit_changes", "commit_skipped", "chats", "steps"}));
    // The run's uid also serves as the session id of the event.
    EXPECT_EQ(p["$ai_session_id"], "run-1");
    EXPECT_EQ(p["trigger"], "scheduled");
    EXPECT_EQ(p["duration_ms"], 1234);
    for (const char* key : {"commit_created", "commit_auto_accepted", "commit_amended", "commit_changes", "commit_skipped"})
        EXPECT_EQ(p[key], 0) << key;
}

TEST_F(AutopilotEventsTest, AScheduledSkipForTheSameReasonIsSentOnceUntilTheReasonChangesOrARunCompletes)
{
    // In order: the first offline skip is sent and two repeats are held back; one by hand is sent
    // although the reason is the same; deferred is a new reason; offline then differs from
    // deferred and is sent again, and its repeat is held back.
    const struct
    {
        const char* reason;
        bool manual;
        bool sentNow;
    } steps[] = {
        {"offline", false, true},  {"offline", false, false}, {"offline", false, false},
        {"offline", true, true},   {"deferred", false, true}, {"offline", false, true},
        {"offline", false, false},
    };
    for (const auto& step : steps) {
        // Taken anew for each step, so the difference is the number of events from this step
        // alone: 1 or 0.
        const std::size_t before = sent.size();
        events->runSkipped(AutopilotRunSkipped{QString::fromLatin1(step.reason), step.manual, std::nullopt});
        EXPECT_EQ(sent.size() - before, step.sentNow ? 1u : 0u) << step.reason << (step.manual ? " by hand" : "");
    }
    // The last scheduled reason was offline, so without the completed run in between the next
    // offline skip would be held back.
    events->runCompleted(AutopilotRunCompleted{});
    const std::size_t before = sent.size();
    events->runSkipped(AutopilotRunSkipped{QStringLiteral("offline"), false, std::nullopt});
    EXPECT_EQ(sent.size(), before + 1) << "a completed run forgets the last reason";
}

TEST_F(AutopilotEventsTest, ASkipCarriesWhatWaitsOnReview)
{
    pending = 4;
    // 150 minutes are two and a half hours, and the age is cut down to 2, not rounded up.
    oldest = kNow - std::chrono::minutes(150);
    events->runSkipped(AutopilotRunSkipped{QStringLiteral("chats_loading"), true, std::nullopt});
    ASSERT_EQ(sent.size(), 1u);
    const Json& p = sent[0].second;
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{"reason", "trigger", "pending_drafts", "oldest_draft_age_h", "overdue_h"}));
    EXPECT_EQ(p["trigger"], "manual");
    EXPECT_EQ(p["pending_drafts"], 4);
    EXPECT_EQ(p["oldest_draft_age_h"], 2) << "whole hours";
    // The key is still sent, with null as its value, so the key list is the same whether or not
    // the overdue time is known.
    EXPECT_TRUE(p["overdue_h"].is_null()) << "no agent given";
}

TEST_F(AutopilotEventsTest, SwitchingOffWithoutASwitchOnTimeCountsNothingAndReadsNothing)
{
    // This run covers c-1 and would count if a switch-on time were known. It makes the zeros below
    // meaningful.
    runs = {run("r-1", kNow - std::chrono::hours(1), {"c-1"})};
    events->disabled(QStringLiteral("c-1"), std::nullopt);
    // The event may arrive later than the call, since counting drafts can involve a query, so the
    // test waits here instead of reading sent at once.
    ASSERT_TRUE(spinUntil([&] { return !sent.empty(); }));
    EXPECT_EQ(selects, 0);
    const Json& p = sent[0].second;
    EXPECT_EQ(sent[0].first, "autopilot_disabled");
    EXPECT_EQ(p["runs_since_on"], 0);
    EXPECT_EQ(p["drafts_since_on"], 0);
    EXPECT_TRUE(p["minutes_since_on"].is_null());
}

TEST_F(AutopilotEventsTest, SwitchingOffCountsTheDraftsOfTheAutopilotsRunsSinceItWasOn)
{
    // The records alone, without the workspace, collections and runs they refer to.
    exec("PRAGMA foreign_keys = OFF");
    // Rows a and b make 2 accepted and c makes 1 pending, which gives 3 drafts. The others drop
    // out for one reason each: d was deleted unreviewed, e and f belong to runs that do not count,
    // and g is in another collection.
    record("a", "r-1", true, false);   // accepted
    record("b", "r-1", true, true);    // accepted, deleted since: still counted
    record("c", "r-1", false, false);  // pending
    record("d", "r-1", false, true);   // a declined draft: not counted
    record("e", "r-old", false, false); // a run from before the switch-on
    record("f", "r-ai", false, false);  // the assistant's run
    record("g", "r-1", false, false, "c-2");
    // The switch-on lies 90 minutes back, which is also the expected number of minutes since on.
    const utils::Instant on = kNow - std::chrono::minutes(90);
    // r-1 is the one run that counts. r-old started an hour before the switch-on, r-ai carries a
    // conversation, and r-other did not cover c-1.
    runs = {run("r-1", kNow - std::chrono::hours(1), {"c-1", "c-2"}), run("r-old", on - std::chrono::hours(1), {"c-1"}),
            run("r-ai", kNow - std::chrono::minutes(30), {"c-1"}, QStringLiteral("!conversation")),
            run("r-other", kNow - std::chrono::minutes(20), {"c-2"})};
    events->disabled(QStringLiteral("c-1"), on);
    ASSERT_TRUE(spinUntil([&] { return !sent.empty(); }));
    const Json& p = sent[0].second;
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{"collection_id", "entry_point", "minutes_since_on", "runs_since_on",
                                                   "drafts_since_on", "accepted_since_on", "pending_since_on"}));
    EXPECT_EQ(p["minutes_since_on"], 90);
    EXPECT_EQ(p["runs_since_on"], 1);
    EXPECT_EQ(p["accepted_since_on"], 2);
    EXPECT_EQ(p["pending_since_on"], 1);
    EXPECT_EQ(p["drafts_since_on"], 3);
}

TEST_F(AutopilotEventsTest, AFailedCountLeavesTheDraftKeysOutAndIsLogged)
{
    // Has to exist before the event is raised, or the logged failure would be missed.
    LogCapture log;
    exec("DROP TABLE collection_record_field_values");
    // Without this table the query for the drafts fails. The runs come from a port and not from
    // the database, so their count of 1 is still sent.
    exec("DROP TABLE collection_records");
    runs = {run("r-1", kNow - std::chrono::hours(1), {"c-1"})};
    events->disabled(QStringLiteral("c-1"), kNow - std::chrono::hours(2));
    ASSERT_TRUE(spinUntil([&] { return !sent.empty(); }));
    const Json& p = sent[0].second;
    EXPECT_EQ(p["runs_since_on"], 1);
    // The keys are missing rather than 0, so a failed count cannot be mistaken for a watch without
    // drafts.
    EXPECT_FALSE(p.contains("drafts_since_on"));
    EXPECT_FALSE(p.contains("accepted_since_on"));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("AutopilotAnalytics: counting records by run failed")));
}

TEST_F(AutopilotEventsTest, TurningAutomaticApprovalOnIsRememberedOnce)
{
    // Three changes, of which just the first turns approval on and carries the set-once time.
    // Turning it off does not, nor does a change of another setting, whose old and new values are
    // sent as numbers.
    events->updated({QStringLiteral("settings"), QStringLiteral("c-1"), QStringLiteral("auto_approval"), false, true});
    events->updated({QStringLiteral("settings"), QStringLiteral("c-1"), QStringLiteral("auto_approval"), true, false});
    events->updated({QStringLiteral("settings"), QStringLiteral("c-1"), QStringLiteral("catch_up"), 7, 30});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(keysOf(sent[0].second),
              (std::vector<std::string>{"setting", "from", "to", "collection_id", "entry_point", "$set_once"}));
    EXPECT_EQ(sent[0].second["to"], true);
    EXPECT_TRUE(sent[0].second["$set_once"].contains("first_auto_approval_at"));
    EXPECT_FALSE(sent[1].second.contains("$set_once"));
    EXPECT_EQ(sent[2].second["from"], 7);
    EXPECT_EQ(sent[2].second["to"], 30);
}

TEST_F(AutopilotEventsTest, SwitchingOnDescribesTheWatchAndTheAgent)
{
    extraction::ExtractionAgent::Make make;
    make.cadence = extraction::ExtractionCadence::every6Hours;
    // 200 minutes late is 3 hours and 20 minutes, which the skip at the end reports as 3 whole
    // hours.
    make.nextRunAt = kNow - std::chrono::minutes(200);
    // Leaves the active flag alone. c-1 and c-3 are still counted as enabled below, so a new Make
    // is active unless told otherwise.
    const auto watch = [](const char* collection) {
        extraction::ExtractionWatch::Make made;
        made.collection = QString::fromLatin1(collection);
        return made;
    };
    extraction::ExtractionWatch::Make watched = watch("c-1");
    watched.rule = extraction::ExtractionWatchRule::selected;
    watched.autoAccept = true;
    // The paused watch makes the enabled count 2 and not 3.
    extraction::ExtractionWatch::Make paused = watch("c-2");
    paused.active = false;
    make.collections = {extraction::ExtractionWatch(watched), extraction::ExtractionWatch(paused),
                        extraction::ExtractionWatch(watch("c-3"))};
    // Set after the events object was built; the agent port reads the field when the event is
    // raised, so this still takes effect.
    agent = extraction::ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("user-1"), make, [] { return kNow; });

    events->enabled(QStringLiteral("c-1"), QStringLiteral("setup_dialog"));
    ASSERT_EQ(sent.size(), 1u);
    const Json& p = sent[0].second;
    EXPECT_EQ(sent[0].first, "autopilot_enabled");
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{"collection_id", "entry_point", "chats_rule", "cadence_hours",
                                                   "auto_approval", "enabled_collection_count", "reads", "$set_once"}));
    EXPECT_EQ(p["chats_rule"], "selected");
    EXPECT_EQ(p["cadence_hours"], 6);
    EXPECT_EQ(p["auto_approval"], true);
    EXPECT_EQ(p["enabled_collection_count"], 2);
    EXPECT_EQ(p["$set_once"]["first_autopilot_on_at"], utils::isoTimeText(kNow));
    EXPECT_EQ(test::setOnceTime(typed[0].properties, QStringLiteral("first_autopilot_on_at")),
              QString::fromStdString(utils::isoTimeText(kNow)));
    // The typed properties keep a real boolean and number, besides what the JSON text shows.
    EXPECT_EQ(typed[0].properties.value(QStringLiteral("auto_approval")), true);
    EXPECT_EQ(typed[0].properties.value(QStringLiteral("cadence_hours")), 6);

    // A scheduled skip of a known agent tells how long its run is overdue.
    events->runSkipped(AutopilotRunSkipped{QStringLiteral("offline"), false, QStringLiteral("agent-1")});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second["overdue_h"], 3);
}

TEST_F(AutopilotEventsTest, ARunRequestedByHandNamesWhereFrom)
{
    events->runRequested(QStringLiteral("status_card"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "autopilot_run_requested");
    // Compares the whole object, so an additional key would fail the test too.
    EXPECT_EQ(sent[0].second, (Json{{"trigger", "manual"}, {"from", "status_card"}}));
}

TEST_F(AutopilotEventsTest, ThePageAndItsDetailsSeenNameWhereFromAndWhatWasShown)
{
    events->tabViewed(QStringLiteral("notification"), QStringLiteral("drafts"));
    events->detailsOpened(QStringLiteral("list_header"), QStringLiteral("offline"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "autopilot_tab_viewed");
    // Compares the text itself, which fixes key order and nesting. The entry point appears twice,
    // once for this view and once as the way the autopilot was first discovered.
    EXPECT_EQ(sent[0].second.dump(),
              R"({"entry_point":"notification","tab":"drafts","$set_once":{"autopilot_discovered_via":"notification"}})");
    EXPECT_EQ(sent[1].first, "autopilot_details_opened");
    // Opening the details has no set-once part, unlike viewing the tab.
    EXPECT_EQ(sent[1].second, (Json{{"surface", "list_header"}, {"state_shown", "offline"}}));
}

} // namespace
} // namespace pellum::test
