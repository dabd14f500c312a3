// The workspace service: the visible list, the repair of the current workspace after
// each load, setting and switching it, and the callbacks.
#include "core/errors/Errors.h"
#include "features/onboarding/AccountServicesBackend.h"
#include "services/user/service/UserService.h"
#include "tests/services/accounts/WorkspaceFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RequiredPortCases.h"

#include <memory>
#include <stdexcept>

namespace pellum::test {
namespace {

using organisation::Organisation;

// Exercises the workspace service over seeded backend rows, while the fixture records its effects:
// uids stored in m_stored, workspaces flushed in m_flushed, announcements in m_analytics and
// resets in m_resets. A test seeds rows, runs initialize and then often clears those records, so
// that what the start itself wrote is not counted. The parameterised cases cover the choice made
// at the start; the tests after them cover pulls, setting, switching and named callbacks. The last
// test needs no fixture and checks how constructors report unset ports.
struct SeededWorkspace
{
    std::string uid;
    std::string createdAt;
    bool member = true; // else the user only holds an invite to it
};

// One start of the service: the uid stored before it, the rows that exist, and the outcome. In
// expectedStores an empty list means that nothing may be written, while a single nullopt means
// that the stored uid is cleared once.
struct ReconcileCase
{
    const char* name;
    std::optional<QString> stored;
    std::vector<SeededWorkspace> workspaces;
    std::optional<QString> expectedCurrent;
    std::vector<QString> expectedVisible;
    //! What the service stored, in order.
    std::vector<std::optional<QString>> expectedStores;
};

class ReconcileTest : public WorkspaceTest, public ::testing::WithParamInterface<ReconcileCase>
{
};

TEST_P(ReconcileTest, StartChoosesTheCurrentWorkspace)
{
    const ReconcileCase& c = GetParam();
    // Memberships and invites share this counter, so a workspace's place in the case is also the
    // id of its row, whichever table that is in.
    int next = 1;
    for (const SeededWorkspace& w : c.workspaces) {
        seedOrganisation(w.uid, w.createdAt);
        if (w.member)
            seedMember(next, m_userId, w.uid, w.createdAt);
        else
            seedInvite(next, w.uid, w.createdAt, w.createdAt);
        ++next;
    }
    m_currentOrganisation = c.stored;
    // Has to follow the seeding and come before initialize, so that the start finds these
    // workspaces locally and chooses among them.
    preloadLocal();

    await(service().initialize());

    EXPECT_EQ(visibleUids(), c.expectedVisible);
    EXPECT_EQ(service().hasCurrentOrganisation(), c.expectedCurrent.has_value());
    // currentOrganisation throws when nothing is selected, so it is asked only if there is one;
    // the check above has already reported a mismatch.
    if (c.expectedCurrent && service().hasCurrentOrganisation()) {
        EXPECT_EQ(service().currentOrganisation().uid, *c.expectedCurrent);
    }
    EXPECT_EQ(m_stored, c.expectedStores);
}

const QString kA = QStringLiteral("org-a");
const QString kB = QStringLiteral("org-b");
const QString kC = QStringLiteral("org-c");

// In the first case org-b stays although org-a is older, and nothing is written. In the second
// org-c is the oldest of all, from 2020, but the user is only invited, so org-b of June 2023 wins
// over org-a of 2024. In the third org-b and org-c share a date and org-b was loaded first. In the
// last no workspace is visible, so the stored uid is cleared. The visible list keeps the loading
// order, not the order of age.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileTest,
    ::testing::Values(
        ReconcileCase{"StoredVisibleUidIsKeptAndNotRewritten",
                      kB,
                      {{"org-a", "2023-01-01T00:00:00+00:00"}, {"org-b", "2024-01-01T00:00:00+00:00"}},
                      kB,
                      {kA, kB},
                      {}},
        ReconcileCase{"StoredUidOfAnInvitedOnlyWorkspaceGivesTheOldestVisible",
                      kC,
                      {{"org-a", "2024-01-01T00:00:00+00:00"},
                       {"org-b", "2023-06-01T00:00:00+00:00"},
                       {"org-c", "2020-01-01T00:00:00+00:00", false}},
                      kB,
                      {kA, kB},
                      {kB}},
        ReconcileCase{"TieOnCreatedAtTakesTheOneLoadedFirst",
                      std::nullopt,
                      {{"org-a", "2024-01-01T00:00:00+00:00"},
                       {"org-b", "2023-01-01T00:00:00+00:00"},
                       {"org-c", "2023-01-01T00:00:00+00:00"}},
                      kB,
                      {kA, kB, kC},
                      {kB}},
        ReconcileCase{"NothingVisibleClearsTheStoredUid",
                      QStringLiteral("gone"),
                      {{"org-c", "2020-01-01T00:00:00+00:00", false}},
                      std::nullopt,
                      {},
                      {std::nullopt}}),
    [](const ::testing::TestParamInfo<ReconcileCase>& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, FirstStartWithNothingLocalWaitsForThePullAndTakesTheOldest)
{
    seedMemberOrganisation(1, "org-a", "2024-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    EXPECT_EQ(service().currentOrganisation().uid, kB);
    // A single entry: the service stored nothing while it had no workspaces, and made its choice
    // once after the pull.
    EXPECT_EQ(m_stored, (std::vector<std::optional<QString>>{kB}));
    EXPECT_EQ(m_analytics.back(), kB);
}

TEST_F(WorkspaceTest, StartWithLocalWorkspacesChoosesBeforeTheBackgroundPullEnds)
{
    seedMemberOrganisation(1, "org-a", "2024-01-01T00:00:00+00:00");
    // Only org-a is local after this; org-b is seeded afterwards, so it can reach the service
    // through the pull alone.
    preloadLocal();
    seedMemberOrganisation(2, "org-b", "2030-01-01T00:00:00+00:00");
    Future<void> started = service().initialize();
    await(started);
    // The newer workspace comes with the pull that was not waited for.
    EXPECT_EQ(service().currentOrganisation().uid, kA);
    // The future of the start does not cover the background pull, so the test watches the list
    // grow instead.
    spinUntil([&] { return service().organisations().size() == 2; });
    EXPECT_EQ(visibleUids(), (std::vector<QString>{kA, kB}));
}

TEST_F(WorkspaceTest, PullThatRemovesTheLastWorkspaceClearsTheCurrentOne)
{
    seedMemberOrganisation(1, "org-a", "2024-01-01T00:00:00+00:00");
    await(service().initialize());
    ASSERT_EQ(service().currentOrganisation().uid, kA);

    // The pull learns of the removal from a deletion record that names the table and the uid.
    seedDeletion("public.organisations", "org-a", "2030-01-01T00:00:00+00:00");
    EXPECT_TRUE(await(service().syncOrganisations()));

    EXPECT_FALSE(service().hasCurrentOrganisation());
    EXPECT_EQ(m_stored.back(), std::nullopt);
    // Asking for the current workspace when there is none is an error and not an empty result, so
    // callers check hasCurrentOrganisation first. Both the type and the text are fixed here.
    try {
        (void)service().currentOrganisation();
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "No organisation is currently selected");
    }
}

TEST_F(WorkspaceTest, PullsCallOnlyPlainCallbacksAndOnlyWhenTheyFetchedSomething)
{
    seedMemberOrganisation(1, "org-a", "2024-01-01T00:00:00+00:00");
    await(service().initialize());
    auto plain = std::make_shared<int>(0);
    auto awaited = std::make_shared<int>(0);
    service().setCallback("plain", std::function<void()>([plain] { ++*plain; }));
    // The last argument marks the callback as awaited: setting a workspace waits for it, and a
    // pull leaves it out.
    service().setCallback("awaited", std::function<void()>([awaited] { ++*awaited; }), true);

    EXPECT_FALSE(await(service().syncOrganisations()));
    EXPECT_FALSE(await(service().syncInvites()));
    // Callbacks may still be queued when the answer arrives, so a count of zero means something
    // only after they had their chance to run.
    settle();
    EXPECT_EQ(*plain, 0);

    seedMemberOrganisation(2, "org-b", "2030-01-01T00:00:00+00:00");
    EXPECT_TRUE(await(service().sync()));
    settle();
    // One call for the whole sync, although the workspace was the only thing that was new.
    EXPECT_EQ(*plain, 1);
    EXPECT_EQ(*awaited, 0);
}

TEST_F(WorkspaceTest, SettingTheCurrentWorkspaceFlushesTheOldOneAndWaitsForAwaitedCallbacks)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2024-01-01T00:00:00+00:00");
    await(service().initialize());
    ASSERT_EQ(service().currentOrganisation().uid, kA);
    m_stored.clear();
    m_analytics.clear();
    // Stays open until the test completes it, which holds the set call at the point where it waits
    // for its callbacks.
    Completer<void> slow;
    auto awaitedCalls = std::make_shared<int>(0);
    service().setCallback("slow",
                          organisation::OrganisationService::Callback([slow, awaitedCalls] {
                              ++*awaitedCalls;
                              return slow.future();
                          }),
                          true);

    Future<void> set = service().setCurrentOrganisation(service().organisations().at(1));
    // Runs whatever can run. What is checked next has therefore happened before the awaited
    // callback finished: the old workspace was flushed, and the new one is current, stored and
    // announced.
    settle();
    EXPECT_FALSE(set.isReady());
    EXPECT_EQ(*awaitedCalls, 1);
    EXPECT_EQ(m_flushed, std::vector<QString>{kA});
    EXPECT_EQ(service().currentOrganisation().uid, kB);
    EXPECT_EQ(m_stored, (std::vector<std::optional<QString>>{kB}));
    EXPECT_EQ(m_analytics, std::vector<QString>{kB});
    slow.complete();
    await(set);

    // The current one again: no flush, but stored and announced once more.
    await(service().setCurrentOrganisation(service().currentOrganisation()));
    EXPECT_EQ(m_flushed.size(), 1u);
    // One store from the change and one from setting the same workspace again; the flush count
    // stays at 1 because no workspace was left. The callback's future is already complete, so the
    // second call does not block.
    EXPECT_EQ(m_stored.size(), 2u);
    EXPECT_EQ(*awaitedCalls, 2);
}

TEST_F(WorkspaceTest, SettingAnUnlistedWorkspaceFailsBeforeAnythingChanges)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    m_stored.clear();
    // Its uid is in no list. The refusal has to come before the flush and the store, or a failed
    // call would leave half a change behind.
    Organisation stranger;
    stranger.uid = QStringLiteral("org-zzz");
    EXPECT_THROW(await(service().setCurrentOrganisation(stranger)), StateError);
    EXPECT_EQ(service().currentOrganisation().uid, kA);
    EXPECT_TRUE(m_flushed.empty());
    EXPECT_TRUE(m_stored.empty());
}

TEST_F(WorkspaceTest, SwitchToTheCurrentWorkspaceDoesNothingAndToAnotherResetsTheDataServices)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2024-01-01T00:00:00+00:00");
    await(service().initialize());
    auto calls = std::make_shared<int>(0);
    service().setCallback("plain", std::function<void()>([calls] { ++*calls; }));
    service().setCallback("awaited", std::function<void()>([calls] { ++*calls; }), true);
    m_stored.clear();

    // Here switching differs from setting: setCurrentOrganisation stores and calls back even for
    // the current workspace, while a switch to it ends at once.
    await(service().switchToOrganisation(service().currentOrganisation()));
    EXPECT_TRUE(m_flushed.empty());
    EXPECT_TRUE(m_stored.empty());
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(m_resets, 0);

    await(service().switchToOrganisation(service().organisations().at(1)));
    EXPECT_EQ(m_flushed, std::vector<QString>{kA});
    EXPECT_EQ(m_stored, (std::vector<std::optional<QString>>{kB}));
    // The plain and the awaited callback share one counter, so 2 means that each ran once.
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(m_resets, 1);
}

TEST_F(WorkspaceTest, ASwitchLeavingChangesUnsentAsksAndStayingKeepsTheWorkspace)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2024-01-01T00:00:00+00:00");
    await(service().initialize());
    m_stored.clear();
    // The number of changes that stay unsent after the flush; above zero, the switch has to ask.
    m_unsent = 2;
    std::vector<int> asked;
    bool leave = false;
    // Reads leave through a reference at each call, so setting it later changes the answer of the
    // same callback. It also notes the number it was asked about.
    auto confirm = [&asked, &leave](int unsent) {
        asked.push_back(unsent);
        return Future<bool>::ready(leave);
    };

    // Staying is an ordinary answer, false and not an exception. The flush has been tried by then,
    // but nothing was stored or reset.
    EXPECT_FALSE(await(service().switchToOrganisation(service().organisations().at(1), confirm)));
    EXPECT_EQ(service().currentOrganisation().uid, kA);
    EXPECT_TRUE(m_stored.empty());
    EXPECT_EQ(m_resets, 0);

    leave = true;
    EXPECT_TRUE(await(service().switchToOrganisation(service().organisations().at(1), confirm)));
    EXPECT_EQ(service().currentOrganisation().uid, kB);
    EXPECT_EQ(m_stored, (std::vector<std::optional<QString>>{kB}));
    EXPECT_EQ(m_flushed, (std::vector<QString>{kA, kA})) << "one send per attempt, none again after the answer";
    EXPECT_EQ(asked, (std::vector<int>{2, 2}));
    EXPECT_EQ(m_resets, 1);

    // The current workspace is org-b by now, so going to the first one is a real switch, and it
    // still asks nothing.
    m_unsent = 0;
    EXPECT_TRUE(await(service().switchToOrganisation(service().organisations().at(0), confirm)));
    EXPECT_EQ(asked.size(), 2u) << "nothing left: no question";
    // A workspace that is not listed throws even with a confirm callback, so it cannot be mistaken
    // for the false of a user who stayed.
    EXPECT_THROW(await(service().switchToOrganisation(Organisation{}, confirm)), StateError);
}

TEST_F(WorkspaceTest, ReRegisteringANameKeepsItsPlaceAndDisposeRemovesIt)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    auto order = std::make_shared<std::vector<std::string>>();
    service().setCallback("settings", std::function<void()>([order] { order->push_back("settings-1"); }));
    service().setCallback("app_shell_invites", std::function<void()>([order] { order->push_back("shell"); }));
    // Replaces the function under the name but keeps its first place. Had it been added at the
    // end, the order below would be "shell", then "settings-2".
    service().setCallback("settings", std::function<void()>([order] { order->push_back("settings-2"); }));

    // Setting the current workspace again is enough to run the callbacks, so no second workspace
    // is needed.
    await(service().setCurrentOrganisation(service().currentOrganisation()));
    EXPECT_EQ(*order, (std::vector<std::string>{"settings-2", "shell"}));

    service().disposeCallback("settings");
    order->clear();
    await(service().setCurrentOrganisation(service().currentOrganisation()));
    EXPECT_EQ(*order, std::vector<std::string>{"shell"});
}

TEST_F(WorkspaceTest, FailingCallbacksFailTheCallAfterTheWorkspaceChanged)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2024-01-01T00:00:00+00:00");
    await(service().initialize());
    // Shared, not locals, as in every test here: the service keeps its callbacks past the
    // test body, and a callback started by the failed switch may still run after it returned.
    auto laterCalled = std::make_shared<bool>(false);
    auto awaitedFinished = std::make_shared<int>(0);
    // Fails through its future and not by throwing. The other awaited callback is registered after
    // it and must still run.
    service().setCallback("failing-awaited",
                          organisation::OrganisationService::Callback([]() -> Future<void> {
                              return Future<void>::failed(std::make_exception_ptr(std::runtime_error("awaited")));
                          }),
                          true);
    service().setCallback("other-awaited", std::function<void()>([awaitedFinished] { ++*awaitedFinished; }), true);
    EXPECT_THROW(await(service().setCurrentOrganisation(service().organisations().at(1))), std::runtime_error);
    EXPECT_EQ(*awaitedFinished, 1); // every awaited callback ran before the failure came back
    // The change is not rolled back: a caller that catches the error finds the new workspace
    // current.
    EXPECT_EQ(service().currentOrganisation().uid, kB);

    // Taken out first, as its failure would also satisfy the next throw check and hide whether the
    // plain callback's error comes through.
    service().disposeCallback("failing-awaited");
    service().setCallback("throws", std::function<void()>([] { throw std::runtime_error("plain"); }));
    service().setCallback("later", std::function<void()>([laterCalled] { *laterCalled = true; }));
    EXPECT_THROW(await(service().setCurrentOrganisation(service().organisations().at(0))), std::runtime_error);
    // Plain callbacks run one after another and the first that throws ends the row, unlike the
    // awaited ones above, which all ran.
    EXPECT_FALSE(*laterCalled);
    EXPECT_EQ(service().currentOrganisation().uid, kA);
}

TEST(AccountServicePorts, AnUnsetRequiredPortFailsTheConstructionNamingIt)
{
    LogCapture logs;
    // Sets each required port but retire, so the message has to name that one alone.
    const auto withoutRetire = [] {
        organisation::OrganisationServiceDependencies d;
        d.storedCurrent = [] { return std::optional<QString>(); };
        d.storeCurrent = [](std::optional<QString>) { return Future<void>::ready(); };
        d.flush = [](QString) { return Future<void>::ready(); };
        d.resetDataServices = [] { return Future<void>::ready(); };
        return d;
    };
    // Throws if it is called. The case that uses it expects only "workspaces" to be named, so the
    // constructor may check that the port is set but must not call it.
    const auto noUsers = []() -> user::UserService& { throw StateError("no user service"); };
    // With several ports unset, one message names them all in a fixed order and does not stop at
    // the first.
    const std::vector<RequiredPortCase> cases = {
        {[] { organisation::OrganisationService service({}); },
         "OrganisationService: required ports unset: storedCurrent, storeCurrent, flush, resetDataServices, retire"},
        {[&withoutRetire] { organisation::OrganisationService service(withoutRetire()); },
         "OrganisationService: required ports unset: retire"},
        {[] { user::UserService service({}); }, "UserService: required ports unset: hasCurrentOrganisation, retire"},
        {[] {
             user::UserService::Dependencies d;
             d.hasCurrentOrganisation = [] { return false; };
             user::UserService service(std::move(d));
         },
         "UserService: required ports unset: retire"},
        {[] { onboarding::AccountServicesBackend ports({}, {}); },
         "AccountServicesBackend: required ports unset: users, workspaces"},
        {[&noUsers] { onboarding::AccountServicesBackend ports(noUsers, {}); },
         "AccountServicesBackend: required ports unset: workspaces"},
    };
    expectEachFailsNamingItsPorts(cases);
    // The counter-check: with retire added, the same dependencies construct without an error, so
    // the missing port was the only cause above.
    organisation::OrganisationServiceDependencies complete = withoutRetire();
    complete.retire = [](const organisation::OrganisationService*) {};
    EXPECT_NO_THROW(organisation::OrganisationService service(std::move(complete)));
}

} // namespace
} // namespace pellum::test
