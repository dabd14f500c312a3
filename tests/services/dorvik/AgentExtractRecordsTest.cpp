// The record-extraction agent: its prompt values and chunk brief, the caps of the wrapped
// draft_records and of find_records, the room check, flag_unmatched and the report.
#include "DraftingFixtures.h"
#include "FakeRecordLookups.h"

#include "core/errors/Errors.h"
#include "services/dorvik/agents/AgentExtractRecords.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmMessage.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace agent_extract_records_test {

using collection::Collection;
using extraction::ChunkChats;
using extraction::ReportOutcome;
using pellum::test::await;

//! Answers every call with \a outcomes outcomes, the first \a withRecord of them with a
//! record, spending the budget when it runs out.
struct FakeDraft
{
    // How many drafts one call reports. The agent's counters follow this number, not the number of
    // calls.
    int outcomes = 2;
    // Also the amount each call takes from the budget, since only drafts with a record are paid
    // for.
    int withRecord = 1;
    // Counts the calls that reach this tool. A call the agent refuses itself doesn't show here,
    // which is how the tests tell the two apart.
    int calls = 0;
};

// Tests the agent's tools by calling their handlers directly, with no model or server. The budget,
// the lookups and the fake draft are shared pointers held by both the fixture and the agent, so a
// test can change them after the agent is built and read them afterwards.
class AgentExtractRecordsTest : public ::testing::Test
{
protected:
    // Describes an ordinary chunk: one collection and one one-to-one chat. Each call returns a new
    // struct for the test to alter, but all of them point at the same budget, lookups and fake.
    AgentExtractRecords::Inputs inputs()
    {
        AgentExtractRecords::Inputs in;
        in.budget = budget;
        in.collections = {orders};
        in.lookups = lookups;
        in.environment = workspace.sharedEnvironment();
        in.organisationName = QStringLiteral("Mira Bakes");
        in.roomIds = {QStringLiteral("!a:pellum.test")};
        in.chats = {chat("!a:pellum.test", "Anna", true)};
        // Local copies let the handler below capture what it needs without capturing the fixture
        // itself.
        auto fake = draft;
        auto spent = budget;
        auto ordersCopy = orders;
        in.draftTool = DorvikLlmTool(
            "draft_records", "Draft records.",
            [fake, spent, ordersCopy](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                      const ConversationPtr&) {
                ++fake->calls;
                DraftRecordsResult result;
                for (int i = 0; i < fake->outcomes; ++i) {
                    DraftOutcome outcome(
                        DraftRequest{i + 1, ordersCopy, std::nullopt, {}, Json::object(), std::nullopt, {}, 0});
                    // With the default numbers the first outcome gets record "r0" and the second
                    // gets only the reason "no title", so one call shows both a success and an
                    // empty draft.
                    if (i < fake->withRecord)
                        outcome.record = std::make_shared<const collection::Record>(
                            recordOf("orders", "r" + std::to_string(i), {}));
                    else
                        outcome.reason = "no title";
                    result.outcomes.push_back(std::move(outcome));
                }
                // Spending comes before the check, so the call that uses up the budget also marks
                // it. With a limit of 1, spending 1 leaves 0 and the mark is set within that same
                // call; with 100, 99 remain and nothing is marked.
                spent->spend(fake->withRecord);
                if (spent->remaining() == 0)
                    spent->markReached();
                return Future<ToolAnswer>::ready(ToolAnswer{"drafted", result});
            });
        return in;
    }

    static ChunkChats::Chat chat(const char* room, const char* name, bool direct)
    {
        ChunkChats::Chat made;
        made.roomId = QString::fromUtf8(room);
        made.name = QString::fromUtf8(name);
        made.direct = direct;
        return made;
    }

    // Returns a reference into the given list. From a temporary list it is valid only until the
    // end of the full expression, so tests that keep a tool longer copy it into a variable.
    static const DorvikLlmTool& tool(const std::vector<DorvikLlmTool>& tools, const std::string& name)
    {
        for (const DorvikLlmTool& each : tools) {
            if (each.name() == name)
                return each;
        }
        throw std::runtime_error("no tool " + name);
    }

    //! A conversation holding \a assistantMessages assistant messages.
    static ConversationPtr conversationWith(int assistantMessages)
    {
        // The turn cap looks at assistant messages, so the user replies between them only make the
        // exchange look natural and don't add to the count.
        ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt("system");
        for (int i = 0; i < assistantMessages; ++i) {
            DorvikLlmMessage::AssistantParts parts;
            parts.content = "step " + std::to_string(i);
            conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
            conversation->addMessage(DorvikLlmMessage::user("ok"));
        }
        return conversation;
    }

    // Without a conversation of its own, a call gets one with a single assistant message, far
    // below the turn cap, so tests of other rules don't run into it.
    static ToolAnswer call(const DorvikLlmTool& tool, const Json& arguments, ConversationPtr conversation = nullptr)
    {
        if (!conversation)
            conversation = conversationWith(1);
        return await(tool.handler()("call-1", arguments, nullptr, conversation));
    }

    //! The message of the ToolErrorException a call throws, or "" when it answers.
    static std::string refusal(const DorvikLlmTool& tool, const Json& arguments)
    {
        // Handles the two ways a tool turns down its arguments; for a validation error only the
        // first message is returned. Any other exception passes through and fails the test. An
        // answer that merely says no, such as a spent search limit, also gives "".
        try {
            call(tool, arguments);
        } catch (const ToolErrorException& error) {
            return error.message();
        } catch (const ToolValidationException& error) {
            return error.errors().front();
        }
        return {};
    }

    DraftingEnvironment workspace;
    // The trailing 0 picks the title field by position: the prompt test expects "Title field:
    // Customer." from it. Collections without a title field pass std::nullopt there.
    Collection orders = collectionOf("orders", "Orders", {{"text", "Customer"}, {"number", "Amount"}, {"date", "Due"}}, 0);
    // A limit of 100 keeps the record cap out of the way unless a test lowers it.
    std::shared_ptr<DraftRecordsBudget> budget = std::make_shared<DraftRecordsBudget>(DraftRecordsBudget{100, 0, false});
    std::shared_ptr<FakeRecordLookups> lookups = std::make_shared<FakeRecordLookups>();
    std::shared_ptr<FakeDraft> draft = std::make_shared<FakeDraft>();
};

TEST_F(AgentExtractRecordsTest, ToolsInOrderAndTwoInRefill)
{
    AgentExtractRecords agent(inputs());
    std::vector<std::string> names;
    for (const DorvikLlmTool& each : agent.tools())
        names.push_back(each.name());
    // Comparing whole lists checks the order as well as the names.
    EXPECT_EQ(names, (std::vector<std::string>{"draft_records", "find_records", "flag_unmatched", "report"}));

    AgentExtractRecords::Inputs in = inputs();
    // A refill gets neither searching nor flagging, so the lookups may be null. Drafting and
    // reporting are what remain.
    in.refill = true;
    in.lookups = nullptr;
    AgentExtractRecords refill(in);
    names.clear();
    for (const DorvikLlmTool& each : refill.tools())
        names.push_back(each.name());
    EXPECT_EQ(names, (std::vector<std::string>{"draft_records", "report"}));
    EXPECT_TRUE(tool(refill.tools(), "report").stopAfterCall());
    EXPECT_TRUE(tool(refill.tools(), "report").holdUntilRead().has_value());
}

TEST_F(AgentExtractRecordsTest, AnOrdinaryChunkNeedsTheCollectionEnvironmentARefillDoesNot)
{
    AgentExtractRecords::Inputs in = inputs();
    in.environment = nullptr;
    // The check sits in the constructor, so bad inputs are caught before any tool is used. The
    // inputs are passed by copy here, which leaves them intact for the refill below.
    EXPECT_THROW(AgentExtractRecords{in}, ArgumentError);
    // The environment is still null at this point; setting refill is what makes the same inputs
    // acceptable.
    in.refill = true;
    in.lookups = nullptr;
    const AgentExtractRecords refill(in);
    EXPECT_EQ(refill.tools().size(), 2u);
}

TEST_F(AgentExtractRecordsTest, TheTurnCapStopsTheSixteenthAssistantMessage)
{
    // The two cases sit on either side of the boundary: with 15 assistant messages in the
    // conversation the tools still work, with 16 they refuse.
    for (const auto& [messages, capped] : std::vector<std::pair<int, bool>>{{15, false}, {16, true}}) {
        // A new agent for each case starts its counters and its cap flag afresh. The budget
        // carries over, but one record out of 100 doesn't affect the second case.
        AgentExtractRecords agent(inputs());
        const std::vector<DorvikLlmTool> tools = agent.tools();
        lookups->ranked.clear();
        const ToolAnswer drafted = call(tool(tools, "draft_records"), Json::object(), conversationWith(messages));
        const ToolAnswer searched
            = call(tool(tools, "find_records"), {{"collection", "Orders"}, {"query", "Anna"}}, conversationWith(messages));
        EXPECT_EQ(agent.hitCap(), capped) << messages;
        if (capped) {
            EXPECT_EQ(drafted.text.rfind("Turn budget for this chunk is spent.", 0), 0u);
            // The refusal still carries a DraftRecordsResult, only with no outcomes, so code that
            // casts the payload works for refused calls too.
            EXPECT_TRUE(std::any_cast<DraftRecordsResult>(drafted.payload).outcomes.empty());
            EXPECT_EQ(searched.text, drafted.text);
            // Refused calls use up nothing: neither a search nor a draft is counted.
            EXPECT_EQ(agent.searchesUsed(), 0);
            EXPECT_EQ(agent.draftCalls(), 0);
        } else {
            EXPECT_EQ(drafted.text, "drafted");
            EXPECT_EQ(agent.searchesUsed(), 1);
            // One call was made, yet the count is 2, because the fake answers with two outcomes;
            // the one without a record is the 1 in draftCallsEmpty.
            EXPECT_EQ(agent.draftCalls(), 2);
            EXPECT_EQ(agent.draftCallsEmpty(), 1);
        }
    }
}

TEST_F(AgentExtractRecordsTest, TheBudgetCapsDrafting)
{
    // The agent holds the same budget object, so lowering the limit here is enough to bring the
    // cap into reach of a single call.
    budget->limit = 1;
    AgentExtractRecords agent(inputs());
    const DorvikLlmTool drafting = tool(agent.tools(), "draft_records");
    EXPECT_EQ(call(drafting, Json::object()).text, "drafted");
    // The flag is set by the call that used up the budget, though that call itself succeeded. It
    // doesn't wait for a later call to be refused.
    EXPECT_TRUE(agent.hitCap()) << "the budget was marked reached during the call";
    const ToolAnswer refused = call(drafting, Json::object());
    EXPECT_EQ(refused.text.rfind("Record limit for this chunk is reached.", 0), 0u);
    EXPECT_EQ(draft->calls, 1);
    // Both come from the two outcomes of the first call. The refused one adds nothing, and the
    // fake's own counter stays at 1 because the call never got to it.
    EXPECT_EQ(agent.draftCalls(), 2);
}

TEST_F(AgentExtractRecordsTest, SearchLimitsByForwardedMessages)
{
    // The cases fit a limit of five plus one for each forwarded message, held at ten: 0 gives 5, 3
    // gives 8, and 7 gives 10 where the sum would be 12.
    for (const auto& [forwarded, limit] : std::vector<std::pair<int, int>>{{0, 5}, {3, 8}, {7, 10}}) {
        AgentExtractRecords::Inputs in = inputs();
        in.forwardedCount = forwarded;
        AgentExtractRecords agent(in);
        EXPECT_EQ(agent.searchLimit(), limit);
        const DorvikLlmTool search = tool(agent.tools(), "find_records");
        // Searches that find nothing count like any other, so the whole allowance is used up here
        // before the call that must be refused.
        for (int i = 0; i < limit; ++i)
            EXPECT_EQ(call(search, {{"collection", "Orders"}, {"query", "Anna"}}).text.rfind("No record in Orders", 0), 0u);
        EXPECT_EQ(call(search, {{"collection", "Orders"}, {"query", "Anna"}}).text,
                  "You have used the " + std::to_string(limit) + " searches for this chunk. Decide from what you have.");
        // The refused call is not counted, so the number stays at the limit instead of going one
        // above it.
        EXPECT_EQ(agent.searchesUsed(), limit);
    }
}

TEST_F(AgentExtractRecordsTest, SearchArgumentsAreChecked)
{
    AgentExtractRecords agent(inputs());
    const DorvikLlmTool search = tool(agent.tools(), "find_records");
    // An empty expectation means the call was accepted. Month 13 is refused, while a date with a
    // time after it is let through. Eight words pass and nine don't, which fixes the boundary. A
    // date given as the query is turned down with a pointer to the right argument.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"collection", "Invoices"}, {"query", "Anna"}}, "`collection` must be one of: Orders."},
        {{{"collection", "Orders"}, {"date", "2026-13-01"}}, "`date` must be YYYY-MM-DD."},
        {{{"collection", "Orders"}, {"date", "2026-05-01T10:30"}}, ""},
        {{{"collection", "Orders"}}, "Give `query`, `number` or `date`."},
        {{{"collection", "Orders"}, {"query", "one two three four five six seven eight"}}, ""},
        {{{"collection", "Orders"}, {"query", "one two three four five six seven eight nine"}},
         "Use at most 8 words in `query`."},
        {{{"collection", "Orders"}, {"query", "2026-05-01"}}, "Dates are not searched as text: put a date in `date`."},
    };
    // One agent takes all seven calls, and the last two must still get their own refusal, not the
    // answer for a spent search limit.
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(refusal(search, arguments), expected) << arguments.dump();
}

TEST_F(AgentExtractRecordsTest, SearchAnswersNameTheCriteriaAndMatches)
{
    const collection::SchemaFieldPtr customer = fieldNamed(orders, "customer");
    auto ranked = [&](const std::string& uid) {
        // The two numbers are the matched words and the words searched for, shown later as "1 of 2
        // words". "Amount" is the field in which the number was found.
        RankedRecord match{recordOf("orders", uid, {textValue(customer, uid, "Anna " + uid)}), 1, 2, QStringLiteral("Amount"),
                           std::nullopt};
        return match;
    };
    // Declared before the agent because the callback writes to it by reference. Each search
    // replaces the contents, so the sizes checked below are those of the latest search and not a
    // running total.
    std::vector<collection::Record> found;
    AgentExtractRecords::Inputs in = inputs();
    in.onFound = [&found](const std::vector<collection::Record>& records) { found = records; };
    AgentExtractRecords agent(in);
    const DorvikLlmTool search = tool(agent.tools(), "find_records");

    // A whole number is written without decimals and 2500.5 keeps its fraction, so the model sees
    // the number in the form it gave.
    EXPECT_EQ(call(search, {{"collection", "Orders"}, {"number", 2500}}).text,
              "No record in Orders matches number 2500.");
    // The criteria are named in a fixed order of words, number and date, whatever order the
    // arguments were given in.
    EXPECT_EQ(call(search, {{"collection", "Orders"}, {"number", 2500.5}, {"query", "Anna"}, {"date", "2026-05-01"}}).text,
              "No record in Orders matches \"Anna\", number 2500.5, date 2026-05-01.");

    lookups->ranked = {ranked("r1")};
    const std::string one = call(search, {{"collection", "Orders"}, {"query", "Anna Shah"}, {"number", 2500}}).text;
    // A single match has its own wording without a count, while three give "Closest 3 matches", so
    // both forms are pinned.
    EXPECT_EQ(one.substr(0, one.find('\n')),
              "Closest match in Orders for \"Anna Shah\", number 2500, most matched first:");
    EXPECT_NE(one.find("record_uid `r1`"), std::string::npos) << one;
    EXPECT_NE(one.find("Last changed: "), std::string::npos) << one;
    EXPECT_NE(one.find("\n  Matched: 1 of 2 words; the number, in Amount"), std::string::npos) << one;
    ASSERT_EQ(found.size(), 1u);

    lookups->ranked = {ranked("r1"), ranked("r2"), ranked("r3")};
    const std::string three = call(search, {{"collection", "Orders"}, {"number", 12}}).text;
    EXPECT_EQ(three.substr(0, three.find('\n')), "Closest 3 matches in Orders for number 12, most matched first:");
    // The fake still reports 1 of 2 words, but without a query the line leaves the words out and
    // names only the number.
    EXPECT_NE(three.find("\n  Matched: the number, in Amount"), std::string::npos) << three;
    EXPECT_EQ(found.size(), 3u);
    // The last record is still r3, so the callback gets the records in ranked order.
    EXPECT_EQ(found[2].uid(), "r3");

    // The ranked records are still set, but the failure wins. It becomes an ordinary answer and
    // not an exception, so the model can go on, and the text of the error is kept out of what it
    // reads.
    lookups->rankFailure = std::make_exception_ptr(std::runtime_error("database is locked"));
    const int used = agent.searchesUsed();
    EXPECT_EQ(call(search, {{"collection", "Orders"}, {"query", "Anna"}}).text,
              "Could not search Orders just now. Carry on without it.");
    EXPECT_EQ(agent.searchesUsed(), used + 1) << "a failed search still counts";
}

TEST_F(AgentExtractRecordsTest, RoomCheckOfOneAndOfTwoChats)
{
    {
        AgentExtractRecords agent(inputs());
        const DorvikLlmTool flag = tool(agent.tools(), "flag_unmatched");
        const Json thing = {{"what_it_is", "a supplier's bill"}, {"why", "bills are not kept"}, {"message_ids", {"$1"}}};
        EXPECT_EQ(call(flag, thing).text, "Flagged. Nothing was drafted for it.") << "one chat needs no room";
        Json elsewhere = thing;
        elsewhere["room"] = "!elsewhere";
        // Leaving out the room is fine with one chat, but a room that is given must still be one
        // of the chunk's. The refusal lists the valid ids so the model can correct its call.
        EXPECT_EQ(refusal(flag, elsewhere),
                  "Unknown room `!elsewhere`. The chats in this chunk are `!a:pellum.test`: use the `room` attribute on "
                  "their messages. Nothing was recorded; call again.");
        // Flagging only collects items; a report exists once the report tool has accepted a call.
        ASSERT_TRUE(!agent.report());
    }

    AgentExtractRecords::Inputs in = inputs();
    in.roomIds = {QStringLiteral("!a:pellum.test"), QStringLiteral("!b:pellum.test")};
    in.chats = {chat("!a:pellum.test", "Anna", true), chat("!b:pellum.test", "Bakers", false)};
    AgentExtractRecords agent(in);
    const DorvikLlmTool report = tool(agent.tools(), "report");
    // With two chats an entry without a room can't be placed. The message counts the entries at
    // fault, here both, and the report is refused as a whole.
    EXPECT_EQ(refusal(report, {{"outcome", "done"}, {"summaries", {{{"summary", "a"}}, {{"summary", "b"}}}}}),
              "This stretch holds several chats, so every entry needs its `room`; 2 have none. The chats in this chunk "
              "are `!a:pellum.test`, `!b:pellum.test`: use the `room` attribute on their messages. Nothing was "
              "recorded; call again.");
    EXPECT_FALSE(agent.report().has_value());

    // The same tool can be called again after a refusal. One entry names its chat "Bakers" and the
    // other uses the room id, so both ways of pointing at a chat are covered.
    const ToolAnswer filed = call(report, {{"outcome", "partial"},
                                           {"stopped_after", "$9"},
                                           {"summaries",
                                            {{{"room", "Bakers"}, {"summary", "flour order"}, {"digest", "orders"}},
                                             {{"room", "!a:pellum.test"}, {"summary", "cake"}, {"digest", "cakes"}}}}});
    EXPECT_EQ(filed.text, "Noted.");
    ASSERT_TRUE(agent.report().has_value());
    EXPECT_EQ(agent.report()->outcome(), ReportOutcome::partial);
    EXPECT_EQ(agent.report()->stoppedAfter(), QStringLiteral("$9"));
    // The report is copied into a local so that the pointer found in it has an owner that lives
    // through the checks below.
    const extraction::ExtractionReport filedReport = *agent.report();
    const QString* bakers = filedReport.roomSummaries().find(QStringLiteral("!b:pellum.test"));
    ASSERT_NE(bakers, nullptr) << "the chat's name was rewritten to its room";
    EXPECT_EQ(*bakers, QStringLiteral("flour order"));
}

TEST_F(AgentExtractRecordsTest, FlaggedItemsJoinTheReportButNotForACollectionReadingItself)
{
    const Collection bills = collectionOf("bills", "Bills", {{"text", "Title"}}, 0);
    const Collection leads = collectionOf("leads", "Leads", {{"text", "Title"}}, 0);
    AgentExtractRecords::Inputs in = inputs();
    in.otherCollections = {bills, leads};
    // This list holds collection uids, while the model names a collection by its title: "Leads" in
    // the call has to be matched to "leads" here.
    in.readingItself = {QStringLiteral("leads")};
    AgentExtractRecords agent(in);
    const std::vector<DorvikLlmTool> tools = agent.tools();
    const DorvikLlmTool flag = tool(tools, "flag_unmatched");
    // This is a normal answer and not a refusal, so the model has nothing to correct. The item is
    // dropped, because the collection's own pass would pick it up and it would be listed twice.
    EXPECT_EQ(call(flag, {{"what_it_is", "a lead"}, {"why", "x"}, {"belongs_in", "Leads"}, {"message_ids", {"$1"}}}).text,
              "Leads reads this chat itself in this run, so nothing was flagged: leave it to that pass.");
    EXPECT_EQ(call(flag, {{"what_it_is", "a bill"}, {"why", "y"}, {"belongs_in", "Bills"}, {"message_ids", {"$2"}}}).text,
              "Flagged. Nothing was drafted for it.");
    // The flagged items are kept in the agent until this call, which adds them to the report. An
    // empty list of summaries is accepted.
    call(tool(tools, "report"), {{"outcome", "done"}, {"summaries", Json::array()}});
    ASSERT_TRUE(agent.report().has_value());
    // Two items were flagged and one is reported: the bill stays and the lead is gone.
    ASSERT_EQ(agent.report()->unmatched().size(), 1u);
    EXPECT_EQ(agent.report()->unmatched().front().whatItIs, QStringLiteral("a bill"));
}

TEST_F(AgentExtractRecordsTest, TheOldReportShapeIsRepaired)
{
    AgentExtractRecords agent(inputs());
    const DorvikLlmTool report = tool(agent.tools(), "report");
    std::vector<std::string> fixes;
    // The repair works on the raw arguments and describes each change through the callback. The
    // two loose values become one entry in summaries, without a room, which is enough for a chunk
    // of one chat.
    const std::optional<Json> repaired = report.repairArguments()(
        Json{{"outcome", "done"}, {"window_summary", "two orders"}, {"digest", "a bakery"}},
        [&fixes](const std::string& fix) { fixes.push_back(fix); });
    ASSERT_TRUE(repaired);
    EXPECT_EQ(*repaired, (Json{{"outcome", "done"}, {"summaries", {{{"summary", "two orders"}, {"digest", "a bakery"}}}}}));
    EXPECT_EQ(fixes, (std::vector<std::string>{"`window_summary` and `digest` moved into `summaries`"}));
    const Json current = {{"outcome", "done"}, {"summaries", Json::array()}};
    // Arguments already in the present shape must come back unchanged.
    EXPECT_EQ(*report.repairArguments()(current, [](const std::string&) {}), current);
}

TEST_F(AgentExtractRecordsTest, MediaLines)
{
    using collection::MediaPolicy;
    // Videos are listed as not read even when all three flags are set, since the policy has no
    // flag for them. With every flag off a separate sentence replaces the two lists. The last case
    // shows that the middle flag stands for voice notes.
    const std::vector<std::pair<MediaPolicy, std::string>> cases = {
        {MediaPolicy{false, false, false},
         "This business reads no attachments for these collections, so nothing carries a `<reading>`. Every file you "
         "see is a filename and a caption only."},
        {MediaPolicy{true, true, true}, "Read for these collections: images, voice notes, PDFs. Not read: videos."},
        {MediaPolicy{true, false, true}, "Read for these collections: images, PDFs. Not read: voice notes, videos."},
    };
    for (const auto& [policy, expected] : cases)
        EXPECT_EQ(AgentExtractRecords::mediaLine(policy), expected);
}

TEST_F(AgentExtractRecordsTest, PromptValuesForCollectionsAndOthers)
{
    AgentExtractRecords::Inputs in = inputs();
    // The spaces around these texts are there to show that they are trimmed before they go into
    // the prompt.
    in.aiContext = QStringLiteral("  Cakes to order.  ");
    in.collectionInstructions = {{QStringLiteral("Orders"), QStringLiteral("  only May  ")}};
    in.runInstructions = QStringLiteral("Be brief.");
    {
        AgentExtractRecords agent(in);
        const PromptValues values = agent.promptValues("RULES");
        EXPECT_EQ(values.at("otherCollections"), "") << "no other collections";
        // With no other collections there is nothing to choose from, so the argument has no list
        // of allowed values instead of an empty one that would rule out every answer.
        EXPECT_TRUE(tool(agent.tools(), "flag_unmatched").parameters()->toJson()["properties"]["belongs_in"].count("enum")
                    == 0);
        EXPECT_EQ(values.at("businessContext"), "## ABOUT THE BUSINESS\nThe business is Mira Bakes. Cakes to order.");
        EXPECT_EQ(values.at("collections"),
                  "### Orders\nTitle field: Customer.\nFields: Customer, Amount, Due.\nFor this run: only May");
        EXPECT_EQ(values.at("runInstructions"), "## FOR THIS RUN\nBe brief.");
        EXPECT_EQ(values.at("draftingRules"), "RULES");
        EXPECT_EQ(values.at("updateRules").rfind("## UPDATING WHAT ALREADY EXISTS\n", 0), 0u);
        // Thirteen line breaks fix the length of this section, so adding or removing a line in the
        // rules means changing the number here.
        EXPECT_EQ(std::count(values.at("updateRules").begin(), values.at("updateRules").end(), '\n'), 13);
    }
    // Long enough to make the description be cut; the "…" expected below marks the place.
    const std::string longRule(400, 'x');
    collection::Collection::Changes described;
    // The line break inside the description has to become a space, as each collection takes one
    // line of the list: the two parts are expected as "Bills from suppliers Skip when: xxx".
    described.description = QString::fromStdString("\n  Bills from suppliers  \nSkip when: " + longRule);
    const Collection bills = collectionOf("bills", "Bills", {}, std::nullopt).copyWith(described);
    // Two collections share a name but not a uid. Only the one with uid "leads" is marked as
    // reading the chats itself, which shows that the mark follows the uid.
    const Collection leads = collectionOf("leads", "&&", {}, std::nullopt);
    const Collection leads2 = collectionOf("leads2", "&&", {}, std::nullopt);
    in.otherCollections = {bills, leads, leads2};
    in.readingItself = {QStringLiteral("leads")};
    AgentExtractRecords agent(in);
    const std::string others = agent.promptValues("").at("otherCollections");
    EXPECT_EQ(others.rfind("## OTHER COLLECTIONS\nThe business also keeps these collections.", 0), 0u) << others;
    EXPECT_NE(others.find("- **Bills**: Bills from suppliers Skip when: xxx"), std::string::npos) << others;
    EXPECT_NE(others.find("…\n- **&&** (reads these chats itself in this run: never flag for it)\n- **&&**"),
              std::string::npos)
        << others;
    const Json belongs = tool(agent.tools(), "flag_unmatched").parameters()->toJson()["properties"]["belongs_in"];
    // The prompt lists both collections of the same name, but the allowed values hold it once, as
    // a repeated value would give the model no further choice.
    EXPECT_EQ(belongs["enum"], (Json{"Bills", "&&"})) << "repeated names once";
}

TEST_F(AgentExtractRecordsTest, ChunkBriefOfOneAndOfSeveralChats)
{
    AgentExtractRecords::Inputs in = inputs();
    // All the optional parts are set, so the checks below can show their order: the note on an
    // earlier reading, the chat, what came before, and the known records. Each part is trimmed and
    // a blank line separates them.
    in.readBefore = true;
    in.carryIn = QStringLiteral("  ## WHAT CAME BEFORE\nearlier  ");
    in.knownRecords = QStringLiteral("## RECORDS ALREADY MADE FROM THESE CHATS\n- r1\n");
    {
        AgentExtractRecords agent(in);
        const QString brief = agent.chunkBrief();
        EXPECT_TRUE(brief.startsWith(QStringLiteral("## READ BEFORE\nThis stretch was read before.")));
        EXPECT_TRUE(brief.contains(QStringLiteral("\n\n## CHAT\nThis chunk is one chat: one-to-one with Anna")));
        EXPECT_TRUE(brief.contains(QStringLiteral("In a one-to-one chat, the other person")));
        EXPECT_TRUE(brief.endsWith(QStringLiteral("earlier\n\n## RECORDS ALREADY MADE FROM THESE CHATS\n- r1")));
    }
    in.readBefore = false;
    in.carryIn.clear();
    in.knownRecords.clear();
    // Two rooms but details for only one chat: the opening line goes by the rooms, while the list
    // shows just the chat that is described.
    in.roomIds = {QStringLiteral("!a:pellum.test"), QStringLiteral("!b:pellum.test")};
    in.chats = {chat("!b:pellum.test", "Bakers", false)};
    AgentExtractRecords agent(in);
    const QString brief = agent.chunkBrief();
    EXPECT_TRUE(brief.startsWith(QStringLiteral("This chunk holds more than one chat.")));
    EXPECT_TRUE(brief.endsWith(QStringLiteral("\n\n## CHATS\n- `!b:pellum.test`: group \"Bakers\""))) << brief.toStdString();

    in.chats.clear();
    in.roomIds = {QStringLiteral("!a:pellum.test")};
    // One room with no details leaves nothing to say, so the brief is empty, and callers must be
    // ready to add no message for it.
    EXPECT_EQ(AgentExtractRecords(in).chunkBrief(), QString());
}

TEST_F(AgentExtractRecordsTest, TheSystemPromptFillsTheTemplate)
{
    AgentExtractRecords agent(inputs());
    const std::string prompt = await(agent.systemPrompt());
    EXPECT_NE(prompt.find("## DRAFTING RULES"), std::string::npos);
    EXPECT_NE(prompt.find("## UPDATING WHAT ALREADY EXISTS"), std::string::npos);
    EXPECT_NE(prompt.find("The business is Mira Bakes."), std::string::npos);
    EXPECT_NE(prompt.find("### Orders"), std::string::npos);
    // No opening braces may be left, which shows that every placeholder in the template got a
    // value; a new placeholder without one would fail here.
    EXPECT_EQ(prompt.find("{{"), std::string::npos);
}

} // namespace agent_extract_records_test
} // namespace pellum::dorvik::test
