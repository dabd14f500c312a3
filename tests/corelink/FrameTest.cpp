// Loading, the interface check, dispatch and the reply frame against the stand-in core.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreApiImpl.h"
#include "corelink/NativeCoreException.h"
#include "corelink/NativeCorePanic.h"
#include "corelink/init/InitCalls.h"
#include "corelink/write_queue/WriteQueueCalls.h"
#include "corelink/chat/ChatCalls.h"
#include "tests/corelink/CoreLinkFixture.h"

namespace pellum::test {
namespace {

using namespace corelink;

// Adds no setup of its own: the tests use the core as StandInTest::SetUp leaves it, without the
// startCore() call that CryptoCallsTest makes.
class FrameTest : public StandInTest
{
};

TEST_F(FrameTest, LoadsTheBuiltCoreThroughTheDevelopmentSearch)
{
    EXPECT_NE(core->debugDescription().find("by open("), std::string::npos);
    EXPECT_NE(core->debugDescription().find("libvarnel_core.so) (development build)"), std::string::npos);
    EXPECT_EQ(api().version(), "varnel_core stand-in 0.1.0");
}

TEST_F(FrameTest, SecondInitFailsAndTheCoreLinkKeepsWorking)
{
    // A repeated init does not throw at the call. It returns a future that already holds the
    // StateError, and the first initialisation stays in force.
    auto second = core->init();
    ASSERT_TRUE(second.hasError());
    EXPECT_THROW(second.result(), StateError);
    EXPECT_TRUE(core->isInitialized());
    EXPECT_EQ(api().version(), "varnel_core stand-in 0.1.0");
}

// Two ways of refusing are checked. version, dbWriteQueueRelease and startSync throw at the call
// itself, while dbWriteQueueAcquire and stopSync return a future that holds the StateError. The
// empty call log proves that the refusal happens before anything reaches the library.
TEST_F(FrameTest, TheCallModulesRefuseCallsBeforeTheirCoreIsInitialisedAndSendNothing)
{
    NativeCore fresh;
    ASSERT_FALSE(fresh.isInitialized());
    EXPECT_THROW(init::version(fresh), StateError);
    EXPECT_THROW(write_queue::dbWriteQueueRelease(fresh, 1), StateError);
    EXPECT_THROW((void)chat::startSync(fresh, "@u:x", "D", "http://h", "t"), StateError);
    auto acquire = write_queue::dbWriteQueueAcquire(fresh);
    ASSERT_TRUE(acquire.hasError());
    EXPECT_THROW(acquire.result(), StateError);
    EXPECT_THROW(chat::stopSync(fresh).result(), StateError);
    EXPECT_TRUE(control.calls().empty());

    await(fresh.init());
    EXPECT_EQ(init::version(fresh), "varnel_core stand-in 0.1.0");
    EXPECT_THROW(await(fresh.init()), StateError);
    EXPECT_EQ(init::version(fresh), "varnel_core stand-in 0.1.0");
    // Just the two successful version calls are logged, both with id 43 expected for the first;
    // neither init nor the refused second init leaves an entry.
    const auto calls = control.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 43);
}

TEST_F(FrameTest, HashMismatchLeavesTheEntryPointUninitialised)
{
    // The changed hash must be in place before init, which compares it. The error text quotes the
    // value the library reported, and api() stays unusable after the failure.
    control.setContentHash(0x12345678u);
    NativeCore other;
    try {
        await(other.init());
        ADD_FAILURE();
    } catch (const StateError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("0x12345678"), std::string::npos) << text;
        EXPECT_NE(text.find("different versions"), std::string::npos) << text;
    }
    EXPECT_FALSE(other.isInitialized());
    EXPECT_THROW(other.api(), StateError);
}

// The two failures differ in type. The foreign library opens but has no vc_content_hash, which
// gives an ArgumentError naming the file; a path that cannot be opened gives a RecoverableError.
// Neither leaves the object initialised.
TEST_F(FrameTest, ForeignOrMissingLibraryFailsInit)
{
    NativeCore foreign;
    try {
        await(foreign.init({PELLUM_TEST_FOREIGN_LIBRARY}));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("vc_content_hash"), std::string::npos) << text;
        EXPECT_NE(text.find("may not have been loaded correctly"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("by open(") + PELLUM_TEST_FOREIGN_LIBRARY), std::string::npos) << text;
    }
    EXPECT_FALSE(foreign.isInitialized());
    NativeCore missing;
    EXPECT_THROW(await(missing.init({std::string("/nonexistent/libvarnel_core.so")})), RecoverableError);
    EXPECT_FALSE(missing.isInitialized());
}

TEST_F(FrameTest, ReplyKindsFromTheCore)
{
    const auto text = [](uint8_t kind, const char* s) {
        auto bytes = encoded([&](WireWriter& w) {
            w.writeU8(kind);
            w.writeString(s);
        });
        return bytes;
    };
    // Replies are scripted by function id and must be in place before the calls start. An error
    // reply becomes a NativeCoreException for sendMessage (31), but a FormatError for stopSync
    // (41), which declares no error. Kind 7 is unknown and gives a FormatError as well. Kind 3
    // becomes a NativeCorePanic, both for the awaited call and for the synchronous version (43).
    control.scriptReply(31, errorReply("M_FORBIDDEN: not in room"));
    control.scriptReply(41, errorReply("x"));
    control.scriptReply(24, Bytes{7});
    control.scriptReply(35, text(3, "core abort"));
    control.scriptReply(43, text(3, "sync abort"));

    auto send = api().sendMessage("!r", "hi", {}, "text", {}, {}, {}, {}, {}, {});
    auto stop = api().stopSync();
    auto redact = api().redactEvent("!r", "$e");
    auto marker = api().setReadMarker("!r", "$e", true);
    try {
        await(send);
        ADD_FAILURE();
    } catch (const NativeCoreException& e) {
        EXPECT_NE(std::string(e.what()).find("M_FORBIDDEN: not in room"), std::string::npos);
    }
    try {
        await(stop);
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("declares no error"), std::string::npos);
    }
    try {
        await(redact);
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Unsupported message (action=7)");
    }
    EXPECT_THROW(await(marker), NativeCorePanic);
    EXPECT_THROW(api().version(), NativeCorePanic);
}

TEST_F(FrameTest, UnknownFunctionIdsPanic)
{
    // The handler is called directly so that the test can choose the id. An asynchronous call
    // delivers the panic through its future, a synchronous one throws it at once.
    auto& handler = core->impl().handler();
    for (int32_t id : {3, 5, 44}) {
        try {
            await(handler.callAsync<void>(id, {}, {}, false));
            ADD_FAILURE() << id;
        } catch (const NativeCorePanic& e) {
            EXPECT_EQ(e.message(), "unknown function id " + std::to_string(id));
        }
    }
    EXPECT_THROW(handler.callSync<void>(99, {}, {}, false), NativeCorePanic);
    // An asynchronous call dispatched synchronously is refused the same way.
    EXPECT_THROW(handler.callSync<void>(41, {}, {}, false), NativeCorePanic);
}

TEST_F(FrameTest, RepliesNeverMixWhenTheCoreAnswersOutOfOrder)
{
    // The reaction (id 32) starts first but is held back for 150 ms, so the message overtakes it.
    // Each future must still receive its own reply: "t1" for the message, a "$reaction" id for the
    // reaction.
    control.setDelay(32, 150);
    auto reaction = api().sendReaction("!r", "$e", "+1");
    auto message = api().sendMessage("!r", "hi", {}, "text", {}, {}, std::string("t1"), {}, {}, {});
    EXPECT_EQ(await(message), "t1");
    EXPECT_FALSE(reaction.isReady());
    EXPECT_EQ(await(reaction).rfind("$reaction", 0), 0u);
}

} // namespace
} // namespace pellum::test
