// The plan catalogue pulled from the stand-in backend into app.sqlite.
#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/reference/data/repository/SubscriptionRepository.h"
#include "services/reference/service/SubscriptionService.h"
#include "tests/services/reference/ReferenceFixture.h"

#include <algorithm>
#include <map>

namespace pellum::test {
namespace {

using reference::Plan;
using reference::PlanItem;
using reference::SubscriptionRepository;

// Pulls the plan catalogue through one SubscriptionRepository and looks at plans and plan items in
// their separate local tables. The subscription fixtures below build on it.
class PlansPullTest : public ReferenceTest
{
protected:
    SubscriptionRepository& repository()
    {
        // Made on first use, then reused, so that later pulls in a test continue from the same
        // repository.
        if (!m_repository) {
            m_repository = std::make_unique<SubscriptionRepository>(stores());
            await(m_repository->initialize());
        }
        return *m_repository;
    }
    std::optional<Plan> localPlan(const char* id) { return await(repository().local().plans().select(QString::fromLatin1(id))); }
    // Sorted, so that comparisons do not depend on the order in which the store returns the items.
    std::vector<QString> localItemIds(const char* plan)
    {
        std::vector<QString> ids;
        for (const PlanItem& item : await(repository().local().planItems().getByPlanId(QString::fromLatin1(plan))))
            ids.push_back(item.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Writes straight to the local database, past the repository, to set up states that a pull did
    // not produce.
    void localExec(const std::string& sql) { await(m_database->database().connection().execute(sql)); }
    //! A local workspace whose subscription runs on \a item.
    void subscribeLocally(const std::string& item)
    {
        // The workspace goes in first, because the subscription row names it through org_uid.
        localExec("INSERT INTO organisations (id, uid, name, country, superadmin_uid, created_at) VALUES (1, 'org-s', 'Subscribed', "
                  "'GB', 'someone', 0)");
        localExec("INSERT INTO org_subscriptions (uid, plan_item_id, seat_count, start_at, end_at, org_uid) VALUES ('sub-1', "
                  + quoted(item) + ", 3, 0, 1, 'org-s')");
    }

    std::unique_ptr<SubscriptionRepository> m_repository;
};

// Plans arrive with their items nested in one response, and the items are stored in their own
// table. The second pull asks from the marker inclusively, so the newest plan is fetched again.
TEST_F(PlansPullTest, FirstPullTakesThePlansWithTheirItemsAndTheNextRefetchesTheNewest)
{
    ASSERT_TRUE(await(repository().syncPlans()));
    const auto plan = localPlan("plan-team");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->identifier, QStringLiteral("team"));
    EXPECT_EQ(plan->gracePeriodDays, 7);
    // A plan read from its own table does not carry its items; they have to be read by plan id, as
    // localItemIds does.
    EXPECT_TRUE(plan->planItem.empty());
    EXPECT_EQ(plan->features.value(QStringLiteral("seats")).toInt(), 25);
    EXPECT_EQ(localItemIds("plan-team"), (std::vector<QString>{"item-team-trial", "item-team-year"}));
    const auto trial = await(repository().local().planItems().select(QStringLiteral("item-team-trial")));
    ASSERT_TRUE(trial);
    EXPECT_TRUE(trial->isTrial && trial->isDefaultTrial);
    // A missing discount stays empty instead of becoming 0, which keeps it apart from a real value
    // such as the 20 of the yearly item.
    EXPECT_FALSE(trial->baseDiscountPct);
    EXPECT_DOUBLE_EQ(*await(repository().local().planItems().select(QStringLiteral("item-team-year")))->baseDiscountPct, 20);

    std::vector<std::string> sent = targets("/rest/v1/plans");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(contains(sent[0], "plan_item(*)")) << sent[0];
    EXPECT_FALSE(contains(sent[0], "or="));
    // Answers true though the backend did not change: the plan filter is gte, so the plan stamped
    // 2024-01-01T00:00:00 matches its own marker and is stored again.
    EXPECT_TRUE(await(repository().syncPlans()));
    sent = targets("/rest/v1/plans");
    EXPECT_TRUE(contains(sent[1], R"(or=(created_at.gte."2024-01-01T00:00:00.000Z",updated_at.gte."2024-01-01T00:00:00.000Z"))"))
        << sent[1];
    const std::vector<std::string> events = targets("/rest/v1/sync_deletions");
    EXPECT_TRUE(contains(events[1], "table=eq.config.plans")) << events[1];
    // Deletion events use gt even here, where the plans themselves use gte.
    EXPECT_TRUE(contains(events[1], "created_at=gt.2024-01-01T00:00:00.000Z")) << events[1];
}

TEST_F(PlansPullTest, AnEmptyCatalogueReportsNoChange)
{
    // Items are deleted before the plans they belong to.
    m_server->seed("DELETE FROM plan_item; DELETE FROM plans;");
    EXPECT_FALSE(await(repository().syncPlans()));
    EXPECT_TRUE(await(repository().local().getPlans()).empty());
}

// The items that come with a plan replace the stored ones, so those missing from the response are
// removed. The exception is an item that a local subscription names: item-team-year goes,
// item-team-trial stays.
TEST_F(PlansPullTest, APlanFetchedWithoutItemsLosesThemButKeepsOneASubscriptionNames)
{
    ASSERT_TRUE(await(repository().syncPlans()));
    subscribeLocally("item-team-trial");
    m_server->seed("DELETE FROM plan_item WHERE plan_id = 'plan-team'");
    // The new updated_at gives the pull a plan change to store, which the last check of the test
    // looks for.
    m_server->seed("UPDATE plans SET updated_at = '2024-02-01T00:00:00.000000+00:00' WHERE id = 'plan-team'");
    ASSERT_TRUE(await(repository().syncPlans()));
    // The rest of the pull applied; the item the subscription runs on stays.
    EXPECT_EQ(localItemIds("plan-team"), std::vector<QString>{"item-team-trial"});
    // Keeping the item must not undo the rest: the plan row itself was still written.
    EXPECT_TRUE(localPlan("plan-team")->updatedAt);
}

// Item ids are unique across plans, so a move changes plan_id on the held row instead of adding a
// second one.
TEST_F(PlansPullTest, AnItemMovedToAnotherPlanIsTakenOverInPlace)
{
    ASSERT_TRUE(await(repository().syncPlans()));
    m_server->seed("INSERT INTO plans (id, identifier, name, created_at, description) VALUES "
                   "('plan-solo', 'solo', 'Solo', '2024-03-01T00:00:00.000000+00:00', 'One person')");
    m_server->seed("UPDATE plan_item SET plan_id = 'plan-solo', country_id = 42 WHERE id = 'item-team-year'");
    // Both plans come in this pull: plan-team without the item, plan-solo with it. Clearing what
    // plan-team no longer lists must not lose the moved item.
    ASSERT_TRUE(await(repository().syncPlans()));
    const auto moved = await(repository().local().planItems().select(QStringLiteral("item-team-year")));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->planId, QStringLiteral("plan-solo"));
    EXPECT_EQ(moved->countryId, 42);
    // Still true, because the newest plan, now plan-solo, matches the inclusive marker.
    EXPECT_TRUE(await(repository().syncPlans()));
}

// For plans, a deletion event in the same whole second as the plan's own time deletes it.
// Currencies differ: there the same second keeps the entry.
TEST_F(PlansPullTest, DeletionEventsAtTheSameSecondDeleteUnlessASubscriptionNamesThePlan)
{
    ASSERT_TRUE(await(repository().syncPlans()));
    m_server->seed("INSERT INTO plans (id, identifier, name, created_at, description) VALUES "
                   "('plan-old', 'old', 'Old', '2024-04-01T00:00:00.000000+00:00', 'Retired'), "
                   "('plan-new', 'new', 'New', '2024-04-01T00:00:00.000000+00:00', 'Kept')");
    // Stores both new plans and moves the marker to 2024-04-01T00:00:00, the time against which
    // the events below are sent or held back.
    ASSERT_TRUE(await(repository().syncPlans()));
    subscribeLocally("item-team-trial");
    // At half a second past the marker the event passes the gt filter, and cut to whole seconds it
    // equals the plan's time, so the plan goes. The backend still holds plan-old and sends it
    // again, yet the deletion wins.
    seedDeletionEvent("config.plans", "plan-old", "2024-04-01T00:00:00.500000+00:00");
    seedDeletionEvent("config.plans", "plan-new", "2024-03-31T00:00:00.000000+00:00");
    // Later than the plan and sent by the feed, but the subscription stored above runs on one of
    // its items, so the plan is kept.
    seedDeletionEvent("config.plans", "plan-team", "2024-05-01T00:00:00.000000+00:00");
    // An event for a plan that is not held must pass without failing the pull.
    seedDeletionEvent("config.plans", "plan-unknown", "2024-05-01T00:00:00.000000+00:00");
    ASSERT_TRUE(await(repository().syncPlans()));
    EXPECT_FALSE(localPlan("plan-old"));
    EXPECT_TRUE(localPlan("plan-team")); // a stored subscription runs on its trial
    // The kept plan also keeps the item that no subscription names.
    EXPECT_EQ(localItemIds("plan-team").size(), 2u);
    // plan-new's event is older than the marker, so the feed does not send it; it stays.
    EXPECT_TRUE(localPlan("plan-new"));
}

// Unlike the currency pull, which throws FormatError, syncPlans turns a malformed response into
// false. An empty catalogue gives false too, so the result alone does not tell a failure from no
// change.
TEST_F(PlansPullTest, AFailedPullIsLoggedAnswersFalseAndWritesNothing)
{
    answerNextWithWrongTypes("/rest/v1/plans");
    EXPECT_FALSE(await(repository().syncPlans()));
    EXPECT_TRUE(await(repository().local().getPlans()).empty());
    // The failed pull leaves no trace that would hold back rows, so the next one stores the plan.
    EXPECT_TRUE(await(repository().syncPlans()));
    EXPECT_TRUE(localPlan("plan-team"));
}

// Adds workspaces and their subscriptions on both sides. The backend table is org_subscription and
// the local one org_subscriptions, so the SQL for one does not fit the other.
class SubscriptionsPullTest : public PlansPullTest
{
protected:
    //! A backend workspace the user belongs to, stored locally unless \a stored is false.
    void workspace(const std::string& uid, int memberId, bool stored = true)
    {
        seedOrganisation(uid, "2024-01-01T00:00:00+00:00");
        // The membership is what lets the user read the workspace's rows; org-x in the first test
        // has none.
        seedMember(memberId, m_userId, uid, "2024-01-01T00:00:00+00:00");
        // The member id is reused as the local row id, so a test gives each of its workspaces a
        // different one.
        if (stored)
            localExec("INSERT INTO organisations (id, uid, name, country, superadmin_uid, created_at) VALUES ("
                      + std::to_string(memberId) + ", " + quoted(uid) + ", 'W', 'GB', " + quoted(m_userId) + ", 0)");
    }
    // The end defaults to 2099, which makes the subscription active unless a test passes an
    // earlier end.
    void backendSubscription(const std::string& uid, const std::string& org, const std::string& item,
                             const std::string& createdAt, const std::string& endAt = "2099-01-01T00:00:00+00:00")
    {
        m_server->seed("INSERT INTO org_subscription (uid, plan_item_id, seat_count, start_at, end_at, created_at, org_uid) "
                       "VALUES (" + quoted(uid) + ", " + quoted(item) + ", 5, '2024-01-01T00:00:00+00:00', " + quoted(endAt)
                       + ", " + quoted(createdAt) + ", " + quoted(org) + ")");
    }
    std::optional<reference::OrgSubscription> localSubscription(const char* uid)
    {
        return await(repository().local().orgSubscriptions().select(QString::fromLatin1(uid)));
    }
};

// Subscriptions are pulled after the plans and stored only when their workspace is held locally.
// The row of org-b is skipped for that reason, not because the user may not read it.
TEST_F(SubscriptionsPullTest, SubscriptionsFollowThePlansAndWaitForTheirWorkspace)
{
    workspace("org-a", 1);
    workspace("org-b", 2, false);
    backendSubscription("sub-a", "org-a", "item-team-trial", "2024-02-01T00:00:00+00:00");
    backendSubscription("sub-b", "org-b", "item-team-year", "2024-02-01T00:00:00+00:00");
    // Another workspace's row is not the user's to read.
    backendSubscription("sub-x", "org-x", "item-team-year", "2024-02-01T00:00:00+00:00");
    ASSERT_TRUE(await(repository().sync()));
    const auto a = localSubscription("sub-a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->seatCount, 5);
    EXPECT_TRUE(a->isActive());
    EXPECT_FALSE(localSubscription("sub-b")); // its workspace is not stored yet
    EXPECT_FALSE(localSubscription("sub-x"));
    const std::vector<std::string> sent = targets("/rest/v1/org_subscription");
    ASSERT_FALSE(sent.empty());
    // No subscription is held at the first pull, so there is no marker to filter by.
    EXPECT_FALSE(contains(sent.back(), "or="));

    // The workspace arrives later: the marker has moved past its row, so a pull alone
    // never brings it; fetching by workspace does.
    localExec("INSERT INTO organisations (id, uid, name, country, superadmin_uid, created_at) VALUES (2, 'org-b', 'W', 'GB', "
              + quoted(m_userId) + ", 0)");
    // Both rows are stamped 2024-02-01, so storing sub-a alone brought the marker up to sub-b's
    // time, and sub-b no longer counts as new. The result is left unchecked, as the newest plan
    // comes again anyway.
    await(repository().sync());
    EXPECT_FALSE(localSubscription("sub-b"));
    // Asks by org_uid without regard to the marker, which is what brings rows that a normal pull
    // has passed by.
    EXPECT_TRUE(await(repository().syncOrganisation(QStringLiteral("org-b"))));
    EXPECT_TRUE(localSubscription("sub-b"));
    EXPECT_TRUE(contains(targets("/rest/v1/org_subscription").back(), "org_uid=eq.org-b"));
}

// A subscription may name a plan item that is not stored. The repository then pulls the plans
// again, and if the item is still missing it leaves the subscription out.
TEST_F(SubscriptionsPullTest, ANewItemASubscriptionNamesIsLookedForAfterAPlanPullThatChangedSomething)
{
    workspace("org-a", 1);
    m_server->seed("INSERT INTO plans (id, identifier, name, created_at, description) VALUES "
                   "('plan-new', 'new', 'New', '2024-06-01T00:00:00.000000+00:00', 'Newest')");
    // Moves the plan marker to 2024-06-01, beyond the time of plan-team, so changes to plan-team's
    // items alone no longer bring that plan.
    ASSERT_TRUE(await(repository().sync()));
    // An item added to an older plan, and a subscription on it: the plan pull still reports
    // a change (the newest plan comes again) but does not bring the item.
    m_server->seed("INSERT INTO plan_item (id, plan_id, country_id, duration_days, price_per_user, base_price_per_user, "
                   "created_at) VALUES ('item-late', 'plan-team', 0, 30, 10, 10, '2024-07-01T00:00:00.000000+00:00')");
    backendSubscription("sub-a", "org-a", "item-late", "2024-07-01T00:00:00+00:00");
    const std::size_t before = targets("/rest/v1/plans").size();
    EXPECT_TRUE(await(repository().sync()));
    // The check ran and pulled the plans once more; the item is still not there, so the
    // subscription waits and nothing broke the table.
    EXPECT_EQ(targets("/rest/v1/plans").size(), before + 2);
    EXPECT_FALSE(localSubscription("sub-a"));
    // Once the plan itself changes, the next pull brings the item and then the subscription.
    m_server->seed("UPDATE plans SET updated_at = '2024-07-02T00:00:00.000000+00:00' WHERE id = 'plan-team'");
    // plan-team's new time of 2024-07-02 passes the marker and brings item-late. As sub-a was not
    // stored before, no subscription marker has moved past it, and it is sent again.
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_TRUE(localSubscription("sub-a"));
}

// Three rows share one workspace: sub-old ended in 2023, sub-now ends in 2098 and sub-late in
// 2099. The choice is by activity first and then by the later end.
TEST_F(SubscriptionsPullTest, OfSeveralRowsOfOneWorkspaceTheActiveOneThatEndsLastIsTaken)
{
    workspace("org-a", 1);
    backendSubscription("sub-old", "org-a", "item-team-trial", "2023-01-01T00:00:00+00:00", "2023-02-01T00:00:00+00:00");
    backendSubscription("sub-now", "org-a", "item-team-year", "2024-01-01T00:00:00+00:00", "2098-01-01T00:00:00+00:00");
    backendSubscription("sub-late", "org-a", "item-team-year", "2024-01-02T00:00:00+00:00", "2099-01-01T00:00:00+00:00");
    ASSERT_TRUE(await(repository().sync()));
    const auto current = await(repository().local().getOrgSubscription(QStringLiteral("org-a")));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->uid, QStringLiteral("sub-late"));
    // A workspace without rows gives an empty result, not an error.
    EXPECT_FALSE(await(repository().local().getOrgSubscription(QStringLiteral("org-none"))));
    localExec("DELETE FROM org_subscriptions WHERE uid IN ('sub-now', 'sub-late')");
    // Only a past period left: that one answers.
    EXPECT_EQ(await(repository().local().getOrgSubscription(QStringLiteral("org-a")))->uid, QStringLiteral("sub-old"));
}

TEST_F(SubscriptionsPullTest, DeletionEventsOfSubscriptionsCompareAtWholeSeconds)
{
    workspace("org-a", 1);
    backendSubscription("sub-a", "org-a", "item-team-trial", "2024-02-01T00:00:00+00:00");
    backendSubscription("sub-b", "org-a", "item-team-year", "2024-02-01T00:00:00+00:00");
    ASSERT_TRUE(await(repository().sync()));
    // Rows that vanish from the backend are not noticed by a pull, which sees only what is sent. A
    // local row needs a deletion event to go.
    m_server->seed("DELETE FROM org_subscription");
    m_server->seed("INSERT INTO sync_deletions (uid, \"table\", record, org, created_at) VALUES "
                   "('e1', 'public.org_subscription', 'sub-a', 'org-a', '2024-02-01T00:00:00.400000+00:00'), "
                   "('e2', 'public.org_subscription', 'sub-b', 'org-a', '2024-01-31T00:00:00.000000+00:00')");
    // The marker is 2024-02-01T00:00:00. Event e1 at 0.4 seconds past it is sent, equals sub-a's
    // time in whole seconds and deletes it, so equality deletes here as it does for plans.
    EXPECT_TRUE(await(repository().sync()));
    EXPECT_FALSE(localSubscription("sub-a"));
    // Earlier than the row's own time, and before the marker: not sent, the row stays.
    EXPECT_TRUE(localSubscription("sub-b"));
}

// Runs the SubscriptionService on top of the same backend and local store. Fixture fields stand in
// for the state of the workspaces, so a test changes the current workspace by assigning
// m_currentOrganisation.
class SubscriptionServiceTest : public SubscriptionsPullTest
{
protected:
    reference::SubscriptionService& service()
    {
        if (!m_service) {
            // The lambdas read the fixture's fields when called, not when built, so the service
            // sees later changes. The registered action is kept by name, for a test to run itself.
            reference::ReferenceWorkspaces workspaces{
                [] { return Future<void>::ready(); }, [this] { return m_currentOrganisation.has_value(); },
                [this](const std::string& name, std::function<Future<void>()> action) { m_callbacks[name] = std::move(action); },
                [this] { return m_currentOrganisation; }, [this] { return m_workspaces; }};
            m_service = std::make_unique<reference::SubscriptionService>(reference::SubscriptionService::Dependencies{
                stores(), std::move(workspaces), [this](const reference::SubscriptionService*) { ++m_retired; }});
        }
        return *m_service;
    }

    std::map<std::string, std::function<Future<void>()>> m_callbacks;
    //! Every workspace the device holds.
    std::vector<QString> m_workspaces;
    // Declared after m_callbacks and m_workspaces, so the service is destroyed before the fields
    // its lambdas use.
    std::unique_ptr<reference::SubscriptionService> m_service;
    int m_retired = 0;
};

TEST_F(SubscriptionServiceTest, AStartWithoutAStoredSubscriptionWaitsForThePullAndFetchesTheWorkspacesRow)
{
    workspace("org-a", 1);
    backendSubscription("sub-a", "org-a", "item-team-trial", "2024-02-01T00:00:00+00:00");
    m_currentOrganisation = QStringLiteral("org-a");
    // With a current workspace and no stored subscription, the start does not finish until the
    // pull has brought one, so the state can be read right after the await.
    await(service().initialize());
    ASSERT_TRUE(service().currentSubscription());
    EXPECT_EQ(service().currentSubscription()->uid, QStringLiteral("sub-a"));
    ASSERT_TRUE(service().currentPlanItem());
    EXPECT_TRUE(service().currentPlanItem()->isDefaultTrial);
    EXPECT_EQ(service().allPlans().size(), 1u);
    EXPECT_EQ(m_callbacks.count("subscription_service"), 1u);

    // A workspace joined later whose row the marker has passed: the service's pull fetches it.
    workspace("org-b", 2);
    backendSubscription("sub-b", "org-b", "item-team-year", "2024-01-15T00:00:00+00:00");
    m_currentOrganisation = QStringLiteral("org-b");
    // Runs the action that the service registered, as a change of workspace would. It reloads from
    // the local store, which has no row for org-b, so the subscription of org-a must not remain.
    await(m_callbacks.at("subscription_service")());
    EXPECT_FALSE(service().currentSubscription());
    // sub-b dates from 2024-01-15 and the marker from sub-a stands at 2024-02-01, so the marker
    // alone would miss it. The service also asks for the current workspace when it has no row.
    EXPECT_TRUE(await(service().sync()));
    ASSERT_TRUE(service().currentSubscription());
    EXPECT_EQ(service().currentSubscription()->uid, QStringLiteral("sub-b"));

    // Sign-out: the store is emptied and the service retired.
    EXPECT_TRUE(await(service().wipe()));
    EXPECT_EQ(m_retired, 1);
    EXPECT_FALSE(service().currentSubscription());
    EXPECT_EQ(localCount("SELECT count(*) FROM org_subscriptions"), 0);
    EXPECT_EQ(localCount("SELECT count(*) FROM plans"), 0);
}

// Without a current workspace there is nothing to wait for: initialize returns first and the pull
// goes on behind it.
TEST_F(SubscriptionServiceTest, AStartWithoutAWorkspacePullsInTheBackground)
{
    int pulls = 0;
    await(service().initialize());
    EXPECT_FALSE(service().currentSubscription());
    // Waits for both signs of progress, the subscription request sent and the plan stored, since
    // the await above does not cover them.
    ASSERT_TRUE(spinUntil([&] {
        pulls = int(targets("/rest/v1/org_subscription").size());
        return pulls > 0 && localCount("SELECT count(*) FROM plans") == 1;
    }));
    // The background pull holds the repository's lock until its last table is stored; the
    // service must not be destroyed under it when the test ends.
    await(service().repository().lock().run([] { return Future<void>::ready(); }));
    settle();
    // A reload without a workspace keeps what is held and is no error.
    await(service().refresh());
    // The store does hold a plan by now, but a refresh without a workspace does not load it into
    // the service.
    EXPECT_TRUE(service().allPlans().empty());
}

// The check for missing rows covers the listed workspaces and not just the current one.
TEST_F(SubscriptionServiceTest, AWorkspaceJoinedBesideTheCurrentOneGetsItsRowWrittenBeforeTheJoin)
{
    workspace("org-a", 1);
    backendSubscription("sub-a", "org-a", "item-team-trial", "2024-02-01T00:00:00+00:00");
    m_currentOrganisation = QStringLiteral("org-a");
    m_workspaces = {QStringLiteral("org-a")};
    await(service().initialize());
    ASSERT_TRUE(service().currentSubscription());

    // Joined through an invite while org-a stays current: its row is older than the marker.
    workspace("org-b", 2);
    backendSubscription("sub-b", "org-b", "item-team-year", "2024-01-15T00:00:00+00:00");
    // This entry is what makes the next sync find a workspace without a stored row. sub-b's time
    // of 2024-01-15 lies before the marker of 2024-02-01, so the ordinary pull would not bring it.
    m_workspaces.push_back(QStringLiteral("org-b"));
    EXPECT_TRUE(await(service().sync()));
    EXPECT_TRUE(localSubscription("sub-b"));
    EXPECT_TRUE(contains(targets("/rest/v1/org_subscription").back(), "org_uid=eq.org-b"));
    EXPECT_EQ(service().currentSubscription()->uid, QStringLiteral("sub-a")) << "the current workspace's stays";

    // Held now, the next pull asks for neither again.
    const std::size_t asked = targets("/rest/v1/org_subscription").size();
    await(service().sync());
    const std::vector<std::string> sent = targets("/rest/v1/org_subscription");
    for (std::size_t i = asked; i < sent.size(); ++i)
        EXPECT_FALSE(contains(sent[i], "org_uid=eq.")) << sent[i];
}

} // namespace
} // namespace pellum::test
