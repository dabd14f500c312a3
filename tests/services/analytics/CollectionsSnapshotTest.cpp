// The daily snapshot of the user's collections: the first 30 described and counted, what
// waits on review, the autopilot's watches and approvals, and when there is nothing to send.
#include "services/analytics/service/CollectionsSnapshot.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test::collections_snapshot_test {

using analytics::AnalyticsProperties;
using analytics::AnalyticsValue;
using analytics::SnapshotAgent;
using analytics::SnapshotCollection;

// Yields -1 when the property is absent or holds another type, so a missing count fails its
// comparison instead of throwing. None of the expected counts is negative, so -1 can't pass for a
// real one.
std::int64_t number(const AnalyticsValue& value)
{
    const auto* n = std::get_if<std::int64_t>(&value.variant());
    return n ? *n : -1;
}

// The ports capture this fixture by pointer and read its fields when called, so it has to outlive
// the snapshot built from them. Fields may still be changed until a port is called.
struct Fixture
{
    analytics::CollectionsSnapshotPorts ports()
    {
        analytics::CollectionsSnapshotPorts p;
        p.collectionsReady = [this] { return ready; };
        p.collections = [this] { return collections; };
        p.countRecords = [this](QString uid) {
            counted << uid;
            // The count comes from the digits after the first letter: "c12" gives 12, already
            // resolved.
            return Future<int>::ready(uid.mid(1).toInt());
        };
        p.unreviewed = [this] { return unreviewed; };
        p.agent = [this] { return agent; };
        return p;
    }

    bool ready = true;
    std::vector<SnapshotCollection> collections;
    QHash<QString, int> unreviewed;
    std::optional<SnapshotAgent> agent;
    // Uids in the order their records were asked for, which shows both how far the counting went
    // and where it stopped.
    QStringList counted;
};

//! "c<i>" holds i records.
std::vector<SnapshotCollection> collectionsUpTo(int n)
{
    std::vector<SnapshotCollection> out;
    // The day is i % 9 + 1, so it stays a single digit behind the literal 0: c1 falls on 02, c8 on
    // 09 and c9 on 01.
    for (int i = 1; i <= n; ++i)
        out.push_back({QStringLiteral("c%1").arg(i), AnalyticsProperties{{"collection_id", QStringLiteral("c%1").arg(i)}},
                       QStringLiteral("2026-12-0%1T08:00:00.000Z").arg(i % 9 + 1)});
    return out;
}

TEST(CollectionsSnapshot, TheFirstThirtyAreDescribedWithTheirRecordsAndTheAutopilot)
{
    Fixture f;
    // One more than the thirty that are described, so c31 tells the capped figures from the
    // uncapped ones.
    f.collections = collectionsUpTo(31);
    f.unreviewed = {{"c2", 4}, {"c31", 5}};
    SnapshotAgent agent;
    agent.enabled = true;
    // c2 is watched twice, so three watches make two distinct collections, and its row reports the
    // first scope, "groups", not "all".
    agent.activeWatches = {{"c2", "groups"}, {"c3", "selected"}, {"c2", "all"}};
    agent.autoAcceptingCollections = 1;
    agent.cadenceMinutes = 720;
    f.agent = agent;
    const std::optional<AnalyticsProperties> sent = await(analytics::collectionsSnapshot(f.ports(), [] { return false; }));
    ASSERT_TRUE(sent);
    EXPECT_EQ(f.counted.size(), 30);
    EXPECT_FALSE(f.counted.contains("c31"));
    EXPECT_EQ(number(sent->value("collection_count")), 31);
    // Only the described collections are counted: 1 + 2 + ... + 30 = 465. Including c31 would give
    // 496, although collection_count does include it.
    EXPECT_EQ(number(sent->value("record_count")), 30 * 31 / 2);
    // 4 from c2 plus 5 from c31, which has no row of its own.
    EXPECT_EQ(number(sent->value("pending_count")), 9) << "every collection's waiting items";
    EXPECT_EQ(number(sent->value("autopilot_collection_count")), 2);
    EXPECT_EQ(sent->value("auto_approval"), AnalyticsValue(true));
    EXPECT_EQ(number(sent->value("auto_approval_collection_count")), 1);
    EXPECT_EQ(number(sent->value("autopilot_cadence_hours")), 12);
    const AnalyticsValue described = sent->value("collections");
    const auto* rows = std::get_if<AnalyticsValue::List>(&described.variant());
    ASSERT_TRUE(rows) << sent->toJson().toStdString();
    ASSERT_EQ(rows->size(), 30u);
    const auto* second = std::get_if<AnalyticsProperties>(&(*rows)[1].variant());
    ASSERT_TRUE(second);
    // Comparing the serialized text pins the order of the keys as well as their values.
    EXPECT_EQ(second->withoutAbsent().toJson().toStdString(),
              R"({"collection_id":"c2","record_count":2,"pending_count":4,"autopilot_on":true,)"
              R"("autopilot_chats":"groups","created_at":"2026-12-03T08:00:00.000Z"})");
    const auto* first = std::get_if<AnalyticsProperties>(&(*rows)[0].variant());
    ASSERT_TRUE(first);
    // An unwatched collection still carries an explicit false, while its scope is left absent.
    EXPECT_EQ(first->value("autopilot_on"), AnalyticsValue(false));
    EXPECT_TRUE(first->value("autopilot_chats").isAbsent());
}

TEST(CollectionsSnapshot, WithoutAnAgentOrWithADisabledOneNothingIsWatched)
{
    for (const bool withAgent : {false, true}) {
        Fixture f;
        f.collections = collectionsUpTo(2);
        if (withAgent) {
            SnapshotAgent agent;
            agent.enabled = false;
            // This watch must be ignored because the agent is disabled, so both passes expect zero
            // watched collections.
            agent.activeWatches = {{"c1", "groups"}};
            agent.cadenceMinutes = 90;
            f.agent = agent;
        }
        const auto sent = await(analytics::collectionsSnapshot(f.ports(), [] { return false; }));
        ASSERT_TRUE(sent);
        EXPECT_EQ(number(sent->value("autopilot_collection_count")), 0);
        EXPECT_EQ(sent->value("auto_approval"), AnalyticsValue(false));
        EXPECT_EQ(number(sent->value("auto_approval_collection_count")), 0);
        // The cadence is reported even for a disabled agent; it is absent only when there is no
        // agent at all.
        if (withAgent)
            EXPECT_EQ(number(sent->value("autopilot_cadence_hours")), 1) << "90 minutes, rounded down";
        else
            EXPECT_TRUE(sent->value("autopilot_cadence_hours").isAbsent());
    }
}

TEST(CollectionsSnapshot, NothingIsSentBeforeTheCollectionsLoadWithoutThemOrAfterASignOut)
{
    Fixture notReady;
    notReady.ready = false;
    notReady.collections = collectionsUpTo(1);
    EXPECT_FALSE(await(analytics::collectionsSnapshot(notReady.ports(), [] { return false; })));
    // Ready by default but with no collections, so the empty list alone holds the snapshot back.
    Fixture empty;
    EXPECT_FALSE(await(analytics::collectionsSnapshot(empty.ports(), [] { return false; })));
    Fixture signedOut;
    signedOut.collections = collectionsUpTo(3);
    // The predicate turns true once two uids are recorded, so it must be checked between counts:
    // c3 is never asked for, and the two finished counts are dropped rather than sent as a partial
    // snapshot.
    EXPECT_FALSE(await(analytics::collectionsSnapshot(signedOut.ports(), [&] { return signedOut.counted.size() == 2; })));
    EXPECT_EQ(signedOut.counted.size(), 2) << "the counting stops at the sign-out";
}

} // namespace pellum::test::collections_snapshot_test
