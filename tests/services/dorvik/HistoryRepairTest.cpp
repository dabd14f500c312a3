#include "DorvikFixtures.h"

#include "services/dorvik/inference/rest/core/HistoryRepair.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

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

// The repair written as plainly as it is defined, to hold the real one to: the earliest
// tool message of each id; the messages in order, each call followed by its result or an
// interrupted one; trailing assistants without calls removed. The counts of missing and
// orphaned results come back through \a missing and \a orphaned.
std::vector<MessagePtr> plainRepair(const std::vector<MessagePtr>& messages, const CallsOf& callsOf,
                                    std::size_t& missing, std::size_t& orphaned)
{
    const auto callsOfMessage = [&](const DorvikLlmMessage& m) { return callsOf ? callsOf(m) : callsOfToolCalls(m); };
    std::map<std::string, MessagePtr> earliest;
    std::set<std::string> called;
    for (const MessagePtr& m : messages) {
        if (m && m->role() == DorvikLlmMessageRole::tool)
            earliest.emplace(m->toolResult() ? m->toolResult()->id() : m->id(), m);
        if (m && m->role() == DorvikLlmMessageRole::assistant)
            for (const auto& [id, name] : callsOfMessage(*m))
                called.insert(id);
    }
    std::vector<MessagePtr> answer;
    missing = 0;
    for (const MessagePtr& m : messages) {
        if (!m || m->role() == DorvikLlmMessageRole::tool)
            continue;
        if (m->role() == DorvikLlmMessageRole::user) {
            answer.push_back(m);
            continue;
        }
        const ToolCallIds calls = callsOfMessage(*m);
        if (calls.empty()) {
            const auto text = m->content();
            if (text && text->find_first_not_of(" \t\n\r\f\v") != std::string::npos)
                answer.push_back(m);
            continue;
        }
        answer.push_back(m);
        for (const auto& [id, name] : calls) {
            if (const auto it = earliest.find(id); it != earliest.end()) {
                answer.push_back(it->second);
            } else {
                ++missing;
                answer.push_back(std::make_shared<DorvikLlmMessage>(
                    DorvikLlmMessageRole::tool, id,
                    std::vector<MessagePartPtr>{ToolResultPart::make(id, name, ErrorToolOutput{"interrupted"})}));
            }
        }
    }
    while (!answer.empty() && answer.back()->role() == DorvikLlmMessageRole::assistant)
        answer.pop_back();
    orphaned = 0;
    for (const auto& [id, message] : earliest)
        orphaned += called.contains(id) ? 0 : 1;
    return answer;
}

// A seeded history of \a length messages over a few call ids (one long enough to live on
// the heap): mostly well paired, with missing, moved, repeated and orphaned results, blank
// and reasoning-only assistants, calls held only as parts, empty slots and one object
// standing twice.
std::vector<MessagePtr> randomHistory(std::mt19937& random, int length)
{
    const std::vector<std::string> ids = {"A", "B", "C", "call_0123456789abcdefXYZ"};
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<MessagePtr> out;
    while (int(out.size()) < length) {
        const int kind = pick(12);
        if (kind < 3) {
            out.push_back(DorvikLlmMessage::user("u"));
        } else if (kind < 7) {
            std::vector<std::string> calls;
            for (int c = pick(4); c > 0; --c)
                calls.push_back(ids[std::size_t(pick(int(ids.size())))]);
            if (kind == 6 && !calls.empty()) {
                // Calls as parts only, no live list.
                std::vector<MessagePartPtr> parts;
                for (const std::string& id : calls)
                    parts.push_back(ToolCallPart::make(id, "tool_" + id, "{}"));
                out.push_back(std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "p", parts));
            } else {
                out.push_back(assistantWith(pick(3) == 0 ? "" : "text", calls));
            }
            // Usually answered right away, in order.
            if (pick(4) != 0)
                for (const std::string& id : calls)
                    out.push_back(resultFor(id));
        } else if (kind == 7) {
            out.push_back(resultFor(ids[std::size_t(pick(int(ids.size())))]));
        } else if (kind == 8) {
            out.push_back(pick(2) ? assistantWith(" \n") : reasoningOnly());
        } else if (kind == 9) {
            out.push_back(std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::tool,
                                                             ids[std::size_t(pick(int(ids.size())))],
                                                             std::vector<MessagePartPtr>{TextPart::make("loose")}));
        } else if (kind == 10) {
            out.push_back(pick(3) == 0 ? nullptr : assistantWith("All done."));
        } else if (!out.empty()) {
            out.push_back(out[std::size_t(pick(int(out.size())))]);
        }
    }
    return out;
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
        // A result counts as orphaned until a call takes it; a second call taking it changes nothing.
        {"a result before its call, taken by two calls",
         {resultFor("B"), DorvikLlmMessage::user("u"), assistantWith("", {"B"}), DorvikLlmMessage::user("v"),
          assistantWith("", {"B"})},
         {"user", "assistant[B]", "tool(B)", "user", "assistant[B]", "tool(B)"},
         "(0 missing tool results, 0 orphaned results, 5 \u2192 6 messages)"},
        {"results before their calls, one id answered twice and one never called",
         {resultFor("B"), resultFor("Z"), resultFor("B", "again"), DorvikLlmMessage::user("u"),
          assistantWith("", {"B"})},
         {"user", "assistant[B]", "tool(B)"},
         "(0 missing tool results, 1 orphaned results, 5 \u2192 3 messages)"},
        {"a late result taken, an early one left",
         {resultFor("Y"), DorvikLlmMessage::user("u"), assistantWith("", {"A"}), DorvikLlmMessage::user("v"),
          resultFor("A")},
         {"user", "assistant[A]", "tool(A)", "user"},
         "(0 missing tool results, 1 orphaned results, 5 \u2192 4 messages)"},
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

// Where a history goes wrong only after a stretch that is already paired: the answer keeps
// that stretch and repairs the rest, which may still lean on the stretch's results. Each
// expected entry is an input position ("3") or a result added as interrupted ("+B").
TEST(HistoryRepair, RepairsWhatFollowsAPairedStretch)
{
    const auto partsCalls = [](const std::vector<std::string>& ids) {
        std::vector<MessagePartPtr> parts{TextPart::make("working")};
        for (const std::string& id : ids)
            parts.push_back(ToolCallPart::make(id, "tool_" + id, "{}"));
        return std::make_shared<DorvikLlmMessage>(DorvikLlmMessageRole::assistant, "p", parts);
    };
    const auto user = [] { return DorvikLlmMessage::user("u"); };
    const MessagePtr shared = resultFor("A", "shared");
    struct Case
    {
        const char* name;
        std::vector<MessagePtr> input;
        std::vector<std::string> expected;
        const char* warning; // null: nothing logged
    };
    const std::vector<Case> cases = {
        {"a result missing in the middle",
         {user(), assistantWith("", {"A"}), resultFor("A"), user(), assistantWith("", {"B"}), user(),
          assistantWith("", {"C"}), resultFor("C")},
         {"0", "1", "2", "3", "4", "+B", "5", "6", "7"},
         "(1 missing tool results, 0 orphaned results, 8 \u2192 9 messages)"},
        {"a later call of an id answered earlier takes the earlier result",
         {user(), assistantWith("", {"A"}), resultFor("A", "first"), user(), assistantWith("", {"A"}),
          resultFor("A", "second")},
         {"0", "1", "2", "3", "4", "2"},
         "(0 missing tool results, 0 orphaned results, 6 \u2192 6 messages)"},
        {"a result standing before its call, after a paired stretch, moves to the call",
         {user(), assistantWith("", {"A"}), resultFor("A"), resultFor("B"), user(), assistantWith("", {"B"})},
         {"0", "1", "2", "4", "5", "3"},
         "(0 missing tool results, 0 orphaned results, 6 \u2192 6 messages)"},
        {"calls answered in part, the rest answered later",
         {user(), assistantWith("", {"A"}), resultFor("A"), user(), assistantWith("", {"B", "C"}), resultFor("B"),
          user(), resultFor("C")},
         {"0", "1", "2", "3", "4", "5", "7", "6"},
         "(0 missing tool results, 0 orphaned results, 8 \u2192 8 messages)"},
        {"results out of call order after an empty slot",
         {user(), assistantWith("", {"A"}), resultFor("A"), nullptr, assistantWith("", {"B", "C"}), resultFor("C"),
          resultFor("B")},
         {"0", "1", "2", "4", "6", "5"},
         "(0 missing tool results, 0 orphaned results, 7 \u2192 6 messages)"},
        {"an orphaned result, a blank assistant and a trailing assistant",
         {user(), assistantWith("", {"A"}), resultFor("A"), resultFor("Z"), assistantWith(" "), user(),
          assistantWith("done")},
         {"0", "1", "2", "5"},
         "(0 missing tool results, 1 orphaned results, 7 \u2192 4 messages)"},
        {"several missing results, calls held as parts",
         {user(), partsCalls({"A", "B", "C"}), resultFor("B"), user(), partsCalls({"D"}), user()},
         {"0", "1", "+A", "2", "+C", "3", "4", "+D", "5"},
         "(3 missing tool results, 0 orphaned results, 6 \u2192 9 messages)"},
        {"one result object answering the same id twice needs nothing",
         {user(), assistantWith("", {"A"}), shared, user(), assistantWith("", {"A"}), shared},
         {"0", "1", "2", "3", "4", "5"},
         nullptr},
    };
    for (const Case& c : cases) {
        pellum::test::LogCapture logs;
        const auto answer = repairHistory(c.input);
        ASSERT_EQ(answer.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < answer.size(); ++i) {
            const std::string& want = c.expected[i];
            if (want[0] == '+') {
                EXPECT_EQ(std::find(c.input.begin(), c.input.end(), answer[i]), c.input.end()) << c.name << " at " << i;
                EXPECT_EQ(shapeOf({answer[i]}), std::vector<std::string>{"tool(" + want.substr(1) + ",interrupted)"})
                    << c.name << " at " << i;
            } else {
                EXPECT_EQ(answer[i], c.input[std::stoul(want)]) << c.name << " at " << i;
            }
        }
        const QStringList warnings = repairWarnings(logs);
        if (!c.warning) {
            EXPECT_TRUE(warnings.isEmpty()) << c.name;
            continue;
        }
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

TEST(HistoryRepair, AnswersAsThePlainRepairOnSeededHistories)
{
    std::mt19937 random(20261231);
    int untouched = 0;
    for (int round = 0; round < 400; ++round) {
        const auto input = randomHistory(random, 1 + round % 40);
        for (const CallsOf& callsOf : {CallsOf{}, CallsOf{callsOfToolCallParts}}) {
            std::size_t missing = 0;
            std::size_t orphaned = 0;
            const auto expected = plainRepair(input, callsOf, missing, orphaned);
            pellum::test::LogCapture logs;
            const auto answer = repairHistory(input, callsOf);
            ASSERT_EQ(answer.size(), expected.size()) << "round " << round;
            for (std::size_t i = 0; i < answer.size(); ++i) {
                const bool added = std::find(input.begin(), input.end(), expected[i]) == input.end();
                if (added)
                    EXPECT_EQ(shapeOf({answer[i]}), shapeOf({expected[i]})) << "round " << round << " at " << i;
                else
                    EXPECT_EQ(answer[i], expected[i]) << "round " << round << " at " << i;
            }
            const QStringList warnings = repairWarnings(logs);
            if (expected == input) {
                ++untouched;
                EXPECT_TRUE(warnings.isEmpty()) << "round " << round;
            } else {
                ASSERT_EQ(warnings.size(), 1) << "round " << round;
                const std::string counts = "(" + std::to_string(missing) + " missing tool results, "
                                           + std::to_string(orphaned) + " orphaned results, "
                                           + std::to_string(input.size()) + " \u2192 "
                                           + std::to_string(expected.size()) + " messages)";
                EXPECT_TRUE(warnings[0].contains(QString::fromStdString(counts)))
                    << "round " << round << ": " << warnings[0].toStdString() << " against " << counts;
            }
        }
    }
    EXPECT_GT(untouched, 20) << "the seeded histories also hold some that need nothing";
}

// Ids are compared a word at a time: a result pairs with its call only when every byte of
// the id matches, for ids of any length (the words read overlap or stop short around 4, 8
// and 16 bytes).
TEST(HistoryRepair, AResultPairsWithItsCallOnlyWhenTheWholeIdMatches)
{
    for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 23u, 24u, 40u}) {
        std::string id;
        for (std::size_t at = 0; at < length; ++at)
            id.push_back(char('a' + at % 26));

        const std::vector<MessagePtr> paired = {DorvikLlmMessage::user("u"), assistantWith("", {id}), resultFor(id),
                                                DorvikLlmMessage::user("v")};
        pellum::test::LogCapture pairedLogs;
        EXPECT_EQ(repairHistory(paired), paired) << "length " << length;
        EXPECT_TRUE(repairWarnings(pairedLogs).isEmpty()) << "length " << length;

        // Another id differing in one byte anywhere, or one byte longer or shorter.
        std::vector<std::string> others;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = id;
            other[at] = 'Z';
            others.push_back(other);
        }
        others.push_back(id + "a");
        if (length > 0)
            others.push_back(id.substr(0, length - 1));
        for (const std::string& other : others) {
            pellum::test::LogCapture logs;
            const auto answer = repairHistory(
                {DorvikLlmMessage::user("u"), assistantWith("", {id}), resultFor(other), DorvikLlmMessage::user("v")});
            EXPECT_EQ(shapeOf(answer), (std::vector<std::string>{"user", "assistant[" + id + "]",
                                                                 "tool(" + id + ",interrupted)", "user"}))
                << "call " << id << ", result " << other;
            const QStringList warnings = repairWarnings(logs);
            ASSERT_EQ(warnings.size(), 1) << "call " << id << ", result " << other;
            EXPECT_TRUE(warnings[0].contains(
                QString::fromUtf8("(1 missing tool results, 1 orphaned results, 4 \u2192 4 messages)")))
                << "call " << id << ", result " << other << ": " << warnings[0].toStdString();
        }
    }
}

// While every call is answered right after it, a result is told to be the first of its id
// without the table; thousands of ids make many of them share what that check reads first.
// An id called again anywhere in such a stretch, by a later message or within one message,
// still takes its earliest result, as the plain repair: with nothing repaired before, with
// a repair at the start (the earlier result is then waiting to enter the table), and with
// one in the middle (it may be in the table already).
TEST(HistoryRepair, AnIdCalledAgainInAnInOrderStretchTakesItsEarliestResult)
{
    constexpr int kCalls = 3000;
    std::vector<MessagePtr> stretch{DorvikLlmMessage::user("u")};
    for (int k = 0; k < kCalls; ++k) {
        const std::string id = "call_" + std::to_string(k);
        stretch.push_back(assistantWith("", {id}));
        stretch.push_back(resultFor(id));
    }
    {
        pellum::test::LogCapture logs;
        EXPECT_EQ(repairHistory(stretch), stretch) << "thousands of distinct ids in order need nothing";
        EXPECT_TRUE(repairWarnings(logs).isEmpty());
    }

    struct Case
    {
        const char* name;
        std::vector<std::string> calls; // of the message inserted
        std::size_t at;                 // where it and its results go
        std::vector<std::string> earlier; // the ids whose earlier result it takes
    };
    const std::vector<Case> cases = {
        {"the first id, called again right after its pair", {"call_0"}, 3, {"call_0"}},
        {"the id just before, called again", {"call_1499"}, 3001, {"call_1499"}},
        {"an early id called again at the end", {"call_7"}, stretch.size(), {"call_7"}},
        {"one message calling an id twice", {"again", "again"}, 1001, {"", "again"}},
        {"a new id, then an earlier one, in one message", {"fresh", "call_2999"}, stretch.size(), {"", "call_2999"}},
    };
    for (const Case& c : cases)
    for (const std::size_t lostAt : {std::size_t(0), std::size_t(1), std::size_t(2001)}) {
        std::vector<MessagePtr> input = stretch;
        std::vector<MessagePtr> inserted{assistantWith("", c.calls)};
        for (const std::string& id : c.calls)
            inserted.push_back(resultFor(id, "again"));
        input.insert(input.begin() + std::ptrdiff_t(c.at), inserted.begin(), inserted.end());
        // A call whose result is missing, before the rest (0: none).
        if (lostAt > 0)
            input.insert(input.begin() + std::ptrdiff_t(lostAt), assistantWith("", {"lost"}));

        std::size_t missing = 0;
        std::size_t orphaned = 0;
        const auto expected = plainRepair(input, {}, missing, orphaned);
        pellum::test::LogCapture logs;
        const auto answer = repairHistory(input);
        ASSERT_EQ(answer.size(), expected.size()) << c.name << ", lost at " << lostAt;
        for (std::size_t k = 0; k < answer.size(); ++k) {
            // The interrupted result added for "lost" is a new object in each answer.
            if (std::find(input.begin(), input.end(), expected[k]) == input.end())
                EXPECT_EQ(shapeOf({answer[k]}), shapeOf({expected[k]})) << c.name << ", lost at " << lostAt << " at " << k;
            else
                EXPECT_EQ(answer[k], expected[k]) << c.name << ", lost at " << lostAt << " at " << k;
        }
        ASSERT_EQ(answer.size(), input.size() + missing) << c.name << ", lost at " << lostAt;
        ASSERT_EQ(missing, lostAt > 0 ? 1u : 0u) << c.name << ", lost at " << lostAt;
        // The inserted results: each its own, or the earlier result of its id.
        const std::size_t at = std::size_t(std::find(answer.begin(), answer.end(), inserted[0]) - answer.begin());
        ASSERT_LT(at + c.calls.size(), answer.size()) << c.name << ", lost at " << lostAt;
        for (std::size_t k = 0; k < c.calls.size(); ++k) {
            const MessagePtr& taken = answer[at + 1 + k];
            if (c.earlier[k].empty()) {
                EXPECT_EQ(taken, inserted[1 + k]) << c.name << ", lost at " << lostAt << ": call " << k;
                continue;
            }
            const auto first = std::find_if(input.begin(), input.end(), [&](const MessagePtr& m) {
                return m->role() == DorvikLlmMessageRole::tool && m->id() == c.earlier[k];
            });
            EXPECT_EQ(taken, *first) << c.name << ", lost at " << lostAt << ": call " << k;
            EXPECT_NE(taken, inserted[1 + k]) << c.name << ", lost at " << lostAt << ": call " << k;
        }
        const QStringList warnings = repairWarnings(logs);
        ASSERT_EQ(warnings.size(), 1) << c.name << ", lost at " << lostAt;
        const std::string counts = "(" + std::to_string(missing) + " missing tool results, 0 orphaned results, "
                                   + std::to_string(input.size()) + " \u2192 " + std::to_string(answer.size())
                                   + " messages)";
        EXPECT_TRUE(warnings[0].contains(QString::fromStdString(counts))) << c.name << ": " << warnings[0].toStdString();
    }
}
