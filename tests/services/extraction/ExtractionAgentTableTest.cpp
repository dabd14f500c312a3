/*
 * Runs extraction agents through a real SQLite table and checks what is stored, what comes back
 * and which writes are refused. The fixture builds one data access object per test on the store's
 * connection and a hand-moved clock, and its agent helper supplies a filled agent whose times
 * carry fractions of a second. Tests write through the data access, or with raw SQL when a row
 * must lack columns that the data access would fill, and then read back through forMember or plain
 * queries. Expected numbers depend on the helper's fixed times, so changing those means changing
 * the expectations too.
 */
#include "services/extraction/data/tables/ExtractionAgentDataAccess.h"
#include "services/extraction/data/tables/ExtractionAgentRow.h"
#include "tests/services/extraction/ExtractionStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include "core/errors/Errors.h"

#include <QtCore/QProcess>

#include <tuple>

namespace pellum::extraction {
namespace {

using test::iso;
using namespace std::chrono_literals;

class ExtractionAgentTableTest : public test::ExtractionStoreTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, because the data access is built on the connection of
        // the store it prepares.
        ExtractionStoreTest::SetUp();
        m_agents = std::make_unique<ExtractionAgentDataAccess>(connection(), m_clock.clock());
    }

    // Agents share id 7 unless the caller passes another one, so a test that stores several must
    // pass nullopt or distinct ids.
    ExtractionAgent agent(const QString& uid, const QString& organisation, const QString& user,
                          ExtractionCadence cadence = ExtractionCadence::every12Hours,
                          std::optional<std::int64_t> id = 7)
    {
        ExtractionWatch::Make watch;
        watch.collection = QStringLiteral("c1");
        watch.rule = ExtractionWatchRule::selected;
        watch.roomIds = {"!a:x"};
        // The watch times use six, one and three decimals on purpose, to show that each form
        // survives storage inside the JSON list.
        watch.startFrom = iso("2026-02-01T08:00:00.123456Z");
        watch.roomStarts = {{"!a:x", iso("2026-02-02T08:00:00.5Z")}};
        watch.addedAt = iso("2026-02-01T08:00:00.123Z");
        watch.autoAccept = true;
        ExtractionAgent::Make make;
        make.id = id;
        make.uid = uid;
        make.enabled = true;
        make.collections = {ExtractionWatch(std::move(watch))};
        make.cadence = cadence;
        // The fractions here are meant to be lost: .678 and the .999 below disappear in the
        // whole-second columns.
        make.nextRunAt = iso("2026-03-01T12:30:45.678Z");
        make.createdAt = iso("2026-01-01T00:00:00.999Z");
        return ExtractionAgent(organisation, user, std::move(make), m_clock.clock());
    }

    // Declared before m_agents and therefore destroyed after it, so the clock outlives the data
    // access that was given its callback.
    test::MovingWallClock m_clock{iso("2026-03-01T12:00:00Z")};
    std::unique_ptr<ExtractionAgentDataAccess> m_agents;
};

TEST_F(ExtractionAgentTableTest, TopLevelTimesAreCutWhileWatchTimesStay)
{
    const ExtractionAgent written = agent("agent-1", "org-1", "user-1");
    test::await(m_agents->insert(written));
    const auto back = test::await(m_agents->forMember("org-1", "user-1"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->nextRunAt(), iso("2026-03-01T12:30:45Z"));
    // 00:00:00.999 comes back as 00:00:00, not 00:00:01, so the time is cut and not rounded.
    EXPECT_EQ(back->createdAt(), iso("2026-01-01T00:00:00Z"));
    ASSERT_EQ(back->collections().size(), 1u);
    EXPECT_EQ(back->collections()[0], written.collections()[0]);
    EXPECT_EQ(back->collections()[0].startFrom(), iso("2026-02-01T08:00:00.123456Z"));
    EXPECT_EQ(back->id(), 7);
    EXPECT_EQ(back->cadence(), ExtractionCadence::every12Hours);
    // The agent-level flag is 1 because the only watch is active and accepts automatically.
    EXPECT_EQ(scalar("SELECT auto_accept FROM extraction_agents").toInt(), 1);
    EXPECT_EQ(test::await(m_agents->forMember("org-1", "user-2")), std::nullopt);
}

// Reading through the external program checks the file itself, independent of the code that wrote
// it. SELECT * makes column order part of the check, and the machine needs sqlite3 on its path.
TEST_F(ExtractionAgentTableTest, TheSqliteShellSeesTheColumnsInOrder)
{
    test::await(m_agents->insert(agent("agent-1", "org-1", "user-1")));
    QProcess shell;
    shell.start("sqlite3", {"-header", "-separator", "|", databasePath(), "SELECT * FROM extraction_agents"});
    ASSERT_TRUE(shell.waitForFinished(10000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // Trimming removes the final newline, which would otherwise add an empty third entry after the
    // header and the row.
    const QStringList lines = QString::fromUtf8(shell.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "id|uid|organisation|user_uid|enabled|collections|cadence_minutes|auto_accept|last_run_at|"
                        "next_run_at|lease_device|lease_until|created_by|updated_by|created_at|updated_at");
    // Null columns print as nothing between separators. 1772368245 is 2026-03-01T12:30:45Z in
    // whole seconds and 720 is twelve hours in minutes, while times inside the JSON stay text,
    // with .5 padded to .500.
    EXPECT_EQ(lines[1], R"(7|agent-1|org-1|user-1|1|[{"collection":"c1","active":true,"auto_accept":true,"catch_up":0,)"
                        R"("watch":"selected","room_ids":["!a:x"],"start_from":"2026-02-01T08:00:00.123456Z",)"
                        R"("room_starts":{"!a:x":"2026-02-02T08:00:00.500Z"},"added_at":"2026-02-01T08:00:00.123Z"}]|)"
                        R"(720|1||1772368245|||||1767225600|)");
}

TEST_F(ExtractionAgentTableTest, DeleteOthersKeepsOtherUsersAndWorkspaces)
{
    std::vector<ExtractionAgent> agents;
    // Only a-1 shares both organisation and user with the kept a-2. a-3 differs by user and a-4 by
    // organisation, so a delete that ignored either column would remove too much.
    for (const auto& [uid, org, user] : {std::tuple("a-1", "org-1", "user-1"), std::tuple("a-2", "org-1", "user-1"),
                                         std::tuple("a-3", "org-1", "user-2"), std::tuple("a-4", "org-2", "user-1")})
        agents.push_back(agent(uid, org, user, ExtractionCadence::every12Hours, std::nullopt));
    test::await(m_agents->insertMultiple(agents));
    // The count is taken after the inserts, so the difference below belongs to deleteOthers alone:
    // the whole delete takes one turn.
    const int turns = m_core.count("acquire");
    EXPECT_EQ(test::await(m_agents->deleteOthers("a-2", "org-1", "user-1")), 1);
    EXPECT_EQ(m_core.count("acquire"), turns + 1);
    const database::Rows left = query("SELECT uid FROM extraction_agents ORDER BY uid");
    QStringList uids;
    for (const database::Row& row : left)
        uids.push_back(row.at(0).toQString());
    EXPECT_EQ(uids, (QStringList{"a-2", "a-3", "a-4"}));
}

TEST_F(ExtractionAgentTableTest, LastUpdatedTimestampCoversEveryRow)
{
    EXPECT_EQ(test::await(m_agents->lastUpdatedTimestamp()), std::nullopt);
    test::await(m_agents->insert(agent("a-1", "org-1", "user-1")));
    // The helper sets no update time, so the creation time stands in for it. An empty table gave
    // nullopt above.
    EXPECT_EQ(test::await(m_agents->lastUpdatedTimestamp()), iso("2026-01-01T00:00:00Z"));
    // This row has a tiny creation time but an update time later than the first agent's, and lies
    // in another organisation. Getting 1772000000 shows that the latest time across all members
    // wins.
    query("INSERT INTO extraction_agents (uid, organisation, user_uid, created_at, updated_at) "
          "VALUES ('a-9', 'org-2', 'user-9', 100, 1772000000)");
    EXPECT_EQ(test::await(m_agents->lastUpdatedTimestamp()), utils::Instant(std::chrono::seconds(1772000000)));
}

TEST_F(ExtractionAgentTableTest, TheColumnDefaultIsSixHoursWhileTheCodeDefaultIsTwelve)
{
    // Raw SQL leaves cadence_minutes to the table, while the agent built below takes its default
    // from the constructor and stores it as 720.
    query("INSERT INTO extraction_agents (uid, organisation, user_uid) VALUES ('a-raw', 'org-1', 'user-1')");
    const auto raw = test::await(m_agents->forMember("org-1", "user-1"));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->cadence(), ExtractionCadence::every6Hours);
    EXPECT_FALSE(raw->enabled());
    EXPECT_TRUE(raw->collections().empty());

    ExtractionAgent::Make make;
    make.uid = QStringLiteral("a-built");
    const ExtractionAgent built("org-2", "user-1", std::move(make), m_clock.clock());
    EXPECT_EQ(built.cadence(), ExtractionCadence::every12Hours);
    test::await(m_agents->insert(built));
    EXPECT_EQ(scalar("SELECT cadence_minutes FROM extraction_agents WHERE uid = 'a-built'").toInt(), 720);
}

TEST_F(ExtractionAgentTableTest, LegacyRowsTakeTheAgentLevelFlag)
{
    // c1 has no flags and takes auto_accept from the row's 1, c2 keeps its own false despite that
    // 1, and the entry without a collection is dropped, leaving two.
    query(R"(INSERT INTO extraction_agents (uid, organisation, user_uid, collections, auto_accept)
             VALUES ('a-old', 'org-1', 'user-1',
                     '[{"collection":"c1","watch":"all"},{"collection":"c2","active":false,"auto_accept":false,"catch_up":3},{"watch":"all"}]', 1))");
    const auto old = test::await(m_agents->forMember("org-1", "user-1"));
    ASSERT_TRUE(old.has_value());
    ASSERT_EQ(old->collections().size(), 2u);
    EXPECT_TRUE(old->collections()[0].active());
    EXPECT_TRUE(old->collections()[0].autoAccept());
    EXPECT_EQ(old->collections()[0].catchUp(), 0);
    EXPECT_EQ(old->collections()[0].startFrom(), m_clock.now());
    EXPECT_FALSE(old->collections()[1].autoAccept());
    EXPECT_EQ(old->collections()[1].catchUp(), 3);
    // Reading does not rewrite the row; a list element that is not an object fails the read.
    EXPECT_EQ(scalar("SELECT collections FROM extraction_agents").toText().find("catch_up\":0"), std::string::npos);
    query(R"(UPDATE extraction_agents SET collections = '[{"collection":"c1"},5]')");
    EXPECT_THROW(test::await(m_agents->forMember("org-1", "user-1")), FormatError);
}

TEST_F(ExtractionAgentTableTest, WritesThatBreakTheTableFail)
{
    // The organisation name is what differs from inserts that succeed elsewhere in these tests.
    EXPECT_THROW(test::await(m_agents->insert(agent("a-1", "org-missing", "user-1"))), std::exception);
    ExtractionAgentsCompanion companion;
    companion.set("uid", "a-1").set("organisation", "org-1");
    // An insert check needs user_uid as well as uid and organisation. Columns with no value, such
    // as id, do not fail it.
    EXPECT_THROW(companion.validate(true), FormatError);
    companion.set("user_uid", "user-1");
    EXPECT_NO_THROW(companion.validate(true));
    companion.set("enabled", "yes");
    EXPECT_THROW(companion.validate(true), FormatError);
    // The companion keeps earlier values, so the bad "enabled" must be replaced before the next
    // check. The number in collections passes, so this validation does not vouch for the JSON
    // there.
    companion.set("enabled", 1).set("collections", 5);
    EXPECT_NO_THROW(companion.validate(true));
    EXPECT_TRUE(companion.toString().startsWith("ExtractionAgentsCompanion(id: absent, uid: 'a-1', "));

    const ExtractionAgentsCompanion insert = m_agents->insertCompanion(agent("a-1", "org-1", "user-1"));
    // An empty lease is written as an explicit null, not left absent, whereas rowid stays unset.
    ASSERT_TRUE(insert.isPresent("lease_until"));
    EXPECT_TRUE(insert.value("lease_until")->isNull());
    EXPECT_FALSE(insert.rowid.has_value());

    const ExtractionAgentRow row = ExtractionAgentRow::of(agent("a-1", "org-1", "user-1"));
    // The row's JSON counts milliseconds but has already lost the .678, hence the three zeros. It
    // also gives enabled as a boolean, not the 1 held in the table.
    EXPECT_EQ(row.toJson()["nextRunAt"], 1772368245000LL);
    EXPECT_EQ(row.toJson()["enabled"], true);
    EXPECT_TRUE(row.toString().startsWith("ExtractionAgentRow(id: 7, uid: a-1, organisation: org-1, userUid: user-1, "
                                          "enabled: true, "));
}

} // namespace
} // namespace pellum::extraction
