// The assistant view's host over a controller with fake neighbours: the transcript rows of a
// turn and the rating of its answer, the footer while it runs, the send-error bar, the
// consent asked on a mounted view, the page it follows, and the rich text of replies that
// cannot carry markup.
#include "features/assistant/MarkdownText.h"
#include "tests/features/assistant/AssistantHostFixture.h"

namespace pellum::assistant::test {
namespace assistant_host_test {

using namespace assistant_host_fixture;

TEST_F(AssistantHostTest, ATurnShowsTheBubbleThenTheReplyAndTheRunningState)
{
    EXPECT_TRUE(host->empty());
    host->send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    EXPECT_TRUE(host->running());
    EXPECT_FALSE(host->activity()->activityText().isEmpty());
    EXPECT_EQ(kinds(*host->transcript()->model()), std::vector<std::string>{"user:What is the rent?"});
    h.calls[0]->answer("It is **900** <script>");
    settle();
    EXPECT_FALSE(host->running());
    EXPECT_EQ(kinds(*host->transcript()->model()),
              (std::vector<std::string>{"user:What is the rent?", "text:It is **900** <script>"}));
    const QVariantList blocks = host->transcript()->model()->rows().back().blocks;
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].value<MarkdownBlock>().html(Qt::white, QStringLiteral("Icons")),
              QStringLiteral("It is <b>900</b> &lt;script&gt;"))
        << "the reply is drawn from escaped text";
    EXPECT_FALSE(host->empty());
}

TEST_F(AssistantHostTest, TheLastAnswerOfAnEndedTurnIsRatedUpOrDown)
{
    host->send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    DorvikLlmMessage::AssistantParts parts;
    parts.content = std::string("It is 900.");
    MessagePtr reply = DorvikLlmMessage::assistant(std::move(parts));
    reply->traceId = "trace-1";
    h.calls[0]->conversation->addMessage(reply);
    DorvikLlmUsageDetails usage;
    h.calls[0]->done.complete(AgentRunResult{h.calls[0]->conversation, {usage}});
    settle();
    host->refresh();
    ASSERT_FALSE(host->transcript()->model()->rows().empty());
    AssistantRow rating = host->transcript()->model()->rows().back();
    EXPECT_EQ(rating.kind, QStringLiteral("rating"));
    EXPECT_EQ(rating.itemId, QStringLiteral("trace-1"));
    EXPECT_TRUE(rating.state.isEmpty());

    host->transcript()->rate(QStringLiteral("trace-1"), false);
    host->refresh();
    EXPECT_EQ(host->transcript()->model()->rows().back().state, QStringLiteral("down"));
    host->transcript()->rate(QStringLiteral("trace-1"), true);
    host->refresh();
    EXPECT_EQ(host->transcript()->model()->rows().back().state, QStringLiteral("up")) << "a second rating replaces the first";
    EXPECT_EQ(controller->reactions().ratingOf("trace-1"), std::optional<QString>(QStringLiteral("up")));

    // While a turn runs there is nothing to rate.
    host->send(QStringLiteral("And the deposit?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; }));
    host->refresh();
    EXPECT_NE(host->transcript()->model()->rows().back().kind, QStringLiteral("rating"));
    h.calls[1]->answer("Two months.");
    settle();
}

TEST_F(AssistantHostTest, TheSendErrorBarShowsTheErrorAndTryAgainAnswers)
{
    host->send(QStringLiteral("hi"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    h.calls[0]->fail(std::make_exception_ptr(std::runtime_error("Bad request: model refused")));
    settle();
    EXPECT_FALSE(host->sendError().isEmpty());
    EXPECT_NE(host->sendError().indexOf(QStringLiteral("Bad request: model refused")), -1);
    host->retry();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; }));
    h.calls[1]->answer("Hello.");
    settle();
    EXPECT_TRUE(host->sendError().isEmpty());
    EXPECT_EQ(kinds(*host->transcript()->model()).back(), "text:Hello.");
}

TEST_F(AssistantHostTest, ConsentIsAskedOnlyOnAMountedView)
{
    EXPECT_FALSE(await(host->askConsent())) << "no view: no one to ask";
    host->viewMounted(true);
    Future<std::optional<bool>> asked = host->askConsent();
    EXPECT_TRUE(host->consentPending());
    host->answerConsent(true);
    EXPECT_EQ(await(asked), std::optional<bool>(true));
    EXPECT_FALSE(host->consentPending());
    Future<std::optional<bool>> again = host->askConsent();
    host->viewMounted(false);
    EXPECT_EQ(await(again), std::nullopt) << "the view went away: no answer";
}

TEST_F(AssistantHostTest, ThePageFollowsTheShellsContextAndLocation)
{
    host->setPage(QStringLiteral("chat"), QStringLiteral("/home/chat/%21room%3Apellum.test"));
    settle();
    ASSERT_TRUE(controller->pageContext().state().openPage);
    EXPECT_EQ(controller->pageContext().state().openPage->roomId, QStringLiteral("!room:pellum.test"));
    host->setPage(QStringLiteral("collection"), QStringLiteral("/home/collections/listings?recordId=r1"));
    settle();
    EXPECT_EQ(*controller->pageContext().state().openPage, VarnelPage::collection(QStringLiteral("listings"), QStringLiteral("r1")));
    host->setPage(QString(), QStringLiteral("/home/ai"));
    settle();
    EXPECT_FALSE(controller->pageContext().state().openPage) << "the assistant on its own page";
}

} // namespace assistant_host_test
} // namespace pellum::assistant::test
