/*
 * Exercises desktop notifications over a real D-Bus connection, with a private bus and a fake
 * server in place of the desktop's. A message goes from the notification service through the D-Bus
 * client to the server, which records the call; clicks and closings travel back as signals and end
 * in the routing callbacks, which only take notes. Signals arrive asynchronously, so the tests
 * spin until an effect shows, or for a fixed time when none is expected. The last test runs
 * without a bus.
 */
#include "services/notifications/DbusNotificationCenter.h"

#include "services/notifications/NotificationService.h"
#include "tests/services/notifications/FakeNotificationServer.h"
#include "tests/services/notifications/NotificationFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateBus.h"

#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

using pellum::notifications::DbusNotificationCenter;
using pellum::notifications::NotificationRouting;
using pellum::notifications::NotificationService;

namespace pellum::test {
namespace {

// The service refers to the client, and the client uses the bus, so they are built in the order
// bus, server, client, service. Both pointers are released by hand in TearDown because the
// connection has to be dropped after them and before the server stops.
class DbusNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a machine without the
        // daemon gets this one message instead of a string of later errors.
        if (!bus.start())
            GTEST_FAIL() << "could not start a private dbus-daemon (apt-get install dbus)";
        ASSERT_TRUE(server.start(bus.address));
        // The connection is registered under a fixed name, which TearDown uses to drop it.
        // Otherwise the next test would find the name still tied to the old bus.
        client = std::make_unique<DbusNotificationCenter>(QDBusConnection::connectToBus(bus.address, kClient));
        NotificationRouting routing = chatRoomRouting();
        // Reports the navigator as present, so that a click can lead to its room.
        routing.navigatorShown = [] { return true; };
        routing.go = [this](const QString& location) { went.append(location); };
        routing.raiseWindow = [this] {
            ++raises;
            return Future<void>::ready();
        };
        service = std::make_unique<NotificationService>(*client, permission, routing);
    }
    void TearDown() override
    {
        // Lets outstanding work finish while its objects still exist. After that the service goes
        // before the client it refers to.
        test::settle();
        service.reset();
        client.reset();
        QDBusConnection::disconnectFromBus(kClient);
        server.stop();
    }

    // Sends a message as the app would for a chat room, with the notification id derived from the
    // room, so a second message in that room meets the first one's id. The count check isn't
    // fatal, which is why tests assert the size again before they index into the calls.
    void showRoom(const QString& roomId, const QString& body, bool quiet)
    {
        const std::size_t before = server.notifyCalls.size();
        test::await(service->showMessage(QStringLiteral("Ana"), body, roomId,
                                         NotificationService::messageNotificationId(roomId), quiet,
                                         QStringLiteral("/home/chat/") + roomId));
        EXPECT_EQ(server.notifyCalls.size(), before + 1);
    }

    static constexpr const char* kClient = "notification-client";
    PrivateBus bus;
    FakeNotificationServer server;
    FakeNotificationPermission permission;
    std::unique_ptr<DbusNotificationCenter> client;
    std::unique_ptr<NotificationService> service;
    QStringList went;
    int raises = 0;
};

TEST_F(DbusNotificationTest, NotifyCarriesTheMessageAndReplacesTheRoomsEarlierNotification)
{
    showRoom(QStringLiteral("!r:x"), QStringLiteral("a <b> & c"), false);
    ASSERT_EQ(server.notifyCalls.size(), 1u);
    // A copy, because the next message adds to notifyCalls and could move its elements.
    const FakeNotificationServer::NotifyCall first = server.notifyCalls[0];
    EXPECT_EQ(first.appName, "Pellum");
    // Zero asks the server for a new notification; another number names the one to replace.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Ana");
    EXPECT_EQ(first.body, "a &lt;b&gt; &amp; c"); // the server reads markup
    EXPECT_EQ(first.actions, (QStringList{"default", "Open"}));
    EXPECT_EQ(first.hints.value("desktop-entry").toString(), "pellum");
    EXPECT_EQ(first.hints.value("category").toString(), "im.received");
    EXPECT_EQ(first.hints.value("urgency").toInt(), 1);
    // A notification with sound leaves the hint out altogether instead of sending it as false.
    EXPECT_FALSE(first.hints.contains("suppress-sound"));
    EXPECT_EQ(first.expireTimeout, -1);

    showRoom(QStringLiteral("!r:x"), QStringLiteral("newer"), true);
    ASSERT_EQ(server.notifyCalls.size(), 2u);
    EXPECT_EQ(server.notifyCalls[1].replacesId, 1u); // the server's id of the room's first notification
    EXPECT_TRUE(server.notifyCalls[1].hints.value("suppress-sound").toBool());

    // Another room has its own id, so it must not take the place of the first room's notification.
    showRoom(QStringLiteral("!other:x"), QStringLiteral("hi"), false);
    EXPECT_EQ(server.notifyCalls[2].replacesId, 0u);
    EXPECT_EQ(test::await(service->activeRooms()), (QSet<QString>{"!r:x", "!other:x"}));
}

TEST_F(DbusNotificationTest, BodyIsSentAsWrittenToServersWithoutMarkup)
{
    // This list lacks markup support and is set before the first message. Escaping for such a
    // server would show the reader "&lt;b&gt;" literally.
    server.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    showRoom(QStringLiteral("!r:x"), QStringLiteral("a <b> & c"), false);
    ASSERT_EQ(server.notifyCalls.size(), 1u);
    EXPECT_EQ(server.notifyCalls[0].body, "a <b> & c");
}

TEST_F(DbusNotificationTest, ClickOnTheNotificationRaisesTheWindowAndOpensTheRoom)
{
    showRoom(QStringLiteral("!r:x"), QStringLiteral("hi"), false);
    // 1 is the id the fake server gave to the first notification, and "default" is the action key
    // sent along with it.
    server.emitActionInvoked(1, QStringLiteral("default"));
    ASSERT_TRUE(test::spinUntil([this] { return !went.isEmpty(); }));
    EXPECT_EQ(went, QStringList{"/home/chat/!r:x"});
    EXPECT_EQ(raises, 1);
}

TEST_F(DbusNotificationTest, ActionsOnForeignIdsOrFromOtherSendersAreIgnored)
{
    showRoom(QStringLiteral("!r:x"), QStringLiteral("hi"), false);
    server.emitActionInvoked(99, QStringLiteral("default")); // not one of ours
    server.emitActionInvoked(1, QStringLiteral("reply"));    // not the click
    // Anyone on the bus may broadcast a signal on the same path and interface.
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address, QStringLiteral("impostor"));
    // Matches a genuine click in path, interface, id and action key, so only the sender can tell
    // them apart. The two signals above are each wrong in just one respect as well.
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("ActionInvoked"));
    fake << uint(1) << QStringLiteral("default");
    impostor.send(fake);
    // A round trip through the bus, so that every signal sent above has arrived.
    test::await(service->activeRooms());
    // The condition never holds, so this waits out the full 300 ms. That something doesn't happen
    // can't be waited for, only given enough time to show.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(went.isEmpty());
    EXPECT_EQ(raises, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST_F(DbusNotificationTest, ClosedAndCancelledNotificationsLeaveTheActiveSet)
{
    showRoom(QStringLiteral("!a:x"), QStringLiteral("hi"), false);
    showRoom(QStringLiteral("!b:x"), QStringLiteral("hi"), false);
    // Ids follow the order of showing, so 1 belongs to room !a:x and 2 to room !b:x.
    server.emitClosed(1); // dismissed by the user
    // The closing arrives as a signal at some later moment, so the active set is asked repeatedly
    // until it has shrunk.
    ASSERT_TRUE(test::spinUntil([this] { return test::await(service->activeRooms()).size() == 1; }));
    EXPECT_EQ(test::await(service->activeRooms()), QSet<QString>{"!b:x"});

    test::await(service->clearRooms({QStringLiteral("!a:x"), QStringLiteral("!b:x")}));
    EXPECT_EQ(server.closeCalls, std::vector<uint>{2u}); // the closed one is not closed again
    EXPECT_TRUE(test::await(service->activeRooms()).isEmpty());

    showRoom(QStringLiteral("!a:x"), QStringLiteral("again"), false);
    EXPECT_EQ(server.notifyCalls.back().replacesId, 0u); // a closed notification is not replaced
}

TEST(DbusNotificationWithoutBus, NothingIsShownAndNothingThrows)
{
    // Created before the center, so that a message logged as early as its construction is counted.
    LogCapture log;
    // No socket exists at this address, so the center receives a connection that was never
    // established.
    DbusNotificationCenter center(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("no-bus")));
    FakeNotificationPermission permission;
    NotificationService service(center, permission, chatRoomRouting());
    // Each kind of operation is awaited in turn, which shows that it completes without a bus
    // instead of hanging or throwing. The message shown here must not appear among the active
    // rooms.
    test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
    EXPECT_TRUE(test::await(service.activeRooms()).isEmpty());
    test::await(service.clearRooms({"!r:x"}));
    test::await(service.showLocal("T", "B", "/home/autopilot"));
    EXPECT_EQ(log.countIn("services.notifications", "local notifications could not be set up: no session bus"), 1)
        << "said once, not at every operation";
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
} // namespace pellum::test
