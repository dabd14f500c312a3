/*
 * Exercises the table of extraction runs against a real SQLite database: writing runs through the
 * data access class, reading them back, and looking at the stored columns directly. Runs are built
 * by one helper, go in through insert or update, and come back through the select and list queries
 * or as raw rows. Direct SQL is used where a test needs to see the stored form or plant values the
 * model would not write. Times are stored as whole seconds, and a run without an id is one still
 * waiting to be pushed.
 */
#include "core/errors/Errors.h"
#include "services/extraction/data/tables/ExtractionRunDataAccess.h"
#include "services/extraction/data/tables/ExtractionRunRow.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/extraction/ExtractionStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QProcess>

#include <algorithm>

namespace pellum::extraction {
namespace {

using test::iso;
using namespace std::chrono_literals;

// Adds the data access object under test and a run builder to the shared store fixture. GoogleTest
// creates a new fixture object for each test, so the members carry nothing from one test to the
// next.
class ExtractionRunTableTest : public test::ExtractionStoreTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the data access object is built on its
        // connection.
        ExtractionStoreTest::SetUp();
        m_runs = std::make_unique<ExtractionRunDataAccess>(connection());
    }

    // Uses startedAt as the creation time as well and sets no id and no update time. Tests that
    // need those set them afterwards. The default time has a fraction of 750 ms so that a round
    // trip shows the loss of precision.
    ExtractionRun run(const QString& uid, const QString& organisation = QStringLiteral("org-1"),
                      utils::Instant startedAt = iso("2026-03-01T09:15:30.750Z"))
    {
        ExtractionRunMake make;
        make.uid = uid;
        make.organisation = organisation;
        make.triggerSource = ExtractionTrigger::scheduled;
        make.wakeReason = ExtractionWakeReason::activation;
        make.device = QStringLiteral("DEVICE1");
        make.scope = {{"kind", "background"}, {"auto_accept_collections", {"c1"}}};
        make.collections = Json::array({{{"uid", "c1"}, {"name", "Leads"}}});
        make.startedAt = startedAt;
        make.createdAt = startedAt;
        return ExtractionRun(std::move(make), m_clock.clock());
    }

    test::MovingWallClock m_clock{iso("2026-03-01T09:20:00Z")};
    std::unique_ptr<ExtractionRunDataAccess> m_runs;
};

TEST_F(ExtractionRunTableTest, ARunReadsBackInWholeSeconds)
{
    // This is local time: 10:15:30.750 equals 09:15:30.750Z only where local time is one hour
    // ahead of UTC on that date. In another zone the assertion below stops the test before
    // anything is written.
    const QDateTime local(QDate(2026, 3, 1), QTime(10, 15, 30, 750));
    const utils::Instant builtAt{std::chrono::milliseconds(local.toMSecsSinceEpoch())};
    ASSERT_EQ(builtAt, iso("2026-03-01T09:15:30.750Z"));
    ExtractionRun written = run("run-1", "org-1", builtAt);
    written.setLastContinuedAt(iso("2026-03-01T09:16:00.999Z"));
    written.setProgress({{"run_id", "run-1"}, {"planned", {{"messages", 12}}}});
    written.setSummary({{"outcome", "done"}});
    test::await(m_runs->insert(written));
    const auto back = test::await(m_runs->select(QStringLiteral("run-1")));
    ASSERT_TRUE(back.has_value());
    // The fraction is dropped, not rounded: .750 goes back to second 30, and .999 further down
    // stays in minute 09:16:00.
    EXPECT_EQ(back->startedAt(), iso("2026-03-01T09:15:30Z"));
    // Converts the stored instant back to local time, so the wall-clock reading must match the one
    // the run was built from, less its fraction.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(std::chrono::floor<std::chrono::milliseconds>(back->startedAt())
                                                 .time_since_epoch()
                                                 .count())
                  .time(),
              QTime(10, 15, 30));
    EXPECT_EQ(back->lastContinuedAt(), iso("2026-03-01T09:16:00Z"));
    EXPECT_EQ(back->triggerSource(), ExtractionTrigger::scheduled);
    EXPECT_EQ(back->wakeReason(), ExtractionWakeReason::activation);
    EXPECT_EQ(back->scope(), written.scope());
    EXPECT_EQ(back->progress(), written.progress());
    EXPECT_EQ(back->summary(), written.summary());
    EXPECT_EQ(back->collections(), written.collections());
    EXPECT_FALSE(back->id().has_value());
    // The column holds seconds since the epoch, not milliseconds: 09:15:30Z on that day is
    // 1772356530.
    EXPECT_EQ(scalar("SELECT started_at FROM extraction_runs").toInt(), 1772356530);
    // Documents are stored as compact JSON with keys in the order they were added, so kind stays
    // before auto_accept_collections.
    EXPECT_EQ(scalar("SELECT scope FROM extraction_runs").toText(), R"({"kind":"background","auto_accept_collections":["c1"]})");
}

TEST_F(ExtractionRunTableTest, TheSqliteShellSeesTheColumnsInOrder)
{
    ExtractionRun written = run("run-1");
    written.setSummary({{"outcome", "done"}, {"rooms", {{"!a:x", "talked"}}}});
    test::await(m_runs->insert(written));
    // Reads the database file from a separate process, so the insert must already be visible
    // outside this connection. The sqlite3 program has to be on the search path.
    QProcess shell;
    shell.start("sqlite3", {"-header", "-separator", "|", databasePath(), "SELECT * FROM extraction_runs"});
    ASSERT_TRUE(shell.waitForFinished(10000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // Trimming removes the final line break, leaving exactly the header and one row. The row ends
    // in a separator, so its empty last column is not lost.
    const QStringList lines = QString::fromUtf8(shell.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "id|uid|organisation|trigger_source|wake_reason|device|scope|collections|instructions|"
                        "dorvik_room_id|status|progress|steps_done|last_continued_at|rooms_planned|chunks_planned|"
                        "chunks_done|chunks_failed|drafts_created|drafts_updated|draft_calls|draft_calls_empty|summary|"
                        "error|started_at|heartbeat_at|finished_at|created_by|updated_by|created_at|updated_at");
    // The shell prints NULL as nothing. The row therefore starts with a separator for the missing
    // id and ends with one for the missing update time, while unset counters show as 0.
    EXPECT_EQ(lines[1], R"(|run-1|org-1|scheduled|activation|DEVICE1|{"kind":"background","auto_accept_collections":["c1"]}|)"
                        R"([{"uid":"c1","name":"Leads"}]|||running||0||0|0|0|0|0|0|0|0|)"
                        R"({"outcome":"done","rooms":{"!a:x":"talked"}}||1772356530|||||1772356530|)");
}

TEST_F(ExtractionRunTableTest, ASavedRunStaysPendingUntilItHasAnId)
{
    ExtractionRun r = run("run-1");
    // A run that already has an id counts as pushed, so inserting it must not put it on the
    // pending list.
    r.setId(10);
    test::await(m_runs->insert(r));
    EXPECT_TRUE(test::await(m_runs->getPendingPush("org-1")).empty());
    EXPECT_EQ(scalar("SELECT id FROM extraction_runs").toInt(), 10);

    // Marking the run as updated and saving it leaves the stored id NULL, which is what makes it
    // pending again.
    r.setUpdated(QStringLiteral("user-1"), m_clock.clock());
    EXPECT_EQ(test::await(m_runs->update(r)), 1);
    // By now the row has no id, yet the second update must still change one row, so the row can't
    // be looked up by id.
    r.setUpdated(QStringLiteral("user-1"), m_clock.clock());
    EXPECT_EQ(test::await(m_runs->update(r)), 1);
    EXPECT_TRUE(scalar("SELECT id FROM extraction_runs").isNull());
    const auto pending = test::await(m_runs->getPendingPush("org-1"));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].uid(), "run-1");
    // The pending list is kept per organisation, so this run must not show up for another one.
    EXPECT_TRUE(test::await(m_runs->getPendingPush("org-2")).empty());

    // Saving a new id without marking another change ends the pending state.
    r.setId(11);
    test::await(m_runs->update(r));
    EXPECT_TRUE(test::await(m_runs->getPendingPush("org-1")).empty());
}

TEST_F(ExtractionRunTableTest, CompanionsKeepAbsentApartFromNull)
{
    // Absent means the column is left out of the statement; present with NULL means NULL is
    // written. The insert form leaves out a missing id, but the update form writes it as NULL, and
    // that clears an id stored earlier.
    const ExtractionRun r = run("run-1");
    const ExtractionRunsCompanion insert = m_runs->insertCompanion(r);
    EXPECT_FALSE(insert.isPresent("id"));
    ASSERT_TRUE(insert.isPresent("finished_at"));
    EXPECT_TRUE(insert.value("finished_at")->isNull());
    const ExtractionRunsCompanion update = m_runs->updateCompanion(r);
    ASSERT_TRUE(update.isPresent("id"));
    EXPECT_TRUE(update.value("id")->isNull());
    EXPECT_TRUE(update.toString().startsWith("ExtractionRunsCompanion(id: NULL, uid: 'run-1', "));
    EXPECT_TRUE(update.toString().endsWith(", rowid: absent)"));

    // The row's own column values leave out what is empty.
    const ExtractionRunsCompanion columns = ExtractionRunRow::of(r).toColumns();
    EXPECT_FALSE(columns.isPresent("id"));
    EXPECT_FALSE(columns.isPresent("progress"));
    // The summary was not set by the helper either, but it is not null and so stays among the
    // columns, unlike progress.
    EXPECT_TRUE(columns.isPresent("summary"));

    // Validating with true asks for the columns an insert can't do without. With uid alone it
    // fails; adding organisation is enough, so the other columns may stay absent.
    ExtractionRunsCompanion missing;
    missing.set("uid", "run-x");
    EXPECT_THROW(missing.validate(true), FormatError);
    missing.set("organisation", "org-1");
    EXPECT_NO_THROW(missing.validate(true));
    // Text in a counter column is a type error.
    missing.set("steps_done", "three");
    EXPECT_THROW(missing.validate(true), FormatError);
    // Status may be absent but not NULL, and this holds even when validating with false.
    missing.set("steps_done", 3).set("status", database::Value());
    EXPECT_THROW(missing.validate(false), FormatError);
    // A number is accepted for the text column scope, so the type check is looser in this
    // direction.
    missing.set("status", "done").set("scope", 5);
    EXPECT_NO_THROW(missing.validate(false));
    // An unknown column name fails when it is set, before any validation.
    EXPECT_THROW(missing.set("colour", 1), ArgumentError);
}

TEST_F(ExtractionRunTableTest, WritesThatBreakTheTableFail)
{
    test::await(m_runs->insert(run("run-1")));
    // A second run with the same uid and a run for an organisation that does not exist must both
    // fail, leaving the first row as the only one.
    EXPECT_THROW(test::await(m_runs->insert(run("run-1"))), std::exception);
    EXPECT_THROW(test::await(m_runs->insert(run("run-2", "org-missing"))), std::exception);
    EXPECT_EQ(scalar("SELECT count(*) FROM extraction_runs").toInt(), 1);
}

TEST_F(ExtractionRunTableTest, GetByUidsAsksFiveHundredAtATime)
{
    // The comparison goes through std::string to compare characters rather than pointers. One run
    // belongs to org-2, because the lookup by uid must not be limited to one organisation.
    for (const char* uid : {"run-1", "run-2", "run-3"})
        test::await(m_runs->insert(run(uid, uid == std::string("run-3") ? "org-2" : "org-1")));
    QSet<QString> wanted{"run-1", "run-2", "run-3"};
    // 998 unknown uids and the 3 real ones make 1001, one more than two full batches.
    for (int i = 0; i < 998; ++i)
        wanted.insert(QStringLiteral("missing-%1").arg(i));
    // Recording starts after the inserts, so only the statements of the lookup are counted.
    recordStatements();
    const auto found = test::await(m_runs->getByUids(wanted));
    QStringList uids;
    for (const ExtractionRun& r : found)
        uids.push_back(r.uid());
    // A QSet has no fixed order, so the uids are sorted before comparing.
    uids.sort();
    EXPECT_EQ(uids, (QStringList{"run-1", "run-2", "run-3"}));
    ASSERT_EQ(m_statements.size(), 3u);
    // Counts the placeholders of each statement: 1001 uids must be split into 500, 500 and 1.
    std::vector<long> marks;
    for (const std::string& sql : m_statements)
        marks.push_back(std::count(sql.begin(), sql.end(), '?'));
    EXPECT_EQ(marks, (std::vector<long>{500, 500, 1}));

    m_statements.clear();
    // An empty set must return at once, without sending a statement with an empty list.
    EXPECT_TRUE(test::await(m_runs->getByUids({})).empty());
    EXPECT_TRUE(m_statements.empty());
}

TEST_F(ExtractionRunTableTest, GetByOrganisationGivesTheFiftyNewest)
{
    std::vector<ExtractionRun> runs;
    // Start times are one minute apart, so run-59 is the newest. With a limit of 50 the last one
    // returned is run-10, and run-9 to run-0 fall out.
    for (int i = 0; i < 60; ++i)
        runs.push_back(run(QStringLiteral("run-%1").arg(i), "org-1", iso("2026-03-01T00:00:00Z") + std::chrono::minutes(i)));
    // Newer than all the others but in another organisation: it must be missing from the org-1
    // list and come first in the full one.
    runs.push_back(run("other", "org-2", iso("2026-04-01T00:00:00Z")));
    test::await(m_runs->insertMultiple(runs));
    const auto newest = test::await(m_runs->getByOrganisation("org-1"));
    ASSERT_EQ(newest.size(), 50u);
    EXPECT_EQ(newest.front().uid(), "run-59");
    EXPECT_EQ(newest.back().uid(), "run-10");
    // Without an organisation there is no limit of 50: all 61 runs come back.
    const auto all = test::await(m_runs->getAll());
    ASSERT_EQ(all.size(), 61u);
    EXPECT_EQ(all.front().uid(), "other");
}

TEST_F(ExtractionRunTableTest, LastUpdatedTimestampCoversTheWholeTable)
{
    EXPECT_EQ(test::await(m_runs->lastUpdatedTimestamp()), std::nullopt);
    test::await(m_runs->insert(run("run-1", "org-1", iso("2026-03-01T08:00:00Z"))));
    test::await(m_runs->insert(run("run-2", "org-2", iso("2026-03-01T09:00:00.900Z"))));
    // Neither run has an update time, so the creation time stands in for it. The newest is in
    // org-2, and its .900 is lost in storage.
    EXPECT_EQ(test::await(m_runs->lastUpdatedTimestamp()), iso("2026-03-01T09:00:00Z"));
    ExtractionRun updated = run("run-1", "org-1", iso("2026-03-01T08:00:00Z"));
    // An update time on the older run now beats both creation times.
    updated.setUpdatedAt(iso("2026-03-01T10:00:00Z"));
    test::await(m_runs->update(updated));
    EXPECT_EQ(test::await(m_runs->lastUpdatedTimestamp()), iso("2026-03-01T10:00:00Z"));
}

TEST_F(ExtractionRunTableTest, StoredDocumentsReadLeniently)
{
    test::await(m_runs->insert(run("run-1")));
    // Plants an empty text and the JSON text null, which is not the same as an SQL NULL. Both read
    // as an empty document of the column's kind: an array for collections, an object for the
    // others.
    query("UPDATE extraction_runs SET scope = '', collections = 'null', summary = 'null', progress = 'null'");
    auto back = test::await(m_runs->select(QStringLiteral("run-1")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->scope(), Json::object());
    EXPECT_EQ(back->collections(), Json::array());
    EXPECT_EQ(back->summary(), Json::object());
    EXPECT_EQ(back->progress(), Json::object());
    // For progress a real SQL NULL means there is none and stays null. Unknown enumeration texts
    // fall back as they do on the wire.
    query("UPDATE extraction_runs SET progress = NULL, status = 'bogus', trigger_source = 'robot', wake_reason = 'sleep'");
    back = test::await(m_runs->select(QStringLiteral("run-1")));
    EXPECT_TRUE(back->progress().is_null());
    EXPECT_EQ(back->status(), ExtractionRunStatus::running);
    EXPECT_EQ(back->triggerSource(), ExtractionTrigger::agent);
    EXPECT_EQ(back->wakeReason(), std::nullopt);
    // Leniency ends at valid JSON of the wrong kind: an array where an object belongs throws.
    query("UPDATE extraction_runs SET scope = '[1]'");
    EXPECT_THROW(test::await(m_runs->select(QStringLiteral("run-1"))), FormatError);
}

TEST_F(ExtractionRunTableTest, TheRowClassReadsUnderAnAliasAndRejectsNulls)
{
    test::await(m_runs->insert(run("run-1")));
    const database::Rows rows = query("SELECT * FROM extraction_runs");
    ASSERT_EQ(rows.size(), 1u);
    const ExtractionRunRow plain = ExtractionRunRow::read(rows[0]);
    // Renames the columns the way a joined query would return them, with the values unchanged, so
    // reading under the prefix must give an equal row with an equal hash.
    auto aliased = std::make_shared<std::vector<std::string>>();
    for (const std::string& name : rows[0].columns())
        aliased->push_back("r." + name);
    std::vector<database::Value> values(rows[0].values().begin(), rows[0].values().end());
    const database::Row underAlias(aliased, values);
    EXPECT_EQ(ExtractionRunRow::read(underAlias, "r"), plain);
    EXPECT_EQ(ExtractionRunRow::read(underAlias, "r").hash(), plain.hash());

    // Index 1 is uid, right after id in the column order, and it may not be NULL.
    values[1] = database::Value();
    EXPECT_THROW(ExtractionRunRow::read(database::Row(aliased, values), "r"), FormatError);

    const Json json = plain.toJson();
    // The row's JSON uses milliseconds where the column stores seconds, so 1772356530 becomes
    // 1772356530000.
    EXPECT_EQ(json["startedAt"], 1772356530000LL);
    EXPECT_EQ(json["scope"]["kind"], "background");
    EXPECT_TRUE(json["id"].is_null());
    // One key for each of the table's 31 columns, including those that are null. A new column
    // changes this number.
    EXPECT_EQ(json.size(), 31u);
    EXPECT_TRUE(plain.toString().startsWith("ExtractionRunRow(id: null, uid: run-1, organisation: org-1, "));
    // Changing a single counter must be enough to make two rows unequal.
    ExtractionRunRow other = plain;
    other.draftCalls = 4;
    EXPECT_NE(other, plain);
}

} // namespace
} // namespace pellum::extraction
