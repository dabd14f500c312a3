// The autopilot page's state and its status card over fakes: the tab and entry point of
// the route, the three loads, the body chosen, the drafts badge, the history view events,
// scroll requests, what it lets go, and the card's lines and actions.
#include "features/autopilot/state/AutopilotStatusCardState.h"
#include "tests/features/autopilot/AutopilotPageFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtTest/QSignalSpy>

namespace pellum::test {
namespace {

using namespace std::chrono_literals;
using extraction::ExtractionRunMake;
using extraction::ExtractionSchedulerState;

class AutopilotPageStateTest : public AutopilotPageFixture
{
};

// What the route gives (tab and entry), then what must come of it: the tab shown and the one
// analytics event, written "entry tab" as the fixture's tabViewed port joins them.
struct RouteCase
{
    const char* tab;
    const char* entry;
    const char* shownTab;
    const char* reported;
};

class PageRouteTest : public AutopilotPageFixture, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(PageRouteTest, TheRoutesTabAndEntryPointChooseTheTabAndWhatIsReported)
{
    const RouteCase& c = GetParam();
    const auto state = page(QString::fromUtf8(c.tab), QString::fromUtf8(c.entry));
    EXPECT_EQ(state->tab(), QString::fromUtf8(c.shownTab));
    // Comparing the whole list also proves that opening a page reports exactly one view.
    EXPECT_EQ(views, QStringList{QString::fromUtf8(c.reported)});
}

INSTANTIATE_TEST_SUITE_P(Cases, PageRouteTest,
                         ::testing::Values(RouteCase{"", "", "drafts", "tab drafts"},
                                           RouteCase{"bogus", "", "drafts", "tab drafts"},
                                           RouteCase{"history", "notification", "history", "notification history"},
                                           RouteCase{"collections", "ai_reads", "collections", "ai_reads collections"},
                                           RouteCase{"drafts", "ask_ai", "drafts", "ask_ai drafts"},
                                           RouteCase{"drafts", "https://elsewhere", "drafts", "other drafts"}));

TEST_F(AutopilotPageStateTest, TheThreeLoadsRunAtOnceAndTheSchedulerWakesAfterTheExtractionLoad)
{
    const auto state = page();
    EXPECT_TRUE(state->loading());
    // No completer has ended yet, so four calls at this point prove that the loads were started
    // side by side. The rooms load makes two of them, one for groups and one for direct chats.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("rooms groups"), QStringLiteral("rooms direct"),
                                  QStringLiteral("initialize"), QStringLiteral("sync collections")}))
        << "none waits for another";
    EXPECT_FALSE(state->chatsLoaded());
    finishLoads({QStringLiteral("!g1:x"), QStringLiteral("!g2:x")});
    settle();
    EXPECT_FALSE(state->loading());
    EXPECT_TRUE(state->chatsLoaded());
    // The group chats are dereferenced because they may be absent until loaded; chatsLoaded() is
    // checked first. The direct chats are a plain list.
    EXPECT_EQ(*state->groupChats(), (QStringList{QStringLiteral("!g1:x"), QStringLiteral("!g2:x")}));
    EXPECT_EQ(state->directChats(), QStringList{QStringLiteral("!d1:x")});
    // mid(4) skips the four starting calls, leaving what ran once the loads ended. The order
    // matters: the scheduler wakes after the extraction sync.
    EXPECT_EQ(calls.mid(4), (QStringList{QStringLiteral("sync extraction"), QStringLiteral("wake")}));
}

TEST_F(AutopilotPageStateTest, AFailedExtractionLoadShowsTheErrorOnlyWithoutAnAgentAndRetryLoadsAgain)
{
    LogCapture log;
    const auto state = page();
    // While the loads are open the body without an agent is "empty"; the error needs a load that
    // has failed.
    EXPECT_EQ(state->body(), QStringLiteral("empty"));
    // Two of the loads fail and the other two stay open, so the error appears without waiting for
    // the rest.
    initialized.completeError(BackendError("backend away"));
    groupRooms.completeError(BackendError("chats away"));
    settle();
    EXPECT_EQ(state->body(), QStringLiteral("error"));
    EXPECT_TRUE(log.contains(QStringLiteral("AI AUTOPILOT: initializing extraction failed - backend away")));
    EXPECT_TRUE(log.contains(QStringLiteral("AI AUTOPILOT: loading chat rooms failed - chats away")));
    EXPECT_FALSE(state->chatsLoaded()) << "the group chats stay absent";
    EXPECT_FALSE(calls.contains(QStringLiteral("wake")));

    // The failure still stands here, yet the agent decides the body. It is removed again below so
    // that the retry starts from a page without one.
    agentOn({QStringLiteral("c1")});
    EXPECT_EQ(state->body(), QStringLiteral("pane")) << "an agent already loaded keeps the normal page";
    agent.reset();

    // The ports take a future from the completer at the moment they are called. The completers
    // already used must therefore be replaced before retry(), or the new loads would get the old
    // outcomes.
    initialized = Completer<void>();
    groupRooms = Completer<std::vector<QString>>();
    directRooms = Completer<std::vector<QString>>();
    collectionsSynced = Completer<void>();
    calls.clear();
    state->retry();
    // The retry drops the error at once, before its loads have ended.
    EXPECT_EQ(state->body(), QStringLiteral("empty"));
    EXPECT_TRUE(calls.contains(QStringLiteral("initialize")));
    finishLoads();
    settle();
    EXPECT_EQ(state->body(), QStringLiteral("empty"));
    EXPECT_TRUE(calls.contains(QStringLiteral("wake")));
}

TEST_F(AutopilotPageStateTest, TheEmptyStateOffersANewCollectionOnlyWhenThereIsNone)
{
    const auto state = page();
    EXPECT_TRUE(state->hasCollections());
    // The state asks for the collections on each call, so clearing them shows without a notice.
    collections.clear();
    EXPECT_FALSE(state->hasCollections());
    ASSERT_TRUE(state->canCreateCollection());
    state->createCollection();
    EXPECT_TRUE(calls.contains(QStringLiteral("create collection")));
}

// The sum over the collections is what is capped: 60 + 39 = 99 stays "99", while 60 + 40 = 100
// becomes "99+". A sum of 0 gives an empty badge, the same as no counts.
TEST_F(AutopilotPageStateTest, TheDraftsBadgeSumsEveryCollectionAndCapsAt99)
{
    const auto state = page();
    const struct
    {
        QHash<QString, int> counts;
        const char* badge;
    } cases[] = {{{}, ""},
                 {{{QStringLiteral("c1"), 0}}, ""},
                 {{{QStringLiteral("c1"), 60}, {QStringLiteral("c2"), 39}}, "99"},
                 {{{QStringLiteral("c1"), 60}, {QStringLiteral("c2"), 40}}, "99+"},
                 {{{QStringLiteral("c1"), 150}}, "99+"}};
    QSignalSpy changed(state.get(), &autopilot::AutopilotPageState::changed);
    for (const auto& c : cases) {
        unreviewed = c.counts;
        // Plays the notice of new counts by hand. The slot is filled while a page lives; calling
        // it empty would throw.
        unreviewedChanged();
        EXPECT_EQ(state->draftsBadge(), QString::fromUtf8(c.badge));
    }
    // Five cases give five signals, though the badge is empty in both of the first two: the signal
    // follows the notice, not a change of the badge text.
    EXPECT_EQ(changed.count(), 5) << "every change of the counts rebuilds";
}

TEST_F(AutopilotPageStateTest, OnlyANewChoiceOfTheHistoryTabIsReported)
{
    const auto state = page();
    // Opening the page already reported "tab drafts"; it is dropped so that only the taps below
    // count.
    views.clear();
    QSignalSpy reveal(state.get(), &autopilot::AutopilotPageState::revealTab);
    // Four taps: drafts is already shown, history is new, history again is not, and collections is
    // new but not a kind that is reported. One report remains, while revealTab comes for all four.
    state->selectTab(QStringLiteral("drafts"));
    state->selectTab(QStringLiteral("history"));
    state->selectTab(QStringLiteral("history"));
    state->selectTab(QStringLiteral("collections"));
    EXPECT_EQ(views, QStringList{QStringLiteral("tab history")});
    EXPECT_EQ(state->tab(), QStringLiteral("collections"));
    EXPECT_EQ(reveal.count(), 4) << "each tap reveals its chip";
}

TEST_F(AutopilotPageStateTest, AScrollRequestSwitchesToCollectionsAndWaitsAFrameMoreAfterASwitch)
{
    const auto state = page(QString(), QStringLiteral("ask_ai"), QStringLiteral("c2"));
    EXPECT_EQ(state->highlightCollection(), QStringLiteral("c2")) << "ask_ai highlights on the drafts tab";
    // Uses up the first highlight, so that the re-arming by the scroll request below can be seen.
    state->consumeHighlight();
    views.clear();
    QSignalSpy scrolls(state.get(), &autopilot::AutopilotPageState::scrollToHighlight);
    host().scrollTo(QStringLiteral("c1"));
    EXPECT_EQ(state->tab(), QStringLiteral("collections"));
    EXPECT_TRUE(views.isEmpty()) << "a switch by a scroll request is not reported";
    EXPECT_FALSE(state->highlightConsumed()) << "re-armed: the card blinks again";
    EXPECT_EQ(state->highlightCollection(), QStringLiteral("c1"));
    ASSERT_EQ(scrolls.count(), 1);
    // The argument is the number of frames to wait before scrolling: 2 when the request had to
    // switch the tab first, 1 when collections is already shown. takeFirst() also empties the spy,
    // so the next count starts from zero.
    EXPECT_EQ(scrolls.takeFirst().at(0).toInt(), 2);
    // Reporting the scroll as done is what clears the request on the host; until then it stays
    // pending.
    state->scrolledToHighlight();
    EXPECT_FALSE(host().pendingScrollTarget());
    host().scrollTo(QStringLiteral("c1"));
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.takeFirst().at(0).toInt(), 1) << "already on the tab: after the next frame";

    // The request is kept by the host, not the page, so a hidden page can ignore it without losing
    // it.
    state->setShown(false);
    host().scrollTo(QStringLiteral("c2"));
    EXPECT_EQ(scrolls.count(), 0) << "a page not shown leaves the request pending";
    const auto later = page(QStringLiteral("collections"), QStringLiteral("ai_reads"), QStringLiteral("c2"));
    EXPECT_EQ(later->highlightCollection(), QStringLiteral("c2"));
}

TEST_F(AutopilotPageStateTest, APageLetsGoOfEverythingItListensToAndDropsLateLoads)
{
    {
        // The inner block ends the page's life while the fixture goes on, so the checks after it
        // see what the page left behind.
        const auto state = page();
        EXPECT_EQ(listeners.count(autopilot::AutopilotPageState::kListenerName), 1u);
        EXPECT_TRUE(bool(unreviewedChanged));
        EXPECT_EQ(activity().listenerCount(), 1);
        QSignalSpy changed(state.get(), &autopilot::AutopilotPageState::changed);
        listeners.at(autopilot::AutopilotPageState::kListenerName)();
        EXPECT_EQ(changed.count(), 1) << "a change of the collections rebuilds";
    }
    EXPECT_TRUE(listeners.empty());
    EXPECT_FALSE(bool(unreviewedChanged));
    EXPECT_EQ(activity().listenerCount(), 0);
    EXPECT_FALSE(activity().ticking());
    // The loads end only after their page is gone. Their continuations must not touch the dead
    // state, and the missing "wake" shows that the chain stopped.
    finishLoads();
    settle();
    EXPECT_FALSE(calls.contains(QStringLiteral("wake"))) << "the load of a page gone stops where it was";
}

// Both pages register under the same name, so the second replaces the first one's callback. A page
// that removed the name unconditionally when it goes would silence its successor; it has to leave
// a registration that is no longer its own.
TEST_F(AutopilotPageStateTest, APageMadeAnewKeepsTheCollectionsListenerWhenTheOneItReplacesGoes)
{
    auto first = page(QStringLiteral("drafts"));
    const auto second = page(QStringLiteral("history"));
    first.reset();
    ASSERT_EQ(listeners.count(autopilot::AutopilotPageState::kListenerName), 1u)
        << "the page that goes after its successor registered leaves the successor's listener";
    QSignalSpy changed(second.get(), &autopilot::AutopilotPageState::changed);
    // Calling the listener left in place must reach the second page, which shows whose callback it
    // is and not just that the name exists.
    listeners.at(autopilot::AutopilotPageState::kListenerName)();
    EXPECT_EQ(changed.count(), 1);
}

class AutopilotStatusCardTest : public AutopilotPageFixture
{
protected:
    // The page is opened here, so calls and views already hold its first entries when a test
    // begins.
    void SetUp() override
    {
        state = page();
        card.setPage(state.get());
    }
    // Declared before the card, so the card is destroyed first and does not outlive the page it
    // points to.
    std::unique_ptr<autopilot::AutopilotPageState> state;
    autopilot::AutopilotStatusCardState card;
};

// Walks through the four actions in turn: no agent gives "none", an agent with no active watch
// "setup", an active watch "run", and a starting scheduler "stop".
TEST_F(AutopilotStatusCardTest, TheActionFollowsTheAgentItsWatchesAndTheRun)
{
    EXPECT_EQ(card.action(), QStringLiteral("none"));
    // The agent is first built with an active watch on c1, and the edit then turns that watch off.
    // The collection stays listed but is not watched.
    agentOn({QStringLiteral("c1")}, [](extraction::ExtractionAgent::Make& make) {
        make.collections[0] = make.collections[0].copyWith({.active = false});
    });
    EXPECT_EQ(card.action(), QStringLiteral("setup"));
    EXPECT_EQ(card.subtitle(), QString()) << "nothing watched: no summary";
    agentOn({QStringLiteral("c1")});
    EXPECT_EQ(card.action(), QStringLiteral("run"));
    EXPECT_EQ(card.subtitle(),
              QStringLiteral("settings.ai_autopilot.interval_hours#6. collections.autopilot.past_messages_none"));
    // -1 stands for no progress to show, which keeps it apart from a run at 0.
    EXPECT_DOUBLE_EQ(card.progress(), -1);
    // A starting scheduler has no run id yet, so there are no steps to count and the subtitle
    // speaks of planning.
    status = {ExtractionSchedulerState::starting, std::nullopt};
    EXPECT_EQ(card.action(), QStringLiteral("stop"));
    EXPECT_EQ(card.subtitle(), QStringLiteral("collections.autopilot.planning"));
    EXPECT_EQ(card.statusText(), QStringLiteral("settings.ai_autopilot.status_starting_now"));
}

// Failed steps count as finished: 3 done + 1 failed = 4 of 10, so the progress is 0.4. The records
// add created and updated drafts, 2 + 1 = 3. With a fourth step done, 4 + 1 gives "steps{5,10}".
TEST_F(AutopilotStatusCardTest, ARunShowsItsStepsChatsAndRecordsSoFar)
{
    agentOn({QStringLiteral("c1")});
    const Run r = run(QStringLiteral("run-1"), [](ExtractionRunMake& make) {
        make.chunksDone = 3;
        make.chunksFailed = 1;
        make.chunksPlanned = 10;
        make.draftsCreated = 2;
        make.draftsUpdated = 1;
    });
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    EXPECT_EQ(card.subtitle(), QStringLiteral("collections.autopilot.steps{4,10} · collections.autopilot.records_so_far#3"));
    EXPECT_DOUBLE_EQ(card.progress(), 0.4);
    // Changes the run the card already shows. The card reads it again on each call, so no notice
    // is needed.
    r->setChunksDone(4);
    EXPECT_EQ(card.subtitle(), QStringLiteral("collections.autopilot.steps{5,10} · collections.autopilot.records_so_far#3"));
}

TEST_F(AutopilotStatusCardTest, RunNowAsksFirstAndStartsARunOnlyWhenConfirmed)
{
    agentOn({QStringLiteral("c1")});
    confirmAnswer = false;
    // runNowAsked() ends only after the question is answered and the answer acted on, so the
    // checks can follow directly.
    await(card.runNowAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, QStringLiteral("settings.ai_autopilot.run_now_title"));
    EXPECT_EQ(questions[0].confirmLabel, QStringLiteral("settings.ai_autopilot.run_now"));
    EXPECT_FALSE(questions[0].destructive);
    // The declined question is recorded like a confirmed one, but it must not start a run.
    EXPECT_FALSE(calls.contains(QStringLiteral("run now")));
    confirmAnswer = true;
    await(card.runNowAsked());
    EXPECT_TRUE(calls.contains(QStringLiteral("run now")));
}

// Covers two ways to stop. The scheduler's own run is stopped through the scheduler, with the
// place it was asked from; a run of another device is stopped by its run id through the backend.
TEST_F(AutopilotStatusCardTest, AStopThatWentThroughWaitsForIdleAndOneThatFailedGivesTheButtonBack)
{
    agentOn({QStringLiteral("c1")});
    status = {ExtractionSchedulerState::running, QStringLiteral("run-1")};
    await(card.stopAsked());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].destructive);
    EXPECT_EQ(questions[0].title, QStringLiteral("varnel.fill.stop_title"));
    EXPECT_EQ(schedulerStops, QStringList{QStringLiteral("autopilot_tab")});
    // The stop call has ended by now, but the run may still be winding down, so the flag stays set
    // until the idle status is announced.
    EXPECT_TRUE(card.stopping()) << "until the autopilot is seen idle";
    status = {};
    // Setting the status tells nobody, so the test gives the notice itself.
    watcher();
    EXPECT_FALSE(card.stopping());

    // Another device's run, and the backend refuses.
    run(QStringLiteral("run-2"), [](ExtractionRunMake& make) { make.device = QStringLiteral("DEV2"); });
    // The future fails with the backend's refusal. The card takes the failure in and drops its
    // stopping flag, since no idle notice would come to give the button back.
    stopAnswer = Future<void>::failed(std::make_exception_ptr(BackendError("permission denied", 403, "42501")));
    LogCapture log;
    await(card.stopAsked());
    EXPECT_EQ(remoteStops, QStringList{QStringLiteral("run-2")});
    EXPECT_FALSE(card.stopping()) << "usable again at once";

    confirmAnswer = false;
    await(card.stopAsked());
    // Still 1 from the refused stop above: the declined question added no second request.
    EXPECT_EQ(remoteStops.size(), 1) << "a declined question changes nothing";
}

} // namespace
} // namespace pellum::test
