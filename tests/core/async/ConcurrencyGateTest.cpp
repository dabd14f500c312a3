#include "core/async/ConcurrencyGate.h"
#include "core/async/Scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace pellum;

namespace concurrency_gate_test {

TEST(ConcurrencyGateTest, ATaskBeginsInAPostedStepNeverInsideItsCallersTurn)
{
    async::ConcurrencyGate gate(2);
    std::vector<std::string> trace;
    auto answer = gate.run<int>([&] {
        trace.push_back("began");
        return Future<int>::ready(4);
    });
    trace.push_back("caller went on");
    EXPECT_EQ(gate.running(), 1u) << "the place is taken at once";
    async::Scheduler::drain();
    EXPECT_EQ(trace, (std::vector<std::string>{"caller went on", "began"}));
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.result(), 4);
    EXPECT_EQ(gate.running(), 0u);
}

// An owner that lends its tasks a reference to itself, as a resolver lends its fetch.
struct GateOwner
{
    explicit GateOwner(std::vector<std::string>& begun) : begun(begun) {}

    std::vector<std::string>& begun;
    async::ConcurrencyGate gate{1};

    Future<int> fetch(std::string name, Future<int> answer)
    {
        return gate.run<int>([this, name, answer] {
            begun.push_back(name);
            return answer;
        });
    }
};

TEST(ConcurrencyGateTest, TasksStillPostedOrWaitingWhenTheGateGoesNeverBeginAndTheirCallersAreNotResumed)
{
    std::vector<std::string> begunByAnyone;
    Future<int> posted;
    Future<int> waiting;
    {
        auto owner = std::make_unique<GateOwner>(begunByAnyone);
        posted = owner->fetch("posted", Future<int>::ready(1));
        waiting = owner->fetch("waiting", Future<int>::ready(2));
        EXPECT_EQ(owner->gate.running(), 1u);
        EXPECT_EQ(owner->gate.waiting(), 1u);
        // Gone before the posted step runs: the step must not reach the freed owner.
        owner.reset();
    }
    async::Scheduler::drain();
    EXPECT_TRUE(begunByAnyone.empty()) << "nothing began after its owner was gone";
    // The owner's coroutines waiting for them must not run on without it.
    EXPECT_FALSE(posted.isReady());
    EXPECT_FALSE(waiting.isReady());
}

TEST(ConcurrencyGateTest, ATaskBegunBeforeTheGateWentEndsAndItsCallerGetsItsValue)
{
    auto gate = std::make_unique<async::ConcurrencyGate>(1);
    Completer<int> first;
    int begun = 0;
    auto running = gate->run<int>([&] {
        ++begun;
        return first.future();
    });
    auto waiting = gate->run<int>([&] {
        ++begun;
        return Future<int>::ready(2);
    });
    async::Scheduler::drain();
    ASSERT_EQ(begun, 1);
    gate.reset();
    async::Scheduler::drain();
    EXPECT_FALSE(running.isReady());
    // The task gives its place back to places that outlived the gate.
    first.complete(7);
    async::Scheduler::drain();
    ASSERT_TRUE(running.isReady());
    EXPECT_EQ(running.result(), 7);
    EXPECT_EQ(begun, 1) << "the freed place went to no waiter of the gone gate";
    EXPECT_FALSE(waiting.isReady());
}

} // namespace concurrency_gate_test
