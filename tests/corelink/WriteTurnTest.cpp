// The write turn shared with the core's own writers.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCorePanic.h"
#include "corelink/chat/SyncUpdate.h"
#include "core/async/Async.h"
#include "tests/corelink/CoreLinkFixture.h"

#include <chrono>

namespace pellum::test {
namespace {

using namespace corelink;
using namespace std::chrono_literals;

//! An outermost write as the database layer makes it: take a turn, run the body, give the
//! turn back exactly once, also when the body fails.
Future<int> outerWrite(NativeCoreApi* api, std::function<Future<int>()> body)
{
    // The ticket names this turn and is needed to give it back. The body is not started before the
    // turn is granted.
    const auto ticket = co_await api->dbWriteQueueAcquire();
    std::exception_ptr failure;
    int result = 0;
    try {
        result = co_await body();
    } catch (...) {
        // The failure is kept and not passed on at once, so that success and failure go through
        // the same single release. Leaving early would keep the turn and block the writers behind
        // it.
        failure = std::current_exception();
    }
    api->dbWriteQueueRelease(ticket);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// A write that records how many bodies are running at the same moment; maxInside stays 1 if turns
// keep them apart.
Future<int> timedBody(int* inside, int* maxInside, int value, bool fail)
{
    ++*inside;
    *maxInside = std::max(*maxInside, *inside);
    // The pause in the middle gives another writer the chance to get in. Without it a body would
    // run through in one go and an overlap could not show.
    co_await async::delay(20ms);
    // Counted down before the throw, so a failing body does not look as if it were still inside.
    --*inside;
    if (fail)
        throw std::runtime_error("body failed");
    co_return value;
}

class WriteTurnTest : public StandInTest
{
protected:
    int countOf(int32_t id) const
    {
        int n = 0;
        for (const auto& c : control.calls())
            n += c.id == id;
        return n;
    }

    //! True when the log shows turns strictly one after another.
    static bool oneAtATime(const std::vector<StandInControl::TurnEvent>& log)
    {
        // Entries must alternate between kind 0 and kind 1, and a 1 must carry the ticket of the 0
        // before it. Kinds 0, 1, 0, 1 with tickets 5, 5, 6, 6 pass; kinds 0, 0, 1, 1 fail at index
        // 1. An empty log passes, so tests that expect a certain number of turns check the size
        // too.
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].kind != static_cast<int32_t>(i % 2))
                return false;
            if (i % 2 == 1 && log[i].ticket != log[i - 1].ticket)
                return false;
        }
        return true;
    }
};

TEST_F(WriteTurnTest, TurnsAreGrantedOneAtATimeInOrder)
{
    auto first = api().dbWriteQueueAcquire();
    // Asked for before the first is awaited, so both requests are in the queue together.
    auto second = api().dbWriteQueueAcquire();
    const auto t1 = await(first);
    // Here the wait is meant to run out: 100 ms pass without the second turn being granted.
    EXPECT_FALSE(spinUntil([&] { return second.isReady(); }, 100ms)) << "granted while the first is held";
    api().dbWriteQueueRelease(t1);
    const auto t2 = await(second);
    EXPECT_NE(t1, t2);
    api().dbWriteQueueRelease(t2);
    EXPECT_TRUE(oneAtATime(control.turnLog()));
}

TEST_F(WriteTurnTest, ReleasingAnUnknownOrReleasedTicketPanics)
{
    const auto ticket = await(api().dbWriteQueueAcquire());
    // The panic leaves the turn that is held alone: its own ticket can still be released on the
    // next line.
    EXPECT_THROW(api().dbWriteQueueRelease(ticket + 1000), NativeCorePanic);
    api().dbWriteQueueRelease(ticket);
    EXPECT_THROW(api().dbWriteQueueRelease(ticket), NativeCorePanic);
}

TEST_F(WriteTurnTest, EachOuterWriteAcquiresAndReleasesOnceAndWritersNeverOverlap)
{
    int inside = 0;
    int maxInside = 0;
    auto body = [&inside, &maxInside](int value, bool fail) {
        // The inner lambda is no coroutine. It passes pointers and values on to timedBody(), which
        // keeps its own copies, so nothing in the running write depends on the lambda's captures.
        return [&inside, &maxInside, value, fail] { return timedBody(&inside, &maxInside, value, fail); };
    };
    auto a = outerWrite(&api(), body(1, false));
    auto b = outerWrite(&api(), body(2, true));
    auto c = outerWrite(&api(), body(3, false));
    EXPECT_EQ(await(a), 1);
    // The second write fails after it got its turn. Its error reaches the caller, and the third
    // write still gets a turn, which proves the release.
    EXPECT_THROW(await(b), std::runtime_error);
    EXPECT_EQ(await(c), 3);
    EXPECT_EQ(maxInside, 1);
    // Three writes, three calls for each of the two ids, the failing write included.
    EXPECT_EQ(countOf(7), 3);
    EXPECT_EQ(countOf(8), 3);
    const auto log = control.turnLog();
    EXPECT_EQ(log.size(), 6u);
    EXPECT_TRUE(oneAtATime(log));
}

TEST_F(WriteTurnTest, CoreWritersShareTheQueueWithTheProgram)
{
    control.coreWrite(60);
    control.coreWrite(0);
    const auto ticket = await(api().dbWriteQueueAcquire());
    api().dbWriteQueueRelease(ticket);
    control.coreWrite(0);
    // Three core writes and one from the program make four turns of two entries, hence 8. The core
    // works on its own, so the log has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return control.turnLog().size() == 8; }));
    const auto log = control.turnLog();
    EXPECT_TRUE(oneAtATime(log));
    int program = 0;
    for (const auto& e : log)
        program += e.owner == 0;
    // Owner 0 marks the program: the start and the end of its one turn.
    EXPECT_EQ(program, 2);
}

TEST_F(WriteTurnTest, SyncWritesWaitWhileTheProgramHoldsTheTurn)
{
    startCore();
    std::vector<chat::SyncUpdate> items;
    auto stream = api().startSync("@me:hs", "DEV", "http://hs", "tok");
    auto sub = stream.listen([&](const chat::SyncUpdate& u) { items.push_back(u); });
    ASSERT_TRUE(spinUntil([&] { return items.size() == 1; })); // initialised
    const auto ticket = await(api().dbWriteQueueAcquire());
    control.pushItem({3, 0, 0, 0});
    // The update is held back along with the write: the listener must not hear of data that is not
    // in the database yet.
    EXPECT_FALSE(spinUntil([&] { return items.size() == 2; }, 150ms)) << "announced while the program held the turn";
    api().dbWriteQueueRelease(ticket);
    ASSERT_TRUE(spinUntil([&] { return items.size() == 2; }));
    const auto log = control.turnLog();
    // Two entries for the program's turn, then two for the core's. Index 2 is thus the start of
    // the core's turn, which comes after the program's release.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].owner, 1);
    EXPECT_TRUE(oneAtATime(log));
}

} // namespace
} // namespace pellum::test
