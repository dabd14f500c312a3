// The watch panel's state over fake chat look-ups and a scripted picker: rules, picks and
// approval handed to the owner only when they change the agent, what waits for the group
// chats or an enabled panel, and picked-room loads whose late answers are dropped.
#include "features/autopilot/state/AutopilotWatchPanelState.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>

namespace pellum::test {
namespace {

using autopilot::AutopilotWatchPanelState;
using autopilot::PickedRoom;
using extraction::ExtractionAgent;
using extraction::ExtractionWatch;
using Rule = extraction::ExtractionWatchRule;
using Rooms = AutopilotWatchPanelState::Rooms;

// Every time in these tests comes from this one instant. Agents get it through kClock and the
// panel through Ports::now, so no outcome depends on when the test runs.
const utils::Instant kNow = *utils::parseIsoTime("2026-05-01T09:00:00Z");
const extraction::WallClock kClock = [] { return kNow; };
const Rooms kDirect{"d1", "d2"};
const Rooms kGroups{"g1", "g2"};

// Builds an agent with exactly one watch, on collection c1, the same collection that inputs()
// names. With the defaults it has no picked rooms and its changes are not accepted automatically,
// so asking for either of those again is a no-op.
ExtractionAgent agentWith(Rule rule, QStringList rooms = {}, bool autoAccept = false)
{
    ExtractionWatch::Make watch;
    watch.collection = QStringLiteral("c1");
    watch.rule = rule;
    watch.roomIds = std::move(rooms);
    watch.autoAccept = autoAccept;
    watch.startFrom = kNow;
    watch.addedAt = kNow;
    ExtractionAgent::Make make;
    make.uid = QStringLiteral("agent-1");
    make.enabled = true;
    make.collections.emplace_back(std::move(watch));
    return ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make), kClock);
}

class WatchPanelTest : public ::testing::Test
{
protected:
    // The two asynchronous ports behave differently. A room look-up stays open until the test
    // completes it, which lets a test choose the order of answers, while the picker answers at
    // once with whatever pickerAnswer holds when it is called. The lambdas capture the fixture, so
    // a panel must not outlive it; each test keeps its panel as a local.
    AutopilotWatchPanelState::Ports ports()
    {
        AutopilotWatchPanelState::Ports p;
        p.fetchRooms = [this](QSet<QString> ids) {
            fetches.push_back(ids);
            // One completer is added per look-up, so answers[i] always belongs to fetches[i].
            answers.emplace_back();
            return answers.back().future();
        };
        p.pickChats = [this](Rule rule, std::vector<PickedRoom> initial) {
            pickerRules.push_back(rule);
            pickerInitial.push_back(initial);
            return Future<std::optional<std::vector<PickedRoom>>>::ready(pickerAnswer);
        };
        p.changed = [this](ExtractionAgent agent) { handed.push_back(std::move(agent)); };
        p.now = kClock;
        return p;
    }
    // With groupsLoaded false the group chats are passed as nullopt, meaning not known yet, which
    // differs from an empty set of rooms.
    AutopilotWatchPanelState::Inputs inputs(ExtractionAgent agent, bool groupsLoaded = true, bool enabled = true)
    {
        return {std::move(agent), QStringLiteral("c1"), groupsLoaded ? std::optional<Rooms>(kGroups) : std::nullopt,
                kDirect, enabled};
    }
    static std::map<QString, PickedRoom> rooms(const QStringList& ids)
    {
        std::map<QString, PickedRoom> out;
        for (const QString& id : ids)
            out[id] = PickedRoom{id, QStringLiteral("Room ") + id, {}, {}};
        return out;
    }

    std::vector<QSet<QString>> fetches;
    std::deque<Completer<std::map<QString, PickedRoom>>> answers;
    std::vector<Rule> pickerRules;
    std::vector<std::vector<PickedRoom>> pickerInitial;
    // Nullopt stands for a dismissed picker and an engaged but empty vector for a picker confirmed
    // with nothing chosen. It starts as nullopt, so a test that never sets it gets a dismissal.
    std::optional<std::vector<PickedRoom>> pickerAnswer;
    std::vector<ExtractionAgent> handed;
};

TEST_F(WatchPanelTest, ARuleGoesToTheOwnerOnlyWhenItChangesTheAgent)
{
    AutopilotWatchPanelState panel(ports(), inputs(agentWith(Rule::all)));
    await(panel.chooseRule(Rule::all));
    EXPECT_TRUE(handed.empty()) << "the rule already set changes nothing";
    await(panel.chooseRule(Rule::groups));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].watchFor(QStringLiteral("c1"))->rule(), Rule::groups);
    EXPECT_TRUE(fetches.empty()) << "no picks to load for a rule over all chats";
}

TEST_F(WatchPanelTest, ThePickerStartsFromTheWatchsOwnRoomsOnlyForItsOwnRuleAndAnEmptyOrDismissedPickChangesNothing)
{
    // The watch already has a pick, so constructing the panel is enough to start a look-up.
    AutopilotWatchPanelState panel(ports(), inputs(agentWith(Rule::except, {QStringLiteral("g2")})));
    ASSERT_EQ(fetches.size(), 1u);
    answers.back().complete(rooms({QStringLiteral("g2")}));
    settle();
    ASSERT_EQ(panel.pickedRooms().size(), 1u);

    // pickerAnswer is still nullopt here, so both pickers are dismissed and the watch stays on
    // Rule::except with g2. That is why the second call can still start from g2.
    await(panel.chooseRule(Rule::selected));
    await(panel.chooseRule(Rule::except));
    ASSERT_EQ(pickerRules, (std::vector<Rule>{Rule::selected, Rule::except}));
    EXPECT_TRUE(pickerInitial[0].empty()) << "another rule starts empty";
    ASSERT_EQ(pickerInitial[1].size(), 1u);
    EXPECT_EQ(pickerInitial[1][0].id, QStringLiteral("g2"));
    EXPECT_TRUE(handed.empty()) << "dismissed";
    pickerAnswer = std::vector<PickedRoom>{};
    await(panel.pickChats(Rule::selected));
    EXPECT_TRUE(handed.empty()) << "nothing chosen";

    pickerAnswer = std::vector<PickedRoom>{{QStringLiteral("d1"), QStringLiteral("Dana"), {}, {}}};
    await(panel.pickChats(Rule::selected));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].watchFor(QStringLiteral("c1"))->rule(), Rule::selected);
    EXPECT_EQ(handed[0].watchFor(QStringLiteral("c1"))->roomIds(), QStringList{QStringLiteral("d1")});
}

TEST_F(WatchPanelTest, RulesAndPicksWaitForTheGroupChatsWhileTheApprovalNeedsOnlyAnEnabledPanel)
{
    AutopilotWatchPanelState panel(ports(), inputs(agentWith(Rule::all), false));
    EXPECT_TRUE(panel.busy());
    // The picker would return a usable room if it opened, so an empty handed list cannot be put
    // down to a dismissal.
    pickerAnswer = std::vector<PickedRoom>{{QStringLiteral("d1"), {}, {}, {}}};
    await(panel.chooseRule(Rule::groups));
    await(panel.chooseRule(Rule::selected));
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(pickerRules.empty()) << "the picker does not open";
    panel.chooseApproval(false);
    EXPECT_TRUE(handed.empty()) << "already reviewed first: no new agent";
    panel.chooseApproval(true);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(handed[0].watchFor(QStringLiteral("c1"))->autoAccept());

    // The group chats are now loaded and the agent is again one without automatic approval, so
    // both calls below would change it. Only the disabled flag can hold them back, and the count
    // stays at 1.
    panel.setInputs(inputs(agentWith(Rule::all), true, false));
    panel.chooseApproval(true);
    await(panel.chooseRule(Rule::groups));
    EXPECT_EQ(handed.size(), 1u) << "a disabled panel offers nothing";
}

TEST_F(WatchPanelTest, AnAnswerForPicksThatAreNoLongerTheWatchsIsDropped)
{
    AutopilotWatchPanelState panel(ports(), inputs(agentWith(Rule::selected, {QStringLiteral("g1")})));
    // Moving from g1 to g2 starts a second look-up while the first is still open. The repeat on
    // the next line has equal picks and must not start a third.
    panel.setInputs(inputs(agentWith(Rule::selected, {QStringLiteral("g2")})));
    panel.setInputs(inputs(agentWith(Rule::selected, {QStringLiteral("g2")})));
    ASSERT_EQ(fetches.size(), 2u) << "the same picks load once";
    // The newer look-up is answered first and the older one after it. If the panel simply kept the
    // latest arrival, g1 would replace g2.
    answers[1].complete(rooms({QStringLiteral("g2")}));
    settle();
    answers[0].complete(rooms({QStringLiteral("g1")}));
    settle();
    ASSERT_EQ(panel.pickedRooms().size(), 1u);
    EXPECT_EQ(panel.pickedRooms()[0].id, QStringLiteral("g2")) << "the first load finished last and was dropped";

    panel.setInputs(inputs(agentWith(Rule::all)));
    EXPECT_TRUE(panel.pickedRooms().empty()) << "no picks: cleared at once";
    // Going back to g1 after the picks were cleared has to start a fresh look-up, because
    // answers.back() below must be a completer that has not been completed yet.
    panel.setInputs(inputs(agentWith(Rule::selected, {QStringLiteral("g1")})));
    answers.back().completeError(std::make_exception_ptr(std::runtime_error("chats away")));
    settle();
    EXPECT_TRUE(panel.pickedRooms().empty()) << "a failed look-up leaves the chip without avatars";
}

} // namespace
} // namespace pellum::test
