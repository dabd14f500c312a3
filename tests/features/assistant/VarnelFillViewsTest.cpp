// The fill views over this device's fill queue: the footer's card of the conversation's
// fill with the waiting line, the drafts view's panel with its stop, the one ticker a
// second they share, which ends with the tick at which the fill ended; the pill and card of
// another conversation's fill, and taking a finished one over; the details of such a fill
// with their stop and continue.
#include "core/async/Clock.h"
#include "features/assistant/state/VarnelFillTicker.h"
#include "features/assistant/state/VarnelFillViewsState.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "tests/services/dorvik/varnel/HeldFillQueue.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace varnel_fill_views_test {

using dorvik::varnel::test::collectionNamed;
using dorvik::varnel::test::heldFillQueue;
using dorvik::varnel::test::HeldSession;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;
using ::pellum::test::await;
using ::pellum::test::settle;

// Views are built over ports, a set of lambdas that read the fixture's members and a fill queue
// whose sessions run until a test ends them. A test changes the queue, the clock or a member and
// then looks at the view. Queue changes reach a view through its follow port and seconds through
// the shared ticker, but a changed plain member such as the conversation or the progress is
// announced to nobody, so the test calls rebuild() after it. Time is a fake clock, whose count of
// pending timers shows whether something still ticks.
const QString kHere = QStringLiteral("this conversation");
const AssistantTexts kTexts{[](const QString& key) { return tableText(key); },
                            [](const QString& key, qint64 count) { return tablePlural(key, count); },
                            {}};

QString text(const char* key, const QStringList& args = {})
{
    return kTexts.t(QString::fromLatin1(key), args);
}
const QString kElsewhere = QStringLiteral("another conversation");

class VarnelFillViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every fill runs, 50 of its 200 planned messages read.
        queue = heldFillQueue(sessions, [](QString runUid) {
            return std::make_shared<HeldSession>(std::move(runUid), extraction::ExtractionRunStatus::running,
                                                 R"({"planned":{"messages":200},"remaining":{"messages":150}})");
        });
    }

    // Ends every session, including one that endFirst() already ended, so end() has to bear a
    // second call. settle() then lets the rest wind down while the clock and the queue still
    // exist.
    void TearDown() override
    {
        for (const auto& session : sessions)
            session->end();
        settle();
    }

    // The lambdas capture the fixture and read its members at each call, which is why a test can
    // change a member after building a view. Views must not outlive the fixture; here they are
    // locals of the test bodies.
    VarnelFillViewPorts ports()
    {
        VarnelFillViewPorts p;
        p.current = [this] { return queue->current().value(); };
        p.waiting = [this] { return queue->waiting().value(); };
        p.follow = [this](std::function<void()> changed) -> std::function<void()> {
            // Two separate listeners feed the one callback, so a view hears of a change to the
            // running fill as well as to the waiting list.
            const int a = queue->current().listen([changed](const extraction::ExtractionFillPtr&) { changed(); });
            const int b = queue->waiting().listen([changed](const std::vector<extraction::ExtractionFillWaiting>&) { changed(); });
            // Takes the ids by value, as a and b are gone when the view calls this. Both listeners
            // must go, or the queue would keep calling back for a view that stopped following.
            return [this, a, b] {
                queue->current().unlisten(a);
                queue->waiting().unlisten(b);
            };
        };
        p.conversationId = [this] { return conversation; };
        // Answers from the flag whichever fill is asked about, so a test decides when the fill
        // counts as told.
        p.waitingToReport = [this](const extraction::ExtractionFillPtr&) { return untold; };
        p.progressOf = [this](const extraction::ExtractionRun&) {
            // Counts the reads so that a test can show that no rebuild happened, even one without
            // a signal.
            ++progressReads;
            return progress;
        };
        p.timeLeft = [](const extraction::ExtractionRun&) { return QStringLiteral("About 2 minutes left"); };
        p.texts = kTexts;
        // Each view gets the same tickers object; with one per view, two views of a fill would run
        // two timers.
        p.tickers = tickers;
        return p;
    }

    //! The ports of the view of another conversation's fill: the current fill while it is
    //! another's and runs or is held for this one; taking it over makes it this one's.
    VarnelFillViewPorts elsewherePorts()
    {
        VarnelFillViewPorts p = ports();
        p.elsewhere = [this]() -> extraction::ExtractionFillPtr {
            const extraction::ExtractionFillPtr current = queue->current().value();
            if (!current || current->conversationId() == conversation)
                return nullptr;
            // A running fill is shown whether held or not; a finished one needs held to stay in
            // view.
            return !current->finished() || held ? current : nullptr;
        };
        p.continueFill = [this] {
            // Counted before any refusal, so a count that stays put proves the view did not even
            // ask, not just that the answer was no.
            ++continued;
            const extraction::ExtractionFillPtr current = queue->current().value();
            if (!held || !current || !current->finished())
                return false;
            // Clearing the flag makes a second take-over fail. With the new conversation id set
            // next, the elsewhere port above returns null and the fill leaves that view.
            held = false;
            current->setConversationId(conversation);
            return true;
        };
        return p;
    }

    //! Asks for a read of \a collections for \a conversationId; a request made while another
    //! fill runs waits.
    Future<extraction::ExtractionFillStart> begin(std::vector<collection::Collection> collections, const QString& conversationId,
                                                  extraction::ExtractionFillKind kind = extraction::ExtractionFillKind::read)
    {
        extraction::ExtractionFillRequest request{
            .agent = extraction::ExtractionAgent(QStringLiteral("org"), QStringLiteral("user"), {}, [] { return utils::nowInstant(); }),
            .collections = std::move(collections),
            .conversationId = conversationId};
        request.kind = kind;
        return queue->begin(std::move(request));
    }

    // Begins a read of Orders and Leads, the names the expected titles carry. It needs an idle
    // queue, since behind another fill the request would wait, so the tests call it first and
    // assert the returned fill.
    extraction::ExtractionFillPtr running(const QString& conversationId)
    {
        const extraction::ExtractionFillStart started =
            await(begin({collectionNamed("orders", "Orders"), collectionNamed("leads", "Leads")}, conversationId));
        return started.fill;
    }

    //! Ends the first fill's session and lets the queue finish it.
    void endFirst()
    {
        // Needs a session to have been started. Advancing by 0 gives work that is due now its turn
        // without bringing the next one-second tick closer, so a test can still look at that last
        // tick by itself. The second settle() finishes what the advance set off.
        sessions.front()->end();
        settle();
        clock.advance(std::chrono::milliseconds(0));
        settle();
    }

    // First of the members, so it is there before the queue and the tickers are made and is
    // destroyed after them.
    async::FakeClock clock;
    std::unique_ptr<extraction::ExtractionFillQueue> queue;
    std::vector<std::shared_ptr<HeldSession>> sessions;
    std::shared_ptr<VarnelFillTickers> tickers = std::make_shared<VarnelFillTickers>();
    QString conversation = kHere;
    // True means the conversation has not been told of the ended fill yet, which keeps the
    // footer's done card up.
    bool untold = true;
    // Chosen to show the cut in the percentage: the text reads 37% while the progress value stays
    // 0.379.
    std::optional<double> progress = 0.379;
    int progressReads = 0;
    // Whether a finished fill of another conversation is kept for this one to take over.
    bool held = false;
    int continued = 0;
};

TEST_F(VarnelFillViewsTest, TheFootersCardShowsTheConversationsRunningFillAndWhatWaitsBehindIt)
{
    const extraction::ExtractionFillPtr fill = running(kHere);
    ASSERT_TRUE(fill);
    // Behind it: a read of this conversation, a refill of this one, one of another.
    for (const extraction::ExtractionFillStart& queued :
         {await(begin({collectionNamed("payments", "Payments")}, kHere)),
          await(begin({collectionNamed("orders", "Orders")}, kHere, extraction::ExtractionFillKind::refill)),
          await(begin({collectionNamed("leads", "Leads")}, kElsewhere))})
        ASSERT_TRUE(queued.queued());
    settle();
    VarnelFillProgressState footer(ports());
    EXPECT_TRUE(footer.hasCard());
    EXPECT_EQ(footer.title(), text("varnel.fill.card_title", {QStringLiteral("Orders, Leads")}));
    EXPECT_EQ(footer.percent(), QStringLiteral("37%"));
    EXPECT_DOUBLE_EQ(footer.progress(), 0.379);
    EXPECT_FALSE(footer.done());
    EXPECT_TRUE(footer.meta().isEmpty()) << "the footer's card has no chats and messages line";
    // Nothing has been found yet, and a count of 0 is left out, so the line starts with the time
    // left.
    EXPECT_EQ(footer.status(), QStringLiteral("About 2 minutes left · ") + text("varnel.fill.keep_open"));
    // The card carries the id of the first of the fill's two collections.
    EXPECT_EQ(footer.collectionId(), QStringLiteral("orders"));
    const QString separator = text("varnel.collection.plan.list_separator");
    const QString refill = text("varnel.fill.waiting_refill", {QStringLiteral("Orders")});
    EXPECT_EQ(footer.waitingLine(), text("varnel.fill.waiting", {QStringLiteral("Payments") + separator + refill}));

    // A fill not yet planned shows 0 %.
    progress = std::nullopt;
    // A missing progress is no change the queue reports, so the footer must be rebuilt by hand
    // before it can show 0.
    footer.rebuild();
    EXPECT_EQ(footer.percent(), QStringLiteral("0%"));
    EXPECT_DOUBLE_EQ(footer.progress(), 0);

    // Another conversation shows neither the fill nor this one's waiting reads.
    conversation = kElsewhere;
    footer.rebuild();
    EXPECT_FALSE(footer.hasCard());
    // The same queue seen from the other conversation: its one request remains, and the two of the
    // first conversation drop out.
    EXPECT_EQ(footer.waitingLine(), text("varnel.fill.waiting", {QStringLiteral("Leads")}));
}

TEST_F(VarnelFillViewsTest, AnEndedFillStaysDoneUntilToldAndItsTickerStopsAtTheTickItEnded)
{
    const extraction::ExtractionFillPtr fill = running(kHere);
    ASSERT_TRUE(fill);
    VarnelFillProgressState footer(ports());
    VarnelFillPanelState panel(ports());
    // The panel is told its conversation through this call, while the footer reads it from the
    // ports.
    panel.setConversationId(kHere);
    EXPECT_TRUE(panel.hasCard());
    // Both views share one ticker: one timer waits.
    EXPECT_EQ(clock.pendingTimers(), 1U);
    QSignalSpy footerChanged(&footer, &VarnelFillCardState::changed);
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(footerChanged.count(), 3) << "one rebuild a second while the fill runs";

    // The end of the fill does not cancel the tick already under way; the ticker finds out when
    // that tick comes.
    endFirst();
    ASSERT_TRUE(fill->finished());
    // The next tick is the last.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(clock.pendingTimers(), 0U) << "no tick left once the fill ended";
    // Taken after the last tick, so the five seconds that follow must add neither a signal nor a
    // read of the progress.
    const int reads = progressReads;
    const int changes = footerChanged.count();
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(footerChanged.count(), changes);
    EXPECT_EQ(progressReads, reads);

    EXPECT_TRUE(footer.hasCard()) << "done, and not told yet";
    EXPECT_TRUE(footer.done());
    EXPECT_TRUE(footer.percent().isEmpty());
    EXPECT_EQ(footer.title(), text("varnel.fill.card_title_done", {QStringLiteral("Orders, Leads")}));
    EXPECT_FALSE(panel.hasCard()) << "the panel goes once the fill ended";
    // Being told is a plain flag here, so the footer sees it at the next rebuild.
    untold = false;
    footer.rebuild();
    EXPECT_FALSE(footer.hasCard()) << "told: only the waiting line would stay";
}

TEST_F(VarnelFillViewsTest, ThePanelStopsItsConversationsFillAndShowsItStoppingUntilItEnds)
{
    const extraction::ExtractionFillPtr fill = running(kHere);
    ASSERT_TRUE(fill);
    VarnelFillPanelState other(ports());
    other.setConversationId(kElsewhere);
    EXPECT_FALSE(other.hasCard()) << "a drafts view of another conversation";
    // The fill does run, but not for this panel's conversation, so stop() must leave it alone.
    other.stop();
    EXPECT_FALSE(fill->stopping());

    VarnelFillPanelState panel(ports());
    panel.setConversationId(kHere);
    ASSERT_TRUE(panel.hasCard());
    // 50 of the 200 planned messages read.
    EXPECT_EQ(panel.meta(), text("varnel.fill.messages", {QStringLiteral("50"), QStringLiteral("200")}));
    EXPECT_FALSE(panel.stopping());
    // Stopping is a request: the fill is marked at once, but it stays current, and the panel keeps
    // its card, until the session ends.
    panel.stop();
    EXPECT_TRUE(fill->stopping());
    EXPECT_TRUE(panel.stopping()) << "loading until the fill has wound down";
    EXPECT_TRUE(panel.hasCard());
    endFirst();
    // No rebuild() comes before this; the panel has to notice the end through the queue it
    // follows.
    EXPECT_FALSE(panel.hasCard());
    EXPECT_FALSE(panel.stopping());
    // Confirming once it ended does nothing.
    panel.stop();
}

TEST_F(VarnelFillViewsTest, ATickerGoneBeforeItsTickDoesNothing)
{
    const extraction::ExtractionFillPtr fill = running(kHere);
    ASSERT_TRUE(fill);
    int told = 0;
    {
        // The test holds the ticker in this block and nowhere else. Leaving the block destroys it
        // with its listener still attached and its next tick still pending.
        const std::shared_ptr<VarnelFillTicker> ticker = tickers->of(fill);
        EXPECT_EQ(tickers->of(fill), ticker) << "one ticker per fill while it is held";
        ticker->listen([&told] { ++told; });
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(told, 1);
    }
    // Three more seconds pass the pending tick. The count must stay at 1, and no timer may be left
    // that sets a next one.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(VarnelFillViewsTest, AnotherConversationsRunningFillShowsItsRingFromOnePercentAndCannotBeTakenOver)
{
    const extraction::ExtractionFillPtr fill = running(kElsewhere);
    ASSERT_TRUE(fill);
    VarnelFillElsewhereState elsewhere(elsewherePorts());
    ASSERT_TRUE(elsewhere.hasCard());
    EXPECT_FALSE(elsewhere.done());
    EXPECT_EQ(elsewhere.title(), text("varnel.fill.card_title", {QStringLiteral("Orders, Leads")}));
    EXPECT_TRUE(elsewhere.meta().isEmpty());
    EXPECT_EQ(elsewhere.status(), QStringLiteral("About 2 minutes left · ") + text("varnel.fill.keep_open"));
    EXPECT_EQ(elsewhere.tooltip(), text("varnel.fill.title"));
    EXPECT_FALSE(elsewhere.canContinue());
    // The view refuses by itself, without asking the port, as the unchanged count below shows.
    EXPECT_FALSE(elsewhere.continueFill()) << "a running fill stays where it is";
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(clock.pendingTimers(), 1U) << "it ticks while it runs";

    struct Case
    {
        std::optional<double> progress;
        bool spinning;
        double ring;
    };
    // Below 1% the ring spins: 0.009 does, 0.01 does not. The drawn part never goes under 0.03, so
    // 0.02 is still drawn as 0.03, while 0.379 is drawn as it is.
    for (const Case& row : {Case{std::nullopt, true, 0.03}, Case{0.0, true, 0.03}, Case{0.009, true, 0.03},
                            Case{0.01, false, 0.03}, Case{0.02, false, 0.03}, Case{0.379, false, 0.379}, Case{1.0, false, 1.0}}) {
        progress = row.progress;
        elsewhere.rebuild();
        const std::string name = row.progress ? std::to_string(*row.progress) : std::string("none");
        EXPECT_EQ(elsewhere.spinning(), row.spinning) << name;
        EXPECT_DOUBLE_EQ(elsewhere.ring(), row.ring) << name;
    }

    // The conversation's own fill is not shown from elsewhere.
    conversation = kElsewhere;
    elsewhere.rebuild();
    EXPECT_FALSE(elsewhere.hasCard());
    EXPECT_TRUE(elsewhere.tooltip().isEmpty());
    // Set up after the rebuild, so the signal of that rebuild is not counted and any later one
    // could come just from a tick.
    QSignalSpy changed(&elsewhere, &VarnelFillCardState::changed);
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(changed.count(), 0) << "no ticks for a fill the view does not show";
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(VarnelFillViewsTest, AFinishedFillHeldForThisConversationIsTakenOverOnceAndThenLeavesTheView)
{
    const extraction::ExtractionFillPtr fill = running(kElsewhere);
    ASSERT_TRUE(fill);
    VarnelFillElsewhereState elsewhere(elsewherePorts());
    // Set before the fill ends, so the port goes on returning it once it has finished.
    held = true;
    endFirst();
    ASSERT_TRUE(fill->finished());
    elsewhere.rebuild();
    ASSERT_TRUE(elsewhere.hasCard()) << "finished and held for this conversation";
    EXPECT_TRUE(elsewhere.done());
    EXPECT_TRUE(elsewhere.percent().isEmpty());
    EXPECT_FALSE(elsewhere.spinning());
    EXPECT_EQ(elsewhere.title(), text("varnel.fill.card_title_done", {QStringLiteral("Orders, Leads")}));
    EXPECT_EQ(elsewhere.tooltip(), text("varnel.fill.details_title_done"));
    EXPECT_TRUE(elsewhere.canContinue());

    QSignalSpy changed(&elsewhere, &VarnelFillCardState::changed);
    EXPECT_TRUE(elsewhere.continueFill());
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(fill->conversationId(), kHere) << "the fill is this conversation's now";
    // At least one signal is asked for, not an exact number: the take-over may lead to more than
    // one rebuild.
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(elsewhere.hasCard()) << "no longer another conversation's";
    EXPECT_FALSE(elsewhere.canContinue());
    // The fill is now this conversation's, so the view has nothing to offer and returns false
    // before reaching the port; the count stays at 1.
    EXPECT_FALSE(elsewhere.continueFill()) << "taken over once";
    EXPECT_EQ(continued, 1) << "nothing left to take, so the take-over is not asked again";
}

TEST_F(VarnelFillViewsTest, AFinishedFillNotHeldHereLeavesTheViewAndAViewWithoutTakeOverOffersNone)
{
    const extraction::ExtractionFillPtr fill = running(kElsewhere);
    ASSERT_TRUE(fill);
    VarnelFillViewPorts withoutTakeOver = elsewherePorts();
    // An empty function is how a view is told that it cannot take fills over. The second view
    // keeps the port, so both kinds are tried on the same fill.
    withoutTakeOver.continueFill = nullptr;
    VarnelFillElsewhereState bare(withoutTakeOver);
    VarnelFillElsewhereState elsewhere(elsewherePorts());
    EXPECT_TRUE(elsewhere.hasCard());
    endFirst();
    elsewhere.rebuild();
    EXPECT_FALSE(elsewhere.hasCard()) << "ended and reported where it ran";

    // The finished fill is still the queue's current one, so setting the flag brings it back into
    // view at the next rebuild.
    held = true;
    bare.rebuild();
    ASSERT_TRUE(bare.hasCard());
    EXPECT_TRUE(bare.done());
    EXPECT_FALSE(bare.canContinue());
    // Without the port this must return false instead of calling the empty function, which would
    // throw.
    EXPECT_FALSE(bare.continueFill());
    EXPECT_EQ(fill->conversationId(), kElsewhere);
}

TEST_F(VarnelFillViewsTest, TheDetailsOfARunningFillStopItAtOnceAndOnceEndedSayWhatItCameTo)
{
    const extraction::ExtractionFillPtr fill = running(kElsewhere);
    ASSERT_TRUE(fill);
    VarnelFillDetailsState details(elsewherePorts());
    ASSERT_TRUE(details.hasCard());
    EXPECT_EQ(details.heading(), text("varnel.fill.title"));
    EXPECT_EQ(details.headline(), QStringLiteral("About 2 minutes left"));
    EXPECT_DOUBLE_EQ(details.progress(), 0.379);
    EXPECT_EQ(details.meta(), text("varnel.fill.messages", {QStringLiteral("50"), QStringLiteral("200")}));
    // One chip for each collection, in the order asked for; with nothing found yet each shows 0
    // instead of being left out.
    EXPECT_EQ(details.chips(), (QStringList{text("varnel.fill.chip", {QStringLiteral("Orders"), QStringLiteral("0")}),
                                            text("varnel.fill.chip", {QStringLiteral("Leads"), QStringLiteral("0")})}));
    EXPECT_EQ(details.note(), text("varnel.fill.keep_open_short"));
    EXPECT_FALSE(details.canContinue());
    EXPECT_FALSE(details.continueFill());
    EXPECT_EQ(continued, 0);

    details.stop();
    EXPECT_TRUE(fill->stopping()) << "no question first";
    EXPECT_TRUE(details.stopping());
    // Lets the take-over at the end of the test succeed, as the port refuses a fill that is not
    // held.
    held = true;
    endFirst();
    ASSERT_TRUE(fill->finished());
    details.rebuild();
    EXPECT_FALSE(details.stopping());
    EXPECT_EQ(details.heading(), text("varnel.fill.details_title_done"));
    // The expected text is computed from the ended fill by the shared function, so the headline
    // must agree with it whatever the counts are.
    EXPECT_EQ(details.headline(), varnelFillDoneStatus(varnelFillFactsOf(*fill, {}), kTexts));
    EXPECT_EQ(details.note(), text("varnel.fill.stopped")) << "its run did not end done";
    EXPECT_EQ(details.chips().size(), 2);
    // A stop after the end must change nothing: the take-over is still on offer afterwards.
    details.stop();
    EXPECT_TRUE(details.canContinue()) << "held for this conversation";
    EXPECT_TRUE(details.continueFill());
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(details.canContinue()) << "this conversation's now";
}

TEST_F(VarnelFillViewsTest, TheDetailsFollowTheFillTheyWereOpenedForAndARefillsChipCountsWhatItFilled)
{
    const extraction::ExtractionFillPtr fill = running(kElsewhere);
    ASSERT_TRUE(fill);
    // One set of ports serves both details views, so what differs between them is just the fill
    // that was current when each was built.
    const VarnelFillViewPorts p = elsewherePorts();
    VarnelFillDetailsState details(p);
    ASSERT_TRUE(details.hasCard());
    // Ended, not held here: the details still say what it came to, without a take-over.
    endFirst();
    // The elsewhere port returns null by now, as the fill is finished and not held, yet the
    // details keep their card because they hold on to their own fill.
    details.rebuild();
    EXPECT_TRUE(details.hasCard());
    EXPECT_TRUE(details.done());
    EXPECT_FALSE(details.canContinue());

    // The runner moves on to a refill: the details of the old fill empty, new ones show it.
    const extraction::ExtractionFillStart next =
        await(begin({collectionNamed("orders", "Orders")}, kElsewhere, extraction::ExtractionFillKind::refill));
    // The first fill has ended, so the refill starts at once and comes with a fill instead of
    // waiting.
    ASSERT_TRUE(next.fill);
    settle();
    details.rebuild();
    // The old details do not switch over to the new fill; once another one is current they go
    // blank, chips and note included.
    EXPECT_FALSE(details.hasCard());
    EXPECT_TRUE(details.chips().isEmpty());
    EXPECT_TRUE(details.note().isEmpty());
    VarnelFillDetailsState refill(p);
    ASSERT_TRUE(refill.hasCard());
    // The number comes from the refill's own updated list, the drafts it filled, where the chips
    // of a read count what was found.
    EXPECT_EQ(refill.chips(), QStringList{text("varnel.fill.chip", {QStringLiteral("Orders"), QString::number(next.fill->updated().size())})});
}

} // namespace varnel_fill_views_test
} // namespace pellum::assistant::test
