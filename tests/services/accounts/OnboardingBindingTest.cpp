// The onboarding screens' ports over the account services: what onboarding writes is
// what the user and workspace services then hold.
#include "features/onboarding/AccountServicesBackend.h"
#include "services/user/service/UserService.h"
#include "tests/services/accounts/WorkspaceFixture.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QImage>

namespace pellum::test {
namespace {

using onboarding::AccountServicesBackend;
using onboarding::NewWorkspace;
using onboarding::ProfileUpdate;
using user::UserService;

class OnboardingBindingTest : public WorkspaceTest
{
protected:
    void TearDown() override
    {
        // Work still under way gets to finish before the user service is reset, and the base class
        // goes last because both steps still use its fixture.
        settle();
        users().reset();
        WorkspaceTest::TearDown();
    }
    ProfileUpdate profile(const char* username, const char* country) const
    {
        return {QString::fromStdString(m_email), QStringLiteral("Ann Lee"), QString::fromLatin1(username),
                QString::fromLatin1(country)};
    }
    // Each call makes a new uid, so a test that retries a creation must keep the returned value
    // and not call this again.
    static NewWorkspace workspaceNamed(const QString& name)
    {
        return {QUuid::createUuid().toString(QUuid::WithoutBraces), name, QStringLiteral("KE"), std::nullopt};
    }

    // The ports get functions and not references because this member is built before SetUp has
    // run; the services are first asked for when a port is used.
    AccountServicesBackend m_ports{[this]() -> UserService& { return users(); },
                                   [this]() -> organisation::OrganisationService& { return service(); }};
};

TEST_F(OnboardingBindingTest, ANewUsersBareProfileIsIncompleteUntilTheSaveAndThenTheUserServiceHoldsIt)
{
    // Sign-up leaves a row with the address only: no name, no username.
    const auto bare = await(m_ports.loadProfile());
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->email, QString::fromStdString(m_email));
    EXPECT_EQ(bare->username, std::nullopt);
    EXPECT_TRUE(users().userDataIncomplete());
    // Only that some username comes back is checked, not which one.
    EXPECT_FALSE(await(m_ports.generateUniqueUsername(QString::fromStdString(m_email), QStringLiteral("Ann Lee"),
                                                      std::nullopt))
                     .isEmpty());

    const onboarding::ProfileRow saved = await(m_ports.saveProfile(profile("annlee", "KE")));

    EXPECT_EQ(saved.uid, QString::fromStdString(m_userId));
    EXPECT_EQ(saved.username, QStringLiteral("annlee"));
    EXPECT_EQ(saved.country, QStringLiteral("KE"));
    EXPECT_FALSE(users().userDataIncomplete());
    EXPECT_EQ(users().userData().fullName, QStringLiteral("Ann Lee"));
    // Saving again changes the same row.
    EXPECT_EQ(await(m_ports.saveProfile(profile("annlee", "DE"))).country, QStringLiteral("DE"));
    // Joins the row count and the country in one value: "1:DE" means one row with the new country,
    // while a second insert would have raised the count.
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) || ':' || country FROM users WHERE uid = '" + m_userId + "'"), "1:DE");
    const auto loaded = await(m_ports.loadProfile());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->fullName, QStringLiteral("Ann Lee"));
}

TEST_F(OnboardingBindingTest, AUsernameTakenBySomeoneElseFailsByItsKeyAndLeavesTheRowBare)
{
    m_server->seed("INSERT INTO users (uid, email, username, created_at) VALUES ('someone-else', 'o@example.com', "
                   "'annlee', '2024-01-01T00:00:00+00:00')");

    Future<onboarding::ProfileRow> saving = m_ports.saveProfile(profile("annlee", "KE"));
    // Waits without await, which would throw here; the future is kept so that its error can be
    // examined below.
    spinUntil([&] { return saving.isReady(); });

    ASSERT_TRUE(saving.hasError());
    try {
        std::rethrow_exception(saving.error());
    } catch (const std::exception& e) {
        // The constraint's name has to survive in the error text, as it is what tells a taken
        // username from other failures.
        EXPECT_NE(std::string(e.what()).find("users_username_key"), std::string::npos) << e.what();
    }
    // The refused profile must not remain in the service either, or onboarding would seem finished
    // while the row is still bare.
    EXPECT_TRUE(users().userDataIncomplete());
    // COALESCE turns an unset username into "-", so this also proves that the row is still there.
    EXPECT_EQ(m_server->scalar("SELECT COALESCE(username, '-') FROM users WHERE uid = '" + m_userId + "'"), "-");
}

TEST_F(OnboardingBindingTest, TheFirstWorkspaceIsListedAndCurrentInTheWorkspaceService)
{
    EXPECT_TRUE(await(m_ports.listWorkspaces()).isEmpty());
    const NewWorkspace wanted = workspaceNamed(QStringLiteral("Acme"));

    const onboarding::Workspace created = await(m_ports.createWorkspace(wanted));

    EXPECT_EQ(created.uid, wanted.uid);
    EXPECT_EQ(created.name, QStringLiteral("Acme"));
    ASSERT_TRUE(service().hasCurrentOrganisation());
    EXPECT_EQ(service().currentOrganisation().uid, wanted.uid);
    const QList<onboarding::Workspace> listed = await(m_ports.listWorkspaces());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().uid, wanted.uid);
    // m_stored records what the service stored as its current workspace; the newest entry must be
    // the one just created.
    EXPECT_EQ(m_stored.back(), wanted.uid);
    // Owner and creator come from the session, not from anything the request carries.
    EXPECT_EQ(m_server->scalar("SELECT superadmin_uid || ' ' || created_by FROM organisations WHERE uid = '"
                               + wanted.uid.toStdString() + "'"),
              m_userId + " " + m_userId);
}

TEST_F(OnboardingBindingTest, ALogoGivenWithTheWorkspaceIsStoredOnItsRowOnceItExists)
{
    // The folder is deleted with this object, so it has to outlive the creation that reads the
    // logo from it.
    QTemporaryDir folder;
    const QString logo = folder.filePath(QStringLiteral("logo.png"));
    QImage square(16, 16, QImage::Format_RGB32);
    square.fill(Qt::darkCyan);
    ASSERT_TRUE(square.save(logo, "PNG"));
    NewWorkspace wanted = workspaceNamed(QStringLiteral("Dressed"));
    wanted.logoPath = logo;

    await(m_ports.createWorkspace(wanted));

    // A missing row and an unset logo both become an empty string here, so either one fails the
    // search for the uid below.
    const std::string stored = m_server->scalar("SELECT COALESCE(logo, '') FROM organisations WHERE uid = '"
                                                + wanted.uid.toStdString() + "'")
                                   .value_or(std::string());
    EXPECT_NE(stored.find(wanted.uid.toStdString()), std::string::npos) << stored;
    ASSERT_TRUE(service().hasCurrentOrganisation());
    EXPECT_TRUE(service().currentOrganisation().logo.has_value());
}

TEST_F(OnboardingBindingTest, AFailedCreationLeavesNoWorkspaceAndNoMembershipAndTheRetryMakesOne)
{
    const NewWorkspace wanted = workspaceNamed(QStringLiteral("Acme"));
    // With remaining at 1 the fault is used up by the first POST to organisations, which answers
    // 503; the retry further down gets through.
    m_server->addFault([] { pellum::backend::Fault f; f.pathPrefix = "/rest/v1/organisations"; f.method = "POST"; f.status = 503; f.remaining = 1; return f; }());

    Future<onboarding::Workspace> creating = m_ports.createWorkspace(wanted);
    spinUntil([&] { return creating.isReady(); });

    EXPECT_TRUE(creating.hasError());
    EXPECT_FALSE(service().hasCurrentOrganisation());
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM organisations"), "0");
    // A membership without its workspace would be a leftover too, so both tables are counted.
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM user_orgs"), "0");
    EXPECT_TRUE(await(m_ports.listWorkspaces()).isEmpty());

    // The same request with the same uid: nothing of the failed attempt may stand in its way.
    await(m_ports.createWorkspace(wanted));
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM organisations"), "1");
    EXPECT_EQ(service().currentOrganisation().uid, wanted.uid);
}

TEST_F(OnboardingBindingTest, ARetryAfterALostAnswerAdoptsTheStoredWorkspaceInsteadOfFailing)
{
    const NewWorkspace wanted = workspaceNamed(QStringLiteral("Acme"));
    // The first attempt reached the backend; only its answer went missing.
    m_server->seed("INSERT INTO organisations (uid, name, country, superadmin_uid, created_by, created_at) VALUES ('"
                   + wanted.uid.toStdString() + "', 'Acme', 'KE', '" + m_userId + "', '" + m_userId
                   + "', '2024-01-01T00:00:00+00:00')");
    // The membership is seeded as well, so the backend looks as it does after a complete creation.
    seedMember(1, m_userId, wanted.uid.toStdString(), "2024-01-01T00:00:00+00:00");

    // The uid is already taken by the user's own workspace, so the call has to return that one and
    // make it current; the count below shows that no second row was made.
    const onboarding::Workspace created = await(m_ports.createWorkspace(wanted));

    EXPECT_EQ(created.uid, wanted.uid);
    EXPECT_EQ(service().currentOrganisation().uid, wanted.uid);
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM organisations WHERE uid = '" + wanted.uid.toStdString() + "'"),
              "1");
}

// The counterpart to the lost answer: the uid exists again, but the row names another owner and
// the user has no membership. Taking it over would make a stranger's workspace current, so the
// call must fail and select nothing.
TEST_F(OnboardingBindingTest, AUidTakenByAWorkspaceOfSomeoneElseStillFails)
{
    const NewWorkspace wanted = workspaceNamed(QStringLiteral("Acme"));
    m_server->seed("INSERT INTO organisations (uid, name, country, superadmin_uid, created_by, created_at) VALUES ('"
                   + wanted.uid.toStdString()
                   + "', 'Theirs', 'KE', 'someone-else', 'someone-else', '2024-01-01T00:00:00+00:00')");

    EXPECT_ANY_THROW(await(m_ports.createWorkspace(wanted)));
    EXPECT_FALSE(service().hasCurrentOrganisation());
}

TEST_F(OnboardingBindingTest, OpenInvitesAreCounted)
{
    // This adds no membership, so the invite alone ties the user to org-b.
    seedOrganisation("org-b", "2024-01-01T00:00:00+00:00");
    seedInvite(1, "org-b", "2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00+00:00");

    EXPECT_EQ(await(m_ports.pendingInvitations()), 1);
}

} // namespace
} // namespace pellum::test
