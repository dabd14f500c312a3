/*
 * Tests the controller that names and creates a workspace: the suggested name, the refusals before
 * sending, retries, double presses, and screens that close midway. A creation runs from
 * createOrganisation() through the workspace port to the state, the stored current workspace and
 * the analytics events, and the tests check those ends. The fixture puts a profile straight into
 * the state before building the controller. Tests with slow or failing ports build their own
 * controller on a changed environment, and where the state has to use those ports too, they swap
 * them on fake and reset the state.
 */
#include "core/utils/CountryDetector.h"
#include "features/onboarding/OnboardingState.h"
#include "features/onboarding/OrganisationController.h"
#include "tests/features/onboarding/OnboardingFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace pellum;
using onboarding::OnboardingState;
using onboarding::OrganisationController;

class OrganisationControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.state.get().reset();
        // The row has no country, so a creation in these tests takes it from the preferred country
        // or from detection.
        fake.accounts->row = onboarding::ProfileRow{QStringLiteral("u1"), QStringLiteral("  ada   lovelace "),
                                                    QStringLiteral("ada@example.com"), QStringLiteral("ada"), std::nullopt};
        // Set directly, so the controller finds a profile without the state being initialised.
        fake.state.get().setProfile(*fake.accounts->row);
        controller = std::make_unique<OrganisationController>(fake.environment());
    }
    void TearDown() override
    {
        // The controller goes first and its leftover work is run next, while the state and the
        // fakes are still there to receive it.
        controller.reset();
        test::settle();
        // The sources are static and would otherwise carry over into the next test.
        utils::CountryDetector::setSources({});
        fake.state.get().reset();
    }
    test::FakeOnboarding fake;
    std::unique_ptr<OrganisationController> controller;
};

TEST_F(OrganisationControllerTest, TheSuggestionIsTheFirstNameCapitalised)
{
    struct Case
    {
        std::optional<QString> fullName;
        const char* expected;
    };
    // The first word counts, with its first letter raised, accented ones included: "  ann   lee "
    // gives "Ann's workspace". A name without any word gives an empty suggestion, not a bare "'s
    // workspace".
    const Case cases[] = {
        {QStringLiteral("  ann   lee "), "Ann's workspace"},
        {QStringLiteral("ada"), "Ada's workspace"},
        {QStringLiteral("éva mcDonald"), "Éva's workspace"},
        {QStringLiteral("   "), ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrganisationController::suggestionFor(c.fullName), QString::fromUtf8(c.expected));
}

TEST_F(OrganisationControllerTest, TheSuggestionFillsTheNameAndCountsAsDefault)
{
    test::await(controller->initialize());
    EXPECT_EQ(controller->name(), QStringLiteral("Ada's workspace"));
    // The name is still the suggestion, so the event reports is_default_name as true.
    test::await(controller->createOrganisation());
    ASSERT_EQ(controller->status(), OrganisationController::Success);
    ASSERT_EQ(fake.accounts->created.size(), 1u);
    // Comes from fake.preferred, as the profile row has no country.
    EXPECT_EQ(fake.accounts->created[0].country, QStringLiteral("DE"));
    const analytics::AnalyticsProperties* created = fake.event(QStringLiteral("workspace_created"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->value(QStringLiteral("is_default_name")), true);
    EXPECT_EQ(created->value(QStringLiteral("surface")), QStringLiteral("onboarding"));

    OrganisationController renamed(fake.environment());
    test::await(renamed.initialize());
    renamed.nameChanged(QStringLiteral("Analytical Engines"));
    test::await(renamed.createOrganisation());
    // Takes the last event, because event() would return the one from the first controller.
    EXPECT_EQ(fake.events.back().second.value(QStringLiteral("is_default_name")), false);
}

TEST_F(OrganisationControllerTest, WithoutAProfileRowTheStartFailsVisibly)
{
    // The row in accounts is still set, yet the start fails: the controller goes by the profile in
    // the state, which is now empty.
    fake.state.get().reset();
    EXPECT_ANY_THROW(test::await(controller->initialize()));
    test::settle();
    EXPECT_EQ(controller->status(), OrganisationController::Error);
    EXPECT_FALSE(controller->errorMessage().isEmpty());
}

TEST_F(OrganisationControllerTest, RefusalsBeforeSendingSendNothing)
{
    controller->nameChanged(QStringLiteral("   "));
    test::await(controller->createOrganisation());
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("Enter a workspace name"));

    controller->nameChanged(QStringLiteral("Acme"));
    fake.preferred.reset();
    // With no preferred country, detection is what remains. It offers nothing, the three-letter
    // "USA" and an empty string, none of which is accepted, so the user has to choose.
    utils::CountryDetector::setSources({[] { return std::optional<QString>(); }, [] { return QStringLiteral("USA"); },
                                        [] { return QString(); }});
    test::await(controller->createOrganisation());
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("Choose your country"));

    // Name and country now pass, the latter in spite of its blanks and lower case, so the missing
    // user is what stops the creation.
    fake.preferred = QStringLiteral(" se ");
    fake.session->signedIn.reset();
    test::await(controller->createOrganisation());
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("You're signed out. Sign in again to create a workspace."));
    // Covers all three attempts above.
    EXPECT_TRUE(fake.accounts->created.empty());
}

TEST_F(OrganisationControllerTest, AFailedCreationLeavesNothingAndTheRetryKeepsTheUid)
{
    controller->nameChanged(QStringLiteral("Acme"));
    fake.accounts->createFailure = "new row violates row-level security policy";
    // Read before the attempt, because a successful creation gives the controller a new uid.
    const QString uid = controller->orgUid();
    test::await(controller->createOrganisation());
    EXPECT_EQ(controller->status(), OrganisationController::Error);
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("new row violates row-level security policy"));
    // From here on, each place that a creation writes to is checked to be untouched: the state,
    // the stored workspace and the events.
    EXPECT_FALSE(fake.state.get().hasCurrentOrganisation());
    EXPECT_TRUE(fake.state.get().workspaces().isEmpty());
    EXPECT_FALSE(fake.current.has_value());
    EXPECT_EQ(fake.event(QStringLiteral("workspace_created")), nullptr);
    EXPECT_EQ(controller->orgUid(), uid);

    fake.accounts->createFailure.reset();
    test::await(controller->createOrganisation());
    ASSERT_EQ(fake.accounts->created.size(), 2u);
    // The retry sends the uid of the failed attempt. It is renewed after the success, so a further
    // creation can't use it again.
    EXPECT_EQ(fake.accounts->created[1].uid, uid);
    EXPECT_NE(controller->orgUid(), uid);
    EXPECT_EQ(controller->status(), OrganisationController::Success);
    EXPECT_EQ(fake.current, uid);
    EXPECT_EQ(fake.state.get().currentWorkspace()->uid, uid);
}

//! Accounts whose workspace creation answers only when the test completes it.
class SlowCreation : public test::FakeAccounts
{
public:
    // A single completer, so one creation per object can be answered.
    Completer<onboarding::Workspace> answer;
    Future<onboarding::Workspace> createWorkspace(onboarding::NewWorkspace w) override
    {
        // Recorded at the call, so a test can count requests that are still open.
        created.push_back(w);
        return answer.future();
    }
};

TEST_F(OrganisationControllerTest, TwoQuickPressesCreateOneWorkspace)
{
    auto slow = std::make_shared<SlowCreation>();
    auto env = fake.environment();
    // Swapped in this environment alone; the state goes on reading through fake.accounts.
    env.workspaces = slow;
    OrganisationController c(env);
    c.nameChanged(QStringLiteral("Acme"));
    Future<void> first = c.createOrganisation();
    Future<void> second = c.createOrganisation();
    // The second call ends while the first is still open. Awaiting the first one here would get
    // nowhere, as its answer is given below.
    test::await(second);
    slow->answer.complete({c.orgUid(), QStringLiteral("Acme")});
    test::await(first);
    EXPECT_EQ(slow->created.size(), 1u);
    EXPECT_EQ(c.status(), OrganisationController::Success);
}

TEST_F(OrganisationControllerTest, AScreenClosedDuringTheCreationStillAdoptsAndCountsTheWorkspace)
{
    auto slow = std::make_shared<SlowCreation>();
    auto env = fake.environment();
    env.workspaces = slow;
    auto c = std::make_unique<OrganisationController>(env);
    c->nameChanged(QStringLiteral("Acme"));
    // Kept aside, since the controller is gone when the uid is compared.
    const QString uid = c->orgUid();
    Future<void> creating = c->createOrganisation();
    // Destroys the controller while its request is open. What follows the answer has to work
    // without the controller's members.
    c.reset();
    slow->answer.complete({uid, QStringLiteral("Acme")});
    test::await(creating);
    // The list in fake.accounts stays empty, so this workspace can only have come from the answer
    // to the creation.
    ASSERT_TRUE(fake.state.get().currentWorkspace().has_value());
    EXPECT_EQ(fake.state.get().currentWorkspace()->uid, uid);
    ASSERT_EQ(fake.events.size(), 1u);
    EXPECT_EQ(fake.events[0].first, QStringLiteral("workspace_created"));
    EXPECT_EQ(fake.events[0].second.value(QStringLiteral("org_uid")), uid);
}

TEST_F(OrganisationControllerTest, AScreenClosedWhileTheAccountsSyncStillRereadsTheState)
{
    //! Counts the state's re-reads of the workspaces.
    class CountedList : public test::FakeAccounts
    {
    public:
        int lists = 0;
        Future<QList<onboarding::Workspace>> listWorkspaces() override
        {
            ++lists;
            return FakeAccounts::listWorkspaces();
        }
    };
    auto counted = std::make_shared<CountedList>();
    // The new fake starts without a row, so it takes over the one from SetUp().
    counted->row = fake.accounts->row;
    fake.accounts = counted;
    fake.profiles = counted;
    fake.workspaces = counted;
    // The state re-reads through the same ports.
    fake.state.get().reset();
    fake.state.get().setProfile(*counted->row);
    // Taken after the swap, since environment() copies the port pointers.
    auto env = fake.environment();
    // Holds the sync open, so the screen can be closed between the creation and the re-read.
    Completer<void> pulled;
    env.syncAccounts = [&pulled] { return pulled.future(); };
    auto c = std::make_unique<OrganisationController>(env);
    c->nameChanged(QStringLiteral("Acme"));
    const QString uid = c->orgUid();
    Future<void> creating = c->createOrganisation();
    test::settle();
    ASSERT_EQ(counted->created.size(), 1u) << "the workspace is made and the sync after it waits";
    // Reads up to this point don't matter; exactly one more has to follow once the sync is over.
    const int before = counted->lists;
    c.reset();
    pulled.complete();
    test::settle();
    EXPECT_EQ(counted->lists, before + 1) << "the state is read again once the sync is over";
    ASSERT_TRUE(fake.state.get().currentWorkspace().has_value());
    EXPECT_EQ(fake.state.get().currentWorkspace()->uid, uid);
}

TEST_F(OrganisationControllerTest, AFailingSyncAfterCreationStillCountsAsDone)
{
    // The list fails while createWorkspace() of the base class still works, so the creation
    // succeeds and the re-read after it doesn't.
    class FlakyList : public test::FakeAccounts
    {
    public:
        Future<QList<onboarding::Workspace>> listWorkspaces() override
        {
            return Future<QList<onboarding::Workspace>>::failed(std::make_exception_ptr(std::runtime_error("offline")));
        }
    };
    auto flaky = std::make_shared<FlakyList>();
    // The state re-reads through the same ports after a creation.
    fake.workspaces = flaky;
    // accounts is not swapped here, so it still has the profile row that is put into the state
    // below.
    fake.profiles = flaky;
    fake.state.get().reset();
    fake.state.get().setProfile(*fake.accounts->row);
    auto env = fake.environment();
    int permissions = 0;
    env.requestStartupPermissions = [&] { ++permissions; };
    int pulls = 0;
    env.syncAccounts = [&pulls] {
        ++pulls;
        return Future<void>::failed(std::make_exception_ptr(std::runtime_error("offline")));
    };
    OrganisationController c(env);
    c.nameChanged(QStringLiteral("Acme"));
    test::await(c.createOrganisation());
    EXPECT_EQ(c.status(), OrganisationController::Success);
    // The sync was tried once; its failure changes neither the status nor the steps after it.
    EXPECT_EQ(pulls, 1);
    // Rests on the answer to the creation, as the list can't be read.
    EXPECT_TRUE(fake.state.get().hasCurrentOrganisation());
    EXPECT_EQ(permissions, 1);
}

} // namespace
