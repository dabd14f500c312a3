/*
 * Checks where a task-local value can be seen: in the coroutine that set it, across its awaits and
 * in the children it starts, but not in its caller. A gate holds the coroutines suspended while
 * the test reads kDepth from outside.
 */
#include "core/async/Async.h"
#include "core/async/TaskLocal.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

using namespace pellum;

namespace {

const async::TaskLocal<int> kDepth;

Future<std::optional<int>> readAfter(Future<void> gate)
{
    co_await gate;
    co_return kDepth.get();
}

Future<std::vector<std::optional<int>>> parentTask(Future<void> gate)
{
    std::vector<std::optional<int>> seen;
    auto scope = kDepth.set(1);
    auto child = readAfter(gate); // inherits 1
    seen.push_back(kDepth.get());
    {
        auto inner = kDepth.set(2);
        seen.push_back(kDepth.get());
        co_await gate;
        seen.push_back(kDepth.get()); // kept across the await
    }
    seen.push_back(kDepth.get());
    // The child reads kDepth only after the gate opens, yet it yields 1 and not the 2 set in the
    // meantime, because it keeps the value from its own start.
    seen.push_back(co_await child);
    co_return seen;
}

Future<void> changesAndSuspends(Future<void> gate)
{
    // This scope is still open while the coroutine is suspended, which is when the test first
    // reads the caller's 5.
    auto scope = kDepth.set(99);
    co_await gate;
}

} // namespace

TEST(TaskLocal, ChildrenInheritAndScopesNest)
{
    Completer<void> gate;
    auto f = parentTask(gate.future());
    EXPECT_FALSE(kDepth.get().has_value()) << "the caller must not see the task's value";
    gate.complete();
    auto seen = test::await(f);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 2);
    EXPECT_EQ(seen[3], 1);
    EXPECT_EQ(seen[4], 1);
    EXPECT_FALSE(kDepth.get().has_value());
}

TEST(TaskLocal, AChildsValueDoesNotLeakToItsParent)
{
    auto outer = kDepth.set(5);
    Completer<void> gate;
    auto child = changesAndSuspends(gate.future());
    EXPECT_EQ(kDepth.get(), 5);
    gate.complete();
    test::await(child);
    EXPECT_EQ(kDepth.get(), 5);
}
