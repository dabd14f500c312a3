/*
 * Tests how the onboarding state derives the next step from the profile row and the workspaces,
 * which workspace it makes current, and what remains after a wipe or a failed read. Tests set the
 * fake's fields first and then await initialize() or refresh(), which read through the ports.
 * After a reset or a wipe, get() has to be called again to reach the instance now in use.
 */
#include "features/onboarding/OnboardingState.h"

#include "core/errors/Errors.h"
#include "tests/features/onboarding/OnboardingFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace pellum;
using onboarding::OnboardingState;
using onboarding::OnboardingStep;
using onboarding::ProfileRow;

class OnboardingStateTest : public ::testing::Test
{
protected:
    void SetUp() override { fake.state.get().reset(); }
    void TearDown() override
    {
        // Lets queued work finish while fake still exists, as the state's callbacks point into it.
        test::settle();
        fake.state.get().reset();
    }
    test::FakeOnboarding fake;
};

// A row with every field set, from which a test blanks one field at a time.
ProfileRow complete()
{
    return {QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"),
            QStringLiteral("ada"), QStringLiteral("GB")};
}

struct StartCase
{
    const char* name;
    std::optional<ProfileRow> row;
    bool hasWorkspace;
    const char* route;
};

TEST_F(OnboardingStateTest, TheStartStepFollowsProfileAndWorkspace)
{
    // A field can be missing in three ways: no value, an empty string, or blanks alone. All three
    // have to lead to the profile step.
    ProfileRow noName = complete();
    noName.fullName.reset();
    ProfileRow noEmail = complete();
    noEmail.email = QString();
    ProfileRow blankUsername = complete();
    blankUsername.username = QStringLiteral("   ");
    // The profile is judged before the workspaces: a user with a workspace but no full name still
    // goes to create-user.
    const StartCase cases[] = {
        {"no profile row", std::nullopt, false, "/set-up/create-user"},
        {"no profile row but a workspace", std::nullopt, true, "/set-up/create-user"},
        {"no full name", noName, true, "/set-up/create-user"},
        {"empty e-mail", noEmail, false, "/set-up/create-user"},
        {"blank username", blankUsername, true, "/set-up/create-user"},
        {"profile, no workspace", complete(), false, "/set-up/create-organization-setup"},
        {"profile and workspace", complete(), true, "/home/chat"},
    };
    for (const StartCase& c : cases) {
        fake.accounts->row = c.row;
        fake.accounts->workspaces.clear();
        if (c.hasWorkspace)
            fake.accounts->workspaces.append({QStringLiteral("w1"), QStringLiteral("Ada's workspace")});
        // Clears what the previous case read. The reference is taken anew below because get() may
        // return another instance after this.
        fake.state.get().reset();
        OnboardingState& state = fake.state.get();
        test::await(state.initialize());
        EXPECT_EQ(OnboardingState::routeFor(state.step()), QString::fromLatin1(c.route)) << c.name;
        EXPECT_EQ(state.userDataIncomplete(), QString::fromLatin1(c.route) == "/set-up/create-user") << c.name;
        // Depends on the workspace list alone, so it is true even where the profile is incomplete.
        EXPECT_EQ(state.hasCurrentOrganisation(), c.hasWorkspace) << c.name;
    }
}

TEST_F(OnboardingStateTest, TheStoredWorkspaceStaysCurrentElseTheFirstIsChosenAndStored)
{
    fake.accounts->row = complete();
    fake.accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("One")}, {QStringLiteral("w2"), QStringLiteral("Two")}};
    // w2 is in the list, so it stays current although w1 comes first, and nothing is written back.
    fake.stored = QStringLiteral("w2");
    test::await(fake.state.get().initialize());
    EXPECT_EQ(fake.state.get().currentWorkspace()->uid, QStringLiteral("w2"));
    EXPECT_FALSE(fake.current.has_value());

    // A stored uid that the list lacks falls back to the first entry, w1, and that choice is
    // written through setCurrentWorkspace().
    fake.stored = QStringLiteral("gone");
    test::await(fake.state.get().refresh());
    EXPECT_EQ(fake.state.get().currentWorkspace()->uid, QStringLiteral("w1"));
    EXPECT_EQ(fake.current, QStringLiteral("w1"));
}

TEST_F(OnboardingStateTest, AWipeForgetsTheUserAndTheNextInstanceReadsAgain)
{
    fake.accounts->row = complete();
    fake.accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("One")}};
    OnboardingState* first = &fake.state.get();
    test::await(first->initialize());
    EXPECT_EQ(first->step(), OnboardingStep::home);
    EXPECT_TRUE(test::await(first->wipe()));
    EXPECT_FALSE(first->profile().has_value());
    OnboardingState& next = fake.state.get();
    EXPECT_NE(&next, first);
    EXPECT_FALSE(next.isInitialized());
    // With the row gone, a new instance that really reads the ports lands on the profile step,
    // where kept data would still give home.
    fake.accounts->row.reset();
    test::await(next.initialize());
    EXPECT_EQ(next.step(), OnboardingStep::profile);
}

TEST_F(OnboardingStateTest, AFailedReadFailsTheStartAndKeepsNothing)
{
    // The profile can be read but the workspace list can't, so the test shows that a good half of
    // the data is not kept when the other half fails.
    class Failing : public test::FakeAccounts
    {
    public:
        Future<QList<onboarding::Workspace>> listWorkspaces() override
        {
            return Future<QList<onboarding::Workspace>>::failed(std::make_exception_ptr(std::runtime_error("offline")));
        }
    };
    auto failing = std::make_shared<Failing>();
    failing->row = complete();
    // Swapped before the reset, because the state copies its ports when it is built.
    fake.profiles = failing;
    fake.workspaces = failing;
    fake.state.get().reset();
    EXPECT_THROW(test::await(fake.state.get().initialize()), std::runtime_error);
    EXPECT_FALSE(fake.state.get().isInitialized());
    EXPECT_FALSE(fake.state.get().profile().has_value());
}

TEST(OnboardingStatePorts, WithoutItsRetirePortItIsNotBuilt)
{
    test::LogCapture logs;
    // Default dependencies have an empty retire port, which the constructor refuses.
    EXPECT_THROW(OnboardingState(OnboardingState::Dependencies{}), ArgumentError);
}

} // namespace
