/*
 * Checks ExtractionRun as a value: built from a make and a clock, read from a backend row, changed
 * by its setters, compared, and written back with toRemoteJson. Most cases start from backendRow,
 * which supplies the required keys so that a test states just the key it varies; freshMake feeds
 * the comparison with the golden file. Time comes from a movable fake clock or from fixed
 * instants, so expected stamps can be written out exactly. The tests share no state and can run in
 * whatever order.
 */
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/extraction/ExtractionTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::extraction {
namespace {

using test::iso;
using namespace std::chrono_literals;

//! A backend row with the keys fromJson requires, plus \a extra.
Json backendRow(const Json& extra = Json::object())
{
    // These four keys are the required ones: RejectsRowsItCannotRead erases each in turn and
    // expects a FormatError. The start carries microseconds and a +00:00 offset so that a test can
    // check that neither is lost in reading.
    Json row = {{"uid", "run-1"},
                {"organisation", "org-1"},
                {"started_at", "2026-03-01T09:00:00.123456+00:00"},
                {"created_at", "2026-03-01T09:00:01+00:00"}};
    // Assigning by key lets extra replace a required value as well as add one, for example {"uid",
    // 7} or a null id. It cannot take a key away, so tests for a missing key call erase on the
    // result.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

ExtractionRunMake freshMake()
{
    // The uid is fixed because a generated one would differ on each run and could not match the
    // golden file. The start time is left unset, so it comes from the clock handed to the
    // constructor.
    ExtractionRunMake make;
    make.uid = QStringLiteral("9b1d2c3e-0000-4000-8000-000000000001");
    make.organisation = QStringLiteral("org-1");
    make.triggerSource = ExtractionTrigger::scheduled;
    make.wakeReason = ExtractionWakeReason::timer;
    make.device = QStringLiteral("DEVICE1");
    make.scope = {{"kind", "background"}, {"boundary", "2026-03-01T09:00:00.000Z"}, {"collections", 1},
                  {"rooms", 2},         {"windows", 3},                         {"auto_accept", false},
                  {"auto_accept_collections", Json::array()}};
    // The outer braces are the array and the next pair is its one element, an object built from
    // the three key and value pairs.
    make.collections = Json::array(
        {{{"uid", "c1"}, {"name", "Leads"}, {"media", {{"image", true}, {"audio", true}, {"pdf", true}}}}});
    return make;
}

TEST(ExtractionRun, AFreshRunSendsTheTwentySevenKeysInOrder)
{
    test::MovingWallClock clock(iso("2026-03-01T09:00:00.250Z"));
    // The clock stands still at .250, so the stamps taken here are the same on each run and can be
    // compared with a stored file.
    ExtractionRun run(freshMake(), clock.clock());
    run.setCreated(QStringLiteral("user-1"));
    const Json sent = run.toRemoteJson();
    EXPECT_EQ(sent.size(), 27u);
    // A run that has not been saved leaves these keys out altogether, while the three keys checked
    // next are sent with an explicit null. The difference matters to a receiver that treats an
    // absent key and a null one differently.
    for (const char* key : {"id", "heartbeat_at", "created_at", "updated_at"})
        EXPECT_FALSE(sent.contains(key)) << key;
    EXPECT_TRUE(sent["finished_at"].is_null());
    EXPECT_TRUE(sent["last_continued_at"].is_null());
    EXPECT_TRUE(sent["progress"].is_null());
    EXPECT_EQ(sent["summary"], Json::object());
    EXPECT_EQ(sent, test::golden("fresh_run.json", sent));
    // Position 0 is the opening brace, so finding the key at 1 proves that uid is written first.
    // This needs a Json type that keeps insertion order; a sorted one would put collections or
    // created_at ahead of it.
    EXPECT_EQ(sent.dump().find("\"uid\""), 1u);
}

TEST(ExtractionRun, DefaultsComeFromTheInjectedClock)
{
    test::MovingWallClock clock(iso("2026-03-01T09:00:00Z"));
    // Moving the clock before the run is built separates the current time from the clock's initial
    // value: 09:00:00 plus 1500 ms must give 09:00:01.500.
    clock.fake().advance(1500ms);
    ExtractionRunMake make;
    make.organisation = QStringLiteral("org-1");
    ExtractionRun run(std::move(make), clock.clock());
    EXPECT_EQ(run.startedAt(), iso("2026-03-01T09:00:01.500Z"));
    EXPECT_EQ(run.createdAt(), run.startedAt());
    EXPECT_EQ(run.status(), ExtractionRunStatus::running);
    // A generated uid has the usual 36-character UUID form. Index 14 follows 8 digits, a dash, 4
    // digits and a dash, which is the place of the version digit, here 4 for a random UUID.
    EXPECT_EQ(run.uid().size(), 36);
    EXPECT_EQ(run.uid()[14], QLatin1Char('4'));
    EXPECT_FALSE(run.id().has_value());
    EXPECT_EQ(run.collections(), Json::array());
    EXPECT_EQ(run.triggerSource(), ExtractionTrigger::agent);
}

TEST(ExtractionRun, EnumerationTextsReadLeniently)
{
    struct Case
    {
        Json extra;
        // A row without a status reads as running and one without a trigger as agent, so cases
        // that leave a key out expect these values. An empty wake means that no reason was
        // recognised.
        ExtractionRunStatus status;
        ExtractionTrigger trigger;
        std::optional<ExtractionWakeReason> wake;
    };
    // Unknown or null texts fall back instead of throwing. The match is on the snake_case
    // spelling: awaiting_consent is recognised, but awaitingConsent reads as running. Each field
    // falls back by itself, so "stopped" next to "manual" still gives the manual trigger.
    const Case cases[] = {
        {{{"status", "awaiting_consent"}}, ExtractionRunStatus::awaitingConsent, ExtractionTrigger::agent, {}},
        {{{"status", "awaitingConsent"}}, ExtractionRunStatus::running, ExtractionTrigger::agent, {}},
        {{{"status", "stopped"}, {"trigger_source", "manual"}}, ExtractionRunStatus::running, ExtractionTrigger::manual, {}},
        {{{"status", nullptr}, {"trigger_source", nullptr}}, ExtractionRunStatus::running, ExtractionTrigger::agent, {}},
        {{{"trigger_source", "robot"}, {"wake_reason", "sleep"}}, ExtractionRunStatus::running, ExtractionTrigger::agent, {}},
        {{{"trigger_source", "scheduled"}, {"wake_reason", "resume"}},
         ExtractionRunStatus::running,
         ExtractionTrigger::scheduled,
         ExtractionWakeReason::resume},
    };
    for (const Case& c : cases) {
        const ExtractionRun run = ExtractionRun::fromJson(backendRow(c.extra));
        EXPECT_EQ(run.status(), c.status) << c.extra.dump();
        EXPECT_EQ(run.triggerSource(), c.trigger) << c.extra.dump();
        EXPECT_EQ(run.wakeReason(), c.wake) << c.extra.dump();
    }
    // An unrecognised wake reason is not kept as text: "sleep" is read as no reason and goes back
    // as null, so writing a row that was read this way replaces the original value.
    const Json back = ExtractionRun::fromJson(backendRow({{"status", "awaiting_consent"}, {"wake_reason", "sleep"}}))
                          .toRemoteJson();
    EXPECT_EQ(back["status"], "awaiting_consent");
    EXPECT_TRUE(back["wake_reason"].is_null());
}

TEST(ExtractionRun, ReadsTheIdAsNumberOrText)
{
    EXPECT_EQ(ExtractionRun::fromJson(backendRow({{"id", 42}})).id(), 42);
    EXPECT_EQ(ExtractionRun::fromJson(backendRow({{"id", "42"}})).id(), 42);
    // This is 2^53 + 1, the first whole number a double cannot hold. Parsing the text by way of a
    // double would give 9007199254740992 and fail here.
    EXPECT_EQ(ExtractionRun::fromJson(backendRow({{"id", "9007199254740993"}})).id(), 9007199254740993LL);
    EXPECT_FALSE(ExtractionRun::fromJson(backendRow({{"id", nullptr}})).id().has_value());
}

TEST(ExtractionRun, RejectsRowsItCannotRead)
{
    // Required keys have to be erased, since backendRow puts them into each row it makes.
    Json noUid = backendRow();
    noUid.erase("uid");
    Json noOrganisation = backendRow();
    noOrganisation.erase("organisation");
    Json noStart = backendRow();
    noStart.erase("started_at");
    Json noCreation = backendRow();
    noCreation.erase("created_at");
    // Leniency ends at the type: an unknown status text falls back to running, but the number 5
    // throws. The same goes for optional keys such as steps_done, where "3" is refused although
    // the id accepts digits in text. The last row is not an object at all.
    const Json cases[] = {
        noUid,
        noOrganisation,
        noStart,
        noCreation,
        backendRow({{"uid", 7}}),
        backendRow({{"id", "x"}}),
        backendRow({{"id", 4.5}}),
        backendRow({{"scope", Json::array()}}),
        backendRow({{"collections", Json::array({1})}}),
        backendRow({{"collections", "[]"}}),
        backendRow({{"progress", "none"}}),
        backendRow({{"started_at", "yesterday"}}),
        backendRow({{"finished_at", 1700000000}}),
        backendRow({{"steps_done", "3"}}),
        backendRow({{"status", 5}}),
        backendRow({{"error", false}}),
        Json::array(),
    };
    for (const Json& row : cases)
        EXPECT_THROW(ExtractionRun::fromJson(row), FormatError) << row.dump();
}

TEST(ExtractionRun, NullsReadAsTheirDefaults)
{
    // A null in an optional key counts as absent, so containers become empty, counters become 0
    // and progress stays null. The two keys with values show that the nulls around them do not
    // disturb their reading.
    const ExtractionRun run = ExtractionRun::fromJson(backendRow({{"scope", nullptr},
                                                                  {"collections", nullptr},
                                                                  {"summary", nullptr},
                                                                  {"progress", nullptr},
                                                                  {"chunks_done", nullptr},
                                                                  {"drafts_created", 4},
                                                                  {"last_continued_at", "2026-03-01T09:05:00.000001+00:00"}}));
    EXPECT_EQ(run.scope(), Json::object());
    EXPECT_EQ(run.collections(), Json::array());
    EXPECT_EQ(run.summary(), Json::object());
    EXPECT_TRUE(run.progress().is_null());
    EXPECT_EQ(run.chunksDone(), 0);
    EXPECT_EQ(run.draftsCreated(), 4);
    EXPECT_EQ(run.startedAt(), iso("2026-03-01T09:00:00.123456Z"));
    EXPECT_EQ(run.lastContinuedAt(), iso("2026-03-01T09:05:00.000001Z"));
    // The +00:00 offset comes back as Z while the six fractional digits are kept, so the text
    // differs from the one read but the instant does not.
    EXPECT_EQ(run.toRemoteJson()["last_continued_at"], "2026-03-01T09:05:00.000001Z");
}

TEST(ExtractionRun, ATextWithoutZoneIsLocalTime)
{
    // Europe/Berlin is an hour ahead of UTC in March.
    const ExtractionRun run = ExtractionRun::fromJson(backendRow({{"started_at", "2026-03-01T10:00:00.5"}}));
    // The result holds when the test process runs in that zone: 10:00:00.5 without an offset
    // becomes 09:00:00.500 in UTC. Under another local zone the expected value would shift.
    EXPECT_EQ(run.startedAt(), iso("2026-03-01T09:00:00.500Z"));
}

TEST(ExtractionRun, EqualityLooksAtUidIdStatusAndUpdateTime)
{
    ExtractionRun a = ExtractionRun::fromJson(backendRow({{"id", 1}, {"updated_at", "2026-03-01T09:10:00Z"}}));
    ExtractionRun b = a;
    // Progress and the draft count are content that equality ignores, so a and b still match and
    // must also share a hash, as hashed containers require of equal values.
    b.setProgress({{"run_id", "run-1"}, {"planned", {{"messages", 5}}}});
    b.setDraftsCreated(9);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.setStatus(ExtractionRunStatus::done);
    EXPECT_NE(a, b);
    ExtractionRun c = a;
    c.setId(2);
    EXPECT_NE(a, c);
    // The setters worked on the copies b and c, so a still prints as running with 0 drafts.
    EXPECT_EQ(a.toString(), "ExtractionRun(uid: run-1, status: running, drafts: 0)");
}

TEST(ExtractionRun, CreationAndUpdateStamps)
{
    test::MovingWallClock clock(iso("2026-03-01T09:00:00Z"));
    ExtractionRun run = ExtractionRun::fromJson(backendRow({{"id", 5}, {"updated_by", "user-0"}}));
    // A row that already has an id and an updater is left as it is: user-0 stays and no creator is
    // filled in. The run built at the end, which has neither, takes user-1 as its updater.
    run.setCreated(QStringLiteral("user-1"));
    EXPECT_EQ(run.updatedByUid(), QStringLiteral("user-0"));
    EXPECT_FALSE(run.createdByUid().has_value());

    clock.fake().advance(2s);
    // An update clears the id and stamps the clock's time, here two seconds after the start.
    // Passing no user keeps the previous updater, whereas the next call replaces it with user-2.
    run.setUpdated(std::nullopt, clock.clock());
    EXPECT_FALSE(run.id().has_value());
    EXPECT_EQ(run.updatedAt(), iso("2026-03-01T09:00:02Z"));
    EXPECT_EQ(run.updatedByUid(), QStringLiteral("user-0"));
    run.setUpdated(QStringLiteral("user-2"), clock.clock());
    EXPECT_EQ(run.updatedByUid(), QStringLiteral("user-2"));

    const ExtractionRun server = ExtractionRun::fromJson(backendRow({{"id", 77}, {"updated_at", "2026-03-01T09:00:03Z"}}));
    // Takes over the id and update time of the row the server returned, which gives the run an id
    // again after setUpdated dropped it: 77, and 09:00:03 in place of the local 09:00:02.
    run.markServerIdentity(server);
    EXPECT_EQ(run.id(), 77);
    EXPECT_EQ(run.updatedAt(), iso("2026-03-01T09:00:03Z"));

    ExtractionRun fresh = ExtractionRun::fromJson(backendRow());
    fresh.setCreated(QStringLiteral("user-1"));
    EXPECT_EQ(fresh.updatedByUid(), QStringLiteral("user-1"));
    EXPECT_FALSE(fresh.wasInterrupted());
    // Interruption is not a status of its own; it is recognised from this error text, so the text
    // must stay the same wherever it is set and tested.
    fresh.setError(QStringLiteral("interrupted"));
    EXPECT_TRUE(fresh.wasInterrupted());
}

TEST(ExtractionRun, ARunningRunLivesSixHundredSecondsAfterItsLastSign)
{
    const utils::Instant now = iso("2026-03-01T10:00:00Z");
    struct Case
    {
        Json extra;
        bool alive;
    };
    // With now at 10:00:00, a start at 09:50:01 is 599 seconds old and alive, while 09:50:00 is
    // exactly 600 and not. A heartbeat takes precedence even when it is older: one from 09:40
    // outweighs an update at 09:55. Without a heartbeat the update counts, then the start. The
    // last two runs are just 60 seconds old but not running, so age does not help them.
    const Case cases[] = {
        {{{"started_at", "2026-03-01T09:50:01Z"}}, true},
        {{{"started_at", "2026-03-01T09:50:00Z"}}, false},
        {{{"started_at", "2026-03-01T08:00:00Z"}, {"updated_at", "2026-03-01T09:55:00Z"}}, true},
        {{{"started_at", "2026-03-01T08:00:00Z"}, {"updated_at", "2026-03-01T09:55:00Z"},
          {"heartbeat_at", "2026-03-01T09:40:00Z"}},
         false},
        {{{"started_at", "2026-03-01T08:00:00Z"}, {"heartbeat_at", "2026-03-01T09:59:00Z"}}, true},
        {{{"started_at", "2026-03-01T09:59:00Z"}, {"status", "done"}}, false},
        {{{"started_at", "2026-03-01T09:59:00Z"}, {"status", "awaiting_consent"}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRunAlive(ExtractionRun::fromJson(backendRow(c.extra)), now), c.alive) << c.extra.dump();
}

TEST(ExtractionRun, AutoAcceptCollectionsComeFromTheScope)
{
    EXPECT_TRUE(ExtractionRun::fromJson(backendRow({{"scope", {{"kind", "background"}}}})).autoAcceptCollections().isEmpty());
    // Entries that are not text are turned into text, so the number 7 ends up as "7" in the set. A
    // scope without the key gives an empty set instead of an error.
    const auto set = ExtractionRun::fromJson(backendRow({{"scope", {{"auto_accept_collections", {"c1", 7}}}}}))
                         .autoAcceptCollections();
    EXPECT_EQ(set, (QSet<QString>{"c1", "7"}));
}

} // namespace
} // namespace pellum::extraction
