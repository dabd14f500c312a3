/*
 * Starts the chat service from awkward states (no token, no device id, an unreachable homeserver)
 * and checks what it reports and whether it syncs. The tests set up the repository first, keep or
 * spoil what it stored, build the service over it and only then start it. Updates go into the
 * core's stream through control; results are read from recorded core calls, homeserver requests,
 * log lines and tracked events. The second fixture puts the notifier's port over the same service
 * and repository.
 */
#include "app/bindings/ChatNotifierBindings.h"
#include "core/errors/Errors.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/data/repository/ChatRepository.h"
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

//! Start-up corners of the chat service and the message notifier's view of it.
class ChatServiceStartTest : public ChatServiceTest
{
protected:
    //! A first start that signed in and stored its token, then a restart of the store;
    //! the stored token.
    QString signedInBefore()
    {
        await(repository->initialize(), std::chrono::seconds(20));
        // The token is copied and the writes are settled before the rebuild: the new repository
        // can only find what the first run stored, and the caller compares its token with this
        // copy.
        const QString token = *repository->accessToken();
        settleWrites();
        buildRepository();
        return token;
    }
    //! The chat service's lines that contain \a part.
    int lineCount(const QString& part) const { return logs.countIn(QStringLiteral("services.chat.service"), part); }

    LogCapture logs;
};

TEST_F(ChatServiceStartTest, WithoutAStoredTokenEncryptionCountsAsReadyAndNothingSyncs)
{
    await(repository->initialize(), std::chrono::seconds(20));
    // Cleared after initialize(), which signs in and would put a token there; the service built
    // next finds a repository without one.
    local->setAccessToken(std::nullopt);
    buildService();
    await(service->initialize(), std::chrono::seconds(20));
    // Ready although no sync runs, so code that waits for encryption is not held up by a start
    // that will not come.
    EXPECT_TRUE(service->encryption().e2eeReady().isReady());
    EXPECT_TRUE(coreCalls("startSync").empty());
    EXPECT_FALSE(service->sync().reconnectPending());
}

TEST_F(ChatServiceStartTest, AStoreWithoutDeviceFailsTheStartWithTheSignOutHint)
{
    await(repository->initialize(), std::chrono::seconds(20));
    local->setDeviceId(std::nullopt);
    buildService();
    auto started = service->initialize();
    spinUntil([&] { return started.isReady(); }, std::chrono::seconds(20));
    ASSERT_TRUE(started.hasError());
    try {
        // Rethrowing gives access to the message; an exception not derived from std::exception
        // would pass the handler and fail the test.
        std::rethrow_exception(started.error());
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Missing Device ID. Please log out and log back in.");
    }
    EXPECT_TRUE(coreCalls("startSync").empty());
    EXPECT_EQ(lineCount("CHAT SERVICE: onInitializeError caught"), 1);
}

TEST_F(ChatServiceStartTest, AnOfflineStartEndsAndTheReconnectChecksTheStoredTokenBeforeSyncing)
{
    const QString stored = signedInBefore();
    // Scripted after the first run, whose own check must not use up one of the four answers. The
    // restart spends all four, so the reconnect's check gets the fixture's regular answer: 1 + 4 +
    // 1 = 6 requests.
    script({{"method", "GET"}, {"path", kAccountWhoami}, {"status", 503}, {"body", {{"errcode", "M_UNKNOWN"}}}, {"count", 4}});
    buildService();
    auto started = service->initialize();
    drive(started);
    // Being offline does not fail the start, unlike a missing device id: the future completes
    // normally and a reconnect is left pending.
    EXPECT_NO_THROW(started.result());
    EXPECT_TRUE(coreCalls("startSync").empty());
    EXPECT_TRUE(service->sync().reconnectPending());

    driveUntil([&] { return service->sync().status() == ChatServiceStatus::connected; });
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::connected);
    EXPECT_EQ(coreCalls("startSync").size(), 1u);
    EXPECT_EQ(requestsTo(kAccountWhoami).size(), 6u)
        << "the first run's check, four unanswered at the restart, one good one before the sync";
    EXPECT_EQ(requestsTo(kLogin).size(), 1u) << "the stored token is kept";
    EXPECT_EQ(repository->accessToken(), stored);
}

TEST_F(ChatServiceStartTest, TheFirstRoomsOfALinkedAccountAreTimedByTheFirstNonEmptyRoomUpdate)
{
    await(repository->initialize(), std::chrono::seconds(20));
    bool reported = false;
    int reloads = 0;
    buildService([&](ChatService::Dependencies& deps) {
        deps.firstRoomsReported = [&] { return reported; };
        deps.setFirstRoomsReported = [&] { reported = true; };
        deps.bridgeAccountCount = [] { return 1; };
        deps.reloadBridges = [&]() -> Future<void> {
            ++reloads;
            // The co_return after the throw makes this lambda a coroutine, so the exception
            // travels in the returned future instead of leaving the call.
            throw BackendError("bridge rows unreadable");
            co_return;
        };
    });
    await(service->initialize(), std::chrono::seconds(20));
    EXPECT_FALSE(service->sync().firstRoomsReceived().value());

    control.pushItem(syncItem(SyncUpdate_Room({})));
    // Pushed behind the empty room list as a marker: updates are handled in order, so once the
    // reload has run the empty list has been seen and the checks below are not merely early.
    control.pushItem(syncItem(SyncUpdate_Bridges{}));
    ASSERT_TRUE(spinUntil([&] { return reloads == 1; }));
    settle();
    EXPECT_FALSE(service->sync().firstRoomsReceived().value()) << "an empty list does not stop the clock";
    EXPECT_FALSE(reported);
    EXPECT_EQ(lineCount("CHAT SERVICE: bridge reload failed"), 1);

    control.pushItem(syncItem(SyncUpdate_Room({"!a"})));
    ASSERT_TRUE(spinUntil([&] { return service->sync().firstRoomsReceived().value(); }));
    EXPECT_TRUE(reported);
    int firstRooms = 0;
    // The conditional binds looser than &&, so an event adds 1 only if both the name and the
    // duration match. Counting instead of searching also catches a second report.
    for (const auto& [name, props] : tracked)
        firstRooms += name == "chat_rooms_first_received" && props.contains("duration_ms") ? 1 : 0;
    EXPECT_EQ(firstRooms, 1);
}

TEST_F(ChatServiceStartTest, ResumingARunningSyncStartsNoSecondOne)
{
    await(repository->initialize(), std::chrono::seconds(20));
    buildService();
    await(service->initialize(), std::chrono::seconds(20));
    await(service->sync().resumeSync());
    EXPECT_FALSE(service->sync().isSyncPaused());
    EXPECT_EQ(coreCalls("startSync").size(), 1u);
    EXPECT_EQ(service->sync().status(), ChatServiceStatus::connected);
}

TEST_F(ChatServiceStartTest, TheStartedServiceTellsTheChatValuesWhoIsSignedInUntilItGoes)
{
    await(repository->initialize(), std::chrono::seconds(20));
    buildService();
    // The context is there before the start, but setting up the repository is not enough to give
    // it a user; that takes the service's own start.
    ASSERT_TRUE(service->modelContext());
    EXPECT_FALSE(service->modelContext()->currentUserId()) << "nobody is signed in before the start";
    await(service->initialize(), std::chrono::seconds(20));
    const auto me = repository->userId();
    ASSERT_TRUE(me);
    // Holding a shared pointer keeps the context alive past service.reset(), so it can still be
    // asked afterwards.
    const std::shared_ptr<const ChatModelContext> context = service->modelContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->currentUserId(), me);
    ChatEvent::Fields own;
    own.senderId = *me;
    EXPECT_TRUE(ChatEvent(own).isFromCurrentUser(*context));
    ChatEvent::Fields other;
    other.senderId = QStringLiteral("@someone:else");
    EXPECT_FALSE(ChatEvent(other).isFromCurrentUser(*context));

    service.reset();
    EXPECT_FALSE(context->currentUserId()) << "a gone service leaves no session behind";
}

//! The message notifier's port over the running service.
class ChatServiceNotifierChatTest : public ChatServiceStartTest
{
protected:
    void SetUp() override
    {
        ChatServiceStartTest::SetUp();
        await(repository->initialize(), std::chrono::seconds(20));
        buildService();
        port = std::make_unique<app::ChatServiceNotifierChat>(app::ChatServiceNotifierChat::Sources{
            [this]() -> ChatService& { return *service; }, [this]() -> ChatRepository& { return *repository; }});
        // The port's initialize() also starts the service, which is why service->initialize() is
        // not called here. This is the first of the three startSync calls counted in the callback
        // test.
        await(port->initialize(), std::chrono::seconds(20));
    }
    void TearDown() override
    {
        // Dropped before the base fixture tears down, because the port's sources dereference the
        // service and the repository.
        port.reset();
        ChatServiceStartTest::TearDown();
    }

    std::unique_ptr<app::ChatServiceNotifierChat> port;
};

TEST_F(ChatServiceNotifierChatTest, TellsTheSignInAndWhetherTheRoomIsOnScreen)
{
    EXPECT_TRUE(port->isSignedIn());
    EXPECT_EQ(port->userId(), repository->userId());
    EXPECT_FALSE(port->isViewingRoom(QStringLiteral("!a")));
    service->viewState().activeRoomId = QStringLiteral("!a");
    EXPECT_TRUE(port->isViewingRoom(QStringLiteral("!a")));
    EXPECT_FALSE(port->isViewingRoom(QStringLiteral("!b")));
    // The active room is still !a; hiding the chat is enough to end the viewing, so both the room
    // and the visibility count.
    service->viewState().chatVisible().setValue(false);
    EXPECT_FALSE(port->isViewingRoom(QStringLiteral("!a")));
}

TEST_F(ChatServiceNotifierChatTest, CallbacksReachTheServiceAndEachReconnectCountsAsASignIn)
{
    std::vector<std::string> seen;
    port->setIncomingMessageCallback("message_notifier", [&](const QString& room, const QString& event) {
        seen.push_back("incoming " + room.toStdString() + " " + event.toStdString());
    });
    port->setRoomsUpdatedCallback("message_notifier",
                                  [&](const QStringList& ids) { seen.push_back("rooms " + ids.join(',').toStdString()); });
    int signIns = 0;
    // Registered after the start in SetUp(), so that sign-in is not counted and the first
    // reconnect brings the counter to 1.
    port->setSignedInCallback("message_notifier", [&] { ++signIns; });

    control.pushItem(syncItem(SyncUpdate_Incoming{"!a", "$1"}));
    control.pushItem(syncItem(SyncUpdate_Room({"!a"})));
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"incoming !a $1", "rooms !a"}));

    control.pushEnd();
    driveUntil([&] { return signIns == 1; });
    EXPECT_EQ(signIns, 1);

    port->removeSignedInCallback("message_notifier");
    port->removeIncomingMessageCallback("message_notifier");
    port->removeRoomsUpdatedCallback("message_notifier");
    control.pushItem(syncItem(SyncUpdate_Incoming{"!a", "$2"}));
    control.pushEnd();
    // Three starts: SetUp(), then one after each ended stream. Waiting for connected as well lets
    // the second reconnect get far enough to have called the removed callback.
    driveUntil([&] { return coreCalls("startSync").size() == 3u && service->sync().status() == ChatServiceStatus::connected; });
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ChatServiceNotifierChatTest, ReadsOnlyTheVisibleRoomsAmongThoseAsked)
{
    // Each unwanted row fails one condition: !left by its membership, !space by its type. !unknown
    // has no row at all.
    coreWrites("INSERT INTO chat_rooms (room_id, type, membership_state, name) VALUES "
               "('!shown', 'group', 'join', 'Team'), ('!left', 'group', 'leave', 'Old'), ('!space', 'space', 'join', 'S')");
    const auto ids = await(port->visibleRoomIds({QStringLiteral("!shown"), QStringLiteral("!left"),
                                                 QStringLiteral("!space"), QStringLiteral("!unknown")}));
    EXPECT_EQ(ids, QStringList{QStringLiteral("!shown")});
    const auto rooms = await(port->fetchRoomsByIds({QStringLiteral("!shown"), QStringLiteral("!left")}));
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].id(), QStringLiteral("!shown"));
    // Asking for nothing gives nothing; it is not read as asking for all rooms.
    EXPECT_TRUE(await(port->visibleRoomIds({})).isEmpty());
}

} // namespace
} // namespace pellum::test
