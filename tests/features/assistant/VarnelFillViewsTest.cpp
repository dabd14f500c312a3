// The fill views over this device's fill queue: the footer's card of the conversation's
// fill with the waiting line, the drafts view's panel with its stop, the one ticker a
// second they share, which ends with the tick at which the fill ended.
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

    void TearDown() override
    {
        for (const auto& session : sessions)
            session->end();
        settle();
    }

    VarnelFillViewPorts ports()
    {
        VarnelFillViewPorts p;
        p.current = [this] { return queue->current().value(); };
        p.waiting = [this] { return queue->waiting().value(); };
        p.follow = [this](std::function<void()> changed) -> std::function<void()> {
            const int a = queue->current().listen([changed](const extraction::ExtractionFillPtr&) { changed(); });
            const int b = queue->waiting().listen([changed](const std::vector<extraction::ExtractionFillWaiting>&) { changed(); });
            return [this, a, b] {
                queue->current().unlisten(a);
                queue->waiting().unlisten(b);
            };
        };
        p.conversationId = [this] { return conversation; };
        p.waitingToReport = [this](const extraction::ExtractionFillPtr&) { return untold; };
        p.progressOf = [this](const extraction::ExtractionRun&) {
            ++progressReads;
            return progress;
        };
        p.timeLeft = [](const extraction::ExtractionRun&) { return QStringLiteral("About 2 minutes left"); };
        p.texts = kTexts;
        p.tickers = tickers;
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

    extraction::ExtractionFillPtr running(const QString& conversationId)
    {
        const extraction::ExtractionFillStart started =
            await(begin({collectionNamed("orders", "Orders"), collectionNamed("leads", "Leads")}, conversationId));
        return started.fill;
    }

    //! Ends the first fill's session and lets the queue finish it.
    void endFirst()
    {
        sessions.front()->end();
        settle();
        clock.advance(std::chrono::milliseconds(0));
        settle();
    }

    async::FakeClock clock;
    std::unique_ptr<extraction::ExtractionFillQueue> queue;
    std::vector<std::shared_ptr<HeldSession>> sessions;
    std::shared_ptr<VarnelFillTickers> tickers = std::make_shared<VarnelFillTickers>();
    QString conversation = kHere;
    bool untold = true;
    std::optional<double> progress = 0.379;
    int progressReads = 0;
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
    EXPECT_EQ(footer.status(), QStringLiteral("About 2 minutes left · ") + text("varnel.fill.keep_open"));
    EXPECT_EQ(footer.collectionId(), QStringLiteral("orders"));
    const QString separator = text("varnel.collection.plan.list_separator");
    const QString refill = text("varnel.fill.waiting_refill", {QStringLiteral("Orders")});
    EXPECT_EQ(footer.waitingLine(), text("varnel.fill.waiting", {QStringLiteral("Payments") + separator + refill}));

    // A fill not yet planned shows 0 %.
    progress = std::nullopt;
    footer.rebuild();
    EXPECT_EQ(footer.percent(), QStringLiteral("0%"));
    EXPECT_DOUBLE_EQ(footer.progress(), 0);

    // Another conversation shows neither the fill nor this one's waiting reads.
    conversation = kElsewhere;
    footer.rebuild();
    EXPECT_FALSE(footer.hasCard());
    EXPECT_EQ(footer.waitingLine(), text("varnel.fill.waiting", {QStringLiteral("Leads")}));
}

TEST_F(VarnelFillViewsTest, AnEndedFillStaysDoneUntilToldAndItsTickerStopsAtTheTickItEnded)
{
    const extraction::ExtractionFillPtr fill = running(kHere);
    ASSERT_TRUE(fill);
    VarnelFillProgressState footer(ports());
    VarnelFillPanelState panel(ports());
    panel.setConversationId(kHere);
    EXPECT_TRUE(panel.hasCard());
    // Both views share one ticker: one timer waits.
    EXPECT_EQ(clock.pendingTimers(), 1U);
    QSignalSpy footerChanged(&footer, &VarnelFillCardState::changed);
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(footerChanged.count(), 3) << "one rebuild a second while the fill runs";

    endFirst();
    ASSERT_TRUE(fill->finished());
    // The next tick is the last.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(clock.pendingTimers(), 0U) << "no tick left once the fill ended";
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
    other.stop();
    EXPECT_FALSE(fill->stopping());

    VarnelFillPanelState panel(ports());
    panel.setConversationId(kHere);
    ASSERT_TRUE(panel.hasCard());
    // 50 of the 200 planned messages read.
    EXPECT_EQ(panel.meta(), text("varnel.fill.messages", {QStringLiteral("50"), QStringLiteral("200")}));
    EXPECT_FALSE(panel.stopping());
    panel.stop();
    EXPECT_TRUE(fill->stopping());
    EXPECT_TRUE(panel.stopping()) << "loading until the fill has wound down";
    EXPECT_TRUE(panel.hasCard());
    endFirst();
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
        const std::shared_ptr<VarnelFillTicker> ticker = tickers->of(fill);
        EXPECT_EQ(tickers->of(fill), ticker) << "one ticker per fill while it is held";
        ticker->listen([&told] { ++told; });
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(told, 1);
    }
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

} // namespace varnel_fill_views_test
} // namespace pellum::assistant::test
