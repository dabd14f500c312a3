/*
 * Runs the agent loop against a provider that replays scripted steps and checks how each run ends:
 * its stop reason, the messages it keeps, the usage it records and the errors it lets through. A
 * test queues steps on m_provider, starts a run through the fixture, then reads m_conversation,
 * m_provider->seen and the result. Model calls take the steps in order, so a retry or a second ask
 * needs a step of its own in the queue. The tests at the end leave the loop aside and check how
 * analytics values are cut and errors are named.
 */
#include "tests/services/dorvik/AgentLoopFixtures.h"

#include "core/async/Async.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace agent_loop_test {

using utils::JsonParameterType;
using utils::JsonSchema;

std::string stopOf(const AgentRunResult& result)
{
    return result.conversation->stopReason.value_or("<none>");
}

//! A conversation that calls a tool at every step.
void scriptEndlessCalls(ScriptedProvider& provider, int steps)
{
    // The ids run c0, c1 and so on, so no two calls of a run share one. The loop has to end by its
    // budget, since no reply here finishes by itself.
    for (int i = 0; i < steps; ++i)
        provider.steps.push_back(answer(replyOf("", {{"c" + std::to_string(i), "ping"}}, FinishReason::toolCalls)));
}

struct BudgetCase
{
    // An empty value leaves the conversation without a limit of its own, so that only the loop's
    // limit applies.
    std::optional<int> conversationMaxSteps;
    // Serves as the length of the script, the number of model calls and the number of usage
    // entries.
    std::size_t expectedCalls;
};

class AgentLoopBudgetTest : public AgentLoopTest, public ::testing::WithParamInterface<BudgetCase>
{
};

// Every scripted reply asks for another tool call, so only the budget can end the run. The budget
// counts model calls, and a budget of 0 ends with "max_steps" before the first one.
TEST_P(AgentLoopBudgetTest, TheBudgetIsTheSmallerOfTheConversationsAndTheLoopsAndEndsWithMaxSteps)
{
    m_conversation->maxSteps = GetParam().conversationMaxSteps;
    m_conversation->addTools({toolNamed("ping")});
    // Just as many replies are queued as the budget allows; a loop that asked once more would have
    // no scripted reply left.
    scriptEndlessCalls(*m_provider, static_cast<int>(GetParam().expectedCalls));
    const AgentRunResult result = runToEnd();
    EXPECT_EQ(stopOf(result), "max_steps");
    EXPECT_EQ(m_provider->seen.size(), GetParam().expectedCalls);
    EXPECT_EQ(result.usage.size(), GetParam().expectedCalls);
}

// The loop's own limit shows as 25: a conversation limit of 3 is below it and holds, 40 is cut to
// 25, and no limit gives 25 as well.
INSTANTIATE_TEST_SUITE_P(Budgets, AgentLoopBudgetTest,
                         ::testing::Values(BudgetCase{0, 0}, BudgetCase{3, 3}, BudgetCase{40, 25}, BudgetCase{std::nullopt, 25}));

TEST_F(AgentLoopTest, AReplyWithoutCallsEndsTerminalWithItsFinishReasonAndOneUsagePerStep)
{
    m_conversation->addMessage(DorvikLlmMessage::user("Hi"));
    m_provider->steps.push_back(answer(replyOf("Hello.", {}, FinishReason::stop, 40)));
    const AgentRunResult result = runToEnd();
    EXPECT_EQ(stopOf(result), "terminal:stop");
    ASSERT_EQ(result.usage.size(), 1u);
    EXPECT_EQ(result.usage[0].inputTokens, 40);
    // The conversation keeps the counts of the latest reply, here the 40 input tokens scripted
    // above.
    EXPECT_EQ(m_conversation->lastInputTokens, 40);
    EXPECT_EQ(m_conversation->lastOutputTokens, 2);
    ASSERT_EQ(m_conversation->messages.size(), 2u);
    EXPECT_EQ(m_conversation->messages[1]->content(), "Hello.");
    // The reply is stamped with the trace id of its conversation, which ties the message to the
    // run's telemetry.
    EXPECT_EQ(m_conversation->messages[1]->traceId, m_conversation->traceId);
    EXPECT_GT(m_updates, 0);
}

TEST_F(AgentLoopTest, ACancelBeforeTheRunEndsItWithoutAModelCall)
{
    // The future is held but not awaited; settle() lets the stop take effect before the run
    // starts.
    Future<void> stopped = m_conversation->stopGeneration();
    ::pellum::test::settle();
    const AgentRunResult result = runToEnd();
    EXPECT_EQ(stopOf(result), "cancelled");
    EXPECT_TRUE(m_provider->seen.empty());
}

//! The user stops the turn while the reply streams: the provider still hands the reply back.
ScriptedProvider::Step answerAfterStop(StepResult result)
{
    // The result is captured by value, because the step runs after this function has returned.
    return [result](const ConversationPtr& conversation, const LlmProvider::CallOptions& options) {
        // The draft has to come before the stop: the conversation then already holds a partial
        // message when it is cancelled, which the loop must reduce or remove.
        Future<StepResult> drafted = answerAfterDraft(result)(conversation, options);
        Future<void> stopped = conversation->stopGeneration();
        return drafted;
    };
}

// The call is never answered once the turn is stopped, so keeping it would leave a call without a
// result in the history. Its signature belongs to the call and goes with it.
TEST_F(AgentLoopTest, AReplyAfterTheStopKeepsOnlyItsTextWithoutCallsOrSignatureCarriers)
{
    m_conversation->addTools({toolNamed("find")});
    DorvikLlmMessage::AssistantParts parts;
    parts.id = "reply-1";
    parts.content = "Looking it up";
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{std::make_shared<DorvikLlmToolCall>("c1", "find", "{}")});
    // Signatures are keyed by call id, so this one has no meaning once call c1 is gone.
    parts.toolCallSignatures["c1"] = ReasoningMetadata{"sig", std::nullopt};
    const StepResult reply(DorvikLlmMessage::assistant(std::move(parts)), FinishReason::toolCalls, {});
    m_provider->steps.push_back(answerAfterStop(reply));
    const AgentRunResult result = runToEnd();
    EXPECT_EQ(stopOf(result), "cancelled");
    ASSERT_EQ(m_conversation->messages.size(), 1u);
    const MessagePtr kept = m_conversation->messages.front();
    EXPECT_EQ(kept->content(), "Looking it up");
    EXPECT_TRUE(kept->toolCalls().empty());
    // Checked apart from toolCalls(), since a part that only carries a signature could stay behind
    // even when the list of calls is empty.
    ASSERT_EQ(kept->parts().size(), 1u) << kept->toString();
    EXPECT_EQ(kept->parts()[0]->kind(), MessagePartKind::Text);
    // The reply did arrive, so its usage is counted although the turn was cancelled.
    EXPECT_EQ(result.usage.size(), 1u);
}

TEST_F(AgentLoopTest, ABlankReplyAfterTheStopOrAProviderThrowingOnTheStopLeavesNothing)
{
    // Two spaces count as blank text. With the call dropped as well, nothing of the reply is worth
    // a message.
    m_provider->steps.push_back(answerAfterStop(replyOf("  ", {{"c1", "find"}}, FinishReason::toolCalls)));
    EXPECT_EQ(stopOf(runToEnd()), "cancelled");
    EXPECT_TRUE(m_conversation->messages.empty());

    // The same conversation was stopped above; a new run is begun on it so that the second stop is
    // the one being tested.
    m_conversation->beginRun();
    m_provider->steps.push_back([](const ConversationPtr& conversation, const LlmProvider::CallOptions& options) {
        Future<StepResult> drafted = answerAfterDraft(replyOf("x"))(conversation, options);
        Future<void> stopped = conversation->stopGeneration();
        // Here the provider fails on the stop instead of answering. The run still ends as
        // "cancelled" rather than throwing, and the draft "x" is removed.
        return Future<StepResult>::failed(std::make_exception_ptr(RequestCancelledException()));
    });
    EXPECT_EQ(stopOf(runToEnd()), "cancelled");
    EXPECT_TRUE(m_conversation->messages.empty());
}

// The script gives 412, then a tool call, then 412 again. The first failure refreshes the routing
// and repeats the step; the second finds the one refresh spent and is thrown.
TEST_F(AgentLoopTest, AnOutdatedRoutingIsRefreshedOnceARepeatIsUncountedAndASecondIsThrown)
{
    int refreshes = 0;
    m_provider->refreshRouting = [&refreshes] {
        ++refreshes;
        return Future<void>::ready();
    };
    // A budget of two makes the counting visible: if the failed attempt used up a step, the run
    // would end with "max_steps" before the third model call.
    m_conversation->maxSteps = 2;
    m_conversation->addTools({toolNamed("ping")});
    const std::string outdated = R"({"error":"ROUTING_CONFIG_OUTDATED"})";
    m_provider->steps.push_back(failWith(httpError(412, outdated)));
    m_provider->steps.push_back(answer(replyOf("", {{"c1", "ping"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(failWith(httpError(412, outdated)));
    Future<AgentRunResult> run = start();
    // Waits until the future is settled and does not use runToEnd(), because this run is expected
    // to fail and its exception is examined below.
    waitFor([&] { return run.isReady(); });
    try {
        run.result();
        ADD_FAILURE() << "the second 412 was not thrown";
    } catch (const ProviderException& e) {
        EXPECT_EQ(e.statusCode(), 412);
    }
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(m_provider->seen.size(), 3u) << "the repeated step did not count against the budget of two";
    // A run that ends by throwing sets no stop reason; the error itself tells how it ended.
    EXPECT_FALSE(m_conversation->stopReason);
    const std::vector<Json> traces = m_analytics->eventsNamed("$ai_trace");
    // The failed run still closes its trace, exactly once, with the short category of the error.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0]["$ai_is_error"], true);
    EXPECT_EQ(traces[0]["$ai_error"], "outdated_config");
}

// The port is the fallback for a provider that has no refreshRouting of its own. The second run
// shows that the status 412 alone is not enough: the body has to carry the code.
TEST_F(AgentLoopTest, WithoutTheProvidersRefreshTheRoutingIsReloadedThroughThePortAndA412WithoutTheCodeIsThrown)
{
    int reloads = 0;
    AgentLoopPorts ports;
    ports.reloadRouting = [&reloads] {
        ++reloads;
        return Future<void>::ready();
    };
    loop(std::move(ports));
    m_provider->steps.push_back(failWith(httpError(412, R"({"error":"ROUTING_CONFIG_OUTDATED"})")));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(stopOf(runToEnd()), "terminal:stop");
    EXPECT_EQ(reloads, 1);

    // The status is the same but the code differs, so nothing is reloaded, the count stays at 1
    // and the error reaches the caller.
    m_provider->steps.push_back(failWith(httpError(412, R"({"error":"PRECONDITION"})")));
    Future<AgentRunResult> other = start();
    waitFor([&] { return other.isReady(); });
    EXPECT_THROW(other.result(), ProviderException);
    EXPECT_EQ(reloads, 1);
}

struct CredentialCase
{
    // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    // The answer of refreshApiKey: true when the credential is now a different one. With false,
    // asking again would only repeat the 401.
    bool changed;
    std::size_t expectedCalls;
};

class AgentLoopCredentialTest : public AgentLoopTest, public ::testing::WithParamInterface<CredentialCase>
{
};

// With a changed credential the calls are 401, the repeated step with its tool call, and a second
// 401 that is thrown: three. With an unchanged one the first 401 is thrown at once: one.
TEST_P(AgentLoopCredentialTest, A401IsRefreshedOncePerRunWhenTheCredentialChanged)
{
    int refreshes = 0;
    const bool changed = GetParam().changed;
    m_provider->refreshApiKey = [&refreshes, changed] {
        ++refreshes;
        return Future<bool>::ready(changed);
    };
    m_provider->steps.push_back(failWith(httpError(401)));
    m_provider->steps.push_back(answer(replyOf("", {{"c1", "ping"}}, FinishReason::toolCalls)));
    m_provider->steps.push_back(failWith(httpError(401)));
    m_conversation->addTools({toolNamed("ping")});
    Future<AgentRunResult> run = start();
    waitFor([&] { return run.isReady(); });
    ASSERT_TRUE(run.hasError());
    EXPECT_THROW(std::rethrow_exception(run.error()), ProviderException);
    EXPECT_EQ(refreshes, 1) << "asked once; a second 401 in the run is not refreshed again";
    EXPECT_EQ(m_provider->seen.size(), GetParam().expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Credentials, AgentLoopCredentialTest,
                         ::testing::Values(CredentialCase{"unchanged", false, 1}, CredentialCase{"changed", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 503 is retried and the retry meets a 401, which no plain retry can cure. The refresh has to
// look at the last failure of the retries; the first, a 503, would not ask for a new credential.
TEST_F(AgentLoopTest, A401AfterA503EndsTheRetriesAndIsStillRefreshedFromTheirLastFailure)
{
    int refreshes = 0;
    m_provider->refreshApiKey = [&refreshes] {
        ++refreshes;
        return Future<bool>::ready(true);
    };
    m_provider->steps.push_back(failWith(httpError(503)));
    m_provider->steps.push_back(failWith(httpError(401)));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    const AgentRunResult result = runToEnd();
    EXPECT_EQ(stopOf(result), "terminal:stop");
    EXPECT_EQ(refreshes, 1);
    // The three calls are the 503, the 401 and the answer after the refresh. Only the answer
    // leaves a usage entry.
    ASSERT_EQ(m_provider->seen.size(), 3u);
    EXPECT_NE(m_provider->seen[0].spanId, m_provider->seen[1].spanId) << "every attempt is its own span";
    EXPECT_EQ(result.usage.size(), 1u);
}

TEST_F(AgentLoopTest, A412AfterA503IsRefreshedFromTheLastFailureOfTheRetries)
{
    int refreshes = 0;
    m_provider->refreshRouting = [&refreshes] {
        ++refreshes;
        return Future<void>::ready();
    };
    m_provider->steps.push_back(failWith(httpError(503)));
    // The body is plain text and not JSON, so the code is recognised in either form.
    m_provider->steps.push_back(failWith(httpError(412, "ROUTING_CONFIG_OUTDATED: fetch it again")));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(stopOf(runToEnd()), "terminal:stop");
    EXPECT_EQ(refreshes, 1);
}

// A reply cut off by its length with no text is asked for once more with the effort lowered. The
// change lasts for that one ask; the conversation's own setting must not stay at "none".
TEST_F(AgentLoopTest, ABlankLengthStopAtMediumIsAskedAgainAtNoneAndTheEffortIsPutBack)
{
    m_conversation->reasoningEffort = "medium";
    // The two replies carry different input counts, 10 and 20, so that the usage check below can
    // tell which one was recorded.
    m_provider->steps.push_back(answerAfterDraft(replyOf("", {}, FinishReason::length, 10)));
    m_provider->steps.push_back(answer(replyOf("Short answer.", {}, FinishReason::stop, 20)));
    const AgentRunResult result = runToEnd();
    EXPECT_EQ(stopOf(result), "terminal:stop");
    ASSERT_EQ(m_provider->seen.size(), 2u);
    EXPECT_EQ(m_provider->seen[0].effort, "medium");
    EXPECT_EQ(m_provider->seen[1].effort, "none");
    EXPECT_EQ(m_provider->seen[1].messages, 0u) << "the first answer's draft was dropped";
    EXPECT_EQ(m_conversation->reasoningEffort, "medium");
    ASSERT_EQ(result.usage.size(), 1u);
    EXPECT_EQ(result.usage[0].inputTokens, 20) << "only the second answer's usage";
}

// The effort is lowered only for the second ask, so it has to be restored on the failing path too;
// otherwise a single 400 would leave the conversation at "none".
TEST_F(AgentLoopTest, TheEffortIsPutBackAlsoWhenTheSecondAskFails)
{
    m_conversation->reasoningEffort = "high";
    m_provider->steps.push_back(answer(replyOf("", {}, FinishReason::length)));
    m_provider->steps.push_back(failWith(httpError(400)));
    Future<AgentRunResult> run = start();
    waitFor([&] { return run.isReady(); });
    EXPECT_THROW(run.result(), ProviderException);
    EXPECT_EQ(m_conversation->reasoningEffort, "high");
}

struct EmptyCase
{
    const char* name;
    // Empty when the conversation sets no effort; the run must leave it empty.
    std::optional<std::string> effort;
    FinishReason finish;
    // Chooses the expected exception: OutputLimitException when true, EmptyReplyException
    // otherwise.
    bool outputLimit;
    std::size_t expectedCalls;
};

class AgentLoopEmptyReplyTest : public AgentLoopTest, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(AgentLoopEmptyReplyTest, AnEmptyReplyEndsTheRunWithoutARetryAndLeavesNothing)
{
    m_conversation->reasoningEffort = GetParam().effort;
    // Three replies are queued though two calls at most are expected, so an extra ask would find a
    // step and show up in the count.
    for (int i = 0; i < 3; ++i)
        m_provider->steps.push_back(answerAfterDraft(replyOf(" ", {}, GetParam().finish)));
    Future<AgentRunResult> run = start();
    waitFor([&] { return run.isReady(); });
    ASSERT_TRUE(run.hasError());
    if (GetParam().outputLimit)
        EXPECT_THROW(std::rethrow_exception(run.error()), OutputLimitException);
    else
        EXPECT_THROW(std::rethrow_exception(run.error()), EmptyReplyException);
    EXPECT_EQ(m_provider->seen.size(), GetParam().expectedCalls);
    EXPECT_TRUE(m_conversation->messages.empty()) << "the drafts were removed";
    EXPECT_EQ(m_conversation->reasoningEffort, GetParam().effort);
}

// At "none" there is no lower effort to try, so one call is made. From "medium" the second ask at
// "none" is cut off as well, which makes two. A finish reason other than length is not asked
// again.
INSTANTIATE_TEST_SUITE_P(
    EmptyReplies, AgentLoopEmptyReplyTest,
    ::testing::Values(EmptyCase{"lengthAtNone", "none", FinishReason::length, true, 1},
                      EmptyCase{"lengthTwiceFromMedium", "medium", FinishReason::length, true, 2},
                      EmptyCase{"other", std::nullopt, FinishReason::other, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AiAnalyticsClip, ValuesLongerThanTwelveThousandCharactersAreCutWithAnEllipsis)
{
    EXPECT_EQ(AiAnalytics::clipped(Json()), Json());
    EXPECT_EQ(AiAnalytics::clipped("short"), "short");
    // The limit is inclusive: exactly 12,000 characters pass unchanged. One more is cut to 12,000
    // and the ellipsis comes on top.
    const std::string exact(12'000, 'a');
    EXPECT_EQ(AiAnalytics::clipped(exact), exact);
    EXPECT_EQ(AiAnalytics::clipped(exact + "b"), exact + "\u2026");
    // Characters, not bytes: 12,001 two-byte letters keep 12,000 of them whole.
    std::string letters;
    for (int i = 0; i < 12'001; ++i)
        letters += "\u00e9";
    // 12,000 letters of two bytes each are 24,000 bytes; a cut counted in bytes would keep only
    // half of them.
    EXPECT_EQ(AiAnalytics::clipped(letters), letters.substr(0, 24'000) + "\u2026");
    // The JSON form adds two brackets and two quotes, 12,004 characters in all, so the cut keeps
    // the opening bracket and quote and 11,998 letters.
    const Json list = Json::array({exact});
    EXPECT_EQ(AiAnalytics::clipped(list), list.dump().substr(0, 12'000) + "\u2026") << "anything else in its JSON form";
    // A short value keeps its type: 42 stays a number and does not become text.
    EXPECT_EQ(AiAnalytics::clipped(42), 42);
}

TEST(AiAnalyticsErrorClass, NamesTheKindStatusAndLastFailureOfExhaustedRetries)
{
    // Taking the error by its own type matters: make_exception_ptr copies the static type, so a
    // parameter of a base type would slice it and lose the class.
    const auto classOf = [](auto error) { return AiAnalytics::errorClass(std::make_exception_ptr(error)); };
    EXPECT_EQ(classOf(httpError(503)), "ProviderException(503)");
    EXPECT_EQ(classOf(EmptyReplyException()), "EmptyReplyException");
    // The last failure, 401, is named and not the first, 503.
    EXPECT_EQ(classOf(RetryExhaustedException({std::make_exception_ptr(httpError(503)), std::make_exception_ptr(httpError(401))})),
              "RetryExhaustedException(ProviderException(401))");
    // An exception of another kind gives only "Error", which keeps its message out of the
    // telemetry.
    EXPECT_EQ(classOf(std::runtime_error("the body of a secret")), "Error");
}

TEST(AiAnalyticsErrorType, GivesTheShortCategoryInItsOrder)
{
    const auto retried = [](std::vector<std::exception_ptr> errors) {
        return std::make_exception_ptr(RetryExhaustedException(std::move(errors)));
    };
    // Exhausted retries are judged by their last failure, so 503 followed by 429 gives
    // "rate_limited", and an empty list gives "unknown". A 408 answered by the server is a
    // "timeout", while a TimeoutError without an answer counts as "network", as does status 0.
    const struct
    {
        std::exception_ptr error;
        const char* expected;
    } cases[] = {
        {retried({std::make_exception_ptr(httpError(503)), std::make_exception_ptr(httpError(429))}), "rate_limited"},
        {retried({}), "unknown"},
        {std::make_exception_ptr(EmptyReplyException()), "empty_reply"},
        {std::make_exception_ptr(OutputLimitException()), "output_limit"},
        {std::make_exception_ptr(StreamInterruptedException(200)), "stream_cut"},
        {std::make_exception_ptr(httpError(429)), "rate_limited"},
        {std::make_exception_ptr(httpError(412)), "outdated_config"},
        {std::make_exception_ptr(httpError(408)), "timeout"},
        {std::make_exception_ptr(httpError(401)), "rejected"},
        {std::make_exception_ptr(httpError(500)), "server"},
        {std::make_exception_ptr(httpError(503)), "server"},
        {std::make_exception_ptr(httpError(0)), "network"},
        {std::make_exception_ptr(TimeoutError("no answer in 30 s")), "network"},
        {std::make_exception_ptr(std::runtime_error("the body of a secret")), "unknown"},
        {nullptr, "unknown"},
    };
    // Iterating by reference lets the pointer difference give the index of the failing row; with a
    // copy it would be meaningless.
    for (const auto& c : cases)
        EXPECT_EQ(AiAnalytics::errorType(c.error), c.expected) << "case " << &c - cases;
}

} // namespace agent_loop_test
} // namespace pellum::dorvik::test
