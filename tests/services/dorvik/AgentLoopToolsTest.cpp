/*
 * Follows the tool calls of a model reply through the loop: finding the tool, checking and
 * repairing the arguments, running the handlers, appending the results and deciding whether the
 * run goes on. A test registers tools, queues a reply with calls and, where the run should
 * continue, a closing reply, then reads the calls' status and the result messages. Many handlers
 * write into locals of the test through references, so their run has to finish before the test
 * returns. The later tests check spans and traces, and when similar replies count as looping.
 */
#include "tests/services/dorvik/AgentLoopFixtures.h"

#include "services/dorvik/inference/rest/AgentLoopTools.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::dorvik::test {
namespace agent_loop_tools_test {

using utils::JsonParameterType;
using utils::JsonSchema;

//! A handler that records the arguments it got and answers \a text.
DorvikLlmTool::Handler recordingHandler(std::vector<std::optional<Json>>& seen, std::string text = "ok")
{
    // The vector is captured by reference and has to outlive the tool; the text is copied, since
    // the parameter is gone when the handler runs.
    return [&seen, text](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback&,
                         const std::shared_ptr<DorvikLlmConversation>&) {
        // The optional is stored as it came, so absent arguments stay distinct from an empty
        // object.
        seen.push_back(arguments);
        return Future<ToolAnswer>::ready(ToolAnswer{text, {}});
    };
}

// The handler throws directly instead of returning a failed future, so the loop has to catch
// around the call itself. The return type is spelled out because a lambda that only throws would
// be deduced to return void.
template<typename E>
DorvikLlmTool::Handler throwing(E error)
{
    return [error](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                   const std::shared_ptr<DorvikLlmConversation>&) -> Future<ToolAnswer> { throw error; };
}

// Declares one text parameter, "name". With required set to false, a call without it passes the
// check.
DorvikLlmTool::Options withName(bool required = true)
{
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"name", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired(required))}};
    return options;
}

struct OutcomeCase
{
    const char* name;
    // A factory and not a tool, so each case builds its tool inside the test body.
    std::function<DorvikLlmTool()> tool;
    std::string callName;
    // The arguments as the model writes them: JSON text that has not been parsed or checked yet.
    std::string args;
    DorvikLlmToolCallStatus status;
    std::string preview;
    // The expected answer to the model, without the call id. Empty means that only its beginning
    // is compared, for a message whose full wording is not fixed here.
    std::string text;
};

class AgentLoopOutcomeTest : public AgentLoopTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

// Each case runs one call and then a closing reply. Reaching "terminal:stop" shows that a failed
// call does not end the run: its failure is handed to the model as an ordinary result.
TEST_P(AgentLoopOutcomeTest, EveryOutcomeOfACallGivesItsStatusPreviewAndText)
{
    const OutcomeCase& c = GetParam();
    m_conversation->addTools({c.tool()});
    m_provider->steps.push_back(answer(replyOf("", {{"c1", c.callName, c.args}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(runToEnd().conversation->stopReason, "terminal:stop");
    // No user message was added, so the first message is the reply that holds the call.
    const ToolCallPtr call = m_conversation->messages[0]->toolCalls().at(0);
    EXPECT_EQ(call->status, c.status);
    EXPECT_EQ(call->preview, c.preview);
    // Set for failed calls as well, not only for successful ones.
    EXPECT_TRUE(call->finishedAt.has_value());
    const std::vector<std::string> results = resultsOf(*m_conversation);
    ASSERT_EQ(results.size(), 1u);
    // rfind with position 0 matches only at the start of the text, so comparing it with 0 is a
    // prefix check.
    if (c.text.empty())
        EXPECT_EQ(results[0].rfind("c1: Tool call failed: arguments.name", 0), 0u) << results[0];
    else
        EXPECT_EQ(results[0], "c1: " + c.text);
}

// The preview and the text to the model differ on purpose. For an unknown tool the preview writes
// "look up thing" with blanks, while the model gets its own spelling back. For an unexpected
// exception neither contains "disk full".
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AgentLoopOutcomeTest,
    ::testing::Values(
        OutcomeCase{"noTool", [] { return toolNamed("ping"); }, "look_up_thing", "{}", DorvikLlmToolCallStatus::fail,
                    "Tool \"look up thing\" not available", "Tool not found: look_up_thing"},
        OutcomeCase{"invalidArguments", [] { return toolNamed("add", withName()); }, "add", R"({"name":5})",
                    DorvikLlmToolCallStatus::fail, "Invalid input",
                    "Tool call failed: arguments.name: expected text value, got integer"},
        OutcomeCase{"checkedParametersOverParameters",
                    [] {
                        // Under parameters alone "Bob" is a valid name. The pattern ^A refuses it,
                        // so the failure shows that checkedParameters is the set that decides when
                        // both are given.
                        DorvikLlmTool::Options options = withName(false);
                        options.checkedParameters = DorvikLlmTool::Properties{
                            {"name", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withPattern("^A"))}};
                        return toolNamed("add", options);
                    },
                    "add", R"({"name":"Bob"})", DorvikLlmToolCallStatus::fail, "Invalid input", ""},
        OutcomeCase{"handlerValidation",
                    [] { return toolNamed("add", {}, throwing(ToolValidationException({"`a` is wrong", "`b` is missing"}))); },
                    "add", "{}", DorvikLlmToolCallStatus::fail, "Invalid input",
                    "Tool call failed: `a` is wrong; `b` is missing"},
        OutcomeCase{"handlerError", [] { return toolNamed("add", {}, throwing(ToolErrorException("No such record."))); },
                    "add", "{}", DorvikLlmToolCallStatus::fail, "Tool error", "Tool call failed: No such record."},
        OutcomeCase{"handlerThrowsAnythingElse", [] { return toolNamed("add", {}, throwing(std::runtime_error("disk full"))); },
                    "add", "{}", DorvikLlmToolCallStatus::fail, "Something went wrong", "Something went wrong"},
        OutcomeCase{"repairedArguments",
                    [] {
                        // The model sends "title" where "name" is wanted. Unknown arguments are
                        // refused and "title" is not among checkedParameters, so the call can
                        // succeed only if the repair runs before the check.
                        DorvikLlmTool::Options options = withName();
                        options.repairArguments = [](const std::optional<Json>& arguments, const DorvikLlmTool::NoteFix& note) {
                            // Each note is passed on to the model in front of the tool's own
                            // answer, so that it can send the right form next time.
                            note("`title` is `name`");
                            Json fixed = *arguments;
                            // The value is copied before the old key is erased; the other way
                            // round it would be lost.
                            fixed["name"] = fixed["title"];
                            fixed.erase("title");
                            return std::optional<Json>(fixed);
                        };
                        options.ignoreUnknownArguments = false;
                        options.checkedParameters = DorvikLlmTool::Properties{
                            {"name", JsonSchema(JsonParameterType::String, JsonSchema::Fields().withRequired())}};
                        // These parameters list both keys, so the check has to use the stricter
                        // set above for the repair to matter.
                        options.parameters = DorvikLlmTool::Properties{
                            {"name", JsonSchema(JsonParameterType::String)}, {"title", JsonSchema(JsonParameterType::String)}};
                        return toolNamed("add", options, {}, "Added.");
                    },
                    "add", R"({"title":"Ann"})", DorvikLlmToolCallStatus::success, "Add",
                    "Fixed for you: `title` is `name`. Send it this way next time.\nAdded."}),
    [](const auto& info) { return std::string(info.param.name); });

// The model learns only that something went wrong, while the log gets the tool's name and the
// reason for a maintainer. A ToolErrorException is an expected answer of the tool, so it is not
// logged.
TEST_F(AgentLoopTest, AnUnexpectedToolErrorIsLoggedWithTheToolsNameAndNotItsArgumentsAnExpectedOneIsNot)
{
    ::pellum::test::LogCapture log;
    m_conversation->addTools({toolNamed("add", withName(), throwing(std::runtime_error("disk full"))),
                              toolNamed("find", withName(), throwing(ToolErrorException("No such record.")))});
    m_provider->steps.push_back(answer(replyOf(
        "", {{"c1", "add", R"({"name":"Anna at Harbour Lane 4"})"}, {"c2", "find", R"({"name":"Anna"})"}},
        FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    runToEnd();
    EXPECT_EQ(resultsOf(*m_conversation), (std::vector<std::string>{"c1: Something went wrong", "c2: Tool call failed: No such record."}));
    // Exactly one line is expected, so the failure is not logged a second time further up.
    EXPECT_EQ(log.countIn(QStringLiteral("services.dorvik.inference"),
                          QStringLiteral("AgentLoop: tool add failed unexpectedly while it ran - disk full")),
              1);
    EXPECT_EQ(log.countIn(QStringLiteral("services.dorvik.inference"), QStringLiteral("AgentLoop: tool find")), 0);
    // Searches the whole captured log and not just the loop's own lines, because the arguments may
    // hold personal data.
    EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Harbour Lane")));
}

struct ResolutionCase
{
    std::string callName;
    std::vector<std::string> names;
    // Empty when no tool fits or when more than one does.
    std::optional<std::string> expected;
};

class ToolResolutionTest : public ::testing::TestWithParam<ResolutionCase>
{
};

TEST_P(ToolResolutionTest, ExactThenContainedThenMostSimilar)
{
    EXPECT_EQ(AgentToolPass::resolveToolName(GetParam().callName, GetParam().names), GetParam().expected);
}

// An exact name wins even if a longer one contains it. "draft_record" is contained in one name
// only and takes it; "search" is contained in two and is left unresolved. The long name differs in
// one letter of 36 and is similar enough, while "find_recrods", with two of its 12 letters
// swapped, is not.
INSTANTIATE_TEST_SUITE_P(
    Names, ToolResolutionTest,
    ::testing::Values(ResolutionCase{"report", {"report_all", "report"}, "report"},
                      ResolutionCase{"draft_record", {"find_records", "draft_records"}, "draft_records"},
                      ResolutionCase{"search", {"search_records", "search_locations"}, std::nullopt},
                      ResolutionCase{"search_records_of_the_collection_now", {"report", "search_records_of_the_collection_new"},
                                     "search_records_of_the_collection_new"},
                      ResolutionCase{"find_recrods", {"find_records"}, std::nullopt},
                      ResolutionCase{"lookup", {"report"}, std::nullopt}));

TEST_F(AgentLoopTest, AMisspeltCallTakesTheResolvedNameAndAnAmbiguousOneIsNotFound)
{
    m_conversation->addTools({toolNamed("draft_records"), toolNamed("search_records"), toolNamed("search_locations")});
    m_provider->steps.push_back(answer(replyOf("", {{"c1", "draft_record"}, {"c2", "search"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    runToEnd();
    const ToolCallList calls = m_conversation->messages[0]->toolCalls();
    // The call itself is renamed, so the history shows the tool that ran and not the misspelt
    // name.
    EXPECT_EQ(calls[0]->name, "draft_records");
    EXPECT_EQ(calls[0]->status, DorvikLlmToolCallStatus::success);
    // An unresolved call keeps the model's own spelling in its answer.
    EXPECT_EQ(resultsOf(*m_conversation), (std::vector<std::string>{"c1: ok", "c2: Tool not found: search"}));
}

TEST_F(AgentLoopTest, CallsRunTogetherAndTheirResultsKeepTheModelsOrderWhenTheyFinishInReverse)
{
    // The test holds the completers and so decides in which order the handlers finish.
    std::vector<std::shared_ptr<Completer<ToolAnswer>>> pending;
    const DorvikLlmTool::Handler slow = [&pending](const std::string& id, const std::optional<Json>&,
                                                   const ToolPreviewCallback&, const std::shared_ptr<DorvikLlmConversation>&) {
        auto done = std::make_shared<Completer<ToolAnswer>>();
        // Entries are added as the handlers start, so index 0 belongs to call a, 1 to b and 2 to
        // c.
        pending.push_back(done);
        (void)id;
        return done->future();
    };
    m_conversation->addTools({toolNamed("slow", {}, slow)});
    m_provider->steps.push_back(answer(replyOf("", {{"a", "slow"}, {"b", "slow"}, {"c", "slow"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    Future<AgentRunResult> run = start();
    // None of the handlers finishes by itself. If the loop waited for one call before starting the
    // next, this would never reach three.
    waitFor([&] { return pending.size() == 3; });
    // Stops the test here if the wait gave up, since the indices below would otherwise be out of
    // range.
    ASSERT_EQ(pending.size(), 3u) << "all three handlers started before any finished";
    pending[2]->complete(ToolAnswer{"third", {}});
    ::pellum::test::settle();
    pending[1]->complete(ToolAnswer{"second", {}});
    ::pellum::test::settle();
    // Two of the three are done by now, yet their results are held back. Appending them as they
    // finish would put c before b and a.
    EXPECT_TRUE(resultsOf(*m_conversation).empty()) << "nothing is appended before the flush";
    // The first call is the last one open; its answer releases all three results together, in the
    // model's order.
    pending[0]->complete(ToolAnswer{"first", {}});
    EXPECT_EQ(finish(run).conversation->stopReason, "terminal:stop");
    EXPECT_EQ(resultsOf(*m_conversation), (std::vector<std::string>{"a: first", "b: second", "c: third"}));
}

// Follows one preview line shared by several running calls: when one finishes, the line must not
// stay on it but go back to the newest call still at work.
TEST_F(AgentLoopTest, PreviewsGoToTheConversationsSinkAndTheNewestRunningCallsIsShownAgainWhenAnotherFinishes)
{
    std::vector<std::pair<std::string, std::optional<std::string>>> shown;
    m_conversation->onToolPreview = [&shown](const std::string& text, const std::optional<std::string>& key) {
        shown.emplace_back(text, key);
    };
    // Keyed by call id, so that the calls can be finished out of order by name.
    std::map<std::string, std::shared_ptr<Completer<ToolAnswer>>> pending;
    const DorvikLlmTool::Handler working = [&pending](const std::string& id, const std::optional<Json>&,
                                                      const ToolPreviewCallback& preview,
                                                      const std::shared_ptr<DorvikLlmConversation>&) {
        preview("working on " + id, "varnel.progress.working");
        auto done = std::make_shared<Completer<ToolAnswer>>();
        pending[id] = done;
        return done->future();
    };
    m_conversation->addTools({toolNamed("work", {}, working)});
    m_provider->steps.push_back(answer(replyOf("", {{"a", "work"}, {"b", "work"}, {"c", "work"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    Future<AgentRunResult> run = start();
    waitFor([&] { return pending.size() == 3; });
    // Taken once all handlers are running, so that only updates caused by the finishing calls
    // count below.
    const int updatesBefore = m_updates;
    // With b done, a and c are still running and c is the newer, so its text is shown again. When
    // c is done only a is left. When a is done there is nothing to go back to, and the list ends
    // at five entries.
    pending["b"]->complete(ToolAnswer{"b done", {}});
    ::pellum::test::settle();
    pending["c"]->complete(ToolAnswer{"c done", {}});
    ::pellum::test::settle();
    pending["a"]->complete(ToolAnswer{"a done", {}});
    finish(run);
    using Shown = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // The first three entries come straight from the handlers with their key; the two that are
    // shown again carry the text alone.
    EXPECT_EQ(shown, (Shown{{"working on a", "varnel.progress.working"},
                            {"working on b", "varnel.progress.working"},
                            {"working on c", "varnel.progress.working"},
                            {"working on c", std::nullopt},
                            {"working on a", std::nullopt}}));
    EXPECT_GT(m_updates, updatesBefore);
}

// The first call sends an empty object, which the handler sees as no arguments. The second sends
// the object for "filter" as a quoted string, which is decoded because the schema declares an
// object there.
TEST_F(AgentLoopTest, EmptyArgumentsReachTheHandlerAbsentAndArgumentsWrittenAsTextAreDecoded)
{
    std::vector<std::optional<Json>> seen;
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"filter", JsonSchema(JsonParameterType::Object,
                              JsonSchema::Fields().withProperties({{"a", JsonSchema(JsonParameterType::Integer)}}))}};
    m_conversation->addTools({toolNamed("find", options, recordingHandler(seen))});
    m_provider->steps.push_back(answer(
        replyOf("", {{"c1", "find", "{}"}, {"c2", "find", R"({"filter":"{\"a\":1}"})"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    runToEnd();
    // Guards the two index accesses below and shows that both calls passed the check.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].has_value());
    ASSERT_TRUE(seen[1].has_value());
    EXPECT_EQ((*seen[1])["filter"]["a"], 1);
}

// Both tools have the same parameters and get the same arguments, so the flag alone makes the
// difference. The strict tool leaves the flag at its default, which refuses the extra key.
TEST_F(AgentLoopTest, AnUndeclaredKeyIsDroppedWithIgnoreUnknownArgumentsAndFailsValidationWithout)
{
    std::vector<std::optional<Json>> lenient;
    std::vector<std::optional<Json>> strict;
    DorvikLlmTool::Options ignoring = withName(false);
    ignoring.ignoreUnknownArguments = true;
    m_conversation->addTools(
        {toolNamed("lenient", ignoring, recordingHandler(lenient)), toolNamed("strict", withName(false), recordingHandler(strict))});
    const std::string args = R"({"name":"Ann","colour":"red"})";
    m_provider->steps.push_back(
        answer(replyOf("", {{"c1", "lenient", args}, {"c2", "strict", args}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    runToEnd();
    ASSERT_EQ(lenient.size(), 1u);
    // The declared key comes through unchanged; only "colour" is taken out.
    EXPECT_EQ(lenient[0], Json({{"name", "Ann"}}));
    // The handler is never reached, because the check runs before it.
    EXPECT_TRUE(strict.empty());
    const std::vector<std::string> results = resultsOf(*m_conversation);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], "c1: ok");
    // The start of the message and the name of the key are checked separately, which leaves the
    // wording in between open.
    EXPECT_EQ(results[1].rfind("c2: Tool call failed: arguments", 0), 0u) << results[1];
    EXPECT_NE(results[1].find("colour"), std::string::npos) << results[1];
}

// A tool with these options ends the run once it has been called. The hold text is the answer the
// model gets when the call is put off; without one, such a call is not held.
DorvikLlmTool::Options stopsAfterCall(std::optional<std::string> hold = std::nullopt)
{
    DorvikLlmTool::Options options;
    options.stopAfterCall = true;
    options.holdUntilRead = std::move(hold);
    return options;
}

// The model wanted to finish, but an earlier call of the same reply failed. The finishing call is
// taken out of the message, so the run goes on and the model can react to the failure.
TEST_F(AgentLoopTest, AFailedCallBeforeAStopAfterCallToolRemovesThatCallWithItsPartAndCarrierAndGoesOn)
{
    m_conversation->addTools({toolNamed("finish", stopsAfterCall())});
    DorvikLlmMessage::AssistantParts parts;
    parts.id = "reply-1";
    parts.content = "Wrapping up.";
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{
        std::make_shared<DorvikLlmToolCall>("a", "missing_tool", "{}"), std::make_shared<DorvikLlmToolCall>("r", "finish", "{}")});
    // The signature sits on the call that is removed. If it stayed, the message would refer to a
    // call it no longer has.
    parts.toolCallSignatures["r"] = ReasoningMetadata{"sig-r", std::nullopt};
    m_provider->steps.push_back(answer(StepResult(DorvikLlmMessage::assistant(std::move(parts)), FinishReason::toolCalls, {})));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(runToEnd().conversation->stopReason, "terminal:stop");
    const MessagePtr message = m_conversation->messages[0];
    ASSERT_EQ(message->toolCalls().size(), 1u);
    EXPECT_EQ(message->toolCalls()[0]->id, "a");
    // The text and call a are left; a third part would be call r or the carrier of its signature.
    ASSERT_EQ(message->parts().size(), 2u) << message->toString();
    EXPECT_EQ(message->parts()[0]->kind(), MessagePartKind::Text);
    EXPECT_EQ(partAs<ToolCallPart>(message->parts()[1])->id(), "a");
    // Call r has no result either, so calls and results still match one to one.
    EXPECT_EQ(resultsOf(*m_conversation), std::vector<std::string>{"a: Tool not found: missing_tool"});
}

// The first reply drafts and reports at once, before the model can have read the draft's result.
// The report is held, both calls are answered, and the run goes on. The second reply reports
// alone, so that call runs and ends the run.
TEST_F(AgentLoopTest, AHeldReportAfterADraftWhoseResultNeedsReadingAppendsBothAndDoesNotStop)
{
    DorvikLlmTool::Options drafting;
    // The payload is whatever the tool's handler put into its answer, so the types must agree:
    // any_cast throws if it is not exactly a bool.
    drafting.needsReading = [](const std::any& payload) { return std::any_cast<bool>(payload); };
    const DorvikLlmTool::Handler drafts = [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                             const std::shared_ptr<DorvikLlmConversation>&) {
        // The second member is the payload given to needsReading; true asks for the text to be
        // read first.
        return Future<ToolAnswer>::ready(ToolAnswer{"#1 drafted", true});
    };
    int reports = 0;
    const DorvikLlmTool::Handler report = [&reports](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                                     const std::shared_ptr<DorvikLlmConversation>&) {
        ++reports;
        return Future<ToolAnswer>::ready(ToolAnswer{"reported", {}});
    };
    const std::string hold = "Read the draft results first, then report again.";
    m_conversation->addTools({toolNamed("draft_records", drafting, drafts), toolNamed("report", stopsAfterCall(hold), report)});
    m_provider->steps.push_back(
        answer(replyOf("", {{"d", "draft_records"}, {"r", "report"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("", {{"r2", "report"}}, FinishReason::toolCalls)));
    EXPECT_EQ(runToEnd().conversation->stopReason, "stop_after_call");
    EXPECT_EQ(reports, 1) << "only the second report ran";
    // The held call gets the hold text as its result, so it is not left without an answer.
    EXPECT_EQ(resultsOf(*m_conversation), (std::vector<std::string>{"d: #1 drafted", "r: " + hold, "r2: reported"}));
    const ToolCallPtr held = m_conversation->messages[0]->toolCalls()[1];
    // A held call counts as failed, not as cancelled, though its handler never ran.
    EXPECT_EQ(held->status, DorvikLlmToolCallStatus::fail);
    EXPECT_EQ(held->preview, "Held until the results are read");
}

// The report comes first in the message here and is still held, so the loop has to know the
// outcome of the other calls before it runs a report. The results keep the model's order all the
// same.
TEST_F(AgentLoopTest, AReportIsHeldWhenALaterCallOfTheMessageNeedsReading)
{
    DorvikLlmTool::Options drafting;
    // Ignores the payload, as the tool uses the fixture's default handler.
    drafting.needsReading = [](const std::any&) { return true; };
    m_conversation->addTools({toolNamed("draft_records", drafting), toolNamed("report", stopsAfterCall("Held."))});
    m_provider->steps.push_back(answer(replyOf("", {{"r", "report"}, {"d", "draft_records"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(runToEnd().conversation->stopReason, "terminal:stop");
    EXPECT_EQ(resultsOf(*m_conversation), (std::vector<std::string>{"r: Held.", "d: ok"}));
}

// The handler only marks the conversation; the loop looks at the mark after the step, so the
// call's answer is still recorded. The mark is cleared by the end, and a later run does not start
// out waiting.
TEST_F(AgentLoopTest, AWaitOnUserEndsTheRunAfterItsStep)
{
    const DorvikLlmTool::Handler ask = [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                          const std::shared_ptr<DorvikLlmConversation>& conversation) {
        conversation->waitOnUser();
        return Future<ToolAnswer>::ready(ToolAnswer{"Asked.", {}});
    };
    m_conversation->addTools({toolNamed("ask_user", {}, ask)});
    // No second reply is queued: the run has to end without asking the model again.
    m_provider->steps.push_back(answer(replyOf("", {{"q", "ask_user"}}, FinishReason::toolCalls)));
    EXPECT_EQ(runToEnd().conversation->stopReason, "awaiting_user");
    EXPECT_FALSE(m_conversation->isWaitingOnUser());
}

// Handlers are started in the model's order, so the stop raised inside call a is in place before b
// would start. Call b still gets a result, which leaves no call in the history unanswered.
TEST_F(AgentLoopTest, CallsNotStartedWhenTheUserStopsAreAnsweredNotRun)
{
    const DorvikLlmTool::Handler stopping = [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                               const std::shared_ptr<DorvikLlmConversation>& conversation) {
        Future<void> stopped = conversation->stopGeneration();
        return Future<ToolAnswer>::ready(ToolAnswer{"stopped", {}});
    };
    m_conversation->addTools({toolNamed("stop_now", {}, stopping), toolNamed("ping")});
    m_provider->steps.push_back(answer(replyOf("", {{"a", "stop_now"}, {"b", "ping"}}, FinishReason::toolCalls)));
    EXPECT_EQ(runToEnd().conversation->stopReason, "cancelled");
    EXPECT_EQ(resultsOf(*m_conversation),
              (std::vector<std::string>{"a: stopped", "b: Not run: the user stopped the turn before this call started."}));
    const ToolCallPtr notRun = m_conversation->messages[0]->toolCalls()[1];
    // Marked as cancelled and not as failed: the tool itself did nothing wrong.
    EXPECT_EQ(notRun->status, DorvikLlmToolCallStatus::cancelled);
    EXPECT_EQ(notRun->preview, "Aborted");
    // The answers are recorded but not sent: a stopped turn makes no further model call.
    EXPECT_EQ(m_provider->seen.size(), 1u);
}

// Work done inside a handler can nest under the call's span, because the handler sees the span id
// that is recorded when the call finishes. The messages, arguments and result carry personal
// details on purpose, and none of them may show up in an event.
TEST_F(AgentLoopTest, HandlersRunInTheirCallsScopeAndEachFinishedCallIsASpanWithoutItsText)
{
    std::vector<AiScopeValues> scopes;
    const DorvikLlmTool::Handler scoped = [&scopes](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                                                    const std::shared_ptr<DorvikLlmConversation>&) {
        // Read while the handler runs, since the scope belongs to the call and not to the test
        // around it.
        scopes.push_back(currentAiScope());
        return Future<ToolAnswer>::ready(ToolAnswer{"Secret result about Maria", {}});
    };
    m_conversation->addTools({toolNamed("find", withName(false), scoped)});
    m_conversation->addMessage(DorvikLlmMessage::user("Find Maria Lopez, +34 612 345 678"));
    m_provider->steps.push_back(answer(replyOf("", {{"c1", "find", R"({"name":"Maria Lopez"})"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Maria is in the list.")));
    runToEnd();
    ASSERT_EQ(scopes.size(), 1u);
    const std::vector<Json> spans = m_analytics->eventsNamed("$ai_span");
    ASSERT_EQ(spans.size(), 1u);
    // The id was already fixed when the handler started, before the span itself was sent.
    EXPECT_EQ(scopes[0].aiParentSpanId, spans[0]["$ai_span_id"].get<std::string>());
    EXPECT_EQ(scopes[0].aiParentName, "find");
    EXPECT_EQ(scopes[0].aiParentTraceId, m_conversation->traceId);
    EXPECT_EQ(spans[0]["$ai_span_name"], "find");
    EXPECT_EQ(spans[0]["$ai_trace_id"], *m_conversation->traceId);
    EXPECT_EQ(spans[0]["$ai_parent_id"], m_provider->seen[0].spanId.value()) << "the step's span is the parent";
    EXPECT_EQ(spans[0]["argument_count"], 1);
    // Only the length of the result is sent, here 25 characters, never the result.
    EXPECT_EQ(spans[0]["result_length"], std::string("Secret result about Maria").size());
    EXPECT_EQ(spans[0]["$ai_is_error"], false);
    const std::vector<Json> traces = m_analytics->eventsNamed("$ai_trace");
    ASSERT_EQ(traces.size(), 1u);
    // Counts the user's message that was there before the run. The three added ones are the reply
    // with the call, its result and the closing reply.
    EXPECT_EQ(traces[0]["message_count"], 1);
    EXPECT_EQ(traces[0]["added_message_count"], 3);
    EXPECT_EQ(traces[0]["$ai_is_error"], false);
    // Goes through every recorded event, whatever its name, so an event added later is covered as
    // well.
    for (const auto& [event, properties] : m_analytics->events) {
        const std::string sent = properties.dump();
        // Short fragments are searched for, so that a text that was cut or reformatted on the way
        // is still found.
        for (const char* text : {"Maria", "Lopez", "+34 612", "Secret"})
            EXPECT_EQ(sent.find(text), std::string::npos) << event << " carries message text: " << sent;
    }
}

// "pong" is neither "ping" nor contained in it, and the two are not similar enough to be resolved.
// The span then names the kind of failure by a fixed word and not by the message.
TEST_F(AgentLoopTest, AFailedCallsSpanCarriesTheKindOfFailure)
{
    m_conversation->addTools({toolNamed("ping")});
    m_provider->steps.push_back(answer(replyOf("", {{"c1", "pong"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    runToEnd();
    const std::vector<Json> spans = m_analytics->eventsNamed("$ai_span");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0]["$ai_is_error"], true);
    EXPECT_EQ(spans[0]["$ai_error"], "tool_not_found");
}

// A run started from within a tool belongs to the trace of the outer conversation. It takes over
// that trace id and leaves the closing trace event to the outer run, so one turn is not counted
// twice.
TEST_F(AgentLoopTest, ARunInsideAnotherTraceRecordsNoTraceOfItsOwn)
{
    auto parent = DorvikLlmConversation::withSystemPrompt("parent");
    startAiTrace(*parent);
    m_provider->steps.push_back(answer(replyOf("Done.")));
    // start() has to be called inside the lambda: the run picks up the parent's trace from the
    // scope that is active when it begins.
    Future<AgentRunResult> child = runForAiTurn(*parent, [this] { return start(); }, "span-1", "search_records");
    EXPECT_EQ(finish(child).conversation->traceId, parent->traceId);
    EXPECT_FALSE(m_conversation->isRootTrace);
    EXPECT_TRUE(m_analytics->eventsNamed("$ai_trace").empty());
}

// Repeating the same words while working through tool calls may be real progress, so a similar
// reply counts as looping only when it calls nothing. The third reply here already has two like
// it, but its call lets the run go on; the fourth has none and ends it.
TEST_F(AgentLoopTest, ThreeSimilarRepliesEndLoopingOnlyWhenTheThirdCallsNoTool)
{
    m_conversation->addTools({toolNamed("ping")});
    const std::string text = "I will check the records for the customer again now.";
    m_provider->steps.push_back(answer(replyOf(text, {{"c1", "ping"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf(text, {{"c2", "ping"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf(text, {{"c3", "ping"}}, FinishReason::toolCalls)));
    // The added colon makes this reply similar but not equal, so an exact comparison would miss
    // it.
    m_provider->steps.push_back(answer(replyOf(text + ":")));
    EXPECT_EQ(runToEnd().conversation->stopReason, "looping");
    EXPECT_EQ(m_provider->seen.size(), 4u) << "three similar replies with calls went on";

    // A new conversation, because the four replies above would otherwise count towards the next
    // run.
    auto fresh = DorvikLlmConversation::withSystemPrompt("");
    m_conversation = fresh;
    m_provider->steps.push_back(answer(replyOf(text, {{"c1", "ping"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(answer(replyOf(text)));
    m_conversation->addTools({toolNamed("ping")});
    EXPECT_EQ(runToEnd().conversation->stopReason, "terminal:stop") << "two similar replies never count";
}

// Each piece is followed by a blank and the end is trimmed, so "Think. Say. find:{...}" has no
// blank left over. A message without any piece gives an empty text.
TEST(AgentLoopFingerprint, ReasoningTextAndCallsEachFollowedByABlankThenTrimmed)
{
    DorvikLlmMessage::AssistantParts parts;
    parts.reasoning = "Think.";
    parts.content = "Say.";
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{std::make_shared<DorvikLlmToolCall>("a", "find", R"({"q":1})")});
    EXPECT_EQ(AgentLoop::fingerprintOf(*DorvikLlmMessage::assistant(std::move(parts))), R"(Think. Say. find:{"q":1})");
    EXPECT_EQ(AgentLoop::fingerprintOf(*DorvikLlmMessage::assistant({})), "");
}

// Comparing texts of this length takes time, so the work leaves the calling thread. The result
// must not depend on which way it was computed.
TEST(AgentLoopRepetition, LongRepliesAreComparedOffTheUiThreadWithTheSameAnswer)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    std::string text;
    // Grows until the text has at least 20,000 characters; the numbers repeat after 50 rounds.
    for (int i = 0; text.size() < 20'000; ++i)
        text += "checking record " + std::to_string(i % 50) + " again ";
    // The three endings differ, so the replies are alike but not equal and the comparison cannot
    // settle them by a plain equality check.
    for (const char* ending : {"", " once more", " and again"}) {
        DorvikLlmMessage::AssistantParts parts;
        parts.content = text + ending;
        conversation->messages.push_back(DorvikLlmMessage::assistant(std::move(parts)));
    }
    Future<bool> repeating = AgentLoop::detectRepetition(*conversation);
    // Checked right after the call: a comparison made on the spot would have returned a future
    // that is already ready.
    EXPECT_FALSE(repeating.isReady()) << "the comparison went to a worker";
    EXPECT_TRUE(::pellum::test::await(repeating));
    EXPECT_TRUE(AgentLoop::isRepeating(*conversation));
    // Two replies are left, one below the number needed, however alike they are.
    conversation->messages.pop_back();
    EXPECT_TRUE(::pellum::test::await(AgentLoop::detectRepetition(*conversation)) == false) << "two replies never count";
}

} // namespace agent_loop_tools_test
} // namespace pellum::dorvik::test
