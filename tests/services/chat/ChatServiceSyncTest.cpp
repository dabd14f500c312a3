/*
 * Takes the chat sync through connecting, delivering updates, failing and backing off, pausing,
 * signing out and being wiped. The tests feed items, errors and stream ends to the core through
 * control, and read the outcome from the service's status, the recorded startSync calls and the
 * log. Plain awaiting is enough where the engine answers at once; tests that meet time limits or
 * retry delays use drive() or driveUntil(), which move fake time.
 */
#include "corelink/NativeCoreFunctionId.h"
#include "native/varnel_core/VarnelCoreTestControl.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/service/ChatViewState.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/services/chat/ChatServiceFixture.h"
#include "tests/support/LogCapture.h"

namespace pellum::test {
namespace {

using namespace chat;
using namespace corelink::chat;

// Leaves each test with a signed-in repository and a service that is built but not started, so
// callbacks and engine delays can still be set.
class ChatServiceSyncTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        await(repository->initialize(), std::chrono::seconds(20));
        buildService();
    }

    //! A start whose engine answers at once needs no fake time.
    void start() { await(service->initialize(), std::chrono::seconds(20)); }

    //! The chat service's lines that contain \a part.
    int lineCount(const QString& part) const { return logs.countIn(QStringLiteral("services.chat.service"), part); }
    int syncFailures(const std::string& reason) const
    {
        int n = 0;
        for (const auto& [name, props] : tracked)
            n += name == "chat_sync_failed" && props.value("reason") == analytics::AnalyticsValue(reason) ? 1 : 0;
        return n;
    }
    // Reports a loss first, so listeners see a change from offline to online; settle() lets them
    // handle it before the wifi report. kinds is set before each signal so that a query made in
    // response agrees with it.
    void goOnline()
    {
        connectivity->kinds = {network::ConnectionKind::none};
        connectivity->emitChange({network::ConnectionKind::none});
        settle();
        connectivity->kinds = {network::ConnectionKind::wifi};
        connectivity->emitChange({network::ConnectionKind::wifi});
    }

    LogCapture logs;
};

TEST_F(ChatServiceSyncTest, AStartSyncsWithTheStoredSignInAndConnects)
{
    start();
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::connected);
    EXPECT_TRUE(service->sync().connectedAt().has_value());
    ASSERT_TRUE(service->sync().connectedFor().has_value());
    EXPECT_GE(*service->sync().connectedFor(), std::chrono::milliseconds(0));
    EXPECT_TRUE(service->encryption().e2eeReady().isReady());
    EXPECT_TRUE(service->encryption().e2eeInitialized().value());
    const auto calls = coreCalls("startSync");
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0].args;
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[0], repository->userId()->toStdString());
    EXPECT_EQ(args[1], repository->deviceId()->toStdString());
    EXPECT_EQ(args[2], hs->url());
    // The core's call log never keeps the token itself, only that one came in its place.
    EXPECT_EQ(args[3], "<redacted>");
    EXPECT_TRUE(repository->accessToken().has_value());
    EXPECT_EQ(toString(service->sync().status()), "ChatServiceStatus.connected");
}

TEST_F(ChatServiceSyncTest, WithChatSwitchedOffNothingSyncsAndEncryptionCountsAsReady)
{
    // Built by hand instead of with buildService(), replacing the service from SetUp(): only these
    // three dependencies are filled in, so a switched-off start has to get by without the others.
    ChatService::Dependencies deps;
    deps.repository = [this]() -> ChatRepository& { return *repository; };
    deps.core = [this]() -> corelink::NativeCoreApi& { return core->api(); };
    deps.isIntegratedChatEnabled = [] { return Future<bool>::ready(false); };
    service = std::make_unique<ChatService>(std::move(deps));
    start();
    EXPECT_TRUE(service->encryption().e2eeReady().isReady());
    EXPECT_TRUE(coreCalls("startSync").empty());
}

TEST_F(ChatServiceSyncTest, UpdatesReachTheListenersInOrderOverACopyOfTheRegistry)
{
    std::vector<std::string> seen;
    // Never called: the next registration under the same name replaces it, so no "old" entry may
    // turn up in seen.
    service->sync().setRoomsUpdatedCallback("chat_list", [&](const QStringList& ids) { seen.push_back("old " + ids.join(',').toStdString()); });
    service->sync().setRoomsUpdatedCallback("chat_list", [&](const QStringList& ids) {
        seen.push_back("list [" + ids.join(',').toStdString() + "]");
        // Changes made during a pass take effect with the next update.
        service->sync().disposeRoomsUpdatedCallback("app_shell_unread");
        // In the first update shell is therefore still called and late is not; from the second
        // update on it is the other way round.
        service->sync().setRoomsUpdatedCallback("late", [&](const QStringList&) { seen.push_back("late"); });
    });
    // Listeners run in the order of registration, not by name: chat_list comes first although
    // app_shell_unread sorts before it.
    service->sync().setRoomsUpdatedCallback("app_shell_unread", [&](const QStringList&) { seen.push_back("shell"); });
    service->sync().setIncomingMessageCallback([&](const QString& room, const QString& event) {
        seen.push_back("incoming " + room.toStdString() + " " + event.toStdString());
    });
    service->viewState().activeRoomId = QStringLiteral("!a");
    service->viewState().onActiveRoomEvent = [&](const QString& event) { seen.push_back("active " + event.toStdString()); };
    EXPECT_FALSE(service->sync().disposeRoomsUpdatedCallback("never_registered").has_value());
    start();

    control.pushItem(syncItem(SyncUpdate_Room({"!a", "!b"})));
    control.pushItem(syncItem(SyncUpdate_Room({})));
    control.pushItem(syncItem(SyncUpdate_Event{"!a", "$1"}));
    control.pushItem(syncItem(SyncUpdate_Incoming{"!a", "$2"}));
    // Two entries for each of the two room updates, three for the event in the active room (its
    // own callback, then the room listeners) and one for the incoming message: 2 + 2 + 3 + 1 = 8.
    // The settle() afterwards gives an unwanted ninth the chance to show.
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 8; }));
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"list [!a,!b]", "shell", "list []", "late", "active $1", "list [!a]",
                                              "late", "incoming !a $2"}));
}

TEST_F(ChatServiceSyncTest, FailedStartsBackOffThenGiveUpUntilConnectivityReturns)
{
    start();
    // With -1 the engine does not report itself initialised on its own, so none of the restarts
    // counts as connected.
    control.setInitializedDelay(-1);
    // The first error ends the running sync and the other six each fail one reconnect, which gives
    // 1 + 6 = 7 startSync calls.
    for (int i = 0; i < 7; ++i)
        control.pushError(VC_ERROR_KIND_OTHER, "sync_failed: homeserver gone");
    driveUntil([&] { return lineCount("CHAT SERVICE: Giving up reconnecting after 6 attempts") == 1; });
    // The delay doubles with each attempt: 2, 4, 8, 16, 32 and 64 seconds, 126 in all.
    for (int n = 1, s = 2; n <= 6; ++n, s *= 2)
        EXPECT_EQ(lineCount(QStringLiteral("CHAT SERVICE: Reconnecting in %1s (attempt %2)").arg(s).arg(n)), 1) << n;
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::connectionError);
    EXPECT_EQ(syncFailures("reconnect_exhausted"), 1);
    EXPECT_EQ(coreCalls("startSync").size(), 7u);
    EXPECT_EQ(requestsTo("/_matrix/client/v3/login").size(), 2u) << "only the series' first attempt signs in again";

    goOnline();
    // Giving up ends the timed retries but not the listening for connectivity, and this restart
    // has no backoff to drive.
    ASSERT_TRUE(spinUntil([&] { return coreCalls("startSync").size() == 8u; }));
    EXPECT_EQ(lineCount("CHAT SERVICE: Connection restored, restarting sync"), 1);
}

TEST_F(ChatServiceSyncTest, AStreamThatEndsIsDisconnectedAndRestarted)
{
    start();
    control.pushEnd();
    // Both conditions are needed: the status still reads connected until the end of the stream is
    // noticed, and the second call comes before the restart is complete.
    driveUntil([&] { return coreCalls("startSync").size() == 2u && service->sync().status() == ChatServiceStatus::connected; });
    EXPECT_EQ(lineCount("CHAT SERVICE: Sync stream closed"), 1);
    EXPECT_EQ(lineCount("CHAT SERVICE: Sync restarted"), 1);
    EXPECT_TRUE(service->sync().isSyncing());
}

TEST_F(ChatServiceSyncTest, AKeyStoreOfAnotherUserSignsOut)
{
    start();
    control.pushError(VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER, "the store belongs to @other:hs");
    driveUntil([&] { return logouts == 1; });
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::disconnected);
    EXPECT_FALSE(service->sync().reconnectPending());
    EXPECT_EQ(coreCalls("startSync").size(), 1u);
}

TEST_F(ChatServiceSyncTest, AKeyStoreOfAnotherDeviceIsRebuiltOnceThenEncryptionFails)
{
    start();
    // This row marks the old store; its absence later shows that the rebuild really emptied the
    // table.
    await(matrix->connection().execute("INSERT INTO tracked_user (user_id, data) VALUES (x'01', x'00')"));
    control.pushError(VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE, "made by device OTHER");
    driveUntil([&] { return coreCalls("startSync").size() == 2u && service->sync().status() == ChatServiceStatus::connected; });
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM tracked_user"), 0);
    EXPECT_TRUE(repository->accessToken().has_value()) << "the sign-in survives the rebuild";

    // The same error again must not lead to a second rebuild, or a store that keeps failing would
    // be wiped and restarted without end. It becomes an encryption error, without a sign-out.
    control.pushError(VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE, "made by device OTHER");
    driveUntil([&] { return service->encryption().e2eeInitialized().error().has_value(); });
    EXPECT_EQ(service->encryption().e2eeInitialized().error(),
              QStringLiteral("Encryption could not start: this device's keys belong to another login."));
    EXPECT_EQ(coreCalls("startSync").size(), 2u);
    EXPECT_EQ(logouts, 0);
}

TEST_F(ChatServiceSyncTest, ALateInitialisedUpdateStillConnectsAndStartsEncryption)
{
    // Has to be set before initialize(), so that the start runs into its time limit. It still
    // completes, with the error on the encryption state.
    control.setInitializedDelay(-1);
    auto started = service->initialize();
    drive(started);
    ASSERT_TRUE(started.isReady());
    EXPECT_NE(service->sync().status(), ChatServiceStatus::connected);
    EXPECT_EQ(service->encryption().e2eeInitialized().error(),
              QStringLiteral("Encryption could not start: the chat engine did not come up in time."));
    EXPECT_EQ(syncFailures("engine_timeout"), 1);

    // The timeout is not final: the stream is still read, and this update clears the error as well
    // as connecting.
    control.pushItem(syncItem(SyncUpdate_Initialized{}));
    ASSERT_TRUE(spinUntil([&] { return service->sync().status() == ChatServiceStatus::connected; }));
    EXPECT_TRUE(service->sync().connectedAt().has_value());
    EXPECT_FALSE(service->encryption().e2eeInitialized().error().has_value());
    EXPECT_TRUE(service->encryption().e2eeInitialized().value());
}

TEST_F(ChatServiceSyncTest, PausedSyncIgnoresConnectivityAndResumesOnDemand)
{
    start();
    await(service->sync().pauseSync());
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::disconnected);
    EXPECT_FALSE(service->sync().isSyncing());
    goOnline();
    // The condition never holds, so this is a plain wait of 300 ms; when nothing is to happen
    // there is no event to wait for.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(service->sync().reconnectPending());
    EXPECT_EQ(coreCalls("startSync").size(), 1u);

    auto resumed = service->sync().resumeSync();
    drive(resumed);
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::connected);
    EXPECT_EQ(coreCalls("startSync").size(), 2u);
    // A connectivity change while the sync runs does nothing either.
    goOnline();
    settle();
    EXPECT_EQ(coreCalls("startSync").size(), 2u);
}

TEST_F(ChatServiceSyncTest, SignOutStopsEvenWhenTheCoreHangs)
{
    start();
    // The two core calls delayed here are made during the sign-out, which has to give up on each.
    // Neither failure reaches the caller; each leaves a log line, and the service counts as
    // stopped regardless.
    control.setDelay(static_cast<int32_t>(corelink::NativeCoreFunctionId::FlushBackupKeys), 8000);
    control.setDelay(static_cast<int32_t>(corelink::NativeCoreFunctionId::StopSync), 8000);
    auto stopped = service->sync().stopForLogout();
    drive(stopped);
    ASSERT_TRUE(stopped.isReady());
    EXPECT_NO_THROW(stopped.result());
    EXPECT_EQ(lineCount("E2EE: Failed to flush backup keys before wipe: "), 1);
    EXPECT_EQ(lineCount("CHAT SERVICE: Could not stop sync for logout"), 1);
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::disconnected);
    EXPECT_TRUE(service->sync().isSyncPaused());
    EXPECT_FALSE(service->sync().isSyncing());
}

TEST_F(ChatServiceSyncTest, AWipeStopsTheSyncAndEmptiesTheChatStore)
{
    start();
    // Gives the wipe something to delete; otherwise a count of zero could not show that chat_rooms
    // was cleared.
    coreWrites("INSERT INTO chat_rooms (room_id, type) VALUES ('!r', 'group')");
    await(local->writesSettled());
    auto wiped = service->wipe();
    drive(wiped);
    ASSERT_TRUE(wiped.result());
    EXPECT_EQ(coreCalls("stopSync").size(), 1u);
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::disconnected);
    EXPECT_FALSE(service->sync().firstRoomsReceived().value());
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_rooms"), 0);
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas"), 0);
    EXPECT_TRUE(secrets.values.empty());
    goOnline();
    settle();
    EXPECT_EQ(coreCalls("startSync").size(), 1u) << "the connectivity subscription went with the wipe";
}

} // namespace
} // namespace pellum::test
