// The agent planner: which rooms a cycle reads, for which collections, from when.
#include "services/extraction/runner/ExtractionStartStore.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace agent_planner_test {

using namespace extraction;
using Rule = ExtractionWatchRule;

// Later than kFrom by a month, so a test that takes the later of the two can tell which one was
// used.
const utils::Instant kAdded = iso("2024-03-01T00:00:00Z");
const utils::Instant kFrom = iso("2024-02-01T00:00:00Z");

// Each watch made here reads from kFrom, was added at kAdded and has a catch-up of 50. With seen
// left empty, the rooms of a rule other than selected count as new to the watch.
ExtractionWatch watch(const char* collection, Rule rule, QStringList roomIds = {}, QStringList seen = {},
                      ExtractionWatch::Starts starts = {}, bool active = true, bool autoAccept = false)
{
    ExtractionWatch::Make make;
    make.collection = QString::fromLatin1(collection);
    make.rule = rule;
    make.roomIds = std::move(roomIds);
    make.startFrom = kFrom;
    make.roomStarts = std::move(starts);
    make.seenRooms = std::move(seen);
    make.addedAt = kAdded;
    make.active = active;
    make.autoAccept = autoAccept;
    make.catchUp = 50;
    return ExtractionWatch(std::move(make));
}

// The clock is fixed at 1 May 2024, after the other instants in these tests, so results do not
// depend on the day they run. A lastRun of nullopt stands for an agent that has never run.
ExtractionAgent agentOf(std::vector<ExtractionWatch> watches, std::optional<utils::Instant> lastRun = std::nullopt)
{
    ExtractionAgent::Make make;
    make.enabled = true;
    make.collections = std::move(watches);
    make.lastRunAt = lastRun;
    return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make),
                           [] { return iso("2024-05-01T00:00:00Z"); });
}

const std::vector<QString> kGroup = {QStringLiteral("!g1"), QStringLiteral("!g2")};
const std::vector<QString> kDirect = {QStringLiteral("!d1")};
// Lists !g2 before !g1, the reverse of kGroup, so a planner that kept the order of the group list
// or sorted by id would fail the order checks.
const std::vector<QString> kOrdered = {QStringLiteral("!d1"), QStringLiteral("!g2"), QStringLiteral("!g1")};

std::vector<QString> uids(const std::vector<collection::Collection>& cs)
{
    std::vector<QString> out;
    for (const auto& c : cs)
        out.push_back(c.uid());
    return out;
}

TEST(ExtractionAgentPlannerTest, RulesPickTheirRoomsInChatListOrder)
{
    struct Case
    {
        const char* name;
        ExtractionWatch watch;
        std::vector<QString> rooms;
    };
    // Marks the rooms as already seen, which keeps arrivals out of this test. The selected case
    // needs no such list, because its rooms are never arrivals.
    const QStringList seenAll = {QStringLiteral("!g1"), QStringLiteral("!g2"), QStringLiteral("!d1")};
    const std::vector<Case> cases = {
        {"all", watch("c1", Rule::all, {}, seenAll), {QStringLiteral("!d1"), QStringLiteral("!g2"), QStringLiteral("!g1")}},
        {"groups", watch("c1", Rule::groups, {}, seenAll), {QStringLiteral("!g2"), QStringLiteral("!g1")}},
        {"individuals", watch("c1", Rule::individuals, {}, seenAll), {QStringLiteral("!d1")}},
        {"selected", watch("c1", Rule::selected, {QStringLiteral("!g1")}), {QStringLiteral("!g1")}},
        {"except", watch("c1", Rule::except, {QStringLiteral("!g2")}, seenAll), {QStringLiteral("!d1"), QStringLiteral("!g1")}},
    };
    for (const auto& c : cases) {
        // Each case runs alone against the same three rooms. For "except" with !g2 listed, the
        // chat order !d1, !g2, !g1 loses its middle entry and gives !d1, !g1.
        const auto t = ExtractionAgentPlanner::targets(kOrdered, agentOf({c.watch}), {collectionOf("c1")}, kDirect, kGroup);
        EXPECT_EQ(t.rooms, c.rooms) << c.name;
        EXPECT_EQ(uids(t.collections), std::vector<QString>{QStringLiteral("c1")}) << c.name;
    }
}

// The two watches drop out for different reasons: "gone" is active but has no collection in the
// list passed in, and c1 has its collection but is inactive.
TEST(ExtractionAgentPlannerTest, DeletedCollectionsAndInactiveWatchesContributeNothing)
{
    const auto t = ExtractionAgentPlanner::targets(
        kOrdered, agentOf({watch("gone", Rule::all), watch("c1", Rule::all, {}, {}, {}, false)}), {collectionOf("c1")},
        kDirect, kGroup);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.collections.empty());
    EXPECT_TRUE(t.arrivals.empty());
}

// The watch has seen !g1 but not !g2. Without a last run, !g2 starts at the later of 1 March
// (added) and 1 February (start), so 1 March; with a last run on 1 April it starts there. The seen
// room !g1 has no start and is caught up instead.
TEST(ExtractionAgentPlannerTest, ARoomNewToAWatchArrivesFromTheLaterOfLastRunAddedAndStart)
{
    // Never ran: the later of addedAt and startFrom.
    auto t = ExtractionAgentPlanner::targets(kOrdered, agentOf({watch("c1", Rule::groups, {}, {QStringLiteral("!g1")})}),
                                             {collectionOf("c1")}, kDirect, kGroup);
    // The subscript adds an empty entry when the key is missing, so a lost arrival fails the
    // comparison instead of throwing. That is why t is not const here.
    EXPECT_EQ(t.arrivals[QStringLiteral("c1")], (ExtractionWatch::Starts{{QStringLiteral("!g2"), kAdded}}));
    EXPECT_EQ(t.startsByRoom[QStringLiteral("!g2")][QStringLiteral("c1")], kAdded);
    EXPECT_TRUE(t.catchUp[QStringLiteral("!g1")].contains(QStringLiteral("c1")));
    // Once it ran, the last run counts too.
    const utils::Instant lastRun = iso("2024-04-01T00:00:00Z");
    t = ExtractionAgentPlanner::targets(kOrdered, agentOf({watch("c1", Rule::groups, {}, {QStringLiteral("!g1")})}, lastRun),
                                        {collectionOf("c1")}, kDirect, kGroup);
    EXPECT_EQ(t.arrivals[QStringLiteral("c1")][QStringLiteral("!g2")], lastRun);
    // Recording it makes the next cycle read from that start, with no arrival.
    const ExtractionAgent recorded = ExtractionAgentPlanner::withArrivals(
        agentOf({watch("c1", Rule::groups, {}, {QStringLiteral("!g1")})}, lastRun), t.arrivals);
    // The recorded start now stands in the watch, so !g2 is no longer new although the seen list
    // passed in still names !g1 alone.
    const auto next = ExtractionAgentPlanner::targets(kOrdered, recorded, {collectionOf("c1")}, kDirect, kGroup);
    EXPECT_TRUE(next.arrivals.empty());
    EXPECT_EQ(next.startsByRoom.at(QStringLiteral("!g2")).at(QStringLiteral("c1")), lastRun);
    // With no arrivals to record, the agent comes back equal to the one passed in, so a cycle that
    // finds nothing new makes no difference to it.
    EXPECT_EQ(ExtractionAgentPlanner::withArrivals(recorded, {}), recorded);
}

TEST(ExtractionAgentPlannerTest, AnArrivalNeverStartsBeforeTheWatchReadsFrom)
{
    const utils::Instant lastRun = iso("2024-04-01T00:00:00Z");
    const utils::Instant later = iso("2024-04-20T00:00:00Z");
    // Moves the start to 20 April, past both the added date of 1 March and the last run of 1
    // April, so it has to win with and without a last run.
    const ExtractionWatch reading = watch("c1", Rule::individuals).copyWith({.startFrom = later});
    for (const auto& ran : {std::optional<utils::Instant>{}, std::optional<utils::Instant>{lastRun}}) {
        const auto t =
            ExtractionAgentPlanner::targets(kOrdered, agentOf({reading}, ran), {collectionOf("c1")}, kDirect, kGroup);
        EXPECT_EQ(t.arrivals.at(QStringLiteral("c1")), (ExtractionWatch::Starts{{QStringLiteral("!d1"), later}}));
        // The rule matches a single room, and that room is an arrival with its own start, so
        // nothing is left to catch up.
        EXPECT_TRUE(t.catchUp.empty());
    }
}

// Room !g1 belongs to both watches: c1 has a start of 10 April for it, and c2 picks it without
// one. It is listed once, with both collections, and each collection keeps its own way of reading
// it.
TEST(ExtractionAgentPlannerTest, OneRoomOfTwoWatchesIsListedOnceWithAStartForOneAndACatchUpForTheOther)
{
    const utils::Instant start = iso("2024-04-10T00:00:00Z");
    const auto t = ExtractionAgentPlanner::targets(
        kOrdered,
        agentOf({watch("c1", Rule::groups, {}, {QStringLiteral("!g1"), QStringLiteral("!g2")}, {{QStringLiteral("!g1"), start}}),
                 watch("c2", Rule::selected, {QStringLiteral("!g1")})}),
        {collectionOf("c1"), collectionOf("c2")}, kDirect, kGroup);
    EXPECT_EQ(t.rooms, (std::vector<QString>{QStringLiteral("!g2"), QStringLiteral("!g1")}));
    EXPECT_EQ(uids(t.collectionsByRoom.at(QStringLiteral("!g1"))), (std::vector<QString>{QStringLiteral("c1"), QStringLiteral("c2")}));
    // Compares the whole map, which also proves that c2 has no start for this room.
    EXPECT_EQ(t.startsByRoom.at(QStringLiteral("!g1")), (std::map<QString, utils::Instant>{{QStringLiteral("c1"), start}}));
    // A room of a selected watch without a start is caught up, never an arrival.
    EXPECT_EQ(t.catchUp.at(QStringLiteral("!g1")).at(QStringLiteral("c2")), (ExtractionCatchUpRequest{50, kFrom}));
    EXPECT_FALSE(t.arrivals.contains(QStringLiteral("c2")));
}

// The picks are given as !g1, !gone, !d1, but the rooms come out in chat list order, !d1 before
// !g1. The room !gone is in neither the direct nor the group list, so it is reported under its
// collection instead of being read.
TEST(ExtractionAgentPlannerTest, PickedChatsThatAreNotVisibleAreMissing)
{
    const auto t = ExtractionAgentPlanner::targets(
        kOrdered, agentOf({watch("c1", Rule::selected, {QStringLiteral("!g1"), QStringLiteral("!gone"), QStringLiteral("!d1")})}),
        {collectionOf("c1")}, kDirect, kGroup);
    EXPECT_EQ(t.rooms, (std::vector<QString>{QStringLiteral("!d1"), QStringLiteral("!g1")}));
    EXPECT_EQ(t.missingChats.at(QStringLiteral("c1")), std::vector<QString>{QStringLiteral("!gone")});
}

// The chat list holds !g2 alone, yet !d1 and !g1 are still read, because the direct and group
// lists decide which rooms exist and the chat list gives just their order. The two without a place
// follow it sorted by id, !d1 before !g1.
TEST(ExtractionAgentPlannerTest, RoomsMissingFromTheChatListGoLastById)
{
    const auto t = ExtractionAgentPlanner::targets({QStringLiteral("!g2")},
                                                   agentOf({watch("c1", Rule::all,  {}, {QStringLiteral("!g1"), QStringLiteral("!g2"), QStringLiteral("!d1")})}),
                                                   {collectionOf("c1")}, kDirect, kGroup);
    EXPECT_EQ(t.rooms, (std::vector<QString>{QStringLiteral("!g2"), QStringLiteral("!d1"), QStringLiteral("!g1")}));
}

TEST(ExtractionAgentPlannerTest, AutoAcceptAndSeenRooms)
{
    // One watch for each outcome: c1 is active and accepts automatically, c2 would accept but is
    // inactive, and c3 is active but does not accept. Only c1 may come back.
    const auto agent = agentOf({watch("c1", Rule::all, {}, {}, {}, true, true), watch("c2", Rule::all, {}, {}, {}, false, true),
                                watch("c3", Rule::all)});
    EXPECT_EQ(ExtractionAgentPlanner::autoAcceptCollections(agent, {collectionOf("c3"), collectionOf("c2"), collectionOf("c1")}),
              std::vector<QString>{QStringLiteral("c1")});
    // The function is given the rule but not the watch's room list, so for "except" it returns the
    // excluded rooms too, groups first and direct chats after them. For "selected" it returns
    // none.
    EXPECT_EQ(ExtractionAgentPlanner::seenRoomsFor(Rule::except, kDirect, kGroup),
              (std::vector<QString>{QStringLiteral("!g1"), QStringLiteral("!g2"), QStringLiteral("!d1")}));
    EXPECT_EQ(ExtractionAgentPlanner::seenRoomsFor(Rule::groups, kDirect, kGroup), kGroup);
    EXPECT_EQ(ExtractionAgentPlanner::seenRoomsFor(Rule::individuals, kDirect, kGroup), kDirect);
    EXPECT_TRUE(ExtractionAgentPlanner::seenRoomsFor(Rule::selected, kDirect, kGroup).empty());
}

TEST(ExtractionStartStoreTest, WithStartsMovesRoomsFromPriorStartsIntoRoomStarts)
{
    const utils::Instant prior = iso("2024-03-10T00:00:00Z");
    const utils::Instant start = iso("2024-03-01T00:00:00Z");
    // Both rooms have a prior start of 10 March, but a new start is given below for !a alone, so
    // the move can be checked room by room.
    auto w = watch("c1", Rule::all).copyWith({.priorStarts = ExtractionWatch::Starts{{QStringLiteral("!a"), prior},
                                                                                     {QStringLiteral("!b"), prior}}});
    const ExtractionAgent agent = agentOf({w, watch("c2", Rule::all)});
    // The agent has two watches, and c2 is left out because it has no prior starts.
    EXPECT_EQ(ExtractionStartStore::priorStartsOf(agent).size(), 1u);
    // Room !a gets the new start of 1 March, not its prior one of 10 March, and leaves the prior
    // starts. Room !b was not named and stays there.
    const ExtractionAgent updated = ExtractionStartStore::withStarts(agent, {{QStringLiteral("c1"), {{QStringLiteral("!a"), start}}}});
    const ExtractionWatch* c1 = updated.watchFor(QStringLiteral("c1"));
    // Fatal, because the pointer is dereferenced right after. It points to a watch looked up in
    // updated, which therefore has to stay alive while c1 is used.
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->roomStarts(), (ExtractionWatch::Starts{{QStringLiteral("!a"), start}}));
    EXPECT_EQ(c1->priorStarts(), (ExtractionWatch::Starts{{QStringLiteral("!b"), prior}}));
    // A watch that is not named in the new starts has to come through unchanged in all the fields
    // its comparison covers.
    EXPECT_EQ(*updated.watchFor(QStringLiteral("c2")), *agent.watchFor(QStringLiteral("c2")));
}

} // namespace agent_planner_test
} // namespace pellum::test
