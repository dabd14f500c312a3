#include "DorvikFixtures.h"

#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::dorvik;
using dorvik::test::assistantWith;
using dorvik::test::resultFor;
using dorvik::test::shapeOf;

namespace {

QStringList repairWarnings(const pellum::test::LogCapture& logs)
{
    return logs.lines().filter("repaired request history (");
}

MessagePtr reasoningOnly()
{
    DorvikLlmMessage::AssistantParts parts;
    parts.reasoning = "thinking it over";
    return DorvikLlmMessage::assistant(parts);
}

} // namespace

TEST(HistoryRepair, NothingToRepairAnswersTheSameObjectsSilently)
{
    pellum::test::LogCapture logs;
    const std::vector<std::vector<MessagePtr>> lists = {
        {},
        {DorvikLlmMessage::user("hi")},
        {DorvikLlmMessage::user("hi"), assistantWith("", {"A", "B"}), resultFor("A"), resultFor("B"),
         assistantWith("All done."), DorvikLlmMessage::user("thanks")},
        {DorvikLlmMessage::user("hi"), assistantWith("calling", {"A"}), resultFor("A")},
    };
    for (const auto& messages : lists) {
        auto answer = repairHistory(messages);
        EXPECT_EQ(answer, messages) << "the very same objects, in order";
    }
    EXPECT_TRUE(repairWarnings(logs).isEmpty());
}

TEST(HistoryRepair, RepairTable)
{
    struct Case
    {
        const char* name;
        std::vector<MessagePtr> input;
        std::vector<std::string> expected;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"results follow their calls in call order",
         {DorvikLlmMessage::user("u"), assistantWith("", {"A", "B"}), resultFor("B"), resultFor("A")},
         {"user", "assistant[A,B]", "tool(A)", "tool(B)"},
         "(0 missing tool results, 0 orphaned results, 4 \u2192 4 messages)"},
        {"a missing result is added as interrupted",
         {DorvikLlmMessage::user("u"), assistantWith("", {"A"}), DorvikLlmMessage::user("next")},
         {"user", "assistant[A]", "tool(A,interrupted)", "user"},
         "(1 missing tool results, 0 orphaned results, 3 \u2192 4 messages)"},
        {"an orphaned result is dropped",
         {DorvikLlmMessage::user("u"), resultFor("Z"), DorvikLlmMessage::user("v")},
         {"user", "user"},
         "(0 missing tool results, 1 orphaned results, 3 \u2192 2 messages)"},
        {"an uncalled id answered twice is one orphaned result; an earlier result moves to its call",
         {DorvikLlmMessage::user("u"), resultFor("Z", "a"), resultFor("A"), resultFor("Z", "b"),
          assistantWith("", {"A"}), DorvikLlmMessage::user("v")},
         {"user", "assistant[A]", "tool(A)", "user"},
         "(0 missing tool results, 1 orphaned results, 6 \u2192 4 messages)"},
        {"trailing assistants without calls are removed",
         {DorvikLlmMessage::user("u"), assistantWith("one"), assistantWith("two")},
         {"user"},
         "(0 missing tool results, 0 orphaned results, 3 \u2192 1 messages)"},
        {"a trailing assistant with calls stays, with its results",
         {DorvikLlmMessage::user("u"), assistantWith("text"), assistantWith("", {"A"})},
         {"user", "assistant[]", "assistant[A]", "tool(A,interrupted)"},
         "(1 missing tool results, 0 orphaned results, 3 \u2192 4 messages)"},
        {"a reasoning-only assistant is dropped wherever it stands",
         {DorvikLlmMessage::user("u"), reasoningOnly(), DorvikLlmMessage::user("v")},
         {"user", "user"},
         "(0 missing tool results, 0 orphaned results, 3 \u2192 2 messages)"},
        {"a blank assistant text counts as none",
         {DorvikLlmMessage::user("u"), assistantWith(" \n\t"), DorvikLlmMessage::user("v")},
         {"user", "user"},
         "(0 missing tool results, 0 orphaned results, 3 \u2192 2 messages)"},
        {"a call answered twice gets the earlier result once",
         {assistantWith("", {"A"}), resultFor("A", "first"), resultFor("A", "second"), DorvikLlmMessage::user("u")},
         {"assistant[A]", "tool(A)", "user"},
         "(0 missing tool results, 0 orphaned results, 4 \u2192 3 messages)"},
        {"an empty slot is dropped",
         {DorvikLlmMessage::user("u"), nullptr, DorvikLlmMessage::user("v")},
         {"user", "user"},
         "(0 missing tool results, 0 orphaned results, 3 \u2192 2 messages)"},
        {"a call id used twice gets the same result after each",
         {assistantWith("", {"A"}), resultFor("A"), DorvikLlmMessage::user("u"), assistantWith("", {"A"})},
         {"assistant[A]", "tool(A)", "user", "assistant[A]", "tool(A)"},
         "(0 missing tool results, 0 orphaned results, 4 \u2192 5 messages)"},
    };
    for (const Case& c : cases) {
        pellum::test::LogCapture logs;
        auto answer = repairHistory(c.input);
        EXPECT_EQ(shapeOf(answer), c.expected) << c.name;
        const QStringList warnings = repairWarnings(logs);
        ASSERT_EQ(warnings.size(), 1) << c.name;
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(c.warning))) << c.name << ": " << warnings[0].toStdString();
    }
}

TEST(HistoryRepair, KeptMessagesAreTheInputObjectsAndAddedOnesAreNew)
{
    auto user = DorvikLlmMessage::user("u");
    auto calls = assistantWith("", {"A", "B"});
    auto resultB = resultFor("B");
    auto answer = repairHistory({user, calls, resultB});
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer[0], user);
    EXPECT_EQ(answer[1], calls);
    const ToolResultPart* added = answer[2]->toolResult();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(answer[2]->id(), "A");
    EXPECT_EQ(added->name(), "tool_A");
    ASSERT_TRUE(added->output().isError());
    EXPECT_EQ(added->output().error()->message, "No result: this call was interrupted before it finished.");
    EXPECT_EQ(answer[3], resultB);
}

TEST(HistoryRepair, ACallIdAnsweredTwiceInTurnTakesTheEarlierResultBothTimes)
{
    pellum::test::LogCapture logs;
    auto first = resultFor("A", "first");
    auto second = resultFor("A", "second");
    const std::vector<MessagePtr> input{assistantWith("", {"A"}), first, DorvikLlmMessage::user("u"),
                                        assistantWith("", {"A"}), second};
    auto answer = repairHistory(input);
    ASSERT_EQ(answer.size(), 5u);
    EXPECT_EQ(answer[1], first);
    EXPECT_EQ(answer[4], first) << "the earlier result answers the id wherever it is called";
    EXPECT_EQ(repairWarnings(logs).size(), 1);
}

TEST(HistoryRepair, AToolMessageWithoutAResultPartAnswersItsOwnId)
{
    pellum::test::LogCapture logs;
    auto bare = std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::tool, "A",
                                                   std::vector<MessagePartPtr>{TextPart::make("loose text")});
    auto calls = assistantWith("", {"A"});
    auto answer = repairHistory({calls, bare});
    EXPECT_EQ(answer, (std::vector<MessagePtr>{calls, bare}));
    EXPECT_TRUE(repairWarnings(logs).isEmpty());
}

TEST(HistoryRepair, GeminiCallsOfReadsOnlyToolCallParts)
{
    // Live calls, but no ToolCallPart: with the Gemini reading the message has no calls.
    auto live = std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "m",
                                                   std::vector<MessagePartPtr>{TextPart::make("working")},
                                                   std::make_shared<ToolCallList>(ToolCallList{dorvik::test::callOf("A")}));
    const std::vector<MessagePtr> input = {DorvikLlmMessage::user("u"), live, resultFor("A")};

    pellum::test::LogCapture logs;
    EXPECT_EQ(repairHistory(input), input) << "the default reading sees the live call";
    EXPECT_TRUE(repairWarnings(logs).isEmpty());

    auto gemini = repairHistory(input, callsOfToolCallParts);
    EXPECT_EQ(shapeOf(gemini), (std::vector<std::string>{"user"}))
        << "no calls: the result is orphaned and the trailing assistant goes";
    ASSERT_EQ(repairWarnings(logs).size(), 1);
    EXPECT_TRUE(repairWarnings(logs)[0].contains(QString::fromUtf8("1 orphaned results, 3 \u2192 1 messages")));
}
