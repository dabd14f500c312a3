/*
 * Covers callListeners(), which runs named callbacks in order and returns a future for the whole
 * pass. The tests change the list during a pass, let callbacks fail, and mix awaited with
 * unawaited ones. Completers that stay open show which futures the pass really waits for.
 */
#include "core/lifecycle/Listener.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellum;

TEST(Listener, NoListenersCompletesAtOnce)
{
    lifecycle::Listener l;
    EXPECT_TRUE(l.callListeners().isReady());
}

TEST(Listener, CallsInRegistrationOrderAndReplacingKeepsThePlace)
{
    lifecycle::Listener l;
    std::vector<std::string> calls;
    l.setListener("a", [&] { calls.push_back("a1"); });
    l.setListener("b", [&] { calls.push_back("b"); });
    // Uses the name "a" again: the new callback takes over the first place, so "a2" runs before
    // "b" and "a1" does not run.
    l.setListener("a", [&] { calls.push_back("a2"); });
    test::await(l.callListeners());
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "b"}));
}

TEST(Listener, ARemovalDuringThePassDoesNotDisturbIt)
{
    lifecycle::Listener l;
    std::vector<std::string> calls;
    l.setListener("self", [&] {
        calls.push_back("self");
        // The entry disappears while its own callback is running. The pass must still go on to
        // "next".
        l.removeListener("self");
    });
    l.setListener("next", [&] { calls.push_back("next"); });
    test::await(l.callListeners());
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next"}));
    EXPECT_FALSE(l.hasListener("self"));
}

TEST(Listener, OrdinaryErrorsAreIgnoredProgrammingErrorsEndThePass)
{
    lifecycle::Listener l;
    std::vector<std::string> calls;
    l.setListener("ordinary", [&] {
        calls.push_back("ordinary");
        throw BackendError("offline");
    });
    l.setListener("after", [&] { calls.push_back("after"); });
    test::await(l.callListeners());
    EXPECT_EQ(calls, (std::vector<std::string>{"ordinary", "after"}));

    calls.clear();
    // Replaces the first entry, so "after" is still registered behind it. Its absence from calls
    // shows that StateError stopped the pass, where BackendError did not.
    l.setListener("ordinary", [&] {
        calls.push_back("programming");
        throw StateError("No organisation is currently selected");
    });
    EXPECT_THROW(test::await(l.callListeners()), StateError);
    EXPECT_EQ(calls, std::vector<std::string>{"programming"});
}

TEST(Listener, AwaitedListenersAreWaitedForAndTheirFailuresIgnored)
{
    lifecycle::Listener l;
    Completer<void> slow;
    Completer<void> failing;
    // The final true marks the listener as awaited. "notAwaited" leaves it out, so the pass does
    // not depend on that future, which the test never completes.
    l.setListener("slow", [&] { return slow.future(); }, true);
    l.setListener("failing", [&] { return failing.future(); }, true);
    l.setListener("notAwaited", [&] { return Completer<void>().future(); });
    auto pass = l.callListeners();
    test::settle();
    EXPECT_FALSE(pass.isReady());
    // The failure comes first, and the pass must still wait for "slow" and then finish without an
    // error.
    failing.completeError(FormatError("x"));
    slow.complete();
    EXPECT_NO_THROW(test::await(pass));
}

TEST(ServiceListener, SkipsAwaitedPairsAndWaitsForNone)
{
    struct Service : lifecycle::ServiceListener
    {
        // Names the Listener version explicitly in order to register an awaited entry, the kind
        // this pass is expected to skip.
        void addAwaited(std::function<Future<void>()> cb) { Listener::setListener("awaited", std::move(cb), true); }
    } s;
    int calls = 0;
    Completer<void> never;
    s.setListener("plain", [&] {
        ++calls;
        return never.future();
    });
    s.addAwaited([&] {
        ++calls;
        return never.future();
    });
    auto pass = s.callListeners();
    // Neither callback's future ever completes, so a ready pass shows that it waited for none. The
    // count of 1 below comes from "plain" alone.
    EXPECT_TRUE(pass.isReady());
    EXPECT_EQ(calls, 1);
}
