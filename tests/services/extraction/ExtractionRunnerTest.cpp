// The extraction runner over one chunk: leases, planned windows, the conversation run by a
// scripted model that calls the agent's tools, what counts as read, and the commit.
#include "services/collection/models/CollectionEnvironment.h"
#include "services/extraction/runner/ExtractionRunner.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/models/ExtractionCommitStopped.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/runner/ChunkResults.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/runner/MediaExpander.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace extraction_runner_test {

using collection::Collection;
using collection::Record;
using dorvik::ConversationPtr;
using dorvik::DorvikLlmTool;
using dorvik::Json;
using extraction::ExtractionChunk;
using extraction::ExtractionCoverageStatus;
using extraction::ExtractionRunner;
using extraction::ExtractionRunResult;
using extraction::ExtractionWindow;
using namespace std::chrono_literals;

//! One tool call of the scripted model, in a reply of its own.
struct Call
{
    // Looked up by name among the conversation's tools when its turn comes. A name the runner did
    // not offer yields a "no tool" answer, and the script goes on.
    std::string tool;
    Json arguments;
};

//! What the scripted model does with a conversation.
struct Script
{
    // Made strictly in this order, each one awaited before the next starts.
    std::vector<Call> calls;
    //! Assistant messages written before the first call.
    int padding = 0;
    //! Runs once the calls are made, before the run ends.
    std::function<void()> after;
    //! The run then fails with it.
    std::exception_ptr failure;

    // Counts runs over the whole test and is not reset between calls of runOver, so a test with
    // several runs compares against an earlier value. The answers pile up in the same way, while
    // the conversation is replaced by the latest one.
    int runs = 0;
    ConversationPtr conversation;
    std::vector<std::string> answers;
    //! The conversation's messages when onConversation saw it.
    std::optional<std::size_t> messagesWhenHanded;
};

std::string ChunkResultsInstruction()
{
    // Taken from the production function instead of being copied, so a change of wording there
    // does not break the test that looks for this message right after the chat messages.
    return extraction::ChunkResults::instruction(1).toStdString();
}

void assistantMessage(const ConversationPtr& conversation, const std::string& text)
{
    // Adds a model turn to the conversation. The runner's turn cap responds to these, which is how
    // padding brings a script to the cap without calling a tool.
    dorvik::DorvikLlmMessage::AssistantParts parts;
    parts.content = text;
    conversation->addMessage(dorvik::DorvikLlmMessage::assistant(std::move(parts)));
}

Future<dorvik::AgentRunResult> runScript(std::shared_ptr<Script> script, ConversationPtr conversation)
{
    // Both arguments are taken by value, so the coroutine frame owns them while it is suspended in
    // a tool call, even if the caller has let go of its own copies.
    ++script->runs;
    script->conversation = conversation;
    for (int i = 0; i < script->padding; ++i)
        assistantMessage(conversation, "reading " + std::to_string(i));
    // Counts just the calls that reach a tool, so the ids run call-1, call-2 and so on without a
    // gap for a missing tool.
    int n = 0;
    for (const Call& call : script->calls) {
        assistantMessage(conversation, "calling " + call.tool);
        // The tool is copied out of the list, so nothing refers into the list while the handler is
        // awaited. If two tools had the same name, the later one would be used.
        std::optional<DorvikLlmTool> tool;
        for (const DorvikLlmTool& each : conversation->tools()) {
            if (each.name() == call.tool)
                tool = each;
        }
        if (!tool) {
            script->answers.push_back("no tool " + call.tool);
            continue;
        }
        // A throwing tool becomes a "failed:" answer, so one refused call does not end the
        // conversation and the remaining calls are still made.
        try {
            dorvik::ToolAnswer answer
                = co_await tool->handler()("call-" + std::to_string(++n), call.arguments, nullptr, conversation);
            script->answers.push_back(answer.text);
        } catch (const std::exception& error) {
            script->answers.push_back(std::string("failed: ") + error.what());
        }
    }
    // Runs before the failure is thrown, so a test can change the fixture's state, for example set
    // stopped, after the last tool call but before the runner gets control back.
    if (script->after)
        script->after();
    // Thrown inside the coroutine, so the runner meets it as a failed future when it awaits the
    // completion. Drafts made by earlier calls exist by then.
    if (script->failure)
        std::rethrow_exception(script->failure);
    co_return dorvik::AgentRunResult{conversation, {}};
}

//! A commit as the runner asked for it.
struct Commit
{
    // Holds copies of what the commit port received, so the contents can be checked after the run
    // has ended.
    QString run;
    std::vector<extraction::ExtractionDraftedRecord> drafts;
    std::vector<extraction::ExtractionCoverage> coverage;
    std::vector<extraction::ExtractionRoomState> states;
    // Not owned. The tests compare it with null to tell a refill commit from an ordinary one and
    // do not follow it.
    const extraction::ExtractionRefillTarget* refill = nullptr;
};

struct Gauge
{
    // Goes up when a reading starts and down when it ends, while most keeps the highest value it
    // reached and reads counts each start.
    int running = 0;
    int most = 0;
    int reads = 0;
};

Future<QString> slowReading(std::shared_ptr<Gauge> gauge)
{
    ++gauge->reads;
    // The increment comes first within the expression, so the reading that is just starting is
    // included in the peak.
    gauge->most = std::max(gauge->most, ++gauge->running);
    // The pause makes the readings overlap. Without a suspension each would finish before the next
    // one began, and the peak would stay at 1 whatever the runner's limit is.
    co_await async::delay(15ms);
    --gauge->running;
    co_return QStringLiteral("a photo of a cake");
}

Record recordIn(const QString& uid, const QString& room, const std::vector<QString>& ids, bool reviewed = true,
                std::optional<QString> creator = std::nullopt, std::optional<std::int64_t> seqNo = std::nullopt)
{
    // The defaults describe a reviewed record with no creator and no sequence number. Each message
    // id becomes one chat entry in the given room, so an empty list makes a record tied to no
    // messages.
    Record::Make make;
    make.createdByUid = std::move(creator);
    make.seqNo = seqNo;
    make.collection = QStringLiteral("c1");
    make.uid = uid;
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = reviewed;
    for (const QString& id : ids)
        make.chats.push_back(collection::RecordChat{room, id, QStringLiteral("u1"), {}, std::nullopt});
    return Record::make(std::move(make));
}

//! The drafting tool the runner builds, played by the test: `{"new": [{"uid", "room",
//! "ids"}], "edit": [{"uid", "ids"}]}` drafts records of c1 made from those messages;
//! an edit names a known record, or a record that is gone.
DorvikLlmTool fakeDraftTool(dorvik::DraftRecordsTool::Inputs inputs, std::shared_ptr<std::optional<dorvik::DraftRecordsTool::Inputs>> seen,
                            Collection collection)
{
    *seen = inputs;
    auto budget = inputs.budget;
    auto known = inputs.knownRecords;
    // The handler holds its own copies of what it needs, because the tool lives on in the
    // conversation after this function has returned.
    return DorvikLlmTool(
        "draft_records", "Draft records.",
        [budget, known, collection](const std::string&, const std::optional<Json>& arguments,
                                    const dorvik::ToolPreviewCallback&, const ConversationPtr&) {
            dorvik::DraftRecordsResult result;
            // Requests are numbered from 1 through both lists of a call, new records first and
            // edits after them.
            int index = 0;
            auto add = [&](const Json& item, bool edit) {
                std::vector<QString> ids;
                for (const Json& id : item.value("ids", Json::array()))
                    ids.push_back(QString::fromStdString(id.get<std::string>()));
                const QString uid = QString::fromStdString(item["uid"].get<std::string>());
                dorvik::DraftRequest request{++index, collection, std::nullopt, {}, Json::object(), std::nullopt, {}, 0};
                if (edit) {
                    const auto found = known->find(uid);
                    std::shared_ptr<const Record> target = found == known->end() ? nullptr : found->lock();
                    request.existing = target ? *target : recordIn(uid, QStringLiteral("!a"), {});
                }
                dorvik::DraftOutcome outcome(request);
                // The drafted record keeps the uid and takes its chats from the ids of this call,
                // not from the existing record. The room falls back to !a, so a draft from !b has
                // to name it.
                outcome.record = std::make_shared<const Record>(
                    recordIn(uid, QString::fromStdString(item.value("room", "!a")), ids));
                result.outcomes.push_back(std::move(outcome));
            };
            // A call without arguments is valid and drafts nothing.
            if (arguments) {
                for (const Json& item : arguments->value("new", Json::array()))
                    add(item, false);
                for (const Json& item : arguments->value("edit", Json::array()))
                    add(item, true);
            }
            // Spends one unit for each drafted record, not for each call, and does so after the
            // work. This fake does not check the limit itself.
            if (budget)
                budget->spend(static_cast<int>(result.outcomes.size()));
            // The records travel in the structured result beside the text. The text is all the
            // script stores as an answer, so drafts have to be checked through the commits or the
            // run result.
            return Future<dorvik::ToolAnswer>::ready(dorvik::ToolAnswer{"Drafted.", result});
        });
}

class ExtractionRunnerTest : public ::testing::Test
{
protected:
    // Gives !a four messages at 1 to 4 seconds and !b three at 11 to 13 seconds, so !b lies wholly
    // after !a. The ids $a1 to $a4 and $b1 to $b3 are the ones the scripts and expectations refer
    // to.
    ExtractionRunnerTest()
    {
        for (int i = 1; i <= 4; ++i)
            roomA.push_back(message({.id = QStringLiteral("$a%1").arg(i), .ms = 1000 * i, .text = QStringLiteral("order %1").arg(i),
                                     .room = QStringLiteral("!a")}));
        for (int i = 1; i <= 3; ++i)
            roomB.push_back(message({.id = QStringLiteral("$b%1").arg(i), .ms = 10000 + 1000 * i,
                                     .text = QStringLiteral("hello %1").arg(i), .room = QStringLiteral("!b")}));
    }

    ExtractionChunk oneRoom() const { return ExtractionChunk({ExtractionWindow(QStringLiteral("!a"), {orders}, roomA)}); }
    ExtractionChunk twoRooms() const
    {
        // The order matters: a report that stops inside !a must leave !b untouched as a later
        // window.
        return ExtractionChunk({ExtractionWindow(QStringLiteral("!a"), {orders}, roomA),
                                ExtractionWindow(QStringLiteral("!b"), {orders}, roomB)});
    }

    extraction::ExtractionRunContext context(ExtractionChunk chunk)
    {
        // The callbacks capture the fixture, so the context must not outlive the test. Tests
        // change the returned value, for instance its trigger or lease holder, before passing it
        // on.
        extraction::ExtractionRunContext made;
        made.chunk = std::move(chunk);
        made.commitStaging = staging;
        // Reads the flag each time it is asked, so a change made while the model works is noticed
        // at the runner's next check.
        made.stopped = [this] { return stopped; };
        // Notes the size at the moment of the handover, since the same conversation object is
        // filled afterwards and would no longer show that it was empty.
        made.onConversation = [this](const ConversationPtr& conversation) {
            script->messagesWhenHanded = conversation->messages.size();
        };
        made.organisationUid = QStringLiteral("org-1");
        made.organisationName = QStringLiteral("Mira Bakes");
        made.runUid = QStringLiteral("run-1");
        // Counted even when it fails. On success the chunk comes back unchanged; the failure is a
        // timeout, which the runner reports as unreachable.
        made.resolver = [this](ExtractionChunk chunk) {
            ++resolved;
            if (resolveFails)
                return Future<ExtractionChunk>::failed(std::make_exception_ptr(TimeoutError("offline")));
            return Future<ExtractionChunk>::ready(std::move(chunk));
        };
        return made;
    }

    extraction::ExtractionRunnerPorts ports()
    {
        // Builds the runner's surroundings from the fixture's members. Closures that capture this
        // see later changes to known, stored or the failure flags, so a test can alter them
        // between two runs.
        extraction::ExtractionRunnerPorts made;
        made.fetchRange = [this](QString room, QDateTime from, QDateTime to) {
            fetched.push_back(room);
            std::vector<chat::ChatEvent> events;
            // Looking up a room that was not stored adds an empty entry, which reads like a chat
            // whose messages were deleted rather than like an error.
            for (const chat::ChatEvent& event : stored[room]) {
                // Both ends are included. A planned window spans its first to its last message, so
                // leaving out an end would lose $a1 or $a4.
                if (event.serverTs() >= from && event.serverTs() <= to)
                    events.push_back(event);
            }
            return Future<std::vector<chat::ChatEvent>>::ready(std::move(events));
        };
        made.environment = environment;
        // Just the image reader is metered and slow; audio and documents answer at once, so the
        // gauge counts photos alone.
        made.media = std::make_shared<extraction::CachingMediaReader>(
            [gauge = gauge](const chat::ChatEvent&) { return slowReading(gauge); },
            [](const chat::ChatEvent&) { return Future<QString>::ready(QStringLiteral("a voice note")); },
            [](const chat::ChatEvent&) { return Future<QString>::ready(QStringLiteral("a document")); });
        made.rooms = [](QSet<QString>) { return Future<std::map<QString, chat::ChatRoom>>::ready({}); };
        made.chatUserId = [] { return QStringLiteral("@me:x.org"); };
        // Must equal the creator given to the record in the retry test, which stands for a draft
        // of this same user.
        made.me = [] { return std::optional<QString>(QStringLiteral("user-me")); };
        // Without known records the text stays empty and the conversation has no brief, so the
        // chat messages start at index 0. With records the heading comes first and moves them to
        // index 1.
        made.knownRecords = [this](ExtractionChunk, std::optional<QString>, std::vector<Collection>) {
            extraction::ExtractionKnownRecords::Block block;
            block.records = known;
            if (!known.empty())
                block.text = QStringLiteral("## RECORDS ALREADY MADE FROM THESE CHATS\n- listed");
            return Future<extraction::ExtractionKnownRecords::Block>::ready(block);
        };
        made.carryIn = [](ExtractionChunk, std::set<QString>) { return Future<QString>::ready(QString()); };
        // The failure is a timeout like the resolver's, yet it has a different outcome: the run
        // goes on without carried messages instead of being reported as unreachable.
        made.carriedEvents = [this](ExtractionChunk) {
            if (carriedFails)
                return Future<std::vector<chat::ChatEvent>>::failed(std::make_exception_ptr(TimeoutError("gone")));
            return Future<std::vector<chat::ChatEvent>>::ready({});
        };
        made.workspaceCollections = [this] { return std::vector<Collection>{orders, leads}; };
        made.businessContext = [](QString) {
            return Future<std::optional<QString>>::ready(std::optional<QString>(QStringLiteral("Cakes to order.")));
        };
        made.recordLookups = std::make_shared<NoLookups>();
        // Replaces the real drafting tool but receives the inputs the runner prepared for it,
        // which is how budget, known records and field limits become visible to the tests.
        made.draftTool = [seen = seenDrafting, collection = orders](dorvik::DraftRecordsTool::Inputs inputs) {
            return fakeDraftTool(std::move(inputs), seen, collection);
        };
        // The script is captured as a shared pointer, so the runner drives the same object whose
        // calls the test sets and whose results it reads.
        made.complete = [script = script](ConversationPtr conversation, std::function<void()>) {
            return runScript(script, std::move(conversation));
        };
        made.commit = [this](const QString& run, extraction::ContactStaging&,
                             std::vector<extraction::ExtractionDraftedRecord> drafts,
                             std::vector<extraction::ExtractionCoverage> coverage,
                             std::vector<extraction::ExtractionRoomState> states,
                             const extraction::ExtractionRefillTarget* refill, std::function<bool()>) {
            // Recorded before the failure is considered, so commits holds attempts, not successes.
            // A test can thereby tell a commit that failed from one that was not tried.
            commits.push_back(Commit{run, drafts, coverage, states, refill});
            if (commitFailure)
                return Future<extraction::ExtractionCommitOutcome>::failed(commitFailure);
            extraction::ExtractionCommitOutcome outcome;
            // Reports each draft as saved under its own uid, as a backend that accepts everything
            // would.
            for (const auto& draft : drafts)
                outcome.records.push_back({QStringLiteral("c1"), false, draft.record.uid()});
            return Future<extraction::ExtractionCommitOutcome>::ready(outcome);
        };
        return made;
    }

    ExtractionRunResult runOver(extraction::ExtractionRunContext made)
    {
        // Fresh ports are made for each run, while the fixture's state carries over. Waiting here
        // keeps the fixture alive for as long as the callbacks that point to it are in use.
        return await(ExtractionRunner::runOverChunk(std::move(made), ports()));
    }

    static Json report(const char* outcome, std::optional<std::string> stoppedAfter = std::nullopt)
    {
        // Summarises room !a alone, so it fits the one-room chunk; tests on both rooms write their
        // reports out.
        Json made = {{"outcome", outcome},
                     {"summaries", {{{"room", "!a"}, {"summary", "two cake orders"}, {"digest", "orders by text"}}}}};
        // The key is left out, not set to null, when no message is given. A partial report with
        // and without it leads to different commits.
        if (stoppedAfter)
            made["stopped_after"] = *stoppedAfter;
        return made;
    }

    static std::vector<QString> idsOfWindow(const ExtractionWindow& window)
    {
        std::vector<QString> ids;
        for (const chat::ChatEvent& event : window.events())
            ids.push_back(event.id());
        return ids;
    }

    Collection orders = collectionOf(QStringLiteral("c1"));
    Collection leads = collectionOf(QStringLiteral("c2"));
    std::vector<chat::ChatEvent> roomA;
    std::vector<chat::ChatEvent> roomB;
    // What fetchRange can find, by room. Windows that already carry their messages do not need it;
    // a planned one does.
    std::map<QString, std::vector<chat::ChatEvent>> stored;
    std::vector<QString> fetched;
    std::vector<Record> known;
    // Shared pointers, because the port closures hold the same objects and the tests read them
    // after the run.
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<Gauge> gauge = std::make_shared<Gauge>();
    std::shared_ptr<NoStaging> staging = std::make_shared<NoStaging>();
    //! The collection model's defaults.
    std::shared_ptr<const collection::CollectionEnvironment> environment = std::make_shared<const collection::CollectionEnvironment>();
    // The inner optional stays empty until the runner builds its drafting tool, so a dereference
    // in a test is valid just after a run that got that far.
    std::shared_ptr<std::optional<dorvik::DraftRecordsTool::Inputs>> seenDrafting
        = std::make_shared<std::optional<dorvik::DraftRecordsTool::Inputs>>();
    std::vector<Commit> commits;
    // While null, commits succeed. Once set it stays for later runs of the test until it is
    // replaced.
    std::exception_ptr commitFailure;
    bool stopped = false;
    bool resolveFails = false;
    bool carriedFails = false;
    int resolved = 0;
};

TEST_F(ExtractionRunnerTest, DraftsAndADoneReportCommitRecordsCoverageAndRoomStates)
{
    // One call drafts two records, from $a1 with $a2 and from $a3. No draft uses $a4, which shows
    // below that coverage follows what was read, not what was drafted.
    script->calls = {{"draft_records", {{"new", {{{"uid", "r1"}, {"ids", {"$a1", "$a2"}}}, {{"uid", "r2"}, {"ids", {"$a3"}}}}}}},
                     {"report", report("done")}};
    const ExtractionRunResult result = runOver(context(oneRoom()));

    ASSERT_EQ(commits.size(), 1u);
    const Commit& commit = commits.front();
    EXPECT_EQ(commit.run, "run-1");
    ASSERT_EQ(commit.drafts.size(), 2u);
    // A create, because r1 is not among the known records, which are empty here.
    EXPECT_EQ(commit.drafts[0].kind, extraction::DraftedRecordKind::create);
    ASSERT_EQ(commit.coverage.size(), 1u);
    EXPECT_EQ(commit.coverage[0].status(), ExtractionCoverageStatus::done);
    // The window counts as read to its last message even though no record was made from it.
    EXPECT_EQ(commit.coverage[0].toEventId(), "$a4");
    EXPECT_EQ(commit.coverage[0].summary(), QStringLiteral("two cake orders"));
    EXPECT_FALSE(commit.states.empty());
    EXPECT_EQ(commit.refill, nullptr);

    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.messages, 4);
    EXPECT_EQ(result.drafted.size(), 2u);
    // The figure is 2 although draft_records is called just once, with two items in it.
    EXPECT_EQ(result.draftCalls, 2);
    ASSERT_TRUE(result.report);
    EXPECT_EQ(result.report->outcome(), extraction::ReportOutcome::done);
    EXPECT_TRUE(result.leftover.empty());
    EXPECT_EQ(result.collections, QStringList{QStringLiteral("Collection c1")});

    // The conversation: handed over before it ran, marked, and the messages in order.
    ASSERT_TRUE(script->conversation);
    ASSERT_TRUE(script->messagesWhenHanded.has_value());
    // The handover happens before the first message is added, so a listener can follow the
    // conversation from its beginning.
    EXPECT_EQ(*script->messagesWhenHanded, 0u);
    EXPECT_TRUE(script->conversation->isAutopilot);
    EXPECT_EQ(script->conversation->reasoningEffort, "low");
    const auto& messages = script->conversation->messages;
    // Four chat messages and the closing instruction make five. The script's own assistant
    // messages come after them, hence at least and not exactly.
    ASSERT_GE(messages.size(), 5u);
    EXPECT_NE(messages[0]->content().value_or("").find("order 1"), std::string::npos) << "no brief without anything to say";
    EXPECT_NE(messages[3]->content().value_or("").find("order 4"), std::string::npos);
    EXPECT_EQ(messages[4]->content().value_or(""), ChunkResultsInstruction());
    // Joins the organisation's name from the context with the text from the businessContext port.
    EXPECT_NE(script->conversation->systemPrompt.find("The business is Mira Bakes. Cakes to order."), std::string::npos);

    const dorvik::DraftRecordsTool::Inputs& drafting = **seenDrafting;
    EXPECT_EQ(drafting.budget->limit, ExtractionRunner::kRecordBudget);
    // Off for a chunk of one room; the test with two rooms expects it to be on.
    EXPECT_FALSE(drafting.oneRoomPerRecord);
    EXPECT_FALSE(drafting.onlyFields.has_value());
    // Passing null asks for no particular window or record here and gives the messages of the
    // whole chunk, $a1 to $a4.
    EXPECT_EQ(drafting.messagesOf(nullptr).size(), 4u);
}

TEST_F(ExtractionRunnerTest, APartialReportInMidWindowCommitsUpToThereAndLeavesTheRest)
{
    // The report stops at $a2 yet also summarises !b. The stopping point decides: a summary alone
    // does not make a window count as read.
    script->calls = {{"report", {{"outcome", "partial"},
                                 {"stopped_after", "$a2"},
                                 {"summaries", {{{"room", "!a"}, {"summary", "first two"}, {"digest", "d"}},
                                                {{"room", "!b"}, {"summary", "none"}, {"digest", "d"}}}}}}};
    const ExtractionRunResult result = runOver(context(twoRooms()));

    ASSERT_EQ(commits.size(), 1u);
    ASSERT_EQ(commits[0].coverage.size(), 1u) << "only the window that was reached";
    EXPECT_EQ(commits[0].coverage[0].roomId(), "!a");
    // The covered part is done, not failed, because everything up to $a2 was read. The rest is
    // handed back to be read later instead of being marked.
    EXPECT_EQ(commits[0].coverage[0].status(), ExtractionCoverageStatus::done);
    EXPECT_EQ(commits[0].coverage[0].toEventId(), "$a2");
    // The first leftover is the tail of !a with $a3 and $a4, the second the whole of !b with its
    // three messages. Together with the two committed ones that accounts for all seven.
    ASSERT_EQ(result.leftover.size(), 2u);
    EXPECT_TRUE(result.leftover[0]->needsReading());
    EXPECT_EQ(result.leftover[0]->roomId(), QStringLiteral("!a"));
    EXPECT_EQ(result.leftover[0]->messageCount(), 2);
    EXPECT_EQ(result.leftover[1]->roomId(), QStringLiteral("!b"));
    EXPECT_EQ(result.leftover[1]->messageCount(), 3);
    EXPECT_TRUE((*seenDrafting)->oneRoomPerRecord);
}

TEST_F(ExtractionRunnerTest, PartialWithoutStoppedAfterAtTheTurnCapCommitsTheWholeChunkAsFailed)
{
    // Sixteen turns before the first call, and each call writes a turn of its own, so
    // draft_records runs with seventeen assistant messages in the conversation.
    script->padding = 16;
    script->calls = {{"draft_records", {{"new", {{{"uid", "r1"}, {"ids", {"$a1"}}}}}}}, {"report", report("partial")}};
    const ExtractionRunResult result = runOver(context(oneRoom()));

    // Finding the text at position 0 means the answer starts with it. The refusal replaces the
    // fake tool's "Drafted.", so r1 is not drafted and the commit below has no drafts.
    EXPECT_EQ(script->answers[0].rfind("Turn budget for this chunk is spent.", 0), 0u);
    EXPECT_TRUE(result.hitCap);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_TRUE(commits[0].drafts.empty());
    ASSERT_EQ(commits[0].coverage.size(), 1u);
    // Without a stopping point it is unknown how far the reading got, so the whole window up to
    // $a4 is recorded as failed. Nothing is left over, in contrast to a partial report that names
    // $a2.
    EXPECT_EQ(commits[0].coverage[0].status(), ExtractionCoverageStatus::failed);
    EXPECT_EQ(commits[0].coverage[0].toEventId(), "$a4");
    EXPECT_TRUE(commits[0].states.empty());
    EXPECT_TRUE(result.leftover.empty());
}

TEST_F(ExtractionRunnerTest, ABlockedReportCommitsDraftsWithFailedCoverageAndNoRoomStates)
{
    // A blocked report withholds success from the reading but not from the records: r1 is
    // committed while its window is marked failed, and no room state is stored from such a
    // reading.
    script->calls = {{"draft_records", {{"new", {{{"uid", "r1"}, {"ids", {"$a1"}}}}}}}, {"report", report("blocked")}};
    const ExtractionRunResult result = runOver(context(oneRoom()));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].drafts.size(), 1u);
    EXPECT_EQ(commits[0].coverage[0].status(), ExtractionCoverageStatus::failed);
    EXPECT_TRUE(commits[0].states.empty());
    EXPECT_TRUE(result.leftover.empty());
}

TEST_F(ExtractionRunnerTest, AFailingProviderGivesItsOwnMessageAndStillCommitsTheDrafts)
{
    // There is no report, since the provider fails right after the draft. The draft was already
    // made and must survive the failure.
    script->calls = {{"draft_records", {{"new", {{{"uid", "r1"}, {"ids", {"$a1"}}}}}}}};
    script->failure = std::make_exception_ptr(
        dorvik::ProviderException(QStringLiteral("Service Unavailable"), 503, QStringLiteral("{\"error\":\"overloaded\"}")));
    const ExtractionRunResult result = runOver(context(oneRoom()));

    ASSERT_TRUE(result.error.has_value());
    // The status code and the provider's response body both have to appear in the error, so that a
    // user sees the cause and not a general message.
    EXPECT_TRUE(result.error->contains(QStringLiteral("503"))) << result.error->toStdString();
    EXPECT_TRUE(result.error->contains(QStringLiteral("overloaded"))) << result.error->toStdString();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].drafts.size(), 1u);
    EXPECT_EQ(commits[0].coverage[0].status(), ExtractionCoverageStatus::failed);
    EXPECT_EQ(result.drafted.size(), 1u);
}

TEST_F(ExtractionRunnerTest, AStopWhileTheModelWorksCommitsNothing)
{
    script->calls = {{"draft_records", {{"new", {{{"uid", "r1"}, {"ids", {"$a1"}}}}}}}};
    // The stop arrives once the draft exists but before the model's run returns, so the runner has
    // to look at the flag again before it commits.
    script->after = [this] { stopped = true; };
    const ExtractionRunResult result = runOver(context(oneRoom()));
    EXPECT_EQ(result.error, QStringLiteral("cancelled"));
    EXPECT_TRUE(commits.empty());
    // The drafted list reflects what was committed, so it is empty here, while the message and
    // draft counts still tell how much work was done.
    EXPECT_TRUE(result.drafted.empty());
    EXPECT_EQ(result.messages, 4);
    EXPECT_EQ(result.draftCalls, 1);
}

TEST_F(ExtractionRunnerTest, OnlyAssistantRunsAreNotMarkedAsAutopilotWork)
{
    // The script is empty, so each run ends without a report; the mark is set on the conversation
    // regardless of how the run goes. Each pass checks a new conversation, because the script
    // keeps the latest.
    for (const auto& [trigger, marked] : std::vector<std::pair<extraction::ExtractionTrigger, bool>>{
             {extraction::ExtractionTrigger::agent, false},
             {extraction::ExtractionTrigger::scheduled, true},
             {extraction::ExtractionTrigger::manual, true}}) {
        extraction::ExtractionRunContext made = context(oneRoom());
        made.trigger = trigger;
        runOver(std::move(made));
        ASSERT_TRUE(script->conversation);
        EXPECT_EQ(script->conversation->isAutopilot, marked);
    }
}

TEST_F(ExtractionRunnerTest, AnEditOfADeletedRecordIsDroppedIntoGone)
{
    // Just k1 is known. The edit of "deleted" therefore finds no target, and its uid is returned
    // in gone while the edit of k1 is still committed.
    known = {recordIn(QStringLiteral("k1"), QStringLiteral("!a"), {QStringLiteral("$a1")})};
    script->calls = {{"draft_records", {{"edit", {{{"uid", "k1"}, {"ids", {"$a2"}}}, {{"uid", "deleted"}, {"ids", {"$a3"}}}}}}},
                     {"report", report("done")}};
    const ExtractionRunResult result = runOver(context(oneRoom()));
    ASSERT_EQ(commits.size(), 1u);
    ASSERT_EQ(commits[0].drafts.size(), 1u) << "the known record is edited, not made again";
    EXPECT_EQ(commits[0].drafts[0].kind, extraction::DraftedRecordKind::edit);
    EXPECT_EQ(result.gone, QStringList{QStringLiteral("deleted")});
    const auto& messages = script->conversation->messages;
    // The brief takes index 0, so the first chat message is expected at index 1, unlike in a chunk
    // without known records.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0]->content().value_or("").rfind("## RECORDS ALREADY MADE FROM THESE CHATS", 0), 0u)
        << "the brief with the known records comes first";
    EXPECT_NE(messages[1]->content().value_or("").find("order 1"), std::string::npos);
}

TEST_F(ExtractionRunnerTest, ARetriedChunkUpdatesTheDraftsAnEarlierAttemptCommitted)
{
    script->calls = {{"draft_records", {{"new", {{{"uid", "r1"}, {"ids", {"$a1"}}}}}}}};
    // The stream breaks after the draft was made, which leaves the first attempt with an error and
    // a committed r1. That is the state from which a retry must not create r1 again.
    script->failure = std::make_exception_ptr(dorvik::StreamInterruptedException(200));
    const ExtractionRunResult first = runOver(context(oneRoom()));
    ASSERT_TRUE(first.error.has_value());
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].drafts.size(), 1u);

    // The commit landed: the retry's known records hold the own draft the backend now has.
    known = {recordIn(QStringLiteral("r1"), QStringLiteral("!a"), {QStringLiteral("$a1")}, false,
                      QStringLiteral("user-me"), 7)};
    // The script is shared by both attempts, so the failure has to be cleared or the retry would
    // fail as well.
    script->failure = nullptr;
    script->calls = {{"draft_records", {{"edit", {{{"uid", "r1"}, {"ids", {"$a1", "$a2"}}}}}}}, {"report", report("done")}};
    const ExtractionRunResult retried = runOver(context(oneRoom()));
    EXPECT_FALSE(retried.error.has_value());
    ASSERT_EQ(commits.size(), 2u);
    ASSERT_EQ(commits[1].drafts.size(), 1u);
    EXPECT_EQ(commits[1].drafts[0].kind, extraction::DraftedRecordKind::edit) << "not created a second time";
    // The edit carries the stored record as its target, which ties the new draft to r1 on the
    // backend.
    EXPECT_EQ(commits[1].drafts[0].target->uid(), "r1");
}

TEST_F(ExtractionRunnerTest, ALostLeaseAtCommitAndAnotherCommitFailure)
{
    struct Case
    {
        std::exception_ptr failure;
        QString error;
        bool leaseLost;
    };
    // The first failure is recognised as a lost lease and gets a message of its own plus the
    // leaseLost flag. The second is an ordinary backend refusal, whose text is passed through.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(supabase::PostgrestException("lease lost", 409, "P0001", "", "extraction_lease_lost")),
         QStringLiteral("another run took over these chats"), true},
        {std::make_exception_ptr(supabase::PostgrestException("permission denied for table records", 403, "42501")),
         QStringLiteral("permission denied for table records"), false},
    };
    for (const Case& each : cases) {
        commits.clear();
        commitFailure = each.failure;
        // After a successful commit this report would leave $a3 and $a4 over. The empty leftover
        // below thus shows that a failed commit hands nothing on.
        script->calls = {{"report", report("partial", "$a2")}};
        const ExtractionRunResult result = runOver(context(oneRoom()));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_TRUE(result.error->contains(each.error)) << result.error->toStdString();
        EXPECT_EQ(result.leaseLost, each.leaseLost);
        EXPECT_TRUE(result.leftover.empty()) << "no leftover without a commit";
        EXPECT_TRUE(result.drafted.empty());
    }
}

TEST_F(ExtractionRunnerTest, ACommitThatStopsForTheRunIsDiscarded)
{
    // This exception means that the run was stopped during the commit, so the result is
    // "cancelled", the same as for a stop while the model works, and not a commit error.
    commitFailure = std::make_exception_ptr(extraction::ExtractionCommitStopped());
    script->calls = {{"draft_records", Json{{"new", {{{"uid", "r-1"}, {"ids", {"$a1"}}}}}}},
                     {"report", report("done")}};
    const ExtractionRunResult result = runOver(context(oneRoom()));
    ASSERT_EQ(commits.size(), 1u) << "the commit was tried";
    EXPECT_EQ(result.error, QStringLiteral("cancelled"));
    EXPECT_TRUE(result.drafted.empty());
    EXPECT_TRUE(result.leftover.empty());
    EXPECT_FALSE(result.leaseLost);
    EXPECT_EQ(result.messages, 4) << "what the step got through is still counted";
}

TEST_F(ExtractionRunnerTest, RoomsHeldByOtherRunsAndAnUnreachableClaim)
{
    // The closures below refer to these two locals, so each block can change what the server
    // grants. They are declared ahead of the holders and outlive them.
    QSet<QString> grant;
    bool offline = false;
    extraction::ExtractionLeaseHolder::Leases leases;
    leases.claim = [&](std::optional<QString>, QSet<QString> rooms, QString, int) {
        // Being offline fails the claim, whereas a refusal succeeds with fewer rooms. The runner
        // must tell these apart: unreachable for the one, busy rooms for the other.
        if (offline)
            return Future<QSet<QString>>::failed(std::make_exception_ptr(TimeoutError("offline")));
        // Grants just the requested rooms that are in grant; with the initial empty set that is
        // none.
        return Future<QSet<QString>>::ready(rooms.intersect(grant));
    };
    leases.renew = [](QSet<QString> rooms, QString, int) { return Future<QSet<QString>>::ready(rooms); };
    leases.release = [](std::optional<QSet<QString>>, QString) { return Future<void>::ready(); };

    {
        // The context stores a plain pointer to the holder, so the holder must stay alive until
        // runOver has returned. Each block makes its own holder and disposes of it at the end.
        extraction::ExtractionLeaseHolder holder(QStringLiteral("run-1"), std::nullopt, leases);
        extraction::ExtractionRunContext made = context(twoRooms());
        made.leaseHolder = &holder;
        const ExtractionRunResult result = runOver(std::move(made));
        EXPECT_EQ(QSet<QString>(result.busyRooms.begin(), result.busyRooms.end()),
                  (QSet<QString>{QStringLiteral("!a"), QStringLiteral("!b")}));
        // Rooms held by another run are an expected outcome and not an error; the model is simply
        // not asked.
        EXPECT_FALSE(result.error.has_value());
        EXPECT_EQ(script->runs, 0);
        EXPECT_TRUE(commits.empty());
        holder.dispose();
    }
    {
        grant = {QStringLiteral("!b")};
        extraction::ExtractionLeaseHolder holder(QStringLiteral("run-1"), std::nullopt, leases);
        extraction::ExtractionRunContext made = context(twoRooms());
        made.leaseHolder = &holder;
        // The summary names no room, which is enough for a chunk that the lease has narrowed to
        // the single window of !b.
        script->calls = {{"report", {{"outcome", "done"}, {"summaries", {{{"summary", "hello"}, {"digest", "d"}}}}}}};
        const ExtractionRunResult result = runOver(std::move(made));
        EXPECT_EQ(result.busyRooms, QStringList{QStringLiteral("!a")});
        // Counts the three messages of !b; the four of the busy room !a are neither read nor
        // covered.
        EXPECT_EQ(result.messages, 3);
        ASSERT_EQ(commits.size(), 1u);
        ASSERT_EQ(commits[0].coverage.size(), 1u);
        EXPECT_EQ(commits[0].coverage[0].roomId(), "!b");
        holder.dispose();
    }
    {
        offline = true;
        commits.clear();
        extraction::ExtractionLeaseHolder holder(QStringLiteral("run-1"), std::nullopt, leases);
        extraction::ExtractionRunContext made = context(twoRooms());
        made.leaseHolder = &holder;
        // The counter still includes the run of the block before, so the check is that it does not
        // grow rather than that it is 0.
        const int runs = script->runs;
        const ExtractionRunResult result = runOver(std::move(made));
        EXPECT_TRUE(result.unreachable);
        EXPECT_EQ(result.error, QStringLiteral("the server could not be reached"));
        EXPECT_EQ(script->runs, runs);
        EXPECT_TRUE(commits.empty());
        holder.dispose();
    }
}

TEST_F(ExtractionRunnerTest, PlannedWindowsAreResolvedAndLoadedAndAnEmptiedOneIsDropped)
{
    // A planned window has a room, a time span and estimates but no messages. They are fetched
    // when the chunk runs, and the span is taken from the first and last message so that it covers
    // all four.
    ExtractionWindow::Planned planned;
    planned.roomId = QStringLiteral("!a");
    planned.collections = {orders};
    planned.messageCount = 4;
    planned.from = extraction::instantOf(roomA.front().serverTs());
    planned.to = extraction::instantOf(roomA.back().serverTs());
    planned.estimate = 500;
    const ExtractionChunk chunk({ExtractionWindow::planned(planned)});

    // Deleted meanwhile: nothing renders, the result is empty and the model is not asked.
    ExtractionRunResult result = runOver(context(chunk));
    // The resolver is asked before the messages are fetched, and the single fetch for !a finds
    // nothing because stored is still empty.
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(fetched, std::vector<QString>{QStringLiteral("!a")});
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.messages, 0);
    EXPECT_EQ(script->runs, 0);
    EXPECT_TRUE(commits.empty());

    // The same chunk now finds its four messages, which shows that the empty result came from the
    // missing messages and not from the plan.
    stored[QStringLiteral("!a")] = roomA;
    script->calls = {{"report", report("done")}};
    result = runOver(context(chunk));
    EXPECT_EQ(result.messages, 4);
    ASSERT_EQ(commits.size(), 1u);

    // When the windows cannot be resolved the run is unreachable rather than empty, and the commit
    // count stays at the 1 from the run before.
    resolveFails = true;
    result = runOver(context(chunk));
    EXPECT_TRUE(result.unreachable);
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(ExtractionRunnerTest, ARefillWhoseRecordsNeedNothingSkipsTheModel)
{
    struct NeedsTitle final : extraction::ExtractionRefillTarget
    {
        // Decides by uid alone, so the candidate "full" needs nothing and "needs" does.
        bool needs(const Record& record, const collection::CollectionEnvironment&) const override
        {
            return record.uid() == "needs";
        }
    };
    extraction::ExtractionRunContext made = context(oneRoom());
    // A refill names the fields it may fill. They come back below as the drafting tool's
    // onlyFields.
    made.refill = extraction::ExtractionRefill{std::make_shared<NeedsTitle>(), {QStringLiteral("c1-f0")}};
    made.refillCandidates = [](ExtractionChunk) {
        return Future<std::vector<Record>>::ready({recordIn(QStringLiteral("full"), QStringLiteral("!a"), {})});
    };
    // Passes a copy, because the same context is used again with other candidates.
    const ExtractionRunResult result = runOver(made);
    EXPECT_EQ(script->runs, 0);
    EXPECT_TRUE(commits.empty());
    EXPECT_FALSE(result.error.has_value());
    // The chunk has four messages, but with no record to fill they are not counted as read.
    EXPECT_EQ(result.messages, 0);

    made.refillCandidates = [](ExtractionChunk) {
        // A candidate that needs filling and was made from $a1, so now the model is asked and
        // edits that record.
        return Future<std::vector<Record>>::ready({recordIn(QStringLiteral("needs"), QStringLiteral("!a"), {QStringLiteral("$a1")})});
    };
    script->calls = {{"draft_records", {{"edit", {{{"uid", "needs"}, {"ids", {"$a1"}}}}}}}, {"report", report("done")}};
    runOver(made);
    EXPECT_EQ(script->runs, 1);
    // Compared as a whole list, so an additional tool or a different order in a refill
    // conversation fails the test.
    std::vector<std::string> tools;
    for (const DorvikLlmTool& tool : script->conversation->tools())
        tools.push_back(tool.name());
    EXPECT_EQ(tools, (std::vector<std::string>{"draft_records", "report"}));
    // The budget equals the number of records to fill, here one, in place of the fixed
    // kRecordBudget of an ordinary run.
    EXPECT_EQ((*seenDrafting)->budget->limit, 1);
    EXPECT_EQ((*seenDrafting)->onlyFields, (QSet<QString>{QStringLiteral("c1-f0")}));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_TRUE(commits[0].coverage.empty()) << "refills commit no coverage";
    EXPECT_TRUE(commits[0].states.empty());
    EXPECT_NE(commits[0].refill, nullptr);
}

TEST_F(ExtractionRunnerTest, AtMostSixMediaReadsAtOnce)
{
    std::vector<chat::ChatEvent> photos;
    // Ten photos are more than the limit of six, so some must wait for others to finish.
    for (int i = 1; i <= 10; ++i)
        photos.push_back(message({.id = QStringLiteral("$p%1").arg(i), .ms = 1000 * i, .type = chat::ChatContentType::image,
                                  .text = QStringLiteral("p%1.jpg").arg(i), .mime = QStringLiteral("image/jpeg"),
                                  .fileName = QStringLiteral("p%1.jpg").arg(i), .room = QStringLiteral("!a")}));
    script->calls = {{"report", report("done")}};
    const ExtractionRunResult result
        = runOver(context(ExtractionChunk({ExtractionWindow(QStringLiteral("!a"), {orders}, photos)})));
    EXPECT_EQ(gauge->reads, 10);
    // Exactly 6 tests both sides: a higher peak would break the limit, and a lower one would mean
    // that readings are held back without need.
    EXPECT_EQ(gauge->most, 6);
    EXPECT_EQ(result.mediaRead, 10);
    EXPECT_EQ(result.filesNotRead, 0);
    // The reading may sit in whichever message holds a photo, so the whole conversation is
    // searched.
    bool read = false;
    for (const auto& message : script->conversation->messages)
        read = read || message->content().value_or("").find("a photo of a cake") != std::string::npos;
    EXPECT_TRUE(read) << "the readings are in the messages the model reads";
}

TEST_F(ExtractionRunnerTest, CarriedMessagesThatCannotBeReadAreLeftOut)
{
    carriedFails = true;
    script->calls = {{"report", report("done")}};
    const ExtractionRunResult result = runOver(context(oneRoom()));
    // Carried messages are additional context for the chunk, so their loss neither fails the run
    // nor prevents the commit of the chunk's own messages.
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(commits.size(), 1u);
}

TEST(ExtractionRunnerMedia, PolicyOfTheChunksCollections)
{
    using collection::MediaPolicy;
    auto policy = [](bool image, bool audio, bool pdf) { return MediaPolicy{image, audio, pdf}; };
    // A kind of media is read if at least one collection wants it: image from the first and pdf
    // from the second give both, and audio stays off. A chunk without collections has nothing to
    // restrict it and reads all three kinds.
    const std::vector<std::pair<std::vector<MediaPolicy>, MediaPolicy>> cases = {
        {{}, policy(true, true, true)},
        {{policy(false, false, false)}, policy(false, false, false)},
        {{policy(true, false, false), policy(false, false, true)}, policy(true, false, true)},
    };
    for (const auto& [policies, expected] : cases) {
        std::vector<Collection> collections;
        // Each collection gets a uid of its own, m0, m1 and so on, so that two with different
        // policies are not the same collection.
        for (std::size_t i = 0; i < policies.size(); ++i)
            collections.push_back(collectionOf(QStringLiteral("m%1").arg(i), policies[i]));
        const MediaPolicy got = ExtractionRunner::mediaPolicyFor(collections);
        // Compares the three flags together in the order image, audio, pdf, so a single differing
        // flag fails the case.
        EXPECT_EQ(std::tie(got.image, got.audio, got.pdf), std::tie(expected.image, expected.audio, expected.pdf));
    }
}

} // namespace extraction_runner_test
} // namespace pellum::test
