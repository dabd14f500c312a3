// Streams: buffering before the first listener, listener failures, cancel, and the sync
// stream's errors as the core reports them.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "corelink/NativeCorePanic.h"
#include "corelink/runtime/NativeStream.h"
#include "corelink/runtime/PortRegistry.h"
#include "native/varnel_core/VarnelCoreTestControl.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/support/LogCapture.h"

namespace pellum::test {
namespace {

using namespace corelink;
using namespace corelink::chat;

// A stream with no listener keeps the values and the end in order, and hands all of them to the
// first listener.
TEST(NativeStreamTest, KeepsEverythingUntilTheFirstListener)
{
    auto [stream, controller] = NativeStream<int>::create();
    controller.add(1);
    controller.add(2);
    controller.close();
    controller.add(3); // after the end: dropped
    settle();
    // Three entries wait here: the values 1 and 2, and the end itself. The 3 was added after
    // close() and is not counted.
    EXPECT_EQ(stream.buffered(), 3u);
    std::vector<int> items;
    bool done = false;
    // Nothing has been delivered up to now. The backlog reaches this listener during the settle()
    // that follows, the end last.
    auto sub = stream.listen([&](const int& i) { items.push_back(i); }, {}, [&] { done = true; });
    settle();
    EXPECT_EQ(items, (std::vector<int>{1, 2}));
    EXPECT_TRUE(done);
    // Delivering the end makes the subscription inactive without a cancel().
    EXPECT_FALSE(sub.isActive());
    // A stream takes one listener in its life: a second listen() throws although the first has
    // already finished.
    EXPECT_THROW(stream.listen([](const int&) {}), StateError);
}

TEST(NativeStreamTest, AThrowingListenerIsLoggedAndTheStreamGoesOn)
{
    // The capture has to exist before settle(), as that is when the listener throws and the log
    // line is written.
    LogCapture log;
    auto [stream, controller] = NativeStream<int>::create();
    std::vector<int> items;
    auto sub = stream.listen([&](const int& i) {
        // The item is stored before the throw, so a 1 in the list proves the failing call took
        // place and a 2 proves that delivery went on after it.
        items.push_back(i);
        if (i == 1)
            throw std::runtime_error("listener broke");
    });
    controller.add(1);
    controller.add(2);
    settle();
    EXPECT_EQ(items, (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("listener broke")));
}

TEST(NativeStreamTest, CancelStopsDeliveryAndTellsTheProducerOnce)
{
    int cancels = 0;
    // The callback tells the producer that nobody listens any more. It counts its calls, so that
    // the second cancel() below can be seen to add nothing.
    auto [stream, controller] = NativeStream<int>::create([&] { ++cancels; });
    std::vector<int> items;
    auto sub = stream.listen([&](const int& i) { items.push_back(i); });
    // add() does not call the listener directly. The 1 is still waiting when cancel() runs and is
    // dropped with it, while the 2 comes after the cancel; so the list stays empty.
    controller.add(1);
    sub.cancel();
    sub.cancel();
    controller.add(2);
    settle();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(cancels, 1);
    // A producer can find out from the controller as well that the stream is over, without having
    // called close() itself.
    EXPECT_TRUE(controller.isClosed());
}

class SyncStreamTest : public StandInTest
{
protected:
    // What one listener has received. The callbacks made in listen() hold a reference to it, so it
    // must live for as long as they can be called; the tests declare it before the subscription.
    struct Seen
    {
        std::vector<SyncUpdate> items;
        // Stays null unless the error callback ran, which is how a plain end is told from a
        // failure.
        std::exception_ptr error;
        bool done = false;
    };

    NativeStream<SyncUpdate> start() { return api().startSync("@me:hs", "DEV", "http://hs", "tok"); }

    static NativeStream<SyncUpdate>::Subscription listen(NativeStream<SyncUpdate>& s, Seen& seen)
    {
        return s.listen([&](const SyncUpdate& u) { seen.items.push_back(u); },
                        [&](std::exception_ptr e) { seen.error = e; }, [&] { seen.done = true; });
    }
};

TEST_F(SyncStreamTest, ItemsBeforeTheFirstListenerAreDelivered)
{
    startCore();
    // Items are scripted before the session starts; the core keeps them and sends them once
    // start() has been called.
    control.pushItem({1, 0, 0, 0, 0, 0, 0, 0});
    control.pushItem({3, 0, 0, 0});
    auto stream = start();
    // Three, although two were pushed: the core puts an Initialized update of its own in front.
    // Waiting for all three before listen() makes sure they pass through the buffer rather than
    // straight to a listener.
    ASSERT_TRUE(spinUntil([&] { return stream.buffered() == 3; }));
    Seen seen;
    auto sub = listen(stream, seen);
    ASSERT_TRUE(spinUntil([&] { return seen.items.size() == 3; }));
    EXPECT_EQ(seen.items[0], SyncUpdate(SyncUpdate_Initialized{}));
    EXPECT_EQ(seen.items[1], SyncUpdate(SyncUpdate_Room({})));
    EXPECT_EQ(seen.items[2], SyncUpdate(SyncUpdate_Bridges{}));
}

TEST_F(SyncStreamTest, ErrorsCarryTheirCodeAndEndTheStream)
{
    struct Case
    {
        int32_t kind;
        const char* text;
        NativeCoreErrorCode expected;
        // Whether the exception's text contains "crypto_store_other_user", be it from the error
        // code or from the quoted message. The last case has it true with the code Unknown: the
        // words come from the server's message and must not be taken for a code.
        bool otherUserText;
    };
    const Case cases[] = {
        {VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER, "store was made by @other:hs",
         NativeCoreErrorCode::CryptoStoreOtherUser, true},
        {VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE, "store was made by device OLD",
         NativeCoreErrorCode::CryptoStoreOtherDevice, false},
        // Outside text that quotes the marker words is not a code.
        {VC_ERROR_KIND_OTHER, "server said crypto_store_other_user", NativeCoreErrorCode::Unknown, true},
    };
    startCore();
    for (const auto& c : cases) {
        // Taken again for each case, so that a port left open by one case is not hidden by the
        // next.
        const auto portsBefore = PortRegistry::openCount();
        auto stream = start();
        Seen seen;
        auto sub = listen(stream, seen);
        control.pushError(c.kind, c.text);
        // A failed stream reports the error and then also ends, so waiting for the end covers
        // both.
        ASSERT_TRUE(spinUntil([&] { return seen.done; })) << c.text;
        ASSERT_TRUE(seen.error);
        // An exception of another type is not caught here and fails the test.
        try {
            std::rethrow_exception(seen.error);
        } catch (const NativeCoreException& e) {
            EXPECT_EQ(e.code(), c.expected) << c.text;
            const std::string what = e.what();
            // In the first two cases the message itself lacks these words, so they must have been
            // added from the error kind. In the third they are part of the message.
            EXPECT_NE(what.find("crypto_store_other_"), std::string::npos) << what;
            EXPECT_EQ(what.find("crypto_store_other_user") != std::string::npos, c.otherUserText) << what;
            EXPECT_NE(what.find(c.text), std::string::npos);
        }
        EXPECT_EQ(PortRegistry::openCount(), portsBefore) << "stream port closed";
    }
}

TEST_F(SyncStreamTest, UndecodableItemOrPanicFailsTheStream)
{
    startCore();
    {
        auto stream = start();
        Seen seen;
        auto sub = listen(stream, seen);
        ASSERT_TRUE(spinUntil([&] { return !seen.items.empty(); })); // this session is up
        // An item that cannot be turned into a SyncUpdate. It is not skipped: the listener gets an
        // UnimplementedError and the stream ends.
        control.pushItem({5, 0, 0, 0});
        ASSERT_TRUE(spinUntil([&] { return seen.done; }));
        EXPECT_THROW(std::rethrow_exception(seen.error), UnimplementedError);
    }
    {
        auto stream = start();
        Seen seen;
        auto sub = listen(stream, seen);
        // The core still runs the session whose items we could not read until this start
        // replaces it; script the panic for the new one.
        ASSERT_TRUE(spinUntil([&] { return !seen.items.empty(); }));
        // A panic in the core arrives as NativeCorePanic, a different type from the
        // NativeCoreException used for errors that the core reports.
        control.pushPanic("sync thread died");
        ASSERT_TRUE(spinUntil([&] { return seen.done; }));
        EXPECT_THROW(std::rethrow_exception(seen.error), NativeCorePanic);
    }
}

TEST_F(SyncStreamTest, EndOfStreamAndCancel)
{
    startCore();
    auto stream = start();
    Seen seen;
    auto sub = listen(stream, seen);
    control.pushEnd();
    ASSERT_TRUE(spinUntil([&] { return seen.done; }));
    // An orderly end calls the done callback and leaves the error callback alone.
    EXPECT_FALSE(seen.error);

    // Counted after the first stream has ended, so the sums below concern the second one.
    const auto portsBefore = PortRegistry::openCount();
    auto second = start();
    Seen other;
    auto sub2 = listen(second, other);
    // Checked before anything waits: the reply to the start call has not been handled yet, so its
    // port is open next to the stream's.
    EXPECT_EQ(PortRegistry::openCount(), portsBefore + 2); // stream and call reply
    // With the first item here, the start call has been answered and its reply port is gone; what
    // remains is the stream's port.
    ASSERT_TRUE(spinUntil([&] { return !other.items.empty(); }));
    sub2.cancel();
    // There is no wait between cancel() and this check, so cancel() must close the port before it
    // returns.
    EXPECT_EQ(PortRegistry::openCount(), portsBefore);
}

} // namespace
} // namespace pellum::test
