// History compaction: the cut index, the transcript lines, and when the controller folds
// the older turns into a summary or a transcript before a turn.
#include "core/async/Clock.h"
#include "services/dorvik/varnel/VarnelTranscript.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_compaction_test {

using ::pellum::test::await;
using ::pellum::test::settle;

MessagePtr user(const std::string& text)
{
    return DorvikLlmMessage::user(text);
}

MessagePtr assistant(const std::string& text, ToolCallList calls = {})
{
    DorvikLlmMessage::AssistantParts parts;
    if (!text.empty())
        parts.content = text;
    parts.toolCalls = std::make_shared<ToolCallList>(std::move(calls));
    return DorvikLlmMessage::assistant(std::move(parts));
}

const DorvikLlmTool& plainTool()
{
    static const DorvikLlmTool tool("lookup", "Looks.", [](const std::string&, const std::optional<Json>&,
                                                          const ToolPreviewCallback&,
                                                          const std::shared_ptr<DorvikLlmConversation>&) {
        return Future<ToolAnswer>::ready(ToolAnswer{});
    });
    return tool;
}

TEST(VarnelTranscriptTest, TurnStartsAndTheCutIndex)
{
    std::vector<MessagePtr> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back(user("u" + std::to_string(i)));
        five.push_back(assistant("a"));
    }
    EXPECT_EQ(varnelCutIndex(five), std::nullopt) << "five turns are never folded";

    std::vector<MessagePtr> six = five;
    six.insert(six.begin(), assistant("hello"));
    six.insert(six.begin() + 1, user("notice"));
    six.insert(six.begin() + 2, user("typed")); // consecutive user-role messages: one turn start
    six.insert(six.begin() + 3, assistant("reply"));
    // Starts at 1, 4, 6, 8, 10, 12: the fifth from the end is 4.
    EXPECT_EQ(varnelCutIndex(six), 4u);
}

TEST(VarnelTranscriptTest, TheSpanRendersUsersAnswersAndToolCallsWithTheirResults)
{
    auto call = std::make_shared<DorvikLlmToolCall>("c1", "lookup", "{\"q\":  \"a\n b\"}");
    auto interrupted = std::make_shared<DorvikLlmToolCall>("c2", "lookup", "{}");
    const std::string longText(700, 'x');
    std::vector<MessagePtr> messages{
        user("<user_message>Find   the\n invoice</user_message>\n<now>Monday</now>"),
        assistant("", {call, interrupted}),
        DorvikLlmMessage::tool("c1", std::string(300, 'r'), plainTool()),
        std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::tool, "c2",
                                           std::vector<MessagePartPtr>{ToolResultPart::make(
                                               "c2", "lookup", ErrorToolOutput{"cut"})}),
        assistant(longText),
        user("<system_event>  </system_event>"),
        user("<conversation_summary>\nEarlier\n</conversation_summary>"),
    };
    auto compacted = user("already folded");
    compacted->isCompacted = true;
    messages.push_back(compacted);
    const QString span = varnelRenderSpan(messages, messages.size());
    const QStringList lines = span.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << span.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("User: Find the invoice"));
    EXPECT_EQ(lines[1], QStringLiteral("  \u00b7 lookup {\"q\": \"a b\"} \u2192 ") + QString(240, QLatin1Char('r')) + QChar(0x2026));
    EXPECT_EQ(lines[2], QStringLiteral("  \u00b7 lookup {} \u2192 No result: this call was interrupted before it finished."));
    EXPECT_EQ(lines[3], QStringLiteral("Varnel: ") + QString(600, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(lines[4], QStringLiteral("User: Earlier"));
    EXPECT_EQ(varnelRenderSpan(messages, 1), QStringLiteral("User: Find the invoice")) << "only below the count";
}

//! A controller whose conversation holds \a turns typed turns, the last prompt \a tokens
//! large and finished \a idle ago.
class VarnelCompactionTest : public ::testing::Test
{
protected:
    void SetUp() override { h.summaryPrompt = "Summarise it."; }
    void TearDown() override { settle(); }

    std::unique_ptr<VarnelController> withTurns(int turns, long long tokens)
    {
        auto controller = h.started();
        for (int i = 0; i < turns; ++i) {
            Future<void> sent = controller->sendMessage(QStringLiteral("turn %1").arg(i));
            EXPECT_TRUE(::pellum::test::spinUntil([&] { return h.calls.size() == static_cast<std::size_t>(i + 1); }));
            h.calls.back()->answer("answer " + std::to_string(i), tokens);
            await(sent);
        }
        return controller;
    }

    //! The next turn, its model call answered; the summary call (span "ask_ai_summary") is
    //! answered with \a summary or fails when none.
    void nextTurn(VarnelController& controller, std::optional<std::string> summary)
    {
        Future<void> sent = controller.sendMessage(QStringLiteral("next"));
        for (int i = 0; i < 3 && !sent.isReady(); ++i) {
            ASSERT_TRUE(::pellum::test::spinUntil([&] { return sent.isReady() || h.calls.size() > m_answered; }));
            if (sent.isReady())
                break;
            const std::shared_ptr<ModelCall> call = h.calls[m_answered++];
            if (call->conversation->spanName == std::optional<std::string>("ask_ai_summary")) {
                summaryCalls.push_back(call->conversation);
                if (summary)
                    call->answer(*summary);
                else
                    call->fail(std::make_exception_ptr(std::runtime_error("no summary")));
            } else {
                call->answer("fine", 10);
            }
        }
        await(sent);
    }

    std::size_t compactedCount(const VarnelController& controller) const
    {
        std::size_t n = 0;
        for (const MessagePtr& message : controller.conversation()->messages)
            n += message->isCompacted ? 1 : 0;
        return n;
    }

    VarnelHarness h;
    std::size_t m_answered = 0;
    std::vector<ConversationPtr> summaryCalls;
};

TEST_F(VarnelCompactionTest, BelowTheSummaryThresholdNothingIsFoldedAndAtItASummaryIs)
{
    auto controller = withTurns(6, 249'999);
    m_answered = h.calls.size();
    nextTurn(*controller, "S");
    EXPECT_TRUE(summaryCalls.empty());
    EXPECT_EQ(compactedCount(*controller), 0u);

    h = VarnelHarness();
    h.summaryPrompt = "Summarise it.";
    m_answered = 0;
    auto second = withTurns(6, 250'000);
    m_answered = h.calls.size();
    nextTurn(*second, "They talked about invoices.");
    ASSERT_EQ(summaryCalls.size(), 1u);
    EXPECT_EQ(summaryCalls[0]->systemPrompt, "Summarise it.");
    EXPECT_EQ(summaryCalls[0]->reasoningEffort, "low");
    EXPECT_TRUE(summaryCalls[0]->tools().empty());
    ASSERT_EQ(summaryCalls[0]->messages.size(), 2u) << "the transcript, then the summary's answer";
    EXPECT_EQ(summaryCalls[0]->messages[0]->role(), DorvikLlmMessageRole::user);
    EXPECT_EQ(textOf(summaryCalls[0]->messages[0]).substr(0, 21), "User: turn 0\nVarnel: ");
    // The first of the seven turns is folded: its two messages.
    EXPECT_EQ(compactedCount(*second), 2u);
    const auto& messages = second->conversation()->messages;
    EXPECT_EQ(textOf(messages[2]), "<conversation_summary>\nThey talked about invoices.\n</conversation_summary>");
    EXPECT_FALSE(messages[2]->isCompacted);
    EXPECT_EQ(second->conversation()->contextMessages().size(), messages.size() - 2);
    EXPECT_EQ(second->kept().lastPromptTokens, 10) << "0 after the compaction, then the turn's own usage";
}

TEST_F(VarnelCompactionTest, AFailedSummaryLeavesTheTranscriptAsTheSummary)
{
    auto controller = withTurns(6, 300'000);
    m_answered = h.calls.size();
    nextTurn(*controller, std::nullopt);
    ASSERT_EQ(summaryCalls.size(), 1u);
    const auto& messages = controller->conversation()->messages;
    EXPECT_EQ(textOf(messages[2]), "<conversation_summary>\nUser: turn 0\nVarnel: answer 0\n</conversation_summary>");
}

TEST_F(VarnelCompactionTest, TheTranscriptFormNeedsMoreThanFiveMinutesIdle)
{
    async::FakeClock clock;
    auto controller = withTurns(6, 100'000);
    m_answered = h.calls.size();
    clock.advance(std::chrono::seconds(300));
    nextTurn(*controller, "unused");
    EXPECT_EQ(compactedCount(*controller), 0u) << "exactly 300 s";

    h = VarnelHarness();
    m_answered = 0;
    auto second = withTurns(6, 100'000);
    m_answered = h.calls.size();
    clock.advance(std::chrono::seconds(301));
    nextTurn(*second, "unused");
    EXPECT_TRUE(summaryCalls.empty()) << "the transcript form makes no model call";
    EXPECT_EQ(compactedCount(*second), 2u);
}

TEST_F(VarnelCompactionTest, FiveTurnsAreNeverFoldedHoweverLarge)
{
    auto controller = withTurns(5, 900'000);
    m_answered = h.calls.size();
    nextTurn(*controller, "S");
    EXPECT_TRUE(summaryCalls.empty());
    EXPECT_EQ(compactedCount(*controller), 0u);
}

} // namespace varnel_compaction_test
} // namespace pellum::dorvik::varnel::test
