// History compaction: the cut index, the transcript lines, and when the controller folds
// the older turns into a summary or a transcript before a turn.
#include "core/async/Clock.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelTranscript.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "tests/services/dorvik/DraftingFixtures.h"
#include "tests/services/dorvik/FakeRecordLookups.h"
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

// An empty text leaves the content unset, which stands for a message that carries nothing but tool
// calls. The call list is always set, even when it is empty.
MessagePtr assistant(const std::string& text, ToolCallList calls = {})
{
    DorvikLlmMessage::AssistantParts parts;
    if (!text.empty())
        parts.content = text;
    parts.toolCalls = std::make_shared<ToolCallList>(std::move(calls));
    return DorvikLlmMessage::assistant(std::move(parts));
}

// Gives the tool-role messages a tool to refer to. There is one static instance, so the returned
// reference stays valid for the whole run.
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
    // Ten messages with five turn starts. Five turns are always kept whole, so there is nothing
    // ahead of them to cut.
    EXPECT_EQ(varnelCutIndex(five), std::nullopt) << "five turns are never folded";

    std::vector<MessagePtr> six = five;
    // The inserts move u0 from index 0 to 4. The list then opens with an assistant message, two
    // user-role messages in a row and a reply, followed by the five regular turns.
    six.insert(six.begin(), assistant("hello"));
    six.insert(six.begin() + 1, user("notice"));
    six.insert(six.begin() + 2, user("typed")); // consecutive user-role messages: one turn start
    six.insert(six.begin() + 3, assistant("reply"));
    // Starts at 1, 4, 6, 8, 10, 12: the fifth from the end is 4.
    EXPECT_EQ(varnelCutIndex(six), 4u);
}

TEST(VarnelTranscriptTest, TheSpanRendersUsersAnswersAndToolCallsWithTheirResults)
{
    const collection::CollectionEnvironment environment;
    // The double space and the line break inside the arguments check that whitespace runs are
    // collapsed to one space, so that a call stays on a single line.
    auto call = std::make_shared<DorvikLlmToolCall>("c1", "lookup", "{\"q\":  \"a\n b\"}");
    auto interrupted = std::make_shared<DorvikLlmToolCall>("c2", "lookup", "{}");
    const std::string longText(700, 'x');
    // Worked through: the first user message gives one line without its now part, the textless
    // assistant message gives two call lines and none of its own, the long text gives one, the
    // blank system event none and the earlier summary one. Tool messages get no line, as their
    // results join the call they answer. That makes five.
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
    // A message that was folded before is skipped, since its content is already in a summary.
    // Without this it would be the sixth line.
    compacted->isCompacted = true;
    messages.push_back(compacted);
    const QString span = varnelRenderSpan(messages, messages.size(), environment);
    const QStringList lines = span.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << span.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("User: Find the invoice"));
    // Results are cut to 240 characters and the mark is added after them, so the 300 given here
    // shrink to 241.
    EXPECT_EQ(lines[1], QStringLiteral("  \u00b7 lookup {\"q\": \"a b\"} \u2192 ") + QString(240, QLatin1Char('r')) + QChar(0x2026));
    // The error text "cut" is not shown; an errored result reads as an interrupted call.
    EXPECT_EQ(lines[2], QStringLiteral("  \u00b7 lookup {} \u2192 No result: this call was interrupted before it finished."));
    // Assistant text has a larger allowance than results: 600 of the 700 characters, then the
    // mark.
    EXPECT_EQ(lines[3], QStringLiteral("Varnel: ") + QString(600, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(lines[4], QStringLiteral("User: Earlier"));
    EXPECT_EQ(varnelRenderSpan(messages, 1, environment), QStringLiteral("User: Find the invoice")) << "only below the count";
}

//! A tool call of \a name carrying \a payload as its result data.
ToolCallPtr callWith(const std::string& id, const std::string& name, std::any payload)
{
    auto call = std::make_shared<DorvikLlmToolCall>(id, name, "{}");
    // std::any keeps the exact type it is given, so a payload must be passed as the type the
    // renderer looks for. A plan and a VarnelPlanProposal holding that plan are two different
    // payloads.
    call->result = std::move(payload);
    return call;
}

CollectionEditPtr editOf(const char* uid, const char* name, const char* rename)
{
    CollectionEditMake make;
    make.collectionUid = QString::fromLatin1(uid);
    make.collectionName = QString::fromLatin1(name);
    make.rename = QString::fromLatin1(rename);
    return std::make_shared<CollectionEdit>(std::move(make));
}

// A search, a plan and a list of edits are rendered from what they hold, whatever the
// call's answer text said; the answer text stands in for anything else.
TEST(VarnelTranscriptTest, SearchesPlansAndEditsAreRenderedFromWhatTheyHold)
{
    const collection::CollectionEnvironment environment;
    const collection::Collection listings = dorvik::test::collectionOf("listings", "Listings", {{"text", "Title"}}, 0);
    auto lookups = std::make_shared<dorvik::test::FakeRecordLookups>();
    // The one record is where "1 match" comes from. It has no field values, so the expected counts
    // say nothing about how filters select.
    lookups->records.push_back(dorvik::test::recordOf("listings", "r1", {}));
    auto seen = std::make_shared<KnownRecords>();
    const collection::FieldValuePtr flat = dorvik::test::textValue(listings.fields()[0], "filter", "Flat");
    // Has a field condition and a text, and its expected line names both after "for". The next
    // search has neither and reads "for every record".
    const RecordSearch filtered = await(RecordSearch::create(seen, lookups, listings, "flats in Mitte", {flat}, {}, "s1",
                                                             QStringLiteral("loft")));
    const RecordSearch everything = await(RecordSearch::create(seen, lookups, listings, "all of them", {}, {}, "s2",
                                                               std::nullopt));
    // Never ran, so its line lists the reasons, joined by a semicolon, in place of a count.
    const RecordSearch failed =
        RecordSearch::notSearched(seen, lookups, listings, "by colour", {"no field holds a colour", "no date"}, "s3");

    auto plan = std::make_shared<CollectionPlan>();
    const std::vector<CollectionEditPtr> edits{editOf("orders", "Orders", "Sales"), editOf("leads", "Leads", "Prospects")};
    // Answers exist for c1 and c5 alone. The one for c1 must not appear, because its payload is
    // rendered instead. c5 holds a plain string, which is no known payload, so its answer is used
    // and cut to 240 characters.
    const std::map<std::string, std::string> answers{{"c1", "Found it."}, {"c5", std::string(300, 'r')}};
    struct Case
    {
        ToolCallPtr call;
        QString rendered;
    };
    const std::vector<Case> cases{
        {callWith("c1", "search_records", filtered),
         QStringLiteral("searched Listings for \"flats in Mitte\" \u2014 1 match in Listings for ")
             + listings.fields()[0]->key() + QLatin1Char(' ') + QString::fromStdString(flat->toLlmValue(environment).dump())
             + QStringLiteral("; text \"loft\"")},
        {callWith("c2", "search_records", everything),
         QStringLiteral("searched Listings for \"all of them\" \u2014 1 match in Listings for every record")},
        {callWith("c3", "search_records", failed),
         QStringLiteral("searched Listings for \"by colour\" \u2014 couldn't search Listings (no field holds a colour; "
                        "no date)")},
        {callWith("c4", "organise", VarnelPlanProposal{plan, std::nullopt}), QStringLiteral("proposed:\n") + plan->outline()},
        {callWith("c6", "update_collection", edits),
         QStringLiteral("proposed changes to Orders, Leads:\n") + edits[0]->outline() + QLatin1Char('\n') + edits[1]->outline()},
        {callWith("c5", "lookup", std::string("not known here")), QString(240, QLatin1Char('r')) + QChar(0x2026)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnelRenderResult(*c.call, answers, environment), c.rendered) << c.call->id;

    // Has to come after the loop: c4's proposal points to this same plan and expects the
    // "proposed" wording.
    plan->status = CollectionPlanStatus::created;
    EXPECT_EQ(varnelRenderResult(*callWith("c7", "organise", plan), answers, environment),
              QStringLiteral("created:\n") + plan->outline())
        << "a plan reads as created once its collections exist";
    // Guards the comparisons above, which would prove little if the outlines were empty.
    EXPECT_FALSE(edits[0]->outline().isEmpty());

    // In a span, the call's line carries the rendering after its arguments.
    const std::vector<MessagePtr> messages{user("find flats"), assistant("", {callWith("c1", "search_records", filtered)}),
                                           DorvikLlmMessage::tool("c1", "Found it.", plainTool())};
    // The tool message says "Found it.", but the line carries the rendered search, the same text
    // that was expected for c1 on its own.
    EXPECT_EQ(varnelRenderSpan(messages, messages.size(), environment),
              QStringLiteral("User: find flats\n  \u00b7 search_records {} \u2192 ") + cases[0].rendered);
}

//! A controller whose conversation holds \a turns typed turns, the last prompt \a tokens
//! large and finished \a idle ago.
class VarnelCompactionTest : public ::testing::Test
{
protected:
    void SetUp() override { h.summaryPrompt = "Summarise it."; }
    void TearDown() override { settle(); }

    // Needs a harness without earlier calls, because turn i waits for exactly i + 1 recorded
    // calls. Each turn reports the same token count. Building six turns folds nothing on the way,
    // since the sixth is sent with just five before it.
    std::unique_ptr<VarnelController> withTurns(int turns, long long tokens)
    {
        auto controller = h.started();
        for (int i = 0; i < turns; ++i) {
            // The future is awaited after the answer below; awaiting it here would block, as the
            // turn waits for its model call.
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
        // A folding turn makes two calls, the summary and then the turn itself, and a plain one
        // makes a single call, so three rounds are enough. Before calling this, m_answered must be
        // set to the number of calls already answered, or old calls would be answered again.
        Future<void> sent = controller.sendMessage(QStringLiteral("next"));
        for (int i = 0; i < 3 && !sent.isReady(); ++i) {
            // Waits for either outcome, since the turn may finish without another call. A failed
            // ASSERT leaves this helper and not the test that called it.
            ASSERT_TRUE(::pellum::test::spinUntil([&] { return sent.isReady() || h.calls.size() > m_answered; }));
            if (sent.isReady())
                break;
            const std::shared_ptr<ModelCall> call = h.calls[m_answered++];
            if (call->conversation->spanName == std::optional<std::string>("ask_ai_summary")) {
                // Keeps the conversation itself, so tests can look at its prompt, tools and
                // messages after the answer has been added.
                summaryCalls.push_back(call->conversation);
                if (summary)
                    call->answer(*summary);
                else
                    call->fail(std::make_exception_ptr(std::runtime_error("no summary")));
            } else {
                // The usage of 10 replaces the large count from the earlier turns and is what
                // lastPromptTokens() reports afterwards.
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
    // One token under the 250,000 limit; the second half uses exactly 250,000 and folds, so the
    // limit is inclusive.
    auto controller = withTurns(6, 249'999);
    m_answered = h.calls.size();
    nextTurn(*controller, "S");
    EXPECT_TRUE(summaryCalls.empty());
    EXPECT_EQ(compactedCount(*controller), 0u);

    // A new harness starts with no recorded calls and without the prompt from SetUp, so the prompt
    // is set again and m_answered goes back to 0.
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
    // 21 characters cover "User: turn 0", the line break and "Varnel: ", so the transcript is seen
    // to start at the oldest turn.
    EXPECT_EQ(textOf(summaryCalls[0]->messages[0]).substr(0, 21), "User: turn 0\nVarnel: ");
    // The first of the seven turns is folded: its two messages.
    EXPECT_EQ(compactedCount(*second), 2u);
    const auto& messages = second->conversation()->messages;
    // Folded messages stay in the list at 0 and 1 and the summary is inserted behind them. They
    // are marked but not removed, so contextMessages() is two shorter than the full list.
    EXPECT_EQ(textOf(messages[2]), "<conversation_summary>\nThey talked about invoices.\n</conversation_summary>");
    EXPECT_FALSE(messages[2]->isCompacted);
    EXPECT_EQ(second->conversation()->contextMessages().size(), messages.size() - 2);
    EXPECT_EQ(second->compaction().lastPromptTokens(), 10) << "0 after the compaction, then the turn's own usage";
}

TEST_F(VarnelCompactionTest, AFailedSummaryLeavesTheTranscriptAsTheSummary)
{
    auto controller = withTurns(6, 300'000);
    m_answered = h.calls.size();
    nextTurn(*controller, std::nullopt);
    ASSERT_EQ(summaryCalls.size(), 1u);
    const auto& messages = controller->conversation()->messages;
    // The summary takes the same place and wrapper as a successful one, with the rendered lines of
    // the folded turn as its body. The failed call does not make the turn fail.
    EXPECT_EQ(textOf(messages[2]), "<conversation_summary>\nUser: turn 0\nVarnel: answer 0\n</conversation_summary>");
}

TEST_F(VarnelCompactionTest, TheTranscriptFormNeedsMoreThanFiveMinutesIdle)
{
    async::FakeClock clock;
    // 100,000 tokens are below the summary limit, so idle time is the one thing that can cause
    // folding here.
    auto controller = withTurns(6, 100'000);
    m_answered = h.calls.size();
    // Advanced after the turns are built, so the wait lies between the last answer and the next
    // message. 300 s is not enough and 301 s is.
    clock.advance(std::chrono::seconds(300));
    nextTurn(*controller, "unused");
    EXPECT_EQ(compactedCount(*controller), 0u) << "exactly 300 s";

    h = VarnelHarness();
    m_answered = 0;
    auto second = withTurns(6, 100'000);
    m_answered = h.calls.size();
    clock.advance(std::chrono::seconds(301));
    nextTurn(*second, "unused");
    // The list is not reset between the halves, so this covers both.
    EXPECT_TRUE(summaryCalls.empty()) << "the transcript form makes no model call";
    EXPECT_EQ(compactedCount(*second), 2u);
}

TEST_F(VarnelCompactionTest, FiveTurnsAreNeverFoldedHoweverLarge)
{
    // Far above the summary limit, and still nothing is folded. The message being sent does not
    // count as a sixth turn, since the decision looks at the five finished ones.
    auto controller = withTurns(5, 900'000);
    m_answered = h.calls.size();
    nextTurn(*controller, "S");
    EXPECT_TRUE(summaryCalls.empty());
    EXPECT_EQ(compactedCount(*controller), 0u);
}

} // namespace varnel_compaction_test
} // namespace pellum::dorvik::varnel::test
