// The workspace note for the language model: read once, cached, saved trimmed and cut.
#include "services/organisation/service/OrganisationAiContextService.h"
#include "tests/services/accounts/WorkspaceFixture.h"
#include "tests/support/LogCapture.h"

namespace pellum::test {
namespace {

using organisation::OrganisationAiContextService;

class AiContextTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        notes().clear();
        seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
        m_server->seed("UPDATE user_orgs SET role = 'owner' WHERE id = 1"); // may change the note
    }
    void TearDown() override
    {
        notes().clear();
        WorkspaceTest::TearDown();
    }
    OrganisationAiContextService& notes() { return m_notes; }
    std::optional<std::string> backendNote()
    {
        return m_server->scalar("SELECT ai_business_context FROM organisations WHERE uid = 'org-a'");
    }
    // The value is pasted into the statement as SQL, so a text must bring its own single quotes,
    // as in "'Sells tea'".
    void setBackendNote(const std::string& sqlValue)
    {
        m_server->seed("UPDATE organisations SET ai_business_context = " + sqlValue + " WHERE uid = 'org-a'");
    }
};

const QString kOrg = QStringLiteral("org-a");

// The name becomes part of the test's name, so it has to be unique in the suite and hold only
// letters, digits and underscores.
struct CutCase
{
    const char* name;
    QString input;
    QString expected;
};

class NoteCutTest : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(NoteCutTest, CutsAtTheLimitWithoutSplittingACharacter)
{
    EXPECT_EQ(OrganisationAiContextService::cut(GetParam().input), GetParam().expected);
}

const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units

// The limit is 1000 UTF-16 units. After 999 letters the pair takes units 1000 and 1001, so a plain
// cut would keep half of it; the result stops at 999 instead. After 998 letters the pair ends
// exactly at 1000 and stays, and only the "b" goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteCutTest,
    ::testing::Values(CutCase{"Short", QStringLiteral("abc"), QStringLiteral("abc")},
                      CutCase{"Long", QString(1200, QLatin1Char('a')), QString(1000, QLatin1Char('a'))},
                      CutCase{"PairAcrossTheLimitIsDropped", QString(999, QLatin1Char('a')) + kSmile + QStringLiteral("b"),
                              QString(999, QLatin1Char('a'))},
                      CutCase{"PairEndingAtTheLimitIsKept", QString(998, QLatin1Char('a')) + kSmile + QStringLiteral("b"),
                              QString(998, QLatin1Char('a')) + kSmile}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(AiContextTest, BlankNoteLoadsAsNoneAndThatIsCached)
{
    setBackendNote("'   '");
    EXPECT_EQ(await(notes().load(kOrg)), std::nullopt);
    // Written past the service: a second read of the row would now find text, so another empty
    // answer means the blank was remembered.
    setBackendNote("'Sells tea'");
    EXPECT_EQ(await(notes().load(kOrg)), std::nullopt);
}

TEST_F(AiContextTest, SaveTrimsCutsAndCachesAndBlankSavesNothing)
{
    EXPECT_TRUE(await(notes().save(kOrg, QStringLiteral("  Sells tea  "))));
    EXPECT_EQ(backendNote(), "Sells tea");
    setBackendNote("'changed elsewhere'");
    EXPECT_EQ(await(notes().load(kOrg)), QStringLiteral("Sells tea")); // from the cache

    // A blank save is refused as a whole: it neither empties the row nor touches the cached note.
    EXPECT_FALSE(await(notes().save(kOrg, QStringLiteral("   "))));
    EXPECT_EQ(backendNote(), "changed elsewhere");
    EXPECT_EQ(await(notes().load(kOrg)), QStringLiteral("Sells tea"));

    // 999 letters and a pair make 1001 units, so the save drops the whole pair and not one unit.
    const QString longNote = QString(999, QLatin1Char('x')) + kSmile;
    EXPECT_TRUE(await(notes().save(kOrg, longNote)));
    EXPECT_EQ(backendNote(), std::string(999, 'x'));
}

TEST_F(AiContextTest, SaveForAWorkspaceTheUserCannotChangeAnswersFalse)
{
    EXPECT_FALSE(await(notes().save(QStringLiteral("org-nobody"), QStringLiteral("note"))));
    // If the failed save had cached its text, this load would return "note".
    EXPECT_EQ(await(notes().load(QStringLiteral("org-nobody"))), std::nullopt);
}

TEST_F(AiContextTest, AnAdminWhoIsNotTheOwnerCannotChangeTheNote)
{
    m_server->seed("INSERT INTO organisations (uid, name, country, superadmin_uid, created_at, ai_business_context) "
                   "VALUES ('org-b', 'Workspace org-b', 'KE', 'someone-else', '2023-01-01T00:00:00+00:00', 'Owner note')");
    seedMember(2, m_userId, "org-b", "2023-01-01T00:00:00+00:00");
    m_server->seed("UPDATE user_orgs SET role = 'admin' WHERE id = 2");
    // Only the owner writes the workspace's row: the admin's update matches no row.
    EXPECT_FALSE(await(notes().save(QStringLiteral("org-b"), QStringLiteral("A note the model wrote"))));
    EXPECT_EQ(m_server->scalar("SELECT ai_business_context FROM organisations WHERE uid = 'org-b'"), "Owner note");
}

TEST_F(AiContextTest, FailedLoadAnswersNoneAndIsNotCached)
{
    setBackendNote("'Sells tea'");
    LogCapture log;
    m_server->setOffline(true);
    EXPECT_EQ(await(notes().load(kOrg)), std::nullopt);
    m_server->setOffline(false);
    EXPECT_EQ(log.countIn(QStringLiteral("services.organisation"), QStringLiteral("reading org-a failed: ")), 1);
    // Unlike a blank note, a failed read is tried again on the next load.
    EXPECT_EQ(await(notes().load(kOrg)), QStringLiteral("Sells tea"));
}

TEST_F(AiContextTest, SignOutClearsTheCache)
{
    await(service().initialize());
    EXPECT_TRUE(await(notes().save(kOrg, QStringLiteral("Sells tea"))));
    setBackendNote("'Sells coffee'");
    // Shows the cache still holds the old note before the wipe; without this, the last check would
    // prove nothing.
    EXPECT_EQ(await(notes().load(kOrg)), QStringLiteral("Sells tea"));

    EXPECT_TRUE(await(service().wipe()));

    EXPECT_EQ(await(notes().load(kOrg)), QStringLiteral("Sells coffee"));
}

} // namespace
} // namespace pellum::test
