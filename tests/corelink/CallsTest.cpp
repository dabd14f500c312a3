// The life cycle, backend session, sync and sending calls, checked against what the core received.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCorePanic.h"
#include "corelink/codec/NativeCoreCodec.h"
#include "tests/corelink/CoreLinkFixture.h"

#include <sqlite3.h>

namespace pellum::test {
namespace {

using namespace corelink;
using namespace corelink::chat;

class CallsTest : public StandInTest
{
protected:
    StandInControl::LoggedCall lastCall() const
    {
        auto calls = control.calls();
        if (calls.empty())
            throw std::runtime_error("no call logged");
        return calls.back();
    }
};

TEST_F(CallsTest, ArgumentsArriveInWireOrder)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        int32_t id;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"init", [&] { startCore(); }, 19, {appDb, matrixDb}},
        {"initSupabase", [&] { api().initSupabase("http://b", "anon"); }, 20, {"http://b", "anon"}},
        {"refresh with token", [&] { api().refreshSupabaseToken("tok"); }, 25, {"tok"}},
        {"release", [&] { EXPECT_THROW(api().dbWriteQueueRelease(77), NativeCorePanic); }, 8, {"77"}},
        {"read marker", [&] { await(api().setReadMarker("!r", "$e", true)); }, 35, {"!r", "$e", "true"}},
        {"redact", [&] { await(api().redactEvent("!r", "$e")); }, 24, {"!r", "$e"}},
        {"reaction", [&] { EXPECT_EQ(await(api().sendReaction("!r", "$e", "+1")).rfind("$", 0), 0u); }, 32,
         {"!r", "$e", "+1"}},
        {"active room", [&] { await(api().setActiveRoom("!r")); }, 34, {"!r"}},
        {"send with everything",
         [&] {
             await(api().sendMessage("!r", "hi @u", {{"hi ", {}, {}}, {"@u", "@u:x", {}}}, "image", "$reply", "$orig",
                                     "txn", "[]", MediaContent{"mxc://x/y", "{\"w\":1}", {}}, "{\"k\":1}"));
         },
         31,
         {"!r", "hi @u",
          "[{text: hi , mentionUserId: null, linkHref: null}, {text: @u, mentionUserId: @u:x, linkHref: null}]",
          "image", "$reply", "$orig", "txn", "[]", "{url: mxc://x/y, infoJson: {\"w\":1}, fileJson: null}",
          "{\"k\":1}"}},
        {"shutdown", [&] { await(api().shutdown()); }, 37, {}},
    };
    for (const auto& c : cases) {
        c.call();
        const auto call = lastCall();
        EXPECT_EQ(call.id, c.id) << c.name;
        EXPECT_EQ(call.args, c.args) << c.name;
    }
}

TEST_F(CallsTest, AbsentValuesAreSingleZeroBytes)
{
    api().refreshSupabaseToken(std::nullopt);
    EXPECT_EQ(lastCall().request, Bytes{0});
    await(api().setActiveRoom(std::nullopt));
    EXPECT_EQ(lastCall().request, Bytes{0});
}

TEST_F(CallsTest, PlainTextSendHasNoSegmentsAndSixAbsentOptionals)
{
    const auto txn = await(api().sendMessage("!r", "hello", {}, "text", {}, {}, {}, {}, {}, {}));
    EXPECT_FALSE(txn.empty());
    const auto expected = encoded([](WireWriter& w) {
        w.writeString("!r");
        w.writeString("hello");
        w.writeI32(0);
        w.writeString("text");
        for (int i = 0; i < 6; ++i)
            w.writeU8(0);
    });
    EXPECT_EQ(lastCall().request, expected);
    EXPECT_NE(await(api().sendMessage("!r", "again", {}, "text", {}, {}, {}, {}, {}, {})), txn);
}

TEST_F(CallsTest, MediaSendGetsItsOwnTransactionIdBack)
{
    const auto txn = await(api().sendMessage("!r", "", {}, "file", {}, {}, std::string("local-echo-7"), {},
                                             MediaContent{"mxc://h/m", {}, "{\"url\":\"mxc://h/m\"}"}, {}));
    EXPECT_EQ(txn, "local-echo-7");
}

TEST_F(CallsTest, StartsOnBothFilesWithWalAndBusyTimeout)
{
    startCore();
    const auto s = control.status();
    EXPECT_TRUE(s.started);
    EXPECT_EQ(s.appPath, appDb);
    EXPECT_EQ(s.matrixPath, matrixDb);
    EXPECT_EQ(s.busyTimeout, 5000);
    EXPECT_EQ(s.journalMode, "wal");
    // Running already: a second init without shutdown is refused, the core keeps running.
    EXPECT_THROW(startCore(), NativeCorePanic);
    EXPECT_TRUE(control.status().started);
}

TEST_F(CallsTest, InitOnAMissingFilePanicsAndStartsNothing)
{
    EXPECT_THROW(api().init(dir.filePath(QStringLiteral("absent.sqlite")).toStdString(), matrixDb), NativeCorePanic);
    EXPECT_FALSE(control.status().started);
    startCore();
    EXPECT_TRUE(control.status().started);
}

TEST_F(CallsTest, BackendSessionIsAcceptedBeforeInitAndKeptAcrossRestarts)
{
    api().initSupabase("http://backend", "anon-key");
    api().refreshSupabaseToken("token-1");
    startCore();
    await(api().shutdown());
    startCore();
    auto s = control.status();
    EXPECT_EQ(s.initCount, 2);
    EXPECT_EQ(s.backendUrl, "http://backend");
    EXPECT_EQ(s.anonKey, "anon-key");
    EXPECT_EQ(s.accessToken, "token-1");
    api().refreshSupabaseToken(std::nullopt);
    EXPECT_EQ(control.status().accessToken, std::nullopt);
}

TEST_F(CallsTest, FullLifeCycleWithScriptedSync)
{
    startCore();
    std::vector<std::string> seen;
    bool done = false;
    std::exception_ptr failure;
    auto stream = api().startSync("@me:hs", "DEVICE", "http://hs", "secret");
    auto sub = stream.listen([&](const SyncUpdate& u) { seen.push_back(toString(u)); },
                             [&](std::exception_ptr e) { failure = e; }, [&] { done = true; });
    control.pushItem(syncItem(SyncUpdate_Room({"!a", "!b"})));
    control.pushItem(syncItem(SyncUpdate_Event{"!a", "$1"}));
    control.pushItem(syncItem(SyncUpdate_Incoming{"!a", "$1"}));
    control.pushItem(syncItem(SyncUpdate_Bridges{}));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"SyncUpdate.initialized()", "SyncUpdate.room(roomIds: [!a, !b])",
                                              "SyncUpdate.event(roomId: !a, eventId: $1)",
                                              "SyncUpdate.incoming(roomId: !a, eventId: $1)",
                                              "SyncUpdate.bridges()"}));
    EXPECT_TRUE(control.status().syncing);

    await(api().stopSync());
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(failure);
    EXPECT_FALSE(control.status().syncing);
    await(api().shutdown());
    EXPECT_FALSE(control.status().started);

    startCore();
    bool initialized = false;
    auto again = api().startSync("@me:hs", "DEVICE", "http://hs", "secret");
    auto sub2 = again.listen([&](const SyncUpdate& u) { initialized = std::holds_alternative<SyncUpdate_Initialized>(u); });
    ASSERT_TRUE(spinUntil([&] { return initialized; }));
    EXPECT_EQ(control.status().initCount, 2);
    // Shutdown ends a running sync stream too.
    await(api().shutdown());
    EXPECT_FALSE(control.status().syncing);
}

TEST_F(CallsTest, StartSyncBeforeInitFailsTheStream)
{
    std::exception_ptr failure;
    bool done = false;
    auto stream = api().startSync("@me:hs", "D", "http://hs", "t");
    auto sub = stream.listen([](const SyncUpdate&) {}, [&](std::exception_ptr e) { failure = e; }, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(failure);
    EXPECT_NE(errorText(failure).find("call init first"), std::string::npos);
}

} // namespace
} // namespace pellum::test
