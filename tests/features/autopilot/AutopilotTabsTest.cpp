// The autopilot page's tabs: the orders of the drafts and collections tabs, the grid of the
// collections tab, the card the page flashes, the history's lines, and the collection
// card's switch, settings events and saves.
#include "features/autopilot/state/AutopilotCollectionCardState.h"
#include "features/autopilot/state/AutopilotRunRow.h"
#include "features/autopilot/state/AutopilotTabs.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "services/extraction/models/AutopilotEdits.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

namespace pellum::test {
namespace {

using autopilot::AutopilotCollectionCardState;
namespace Tabs = autopilot::AutopilotTabs;
using extraction::ExtractionAgent;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

// Reads the names as Latin-1, which is enough for the plain uids used here. The order given is
// kept, since the tests compare whole lists.
std::vector<QString> uids(std::initializer_list<const char*> names)
{
    std::vector<QString> out;
    for (const char* name : names)
        out.emplace_back(QString::fromLatin1(name));
    return out;
}

// Calls the ordering function directly with its own counts and predicate, so no page or agent is
// involved.
TEST(AutopilotTabsOrderTest, DraftsComeFirstByCountThenTheCollectionsTheAutopilotIsOnFor)
{
    // The service's order is the tie-breaker within each group: equal counts, collections that are
    // on, and those that are off.
    const std::vector<QString> service = uids({"A", "B", "C", "D"});
    const QSet<QString> on{QStringLiteral("A")};
    // Holds a reference to the set, which therefore has to outlive every call made with it.
    const auto isOn = [&on](const QString& uid) { return on.contains(uid); };
    const struct
    {
        const char* name;
        // A hash has no order of its own, so B before C at two drafts each can only come from the
        // service's list. In the first case D with 7 precedes B with 3, then A follows because it
        // is on, and C comes last.
        QHash<QString, int> counts;
        std::vector<QString> expected;
    } cases[] = {
        {"drafts first, most first, then on, then off",
         {{QStringLiteral("B"), 3}, {QStringLiteral("D"), 7}},
         uids({"D", "B", "A", "C"})},
        {"equal counts keep the service's order",
         {{QStringLiteral("C"), 2}, {QStringLiteral("B"), 2}},
         uids({"B", "C", "A", "D"})},
        {"a zero count ranks as none", {{QStringLiteral("D"), 0}}, uids({"A", "B", "C", "D"})},
        {"nothing to review", {}, uids({"A", "B", "C", "D"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tabs::draftsOrder(service, c.counts, isOn), c.expected);
    }
}

TEST_F(AutopilotPageFixture, TheCollectionsTabPutsTheWatchedFirstOnlyUnderAnEnabledAgent)
{
    const std::vector<QString> service = uids({"c1", "c2", "c3"});
    // Without an agent the list comes back unchanged, not empty.
    EXPECT_EQ(Tabs::collectionsOrder(service, std::nullopt), service) << "no agent";
    agentOn({QStringLiteral("c3")});
    EXPECT_EQ(Tabs::collectionsOrder(service, agent), uids({"c3", "c1", "c2"}));
    // The watch on c3 is still in the agent, but the agent's own switch overrides it and c3 loses
    // its first place.
    agentOn({QStringLiteral("c3")}, [](ExtractionAgent::Make& make) { make.enabled = false; });
    EXPECT_EQ(Tabs::collectionsOrder(service, agent), service) << "an agent switched off watches nothing";
    // This time the agent is on and its only watch is inactive. Both have to be active before a
    // collection moves to the front.
    agentOn({QStringLiteral("c2")}, [](ExtractionAgent::Make& make) { make.collections[0] = make.collections[0].copyWith({.active = false}); });
    EXPECT_EQ(Tabs::collectionsOrder(service, agent), service) << "an inactive watch does not read";
}

// 760 is the first width with two columns and 759 the last with one, so the pair of calls pins the
// limit from both sides.
TEST(AutopilotTabsGridTest, TwoCardsARowFrom760)
{
    const std::vector<QString> five = uids({"a", "b", "c", "d", "e"});
    const std::vector<std::vector<QString>> wide = Tabs::gridRows(five, 760);
    // Five cards in pairs make three rows. The size is asserted, not just expected, because the
    // lines below index into the rows.
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0], uids({"a", "b"}));
    // An odd count fills the last row with a null uid, so wide rows keep two cells. A narrow row
    // has one cell and needs no filler.
    EXPECT_EQ(wide[2], (std::vector<QString>{QStringLiteral("e"), QString()})) << "an empty second cell";
    const std::vector<std::vector<QString>> narrow = Tabs::gridRows(five, 759);
    ASSERT_EQ(narrow.size(), 5u);
    EXPECT_EQ(narrow[4], uids({"e"}));
    EXPECT_TRUE(Tabs::gridRows({}, 1000).empty());
}

TEST_F(AutopilotPageFixture, ThePageStateGivesTheTabsTheirOrdersAndRows)
{
    // The page takes this as the service's order; the agent and the counts then rearrange it
    // differently for each tab.
    collections = uids({"c1", "c2", "c3"});
    agentOn({QStringLiteral("c2")});
    unreviewed = {{QStringLiteral("c3"), 4}};
    auto state = page(QStringLiteral("collections"));
    // c3 leads with its 4 drafts, c2 follows because it is watched, and c1 is left.
    EXPECT_EQ(state->draftsOrder(), (QStringList{"c3", "c2", "c1"}));
    EXPECT_EQ(state->collectionsOrder(), (QStringList{"c2", "c1", "c3"}));
    // A wide row is one string with U+0001 between its two uids, and an empty second cell still
    // keeps the separator. The escape takes exactly four hex digits, so the "c1" after it stays
    // text; with \x it would be read as part of the number.
    EXPECT_EQ(state->collectionRows(800), (QStringList{QStringLiteral("c2\u0001c1"), QStringLiteral("c3\u0001")}));
    EXPECT_EQ(state->collectionRows(500), (QStringList{"c2", "c1", "c3"}));
    EXPECT_TRUE(state->anyUnreviewed());
    EXPECT_EQ(state->unreviewedCount(QStringLiteral("c3")), 4);
    // An unknown uid counts as nothing to review.
    EXPECT_EQ(state->unreviewedCount(QStringLiteral("c9")), 0);
}

// Each entry point belongs to one tab: ai_reads to collections and ask_ai to drafts. The card
// flashes only if the tab matches and the collection exists; being watched isn't needed, as c2
// shows.
TEST_F(AutopilotPageFixture, OnlyAnExistingCollectionFlashesAndOnlyUntilItsFlashWasShown)
{
    agentOn({QStringLiteral("c1")});
    const struct
    {
        const char* name;
        const char* tab;
        const char* entry;
        const char* collection;
        const char* flashing;
    } cases[] = {
        {"ai_reads on the collections tab", "collections", "ai_reads", "c2", "c2"},
        {"ask_ai on the drafts tab", "drafts", "ask_ai", "c1", "c1"},
        {"ai_reads of a collection that went", "collections", "ai_reads", "gone", ""},
        {"ask_ai names nothing on the collections tab", "collections", "ask_ai", "c1", ""},
        {"no entry point", "drafts", "", "c1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = page(QString::fromLatin1(c.tab), QString::fromLatin1(c.entry), QString::fromLatin1(c.collection));
        // An empty text stands for no card. Qt treats null and empty strings as equal, so either
        // form passes.
        EXPECT_EQ(state->flashingCard(), QString::fromLatin1(c.flashing));
        // Called for the cases without a flash too, where it must leave the card empty.
        state->consumeHighlight();
        EXPECT_EQ(state->flashingCard(), QString()) << "shown once";
    }
}

TEST_F(AutopilotPageFixture, TheHistoryGivesEachRunItsLineNewestFirst)
{
    agentOn({QStringLiteral("c1")});
    // The older run is added first, so the expected order is the reverse of the order of adding.
    run(QStringLiteral("old"), [this](ExtractionRunMake& make) {
        make.startedAt = now - std::chrono::hours(5);
        make.finishedAt = now - std::chrono::hours(4);
        make.status = extraction::ExtractionRunStatus::done;
    });
    run(QStringLiteral("new"), [this](ExtractionRunMake& make) {
        make.startedAt = now - std::chrono::hours(2);
        make.finishedAt = now - std::chrono::hours(1);
        make.status = extraction::ExtractionRunStatus::done;
    });
    auto state = page(QStringLiteral("history"));
    ASSERT_EQ(state->historyCount(), 2);
    EXPECT_EQ(state->historyRow(0).value<autopilot::AutopilotRunRow>().uid, QStringLiteral("new"));
    EXPECT_EQ(state->historyRow(1).value<autopilot::AutopilotRunRow>().uid, QStringLiteral("old"));
    // One past the last line yields a row that isn't valid, so a view asking too far gets an empty
    // line instead of a failure.
    EXPECT_FALSE(state->historyRow(2).value<autopilot::AutopilotRunRow>().valid);
}

// Builds a watch of c1 from the four settings the change report looks at. Everything else is the
// same in each watch, so two of them can differ only in these.
ExtractionWatch watchOf(ExtractionWatchRule rule, QStringList picks, bool autoAccept, int catchUp)
{
    ExtractionWatch::Make make;
    make.collection = QStringLiteral("c1");
    make.rule = rule;
    make.roomIds = std::move(picks);
    make.autoAccept = autoAccept;
    make.catchUp = catchUp;
    return ExtractionWatch(std::move(make));
}

// Approval goes before the rule, and the rule before the picks: moving from three picks to groups
// also drops the picks, yet only chats_rule is reported.
TEST(AutopilotCollectionCardTest, AChangeReportsAtMostOneSettingInOrder)
{
    const QStringList three{"!a:x", "!b:x", "!c:x"};
    // One pick differs but the number stays 3. The report compares counts, not the picks
    // themselves, so this edit yields nothing.
    const QStringList swapped{"!a:x", "!b:x", "!d:x"};
    const QStringList four{"!a:x", "!b:x", "!c:x", "!d:x"};
    const ExtractionWatch base = watchOf(ExtractionWatchRule::selected, three, false, 0);
    const struct
    {
        const char* name;
        // An empty optional means there was no watch. The new watch then reports its approval with
        // an unset from value, which is not the same as false.
        std::optional<ExtractionWatch> before;
        std::optional<ExtractionWatch> after;
        const char* setting;
        QVariant from;
        QVariant to;
    } cases[] = {
        {"approval and rule in one edit", base, watchOf(ExtractionWatchRule::all, {}, true, 0), "auto_approval", false,
         true},
        {"the rule", base, watchOf(ExtractionWatchRule::groups, {}, false, 0), "chats_rule", "selected", "groups"},
        {"picks 3 to 4", base, watchOf(ExtractionWatchRule::selected, four, false, 0), "picked_chats", 3, 4},
        {"one pick replaced by another", base, watchOf(ExtractionWatchRule::selected, swapped, false, 0), "", {}, {}},
        {"past messages", base, watchOf(ExtractionWatchRule::selected, three, false, 50), "catch_up", 0, 50},
        {"a new watch", std::nullopt, base, "auto_approval", QVariant(), false},
        {"nothing", base, base, "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes pointers, with null for a missing watch. They point into the case,
        // which outlives the call.
        const auto update = AutopilotCollectionCardState::settingChange(QStringLiteral("c1"), c.before ? &*c.before : nullptr,
                                                                        c.after ? &*c.after : nullptr);
        // An empty setting in the table means no report is expected. The continue keeps such cases
        // away from the assertion that one exists.
        if (QString::fromLatin1(c.setting).isEmpty()) {
            EXPECT_FALSE(update.has_value());
            continue;
        }
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(update->entryPoint, QStringLiteral("settings"));
        EXPECT_EQ(update->collection, QStringLiteral("c1"));
        EXPECT_EQ(update->setting, QString::fromLatin1(c.setting));
        EXPECT_EQ(update->from, c.from);
        EXPECT_EQ(update->to, c.to);
    }
}

class AutopilotCollectionCardStateTest : public AutopilotPageFixture
{
protected:
    // Starts from the fixture's ports and replaces four with recorders, so the tests see which
    // saves, errors and reports the card makes and in what order.
    autopilot::AutopilotPagePorts pagePortsWithSaves()
    {
        autopilot::AutopilotPagePorts p = pagePorts();
        p.saveAgent = [this](ExtractionAgent next) {
            // The agent is recorded when the save is asked for, before any answer. Tests can thus
            // look at it while the save is pending.
            saved.push_back(next);
            // The future stays open until a test completes or fails the saving member. Each save
            // shares that one completer, so a test can give only one outcome.
            return saving.future();
        };
        p.showError = [this](QString text) { errors << text; };
        p.settingChanged = [this](extraction::AutopilotSettingUpdate update) { updates.push_back(update); };
        p.switchedOff = [this](QString uid, std::optional<utils::Instant> addedAt) {
            switchedOff.emplace_back(uid, addedAt);
        };
        return p;
    }

    // Makes a card with the recording host. The host is built on the first call and shared by
    // later cards; the page is not set here, so tests that use the panel call setPage themselves.
    std::unique_ptr<AutopilotCollectionCardState> card(const QString& uid)
    {
        if (!m_savingHost)
            m_savingHost = std::make_unique<autopilot::AutopilotHost>(activity(), pagePortsWithSaves());
        auto state = std::make_unique<AutopilotCollectionCardState>();
        state->setHost(m_savingHost.get());
        state->setCollection(uid);
        // The property is set by name through Qt's meta-object. A misspelt name would compile and
        // merely add a dynamic property, leaving the card's own unchanged.
        state->setProperty("canSetUp", true);
        // The uid is captured by value because the lambda runs after this function has returned.
        // It also uses the fixture, so a card must not outlive its test.
        QObject::connect(state.get(), &AutopilotCollectionCardState::setUpRequested, [this, uid] { setUps << uid; });
        return state;
    }

    // Handles the events that are already waiting, in several rounds, because handling one may
    // post another. It doesn't wait for timers or slow work.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::vector<ExtractionAgent> saved;
    Completer<ExtractionAgent> saving;
    QStringList setUps;
    QStringList errors;
    std::vector<extraction::AutopilotSettingUpdate> updates;
    // The collection's uid with the time its watch was added, which may be absent.
    std::vector<std::pair<QString, std::optional<utils::Instant>>> switchedOff;

private:
    // Cards keep a plain pointer to this host. They are locals of the test body, so they are gone
    // before the fixture destroys it.
    std::unique_ptr<autopilot::AutopilotHost> m_savingHost;
};

// Four different states look the same to the user: the switch is off but usable, and turning it on
// only asks for the set-up.
TEST_F(AutopilotCollectionCardStateTest, AnUnwatchedCollectionIsSwitchedOnOnlyThroughTheSetUp)
{
    const struct
    {
        const char* name;
        // Run inside the loop just before the card is made, so each card starts from its own
        // case's agent.
        std::function<void()> arrange;
    } cases[] = {
        {"no agent", [this] { agent.reset(); }},
        {"no watch", [this] { agentOn({QStringLiteral("c2")}); }},
        {"an inactive watch",
         [this] { agentOn({QStringLiteral("c1")}, [](ExtractionAgent::Make& m) { m.collections[0] = m.collections[0].copyWith({.active = false}); }); }},
        {"an agent switched off",
         [this] { agentOn({QStringLiteral("c1")}, [](ExtractionAgent::Make& m) { m.enabled = false; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The list is kept across cases, so without clearing it the second case would see two
        // requests.
        setUps.clear();
        auto state = card(QStringLiteral("c1"));
        EXPECT_FALSE(state->on());
        EXPECT_TRUE(state->switchEnabled());
        state->toggle(true);
        EXPECT_EQ(setUps, QStringList{QStringLiteral("c1")});
        // Lets anything the switch may have queued run first; otherwise the check for no saves
        // could pass too early.
        settle();
        EXPECT_TRUE(saved.empty()) << "nothing saved";
    }
}

TEST_F(AutopilotCollectionCardStateTest, SwitchingOffSavesTheWatchInactiveAndReportsItOnlyAfterTheSave)
{
    // The second watch matters: with c2 still active the saved agent stays enabled, and only c1's
    // watch goes inactive.
    agentOn({QStringLiteral("c1"), QStringLiteral("c2")});
    auto state = card(QStringLiteral("c1"));
    ASSERT_TRUE(state->on());
    state->toggle(false);
    // The save is asked for within toggle() itself, so it is there before any events are handled.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0].reads(QStringLiteral("c1")));
    EXPECT_TRUE(saved[0].reads(QStringLiteral("c2")));
    EXPECT_TRUE(saved[0].enabled()) << "another watch is still active";
    EXPECT_TRUE(state->saving());
    EXPECT_FALSE(state->switchEnabled()) << "no second switch while saving";
    // A direct call gets past the disabled switch, so the card itself has to refuse a second save
    // while the first is open.
    state->toggle(false);
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(switchedOff.empty()) << "not before the save";
    // Completing the save only makes the answer available; the card takes it up while settle()
    // handles events.
    saving.complete(saved[0]);
    settle();
    EXPECT_FALSE(state->saving());
    ASSERT_EQ(switchedOff.size(), 1u);
    EXPECT_EQ(switchedOff[0].first, QStringLiteral("c1"));
    // The reported time is when the watch was added, which the fixture sets to now.
    EXPECT_EQ(switchedOff[0].second, std::optional<utils::Instant>(now));
    EXPECT_TRUE(errors.empty());
}

TEST_F(AutopilotCollectionCardStateTest, AFailedSaveShowsTheErrorAndReportsNoSwitchingOff)
{
    agentOn({QStringLiteral("c1")});
    auto state = card(QStringLiteral("c1"));
    state->toggle(false);
    // The failure comes through the same future as a success would. The card has to clear its
    // saving state on this path too, or the switch would stay locked.
    saving.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("settings.ai_autopilot.save_failed")});
    EXPECT_TRUE(switchedOff.empty());
    EXPECT_FALSE(state->saving());
    // The card still shows the fixture's agent, which no save has replaced, so it goes back to on
    // without undoing anything.
    EXPECT_TRUE(state->on()) << "the agent shown is the one before the save";
    EXPECT_TRUE(state->switchEnabled());
}

TEST_F(AutopilotCollectionCardStateTest, TheApprovalIsSavedAtOnceAndReportedBeforeTheSave)
{
    agentOn({QStringLiteral("c1")});
    // Declared before the card so that it is destroyed after it, since the card is given a pointer
    // to the page.
    auto pageState = page(QStringLiteral("collections"));
    auto state = card(QStringLiteral("c1"));
    state->setPage(pageState.get());
    autopilot::AutopilotWatchPanelModel* panel = state->panel();
    ASSERT_NE(panel, nullptr);
    // The collection is already watched, so only the missing chats hold the edits back. The same
    // panel pointer becomes usable once the loads finish.
    EXPECT_FALSE(panel->enabled()) << "not before the chats are loaded";
    finishLoads();
    settle();
    ASSERT_TRUE(panel->enabled());
    EXPECT_FALSE(panel->autoAccept());
    // Choosing the current value must not save, or a click on the selected option would send a
    // needless save and report.
    panel->chooseApproval(false);
    EXPECT_TRUE(saved.empty()) << "the same approval changes nothing";
    panel->chooseApproval(true);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].watchFor(QStringLiteral("c1"))->autoAccept());
    // The report is already there while the save is still open, whereas switching off is reported
    // only after its save succeeds.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].setting, QStringLiteral("auto_approval"));
    saving.completeError(std::runtime_error("offline"));
    settle();
    EXPECT_EQ(updates.size(), 1u) << "reported whatever the save's outcome";
    EXPECT_EQ(errors.size(), 1u);
}

// c1 has no watch here, so the panel shows the one the set-up would start from: rule all, with no
// seen rooms until the chats arrive.
TEST_F(AutopilotCollectionCardStateTest, APreviewStartsFromTheSetUpsWatchWithoutTheGroupChatsWhileTheyLoad)
{
    agentOn({QStringLiteral("c2")});
    auto pageState = page(QStringLiteral("collections"));
    auto state = card(QStringLiteral("c1"));
    state->setPage(pageState.get());
    EXPECT_FALSE(state->on());
    const autopilot::AutopilotWatchPanelModel* panel = state->panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->state()->watch(), nullptr);
    EXPECT_EQ(panel->state()->watch()->rule(), ExtractionWatchRule::all);
    EXPECT_TRUE(panel->state()->watch()->seenRooms().isEmpty()) << "no chats loaded yet";
    EXPECT_FALSE(panel->enabled()) << "a preview takes no edits";
    // The rooms become known only now, and the preview's watch must pick them up. It is read again
    // below, since the load may have replaced the one seen before.
    finishLoads({QStringLiteral("!g1:x")}, {QStringLiteral("!d1:x")});
    settle();
    EXPECT_FALSE(panel->state()->watch()->seenRooms().isEmpty());
    // Loading enables the panel of a watched collection, as the approval test shows, but a preview
    // stays closed to edits even with its chats there.
    EXPECT_FALSE(panel->enabled());
    EXPECT_TRUE(saved.empty()) << "a preview saves nothing";
}

} // namespace
} // namespace pellum::test
