/*
 * Checks the life of a conversation object: its initial state, which messages count as context,
 * and above all how a stop travels. stopGeneration completes the cancel signal and calls the
 * registered listeners, through which a parent can stop a child conversation. A completed signal
 * stays in place until beginRun replaces it, so an old run keeps seeing its stop while the next
 * one starts with a new signal. Several tests hold futures open by hand or use a fake clock, so
 * the order of steps inside them is part of what is checked.
 */
#include "DorvikFixtures.h"

#include "core/async/Async.h"
#include "core/async/CancelSignal.h"
#include "core/async/Clock.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pellum;
using namespace pellum::dorvik;
using namespace std::chrono_literals;

namespace {

// A sub-agent run as a tool handler starts it: it ends when its own conversation is
// stopped, and answers whether it was.
Future<bool> runChildUntilStopped(ConversationPtr child)
{
    // The conversation is taken by value, so the coroutine keeps its own handle while suspended
    // here.
    co_await child->cancelSignal()->whenCancelled();
    co_return child->isCancelled();
}

// The listener a sub-agent tool registers on its parent.
Future<void> stopChildAndWait(ConversationPtr child, Future<bool> childRun)
{
    // The stop has to come first: childRun ends only when the child is cancelled, so waiting for
    // it before that would never finish.
    co_await child->stopGeneration();
    co_await childRun;
}

} // namespace

TEST(Conversation, WithSystemPromptStartsEmptyWithATimeOrderedId)
{
    auto a = DorvikLlmConversation::withSystemPrompt("You draft records.");
    auto b = DorvikLlmConversation::withSystemPrompt("You draft records.");
    // Matches a version 7 UUID: the third group starts with 7 and the fourth with 8, 9, a or b.
    static const std::regex v7("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a->id, v7)) << a->id;
    EXPECT_NE(a->id, b->id);
    // The first 13 characters are 12 hex digits and a dash, the 48-bit millisecond timestamp.
    // Equality is allowed because both ids may be made within the same millisecond.
    EXPECT_LE(a->id.substr(0, 13), b->id.substr(0, 13)) << "the time prefix orders them";
    EXPECT_EQ(a->systemPrompt, "You draft records.");
    EXPECT_TRUE(a->messages.empty());
    EXPECT_TRUE(a->tools().empty());
    EXPECT_FALSE(a->isAutopilot);
    EXPECT_FALSE(a->isRootTrace);
    EXPECT_EQ(a->lastInputTokens, 0);
    EXPECT_EQ(a->lastOutputTokens, 0);
    EXPECT_FALSE(a->maxSteps || a->stopReason || a->sessionId || a->spanName || a->parentId || a->spanId
                 || a->traceId || a->reasoningEffort || a->modelUse);
    EXPECT_FALSE(a->onToolPreview);
    EXPECT_FALSE(a->isCancelled());
    EXPECT_FALSE(a->isWaitingOnUser());
}

TEST(Conversation, ContextMessagesLeaveOutCompactedOnes)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    auto a = DorvikLlmMessage::user("a");
    auto b = DorvikLlmMessage::user("b");
    auto c = DorvikLlmMessage::user("c");
    conversation->messages = {a, b, c};
    // Set after the list was filled; this still takes effect because the list holds pointers to
    // the same messages.
    b->isCompacted = true;
    EXPECT_EQ(conversation->contextMessages(), (std::vector<MessagePtr>{a, c}));
    // Compacted messages are only filtered from the context and remain in the stored history.
    EXPECT_EQ(conversation->messages.size(), 3u);
}

TEST(Conversation, StopGenerationTwiceCompletesOnceAndCallsListenersTwice)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    auto signal = conversation->cancelSignal();
    int signalCallbacks = 0;
    auto subscription = signal->onCancel([&] { ++signalCallbacks; });
    std::vector<std::string> calls;
    conversation->setListener("first", [&] { calls.push_back("first"); });
    // Placed between two others to show that a throwing listener neither keeps the next one from
    // running nor makes the stop itself fail.
    conversation->setListener("failing", [&] {
        calls.push_back("failing");
        throw FormatError("listener failed");
    });
    conversation->setListener("last", [&] { calls.push_back("last"); });

    pellum::test::await(conversation->stopGeneration());
    EXPECT_TRUE(conversation->isCancelled());
    EXPECT_TRUE(signal->whenCancelled().isReady());
    pellum::test::await(conversation->stopGeneration());
    // The signal completes once, so its callback does not run for the second stop, whereas
    // listeners run on each call.
    EXPECT_EQ(signalCallbacks, 1);
    // Listeners are called in the order they were registered; sorted by name, "failing" would come
    // first.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "failing", "last", "first", "failing", "last"}));
    EXPECT_EQ(conversation->cancelSignal(), signal);
}

TEST(Conversation, BeginRunReplacesOnlyACompletedSignal)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    auto fresh = conversation->cancelSignal();
    conversation->waitOnUser();
    // With the signal still open, starting a run only clears the waiting flag.
    conversation->beginRun();
    EXPECT_EQ(conversation->cancelSignal(), fresh) << "a signal not completed stays";
    EXPECT_FALSE(conversation->isWaitingOnUser());

    pellum::test::await(conversation->stopGeneration());
    EXPECT_TRUE(conversation->isCancelled());
    conversation->beginRun();
    EXPECT_FALSE(conversation->isCancelled());
    EXPECT_NE(conversation->cancelSignal(), fresh);
    EXPECT_TRUE(fresh->isCancelled()) << "the old run still sees its stop";
}

TEST(Conversation, WaitOnUserIsReadAndClearedByTheLoop)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    EXPECT_TRUE(conversation->waitOnUser());
    EXPECT_TRUE(conversation->isWaitingOnUser());
    EXPECT_TRUE(conversation->takeWaitingOnUser());
    // Taking the flag also resets it, so one request to wait is acted upon once.
    EXPECT_FALSE(conversation->takeWaitingOnUser());
}

TEST(Conversation, StoppingAParentStopsItsSubAgentWithoutStalling)
{
    // The parent's tool runs a child conversation and registers an awaited listener that
    // stops the child and waits for the child's run to end.
    auto parent = DorvikLlmConversation::withSystemPrompt("parent");
    auto child = DorvikLlmConversation::withSystemPrompt("child");
    Future<bool> childRun = runChildUntilStopped(child);
    Completer<void> slowCleanup;
    // Registered before the child's listener and held open by the test. If listeners were awaited
    // one by one, the child would keep running until this cleanup ended. The final argument makes
    // the stop wait for the returned future.
    parent->setListener("slow_cleanup", [&] { return slowCleanup.future(); }, true);
    parent->setListener("tool_process_call_1", [child, childRun] { return stopChildAndWait(child, childRun); }, true);

    // Deliberately not awaited yet, so that the state in the middle of the stop can be checked.
    auto stop = parent->stopGeneration();
    EXPECT_TRUE(child->isCancelled()) << "the child is stopped inside the parent's stop, before any wait";
    EXPECT_TRUE(parent->isCancelled());
    EXPECT_TRUE(pellum::test::await(childRun));
    EXPECT_FALSE(stop.isReady()) << "the awaited listeners are still waited for";
    slowCleanup.complete();
    pellum::test::await(stop);
}

TEST(Conversation, ARetryWaitSeesTheStopAtOnce)
{
    async::FakeClock clock;
    auto conversation = DorvikLlmConversation::withSystemPrompt("s");
    auto signal = conversation->cancelSignal();
    // A retry wait as the model client writes it: the delay or the stop, whichever is first.
    auto woke = std::make_shared<Completer<std::string>>();
    // Either callback may come first, and the check keeps the later one from completing the same
    // completer twice.
    auto subscription = signal->onCancel([woke] {
        if (!woke->isCompleted())
            woke->complete("cancelled");
    });
    // This callback shares ownership of the completer, because the delay is still pending when the
    // test ends.
    async::delay(30s).onComplete([woke] {
        if (!woke->isCompleted())
            woke->complete("slept");
    });
    clock.advance(1s);
    auto stop = conversation->stopGeneration();
    // Lets work that is already queued run before the result is checked, without moving the clock.
    pellum::test::settle();
    ASSERT_TRUE(woke->isCompleted());
    EXPECT_EQ(woke->future().result(), "cancelled");
    // Only 1 of the 30 seconds has passed, so the wake-up came from the stop and not from the
    // delay.
    EXPECT_EQ(clock.now(), 1000ms);
    pellum::test::await(stop);
}
