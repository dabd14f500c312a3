/*
 * Checks which telemetry values startAiTrace writes into a conversation, depending on the scope it
 * runs in. Tests open scopes with runForAiTurn, runForAutopilotRun or runInAiSession, start
 * sub-agent coroutines inside the body, and let them go on after the body has returned. The
 * coroutines hand back a Trace, so the tests can compare trace, parent span, span name, session
 * and autopilot flag. Gates decide when a coroutine resumes, and a gate has to be completed before
 * its result is awaited.
 */
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include "core/async/Async.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::dorvik;

namespace {

// What a conversation shows after startAiTrace.
struct Trace
{
    // Optional members tell "not set" from an empty text, which the tests outside a scope rely on.
    std::optional<std::string> traceId;
    bool isRootTrace = false;
    std::optional<std::string> parentId;
    std::optional<std::string> spanName;
    std::optional<std::string> sessionId;
    bool isAutopilot = false;
};

// Copies the values, so a result stays usable after the child conversation of a finished coroutine
// is gone. The order of the initialisers has to follow the member order of Trace: four members
// have the same type, and a swap among them would compile.
Trace traceOf(const DorvikLlmConversation& c)
{
    return Trace{c.traceId, c.isRootTrace, c.parentId, c.spanName, c.sessionId, c.isAutopilot};
}

// A sub-agent started by a tool handler: it waits first, so its run starts late, after the
// handler's scope has long been left on the stack.
Future<Trace> subAgentRun(Future<void> gate, std::optional<std::string> creatorSpanName = std::nullopt)
{
    // Both parameters are taken by value, so they live in the coroutine frame across this
    // suspension. References could dangle, because the tests pass temporaries.
    co_await gate;
    auto child = DorvikLlmConversation::withSystemPrompt("child");
    // With the default nullopt the name stays unset, and startAiTrace fills it from the scope. A
    // name given here wins over the tool name of the scope.
    child->spanName = creatorSpanName;
    // Adds another await between the gate and startAiTrace, so the scope has to be carried over
    // more than one await, even for callers that pass a ready gate.
    co_await async::delay(std::chrono::milliseconds(0));
    startAiTrace(*child);
    co_return traceOf(*child);
}

// Starts a sub-agent only once \a gate completes, long after the scope was opened.
Future<Trace> startAfter(Future<void> gate)
{
    co_await gate;
    co_await async::delay(std::chrono::milliseconds(0));
    // The nested coroutine is created only here, after two awaits. It can get the session only
    // from the scope carried by this coroutine, since the body that opened it has returned by
    // then.
    Future<Trace> child = subAgentRun(Future<void>::ready());
    co_return co_await child;
}

// The flag is set before startAiTrace, and the trace is started before any tool scope is opened,
// because the parent's traceId is what a sub-agent joins.
ConversationPtr startedParent(bool autopilot = false)
{
    auto parent = DorvikLlmConversation::withSystemPrompt("parent");
    parent->isAutopilot = autopilot;
    startAiTrace(*parent);
    return parent;
}

} // namespace

TEST(TelemetryScope, OutsideAnyScopeARunOpensItsOwnTrace)
{
    auto c = DorvikLlmConversation::withSystemPrompt("s");
    // Seeds a value from an imagined earlier run; a run outside a scope has to clear it, not
    // merely leave it alone.
    c->parentId = "stale";
    startAiTrace(*c);
    ASSERT_TRUE(c->traceId.has_value());
    EXPECT_TRUE(c->isRootTrace);
    EXPECT_FALSE(c->parentId.has_value()) << "replaced at every run";
    EXPECT_FALSE(c->sessionId.has_value()) << "the id stands in for the session";
    // Taken as a copy, since the second startAiTrace overwrites the member on the same
    // conversation.
    const auto first = c->traceId;
    startAiTrace(*c);
    EXPECT_NE(c->traceId, first) << "a new trace per run";
}

TEST(TelemetryScope, ASubAgentInAToolScopeJoinsItsParent)
{
    auto parent = startedParent(/*autopilot=*/true);
    Completer<void> gate;
    // The body only returns the future; the child is still held by the gate when runForAiTurn
    // comes back.
    Future<Trace> child = runForAiTurn(*parent, [&] { return subAgentRun(gate.future()); }, "span-1", "search_records");
    EXPECT_FALSE(currentAiScope().aiParentSpanId.has_value()) << "nothing leaks out of the body";
    // Has to come before the await below, as the child cannot finish while its gate is closed.
    gate.complete();
    Trace t = pellum::test::await(child);
    EXPECT_EQ(t.traceId, parent->traceId);
    EXPECT_FALSE(t.isRootTrace);
    EXPECT_EQ(t.parentId, "span-1");
    EXPECT_EQ(t.spanName, "search_records");
    // The parent was started without a session, so its own id is used. Where the parent has a
    // session, that one is passed on instead.
    EXPECT_EQ(t.sessionId, parent->id) << "the parent's id is its session";
    EXPECT_TRUE(t.isAutopilot);
}

TEST(TelemetryScope, ACreatorsSpanNameIsKept)
{
    auto parent = startedParent();
    parent->sessionId = "assistant-session";
    // The scope offers "find_precise_location" while the child already carries "location_search",
    // so the two sources of the span name compete.
    Future<Trace> child = runForAiTurn(
        *parent, [] { return subAgentRun(Future<void>::ready(), "location_search"); }, "span-2", "find_precise_location");
    Trace t = pellum::test::await(child);
    EXPECT_EQ(t.spanName, "location_search");
    EXPECT_EQ(t.sessionId, "assistant-session");
    EXPECT_FALSE(t.isAutopilot);
}

TEST(TelemetryScope, ParallelToolHandlersEachSeeTheirOwnScope)
{
    auto parent = startedParent();
    Completer<void> gateA;
    Completer<void> gateB;
    Future<Trace> a = runForAiTurn(*parent, [&] { return subAgentRun(gateA.future()); }, "span-A", "search_records");
    Future<Trace> b =
        runForAiTurn(*parent, [&] { return subAgentRun(gateB.future()); }, "span-B", "find_precise_location");
    // B's child resumes first: the order of resumption must not matter.
    gateB.complete();
    // Gives B's child time to go on before A's gate opens. Without this step both gates would be
    // open together and the reversed order would not be exercised.
    pellum::test::settle();
    gateA.complete();
    Trace ta = pellum::test::await(a);
    Trace tb = pellum::test::await(b);
    EXPECT_EQ(ta.parentId, "span-A");
    EXPECT_EQ(ta.spanName, "search_records");
    EXPECT_EQ(tb.parentId, "span-B");
    EXPECT_EQ(tb.spanName, "find_precise_location");
    EXPECT_EQ(ta.traceId, parent->traceId);
    EXPECT_EQ(tb.traceId, parent->traceId);
    EXPECT_EQ(ta.sessionId, parent->id);
    EXPECT_EQ(tb.sessionId, parent->id);
}

TEST(TelemetryScope, NestedScopesHideOnlyTheKeysTheySet)
{
    std::optional<AiScopeValues> inner;
    // The outer scope sets session and autopilot, the inner one only a session. The outer values
    // are read after the inner scope has ended, which also shows that "run-7" comes back once
    // "assistant-1" is left.
    AiScopeValues outer = runForAutopilotRun("run-7", [&] {
        inner = runInAiSession("assistant-1", [] { return currentAiScope(); });
        return currentAiScope();
    });
    EXPECT_EQ(outer.aiParentSessionId, "run-7");
    EXPECT_EQ(outer.aiParentAutopilot, true);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->aiParentSessionId, "assistant-1");
    EXPECT_EQ(inner->aiParentAutopilot, true) << "an outer key the inner scope does not set is kept";
    EXPECT_FALSE(currentAiScope().aiParentSessionId.has_value());
}

TEST(TelemetryScope, AutopilotIsNeverSetBack)
{
    auto c = DorvikLlmConversation::withSystemPrompt("extraction");
    c->isAutopilot = false;
    // The conversation starts with the flag off, and the scope turns it on. The scope carries a
    // session but no trace, so the session is taken over while the trace is new.
    runForAutopilotRun("run-1", [&] { startAiTrace(*c); });
    EXPECT_TRUE(c->isAutopilot);
    EXPECT_EQ(c->sessionId, "run-1");
    EXPECT_TRUE(c->isRootTrace) << "no trace in the scope: the run opens one";

    // A later run in a scope that is not autopilot keeps it, and the session once set.
    runInAiSession("other", [&] { startAiTrace(*c); });
    EXPECT_TRUE(c->isAutopilot);
    EXPECT_EQ(c->sessionId, "run-1");
}

TEST(TelemetryScope, ValuesReachTasksStartedLateInsideTheBody)
{
    Completer<void> gate;
    Future<Trace> late = runInAiSession("session-9", [&] { return startAfter(gate.future()); });
    // Started after the scope was left but before the gate opens, so both coroutines are under way
    // at the same time.
    Future<Trace> sibling = subAgentRun(Future<void>::ready());
    gate.complete();
    EXPECT_EQ(pellum::test::await(late).sessionId, "session-9");
    EXPECT_FALSE(pellum::test::await(sibling).sessionId.has_value()) << "a sibling outside the scope sees nothing";
}

TEST(TelemetryScope, TwoTurnsSideBySideKeepTheirOwnTrees)
{
    // An assistant turn and a background run, each running a tool whose sub-agent starts
    // while the other's is waiting.
    auto assistant = startedParent();
    assistant->sessionId = "assistant-conversation";
    ConversationPtr extraction;
    // Starting the parent inside the autopilot scope gives it session "run-3" and the flag. The
    // tool scope opened later takes both from the conversation, as the autopilot scope is over by
    // then.
    runForAutopilotRun("run-3", [&] { extraction = startedParent(); });
    Completer<void> gateA;
    Completer<void> gateB;
    Future<Trace> a = runForAiTurn(*assistant, [&] { return subAgentRun(gateA.future()); }, "span-A", "search_records");
    Future<Trace> b = runForAiTurn(*extraction, [&] { return subAgentRun(gateB.future()); }, "span-B", "find_precise_location");
    gateA.complete();
    gateB.complete();
    Trace ta = pellum::test::await(a);
    Trace tb = pellum::test::await(b);
    // Stops the test if both parents share a trace, since the comparisons below could not tell the
    // trees apart then.
    ASSERT_NE(assistant->traceId, extraction->traceId);
    EXPECT_EQ(ta.traceId, assistant->traceId);
    EXPECT_EQ(ta.sessionId, "assistant-conversation");
    EXPECT_FALSE(ta.isAutopilot);
    EXPECT_EQ(ta.parentId, "span-A");
    EXPECT_EQ(tb.traceId, extraction->traceId);
    EXPECT_EQ(tb.sessionId, "run-3");
    EXPECT_TRUE(tb.isAutopilot);
    EXPECT_EQ(tb.parentId, "span-B");
}
