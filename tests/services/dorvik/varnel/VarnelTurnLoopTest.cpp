// The steps of one turn over the turn loop's own ports: how a completion ends, what it hands
// back to its controller, and a turn that ends quietly once its conversation was replaced.
#include "core/async/Clock.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/varnel/VarnelTurnLoop.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RequiredPortCases.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_turn_loop_test {

using ::pellum::test::await;
using ::pellum::test::settle;

//! The controller's side of the loop, as plain values the test reads.
struct FakeController
{
    // Each port captures this, so the controller must outlive every loop built from the result;
    // the tests declare it first. Each call makes a new set over the same fields.
    VarnelTurnLoopPorts ports()
    {
        VarnelTurnLoopPorts p;
        // Read afresh on every call, so assigning current during a turn is how a test makes the
        // loop find a replaced conversation.
        p.conversation = [this] { return current; };
        // The future stays pending until the test calls answer or fail on the stored call. That
        // gap lets a test change the conversation while the model is still at work.
        p.completeConversation = [this](ConversationPtr conversation, std::function<void()> onStep) {
            auto call = std::make_shared<ModelCall>();
            call->conversation = std::move(conversation);
            call->onStep = std::move(onStep);
            calls.push_back(call);
            return call->done.future();
        };
        p.loadAsset = [](const std::string&) { return Future<std::string>::ready("Summarise."); };
        p.collectionEnvironment = std::make_shared<const collection::CollectionEnvironment>();
        p.notify = [this] { ++notified; };
        p.notifyStreamed = [this] { ++streamed; };
        // The count goes up before it is read, so the first turn has index 1, the value the end
        // test looks for in analytics.
        p.beginCompletion = [this](const ConversationPtr&) {
            ++begun;
            return VarnelTurnStart{.turnIndex = begun, .afterError = false};
        };
        p.endCompletion = [this](const VarnelRunPtr&, VarnelTurnEnd end) { ends.push_back(std::move(end)); };
        p.userMessageAdded = [this] { ++typed; };
        // The swap happens before the ready future is returned, so the loop already sees the new
        // conversation when it goes on after the notice.
        p.announcePage = [this] {
            if (replaceOnNotice)
                current = DorvikLlmConversation::withSystemPrompt("another");
            return Future<void>::ready();
        };
        p.attachedEvents = [] { return std::vector<chat::ChatEventPtr>{}; };
        p.clearAttachedEvents = [] {};
        p.takeContextRooms = [] { return std::vector<chat::ChatRoom>{}; };
        p.offered = [] { return VarnelOffered{}; };
        p.hasOpenRoom = [] { return false; };
        p.analytics = analytics;
        p.reportError = [this](std::exception_ptr) { ++reported; };
        return p;
    }

    // Binds the run to the conversation that is current at this moment. If current is assigned
    // afterwards, the two pointers differ, and that is what makes a run count as abandoned.
    VarnelRunPtr run()
    {
        auto run = std::make_shared<VarnelRun>();
        run->conversation = current;
        return run;
    }

    ConversationPtr current = DorvikLlmConversation::withSystemPrompt("system");
    std::vector<std::shared_ptr<ModelCall>> calls;
    std::vector<VarnelTurnEnd> ends;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    bool replaceOnNotice = false;
    int notified = 0;
    int streamed = 0;
    int begun = 0;
    // Counts calls of userMessageAdded, so zero means the typed text never reached a conversation.
    int typed = 0;
    int reported = 0;
};

// One row of the table below: the first four fields set up the run, the rest are the expected
// results. The rows are filled by position, so a field added or moved here has to be added or
// moved in each row too.
struct EndCase
{
    const char* name;
    //! What happens to the call: "answer", "max_steps", "fail".
    const char* call;
    // Set on the run before its completion starts, so both an answer and a failure can arrive on a
    // run that is already stopped.
    bool stopped;
    //! A new conversation replaced the run's during the call.
    bool replaced;
    // Checked twice: on the end handed to the controller and on the analytics event.
    const char* outcome;
    // Whether the end carries a conversation for the controller to take over. It also decides
    // whether the prompt tokens are counted.
    bool adopts;
    // A prefix of the expected error text; null means that the end must carry no error at all.
    const char* sendError;
    // Independent of sendError: a failure on a stopped or abandoned run is still reported once,
    // though the user is shown no error.
    int reported;
};

class VarnelTurnEndTest : public ::testing::TestWithParam<EndCase>
{};

TEST_P(VarnelTurnEndTest, ACompletionEndsAsItsCallAndItsConversationSay)
{
    const EndCase& c = GetParam();
    FakeController controller;
    VarnelTurnLoop loop(controller.ports());
    const VarnelRunPtr run = controller.run();
    run->stopped = c.stopped;
    // Not awaited yet, because the model call is still open. The check on the next line also shows
    // that the loop asks the model before completion returns.
    Future<void> completing = loop.completion(run, "typed");
    ASSERT_EQ(controller.calls.size(), 1u);
    if (c.replaced)
        controller.current = DorvikLlmConversation::withSystemPrompt("new");
    // A std::string makes the comparisons below compare text; with two const char pointers they
    // would compare addresses.
    const std::string call = c.call;
    if (call == "fail") {
        controller.calls[0]->fail(
            std::make_exception_ptr(ProviderException(QStringLiteral("Bad request key=sk-secret123456789"), 400)));
    } else {
        // The stop reason is written before the answer so that it is in place when the completion
        // resumes. The row then expects outcome "answered" together with "EndedEarly: max_steps".
        if (call == "max_steps")
            controller.calls[0]->conversation->stopReason = "max_steps";
        // 1234 is the prompt size that must come back from lastPromptTokens when the answer is
        // kept; for an abandoned answer the value stays 0.
        controller.calls[0]->answer("hello", 1234);
    }
    await(completing);

    // A fatal check, since the next line indexes the list. It also holds the loop to exactly one
    // end for each completion.
    ASSERT_EQ(controller.ends.size(), 1u);
    const VarnelTurnEnd& end = controller.ends[0];
    EXPECT_EQ(end.outcome, c.outcome);
    EXPECT_EQ(end.conversation != nullptr, c.adopts);
    if (c.sendError)
        EXPECT_TRUE(end.sendError && end.sendError->startsWith(QString::fromLatin1(c.sendError)))
            << (end.sendError ? end.sendError->toStdString() : std::string("none"));
    else
        EXPECT_FALSE(end.sendError) << end.sendError->toStdString();
    EXPECT_EQ(controller.reported, c.reported);
    EXPECT_EQ(loop.compaction().lastPromptTokens(), c.adopts ? 1234 : 0) << "only a kept answer counts its prompt";
    const std::vector<Json> turns = controller.analytics->named("ai_turn_ended");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0]["outcome"], c.outcome);
    EXPECT_EQ(turns[0]["turn_index"], 1);
}

// Stopping and replacing win over the call's own result: a failing call gives "failed" on a plain
// run, "stopped" on a stopped one and "abandoned" on a replaced one. A stopped answer is still
// adopted, an abandoned one is not.
INSTANTIATE_TEST_SUITE_P(
    Ends, VarnelTurnEndTest,
    ::testing::Values(EndCase{"Answered", "answer", false, false, "answered", true, nullptr, 0},
                      EndCase{"StepLimit", "max_steps", false, false, "answered", true, "EndedEarly: max_steps", 0},
                      EndCase{"StoppedAnswer", "answer", true, false, "stopped", true, nullptr, 0},
                      EndCase{"Failed", "fail", false, false, "failed", false, "ProviderException: ", 1},
                      EndCase{"StoppedFailure", "fail", true, false, "stopped", false, nullptr, 1},
                      EndCase{"AbandonedAnswer", "answer", false, true, "abandoned", false, nullptr, 0},
                      EndCase{"AbandonedFailure", "fail", false, true, "abandoned", false, nullptr, 1}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(VarnelTurnLoop, ATypedTurnWhoseConversationWasReplacedByANoticeEndsWithoutTheModel)
{
    FakeController controller;
    VarnelTurnLoop loop(controller.ports());
    controller.replaceOnNotice = true;
    // run() takes the "system" conversation, then the notice port swaps in "another", so the turn
    // finds its run outdated before it adds the text or begins a completion.
    await(loop.typedTurn(controller.run(), QStringLiteral("hi")));
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(controller.typed, 0) << "the text went nowhere";
    EXPECT_EQ(controller.begun, 0);

    // Without this reset the second turn would be replaced as well. The new run is bound to
    // "another", which is now current and stays so.
    controller.replaceOnNotice = false;
    const VarnelRunPtr run = controller.run();
    // Held rather than awaited: the turn can only finish once the test answers the call below.
    Future<void> turn = loop.typedTurn(run, QStringLiteral("hi"));
    ASSERT_EQ(controller.calls.size(), 1u);
    EXPECT_EQ(controller.typed, 1);
    controller.calls[0]->onStep();
    EXPECT_EQ(controller.streamed, 1) << "streamed output is told through the throttled port";
    controller.calls[0]->answer("hello");
    await(turn);
    const std::vector<Json> turns = controller.analytics->named("ai_turn_ended");
    // One event after two turns shows that the replaced turn sent no ai_turn_ended of its own.
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0]["trigger"], "typed");
    // The length of "hi" as typed, without any wrapping put around it for the model.
    EXPECT_EQ(turns[0]["message_length"], 2);
    settle();
}

TEST(VarnelTurnLoop, AnUnsetRequiredPortFailsAtConstructionNamingIt)
{
    FakeController controller;
    // Turns a function that clears one port into a callable that builds a full set, clears that
    // port and constructs a loop. The callable holds unset by copy, since it runs after this
    // lambda has returned, and the controller by reference.
    const auto without = [&](auto unset) {
        return [&controller, unset] {
            VarnelTurnLoopPorts ports = controller.ports();
            unset(ports);
            VarnelTurnLoop loop(std::move(ports));
        };
    };
    pellum::test::expectEachFailsNamingItsPorts({
        {without([](VarnelTurnLoopPorts& p) { p.endCompletion = {}; }), "VarnelTurnLoop: required ports unset: endCompletion"},
        {without([](VarnelTurnLoopPorts& p) { p.collectionEnvironment = nullptr; }),
         "VarnelTurnLoop: required ports unset: collectionEnvironment"},
    });
}

} // namespace varnel_turn_loop_test
} // namespace pellum::dorvik::varnel::test
