// The pure edits of the autopilot settings: switching watches on and off, rules, picks,
// added chats, past messages and approval, with their start times and seen chats.
#include "services/extraction/models/AutopilotEdits.h"
#include "tests/services/extraction/ExtractionTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace autopilot_edits_test {

using namespace extraction;
using Rule = ExtractionWatchRule;
using Starts = ExtractionWatch::Starts;

// The four times run kFrom, kEarlier, kAdded, kNow, and no two are equal, so an expected start
// tells which value an edit kept or set. The first three are put into stored watches by the tests;
// kNow reaches a watch only through the clock.
const utils::Instant kAdded = iso("2024-03-01T00:00:00Z");
const utils::Instant kFrom = iso("2024-02-01T00:00:00Z");
const utils::Instant kEarlier = iso("2024-02-15T00:00:00Z");
const utils::Instant kNow = iso("2026-05-01T09:00:00Z");
// Stands still, so a start that an edit takes from the clock can be compared with kNow exactly.
const WallClock kClock = [] { return kNow; };
// The chats the edits are told are visible, passed as direct chats first and groups second. Both
// lists have the same type, so swapping them compiles; the expected order g1, g2, d1, d2 of the
// seen chats would then fail. A pick in neither list, such as x9 or archived, is a chat the edit
// cannot see.
const AutopilotEdits::Rooms kDirect{"d1", "d2"};
const AutopilotEdits::Rooms kGroups{"g1", "g2"};

// Sets no picks, chat starts or past messages, so a test adds just what its edit is about. Both
// times lie before kNow, which makes a restart visible.
ExtractionWatch::Make make(const char* collection, Rule rule)
{
    ExtractionWatch::Make m;
    m.collection = QString::fromLatin1(collection);
    m.rule = rule;
    m.startFrom = kFrom;
    m.addedAt = kAdded;
    m.active = true;
    return m;
}

// Takes the watches in order, and that order matters: tests read them back by index. Pass false
// for enabled where an edit is expected to switch the agent on, otherwise the check would pass
// without the edit doing anything.
ExtractionAgent agentOf(std::vector<ExtractionWatch> watches, bool enabled = true)
{
    ExtractionAgent::Make m;
    m.enabled = enabled;
    m.collections = std::move(watches);
    m.cadence = ExtractionCadence::every3Hours;
    return ExtractionAgent("org-1", "user-1", std::move(m), kClock);
}

//! A copy of the agent's watch of \a collection (an empty one when it has none).
ExtractionWatch watchOf(const ExtractionAgent& agent, const char* collection)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one. The null case therefore needs its own answer below, or the test
    // would crash after the recorded failure.
    const ExtractionWatch* watch = agent.watchFor(QString::fromLatin1(collection));
    EXPECT_NE(watch, nullptr) << collection;
    // Returns a copy since many callers pass the result of an edit directly: that agent is gone at
    // the end of the statement, and a pointer into it would dangle. Callers may bind the copy to a
    // const reference, which keeps it alive for the rest of the scope.
    return watch ? *watch : ExtractionWatch(ExtractionWatch::Make{});
}

TEST(AutopilotEditsTest, TurningOnAWatchedCollectionRestartsItAndKeepsItsRulePicksAndApproval)
{
    ExtractionWatch::Make m = make("c1", Rule::selected);
    // One pick is visible (g1) and one is not (x9). Turning on keeps both, so the picks are not
    // filtered by the chats passed in.
    m.roomIds = {"g1", "x9"};
    m.active = false;
    m.autoAccept = true;
    // Past messages and both sets of starts are filled so that the restart has something to clear:
    // the count goes back to 0 and the starts become empty, while startFrom and addedAt both move
    // to kNow.
    m.catchUp = 100;
    m.roomStarts = {{"g1", kEarlier}};
    m.priorStarts = {{"g2", kEarlier}};
    const ExtractionAgent agent = agentOf({ExtractionWatch(m)}, false);

    const ExtractionAgent on = AutopilotEdits::turnOn(agent, "c1", kDirect, kGroups, kClock);

    EXPECT_TRUE(on.enabled());
    const ExtractionWatch& w = watchOf(on, "c1");
    EXPECT_TRUE(w.active());
    EXPECT_EQ(w.rule(), Rule::selected);
    EXPECT_EQ(w.roomIds(), (QStringList{"g1", "x9"}));
    EXPECT_TRUE(w.autoAccept());
    EXPECT_EQ(w.catchUp(), 0);
    EXPECT_TRUE(w.roomStarts().empty());
    EXPECT_TRUE(w.priorStarts().empty());
    EXPECT_EQ(w.startFrom(), kNow);
    EXPECT_EQ(w.addedAt(), kNow);
    EXPECT_TRUE(w.seenRooms().isEmpty()); // seen chats of `selected`
    EXPECT_EQ(on.cadence(), ExtractionCadence::every3Hours);
}

TEST(AutopilotEditsTest, TurningOnANewCollectionAppendsAWatchOnAllChats)
{
    // The agent is disabled although c1 is active, so the enabled check at the end shows what
    // turnOn did, not what was there before.
    const ExtractionAgent agent = agentOf({ExtractionWatch(make("c1", Rule::groups))}, false);

    const ExtractionAgent on = AutopilotEdits::turnOn(agent, "c2", kDirect, kGroups, kClock);

    ASSERT_EQ(on.collections().size(), 2u);
    EXPECT_EQ(on.collections()[0].collection(), "c1");
    // A plain reference is fine here because the agent it points into is a named local that lives
    // as long as the test.
    const ExtractionWatch& w = on.collections()[1];
    EXPECT_EQ(w.collection(), "c2");
    EXPECT_EQ(w.rule(), Rule::all);
    EXPECT_TRUE(w.active());
    EXPECT_FALSE(w.autoAccept());
    EXPECT_EQ(w.catchUp(), 0);
    // Under the rule for all chats the visible ones count as seen from the start, groups before
    // direct chats, although the edit receives the direct chats first.
    EXPECT_EQ(w.seenRooms(), (QStringList{"g1", "g2", "d1", "d2"}));
    EXPECT_TRUE(on.enabled());
}

TEST(AutopilotEditsTest, TurningOffOrForgettingRecomputesEnabledFromExistingCollections)
{
    struct Case
    {
        const char* name;
        bool forget;
        const char* uid;
        QSet<QString> existing;
        bool enabled;
        std::size_t watches;
    };
    // The agent counts as enabled when an active watch belongs to an existing collection.
    // Switching off zz, which has no watch, leaves c1 active: with c1 in the set the answer is
    // true, with an empty set it is false. Forgetting zz with just c2 existing is false as well,
    // since c1 is active but not in the set.
    const std::vector<Case> cases{
        {"off the only other active watch", false, "c1", {"c1", "c2"}, false, 2},
        {"c2 stays active but is gone", false, "c1", {"c1"}, false, 2},
        {"no existing collections", false, "zz", {}, false, 2},
        {"no watch for the uid: recomputed", false, "zz", {"c1"}, true, 2},
        {"forget c1", true, "c1", {"c1", "c2"}, false, 1},
        {"forget no watch: recomputed", true, "zz", {"c2"}, false, 2},
    };
    // With c2 inactive, c1 is the one watch that can keep the agent enabled, so each expected
    // value depends on c1 staying on and being in the existing set.
    ExtractionWatch::Make inactive = make("c2", Rule::all);
    inactive.active = false;
    const ExtractionAgent agent = agentOf({ExtractionWatch(make("c1", Rule::groups)), ExtractionWatch(inactive)});
    // The agent is const and each edit answers a new one, so the cases start from the same state
    // and their order does not matter. Forgetting c1 leaves one watch; switching it off leaves
    // two.
    for (const Case& c : cases) {
        const ExtractionAgent out = c.forget ? AutopilotEdits::forget(agent, c.uid, c.existing)
                                             : AutopilotEdits::turnOff(agent, c.uid, c.existing);
        EXPECT_EQ(out.enabled(), c.enabled) << c.name;
        EXPECT_EQ(out.collections().size(), c.watches) << c.name;
    }
    // Switching off changes the active flag and keeps the rule and startFrom. Moving the start to
    // now is left to turnOn.
    const ExtractionAgent off = AutopilotEdits::turnOff(agent, "c1", {"c1"});
    EXPECT_FALSE(watchOf(off, "c1").active());
    EXPECT_EQ(watchOf(off, "c1").rule(), Rule::groups);
    EXPECT_EQ(watchOf(off, "c1").startFrom(), kFrom);
}

TEST(AutopilotEditsTest, RaisingThePastMessagesSetsTheRoomStartsAsideAndLoweringLeavesThem)
{
    // The two chats sit in different maps, g1 with a current start and g2 with one set aside, so
    // the merged result shows where each came from.
    ExtractionWatch::Make m = make("c1", Rule::groups);
    m.roomStarts = {{"g1", kEarlier}};
    m.priorStarts = {{"g2", kFrom}};
    const ExtractionAgent agent = agentOf({ExtractionWatch(m)});

    // Going from no past messages to 100 is a raise: g1 moves over to the starts set aside and
    // joins g2 there, which leaves the current starts empty.
    const ExtractionWatch& raised = watchOf(AutopilotEdits::withCatchUp(agent, "c1", kDirect, kGroups, 100, kClock), "c1");
    EXPECT_EQ(raised.catchUp(), 100);
    EXPECT_TRUE(raised.roomStarts().empty());
    EXPECT_EQ(raised.priorStarts(), (Starts{{"g1", kEarlier}, {"g2", kFrom}}));
    EXPECT_EQ(raised.startFrom(), kNow);
    EXPECT_EQ(raised.seenRooms(), (QStringList{"g1", "g2"}));

    // The same starts again, now with a count of 100, so that 50 is a lowering. Both maps stay as
    // they were, yet the watch still begins again from kNow.
    m.catchUp = 100;
    const ExtractionAgent at100 = agentOf({ExtractionWatch(m)});
    const ExtractionWatch& lowered = watchOf(AutopilotEdits::withCatchUp(at100, "c1", kDirect, kGroups, 50, kClock), "c1");
    EXPECT_EQ(lowered.catchUp(), 50);
    EXPECT_EQ(lowered.roomStarts(), (Starts{{"g1", kEarlier}}));
    EXPECT_EQ(lowered.priorStarts(), (Starts{{"g2", kFrom}}));
    EXPECT_EQ(lowered.startFrom(), kNow);

    // An unknown collection answers an equal agent; it does not add a watch, as turnOn does.
    EXPECT_EQ(AutopilotEdits::withCatchUp(agent, "zz", kDirect, kGroups, 100, kClock), agent);
}

TEST(AutopilotEditsTest, RaisedPastMessagesLetTheRoomStartsWinOverTheStartsSetAsideAndTheSameCountStartsAgain)
{
    ExtractionWatch::Make m = make("c1", Rule::except);
    m.roomIds = {"d2"};
    m.roomStarts = {{"g1", kEarlier}};
    // g1 has two starts, 15 February as its current one and 1 February set aside. The merge must
    // keep one, and 15 February wins; g2 has no rival and keeps its own.
    m.priorStarts = {{"g1", kFrom}, {"g2", kFrom}};
    const ExtractionAgent agent = agentOf({ExtractionWatch(m)});
    const ExtractionWatch& raised = watchOf(AutopilotEdits::withCatchUp(agent, "c1", kDirect, kGroups, 100, kClock), "c1");
    EXPECT_EQ(raised.priorStarts(), (Starts{{"g1", kEarlier}, {"g2", kFrom}})) << "the newer start wins";
    EXPECT_TRUE(raised.roomStarts().empty());
    EXPECT_EQ(raised.seenRooms(), (QStringList{"g1", "g2", "d1", "d2"})) << "every visible chat, groups first";

    // Choosing the count it already has still starts the watch again from now.
    m.catchUp = 100;
    m.startFrom = kFrom;
    const ExtractionAgent same = agentOf({ExtractionWatch(m)});
    // From 100 to 100 is not a raise, so g1 keeps its entry in both maps. Just startFrom moves.
    const ExtractionWatch& again = watchOf(AutopilotEdits::withCatchUp(same, "c1", kDirect, kGroups, 100, kClock), "c1");
    EXPECT_EQ(again.startFrom(), kNow);
    EXPECT_EQ(again.roomStarts(), m.roomStarts) << "not raised: the starts stay where they were";
    EXPECT_EQ(again.priorStarts(), m.priorStarts);
}

TEST(AutopilotEditsTest, SwitchingFromGroupsToAllStartsTheDirectChatsNowOnlyWithoutPastMessages)
{
    ExtractionWatch::Make m = make("c1", Rule::groups);
    m.roomStarts = {{"g1", kEarlier}};
    const ExtractionAgent agent = agentOf({ExtractionWatch(m)});

    const ExtractionWatch& all = watchOf(AutopilotEdits::withRule(agent, "c1", Rule::all, kDirect, kGroups, kClock), "c1");
    EXPECT_EQ(all.rule(), Rule::all);
    // d1 and d2 are newly read and start at kNow. g1 keeps its earlier start, and g2 gets no entry
    // because the groups rule covered it already.
    EXPECT_EQ(all.roomStarts(), (Starts{{"g1", kEarlier}, {"d1", kNow}, {"d2", kNow}}));
    EXPECT_EQ(all.seenRooms(), (QStringList{"g1", "g2", "d1", "d2"}));

    // With past messages to read, the newly covered direct chats get no start of their own, so g1
    // remains the one entry.
    m.catchUp = 50;
    const ExtractionAgent reading = agentOf({ExtractionWatch(m)});
    const ExtractionWatch& noStarts =
        watchOf(AutopilotEdits::withRule(reading, "c1", Rule::all, kDirect, kGroups, kClock), "c1");
    EXPECT_EQ(noStarts.roomStarts(), (Starts{{"g1", kEarlier}}));

    // Switching to one-to-one chats drops the start of the group chat it no longer reads.
    const ExtractionWatch& direct =
        watchOf(AutopilotEdits::withRule(agent, "c1", Rule::individuals, kDirect, kGroups, kClock), "c1");
    EXPECT_EQ(direct.roomStarts(), (Starts{{"d1", kNow}, {"d2", kNow}}));
}

TEST(AutopilotEditsTest, EditsWithNothingToDoAnswerTheAgentUnchanged)
{
    ExtractionWatch::Make m = make("c1", Rule::groups);
    // Set to true so that approving again changes nothing, while withdrawing approval at the end
    // does.
    m.autoAccept = true;
    const ExtractionAgent agent = agentOf({ExtractionWatch(m)});
    struct Case
    {
        const char* name;
        ExtractionAgent out;
    };
    // The rules selected and except depend on picks, so withRule refuses them and leaves them to
    // withPicks; withPicks in turn refuses a rule such as groups that takes no picks. Adding g2
    // changes nothing because the groups rule reads it already.
    const std::vector<Case> cases{
        {"same rule", AutopilotEdits::withRule(agent, "c1", Rule::groups, kDirect, kGroups, kClock)},
        {"rule selected", AutopilotEdits::withRule(agent, "c1", Rule::selected, kDirect, kGroups, kClock)},
        {"rule except", AutopilotEdits::withRule(agent, "c1", Rule::except, kDirect, kGroups, kClock)},
        {"rule without a watch", AutopilotEdits::withRule(agent, "zz", Rule::all, kDirect, kGroups, kClock)},
        {"same approval", AutopilotEdits::withAutoAccept(agent, "c1", true)},
        {"approval without a watch", AutopilotEdits::withAutoAccept(agent, "zz", false)},
        {"picks under groups", AutopilotEdits::withPicks(agent, "c1", kDirect, kGroups, {"g1"}, Rule::groups, kClock)},
        {"picks without a watch", AutopilotEdits::withPicks(agent, "zz", kDirect, kGroups, {"g1"}, Rule::selected, kClock)},
        {"add a covered group chat", AutopilotEdits::addChat(agent, "c1", "g2", kDirect, kGroups, kClock)},
        {"add without a watch", AutopilotEdits::addChat(agent, "zz", "d1", kDirect, kGroups, kClock)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, agent) << c.name;
    // The counterpart to the cases above: a real change does come through, so the equal agents are
    // not the result of edits that do nothing at all.
    EXPECT_FALSE(watchOf(AutopilotEdits::withAutoAccept(agent, "c1", false), "c1").autoAccept());
}

TEST(AutopilotEditsTest, PickingAgainKeepsAHiddenPickAndDropsAnUnpickedVisibleChatWithItsStart)
{
    ExtractionWatch::Make m = make("c1", Rule::selected);
    // The archived chat is in neither visible list. The user could not have unpicked it, so
    // picking again must keep it, whereas g1 is visible and was left out on purpose.
    m.roomIds = {"archived", "g1", "d1"};
    m.roomStarts = {{"g1", kEarlier}, {"d1", kEarlier}, {"archived", kFrom}};
    const ExtractionAgent agent = agentOf({ExtractionWatch(m)});

    const ExtractionWatch& w =
        watchOf(AutopilotEdits::withPicks(agent, "c1", kDirect, kGroups, {"d1", "g2"}, Rule::selected, kClock), "c1");
    EXPECT_EQ(w.roomIds(), (QStringList{"archived", "d1", "g2"}));
    // Kept chats hold on to their starts, and g2 begins at kNow because it was not read before.
    // The start of g1 goes together with its pick.
    EXPECT_EQ(w.roomStarts(), (Starts{{"archived", kFrom}, {"d1", kEarlier}, {"g2", kNow}}));
    EXPECT_TRUE(w.seenRooms().isEmpty());

    // A change of rule takes the picks alone; excluded chats keep no start and every
    // visible chat counts as seen.
    const ExtractionWatch& except =
        watchOf(AutopilotEdits::withPicks(agent, "c1", kDirect, kGroups, {"g1"}, Rule::except, kClock), "c1");
    EXPECT_EQ(except.rule(), Rule::except);
    EXPECT_EQ(except.roomIds(), (QStringList{"g1"}));
    // Under except the picks are the chats left out, so g1 loses its start. d1 and the archived
    // chat are still read and keep theirs; g2 and d2 are read for the first time and start at
    // kNow.
    EXPECT_EQ(except.roomStarts(), (Starts{{"d1", kEarlier}, {"archived", kFrom}, {"g2", kNow}, {"d2", kNow}}));
    EXPECT_EQ(except.seenRooms(), (QStringList{"g1", "g2", "d1", "d2"}));
}

TEST(AutopilotEditsTest, AddingAChatByRule)
{
    const ExtractionAgent groups = agentOf({ExtractionWatch(make("c1", Rule::groups))});
    const ExtractionWatch& picked = watchOf(AutopilotEdits::addChat(groups, "c1", "d2", kDirect, kGroups, kClock), "c1");
    EXPECT_EQ(picked.rule(), Rule::selected);
    // The groups rule cannot hold a single direct chat, so the watch turns to selected: the
    // visible groups become picks and d2 follows them. Just d2 is new to the watch, hence the one
    // start.
    EXPECT_EQ(picked.roomIds(), (QStringList{"g1", "g2", "d2"}));
    EXPECT_EQ(picked.roomStarts(), (Starts{{"d2", kNow}}));
    EXPECT_TRUE(picked.seenRooms().isEmpty());

    ExtractionWatch::Make excluding = make("c1", Rule::except);
    // Here the list names the chats left out, so adding d1 means taking it off the list. The seen
    // chats stay as stored, without being filled up from the visible ones.
    excluding.roomIds = {"g1", "d1"};
    excluding.seenRooms = {"g1"};
    const ExtractionAgent except = agentOf({ExtractionWatch(excluding)});
    const ExtractionWatch& less = watchOf(AutopilotEdits::addChat(except, "c1", "d1", kDirect, kGroups, kClock), "c1");
    EXPECT_EQ(less.roomIds(), (QStringList{"g1"}));
    EXPECT_EQ(less.roomStarts(), (Starts{{"d1", kNow}}));
    EXPECT_EQ(less.seenRooms(), (QStringList{"g1"}));
    // d2 is not on the excluded list and is read already, so there is nothing to add.
    EXPECT_EQ(AutopilotEdits::addChat(except, "c1", "d2", kDirect, kGroups, kClock), except);

    ExtractionWatch::Make picking = make("c1", Rule::selected);
    picking.roomIds = {"hidden", "g1"};
    const ExtractionAgent selected = agentOf({ExtractionWatch(picking)});
    EXPECT_EQ(AutopilotEdits::addChat(selected, "c1", "g1", kDirect, kGroups, kClock), selected);
    const ExtractionWatch& more = watchOf(AutopilotEdits::addChat(selected, "c1", "d1", kDirect, kGroups, kClock), "c1");
    // The new pick goes to the end, and the hidden one keeps its place.
    EXPECT_EQ(more.roomIds(), (QStringList{"hidden", "g1", "d1"}));

    const ExtractionAgent all = agentOf({ExtractionWatch(make("c1", Rule::all))});
    // Even a chat in neither visible list changes nothing, as the rule covers it without a pick.
    EXPECT_EQ(AutopilotEdits::addChat(all, "c1", "x", kDirect, kGroups, kClock), all);
}

TEST(AutopilotEditsTest, EditsReplaceTheWatchInPlaceAndKeepTheOthers)
{
    // The edited watch is the middle one of three, so removing it and appending it again would
    // show as a changed order.
    const ExtractionAgent agent = agentOf({ExtractionWatch(make("c1", Rule::groups)), ExtractionWatch(make("c2", Rule::all)),
                                           ExtractionWatch(make("c3", Rule::individuals))});
    const ExtractionAgent out = AutopilotEdits::withAutoAccept(agent, "c2", true);
    ASSERT_EQ(out.collections().size(), 3u);
    EXPECT_EQ(out.collections()[1].collection(), "c2");
    EXPECT_TRUE(out.collections()[1].autoAccept());
    // Compares whole watches, so a changed field in a neighbour fails the test too.
    EXPECT_EQ(out.collections()[0], agent.collections()[0]);
    EXPECT_EQ(out.collections()[2], agent.collections()[2]);
}

} // namespace autopilot_edits_test
} // namespace pellum::test
