/*
 * Tests how incoming messages and room updates become desktop notifications, with fakes for the
 * chat, the desktop and the permission. A fixture test fills the fake chat with rooms, calls
 * start(), triggers callbacks through deliver() or roomsUpdated(), and waits with drain() before
 * it reads what the fake center recorded. Rendering is scripted too: a queued Completer holds one
 * job open, otherwise the rendering member answers at once. Conditions for the initialization,
 * such as signedIn or failStart, are set before start().
 */
#include "services/notifications/MessageNotifier.h"

#include "core/errors/Errors.h"
#include "core/lifecycle/RetiringSlot.h"
#include "services/notifications/NotificationService.h"
#include "tests/services/notifications/NotificationFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>

using pellum::corelink::notify::PushLabels;
using pellum::corelink::notify::PushNotification;
using pellum::chat::ChatContentType;
using pellum::chat::ChatEvent;
using pellum::chat::ChatRoom;
using pellum::notifications::MessageNotifier;
using pellum::notifications::NotificationService;

namespace pellum::test {
namespace {

// A fixed current time. The fixture's notifier gets it as its clock, so an event's age is exact
// and does not depend on how long a test runs.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);

// The timestamp lies ageMs before kNow: 601'000 gives a message sent 601 s ago. The event's roomId
// stays !r:x whichever room it is put in, so expectations about rooms rest on the ChatRoom's own
// id.
chat::ChatEventPtr event(const QString& id, const QString& sender, qint64 ageMs,
                         ChatContentType type = ChatContentType::text)
{
    ChatEvent::Fields f;
    f.id = id;
    f.senderId = sender;
    f.roomId = QStringLiteral("!r:x");
    f.content = QStringLiteral("hi");
    f.contentType = type;
    f.serverTs = kNow.addMSecs(-ageMs);
    return std::make_shared<const ChatEvent>(std::move(f));
}

ChatRoom room(const QString& id, chat::ChatEventPtr latest, std::int64_t unread = 1)
{
    ChatRoom::Fields f;
    f.name = QStringLiteral("Deals");
    f.type = QStringLiteral("group");
    f.unreadCount = unread;
    // The id is read here because the next statement moves the pointer away, and a null pointer
    // has no id to read.
    if (latest)
        f.latestEventId = latest->id();
    f.latestEvent = std::move(latest);
    return ChatRoom(id, std::move(f));
}

// Escapes the room id as the router does, so !r:x becomes /home/chat/!r%3Ax, the payload expected
// further down.
QString chatRoomLocation(const QString& roomId)
{
    return app::RoutePaths::build(app::RoutePath::chatRoom, {roomId});
}

//! Each label is its text table key, as a table not loaded yet answers.
PushLabels labels()
{
    return PushLabels{"chat.preview.photo",   "chat.preview.voice",    "chat.preview.video",
                      "chat.preview.file",    "chat.preview.sticker", "chat.preview.location",
                      "chat.preview.new_message"};
}

Future<std::optional<PushNotification>> renderNothing(const std::string&, const PushLabels&)
{
    return Future<std::optional<PushNotification>>::ready(std::nullopt);
}

TEST(MessageNotifierPorts, AMissingRequiredPortFailsTheConstruction)
{
    FakeNotifierChat chat;
    FakeNotificationCenter center;
    FakeNotificationPermission permission;
    NotificationService service{center, permission, chatRoomRouting()};
    const auto all = [&] {
        // The empty fifth value takes the place of the clock. The last check of this test builds
        // with it, so a missing clock is allowed.
        return MessageNotifier::Dependencies{chat, service, permission, renderNothing, {}, chatRoomLocation, labels};
    };
    using Unset = void (*)(MessageNotifier::Dependencies&);
    const std::pair<const char*, Unset> cases[] = {
        {"render", [](MessageNotifier::Dependencies& d) { d.render = {}; }},
        {"chatRoomLocation", [](MessageNotifier::Dependencies& d) { d.chatRoomLocation = {}; }},
        {"labels", [](MessageNotifier::Dependencies& d) { d.labels = {}; }},
    };
    for (const auto& [name, unset] : cases) {
        // A fresh set for each case, so just one port is missing and the message must name that
        // port alone.
        MessageNotifier::Dependencies dependencies = all();
        unset(dependencies);
        try {
            MessageNotifier notifier(std::move(dependencies));
            ADD_FAILURE() << name << ": no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("MessageNotifier: required ports unset: ") + name);
        }
    }
    EXPECT_NO_THROW(MessageNotifier notifier(all()));
}

// The age limit is inclusive: 600'000 ms still notifies and 600'001 ms does not, so rounding the
// age to whole seconds would break the last case. With no user id known, a message from @me:x
// cannot be recognised as the user's own and notifies.
TEST(ShouldNotify, Table)
{
    const std::optional<QString> me = QStringLiteral("@me:x");
    struct Case
    {
        const char* what;
        ChatRoom room;
        QString eventId;
        std::optional<QString> user;
        bool viewing;
        bool expected;
    };
    const Case cases[] = {
        {"newest event from someone else", room("!r", event("$e", "@ana:x", 1000)), "$e", me, false, true},
        {"not the room's newest event", room("!r", event("$new", "@ana:x", 1000)), "$old", me, false, false},
        {"room without a latest event", room("!r", nullptr), "$e", me, false, false},
        {"room on screen", room("!r", event("$e", "@ana:x", 1000)), "$e", me, true, false},
        {"own message", room("!r", event("$e", "@me:x", 1000)), "$e", me, false, false},
        {"no user id known", room("!r", event("$e", "@me:x", 1000)), "$e", std::nullopt, false, true},
        {"exactly 600 s old", room("!r", event("$e", "@ana:x", 600'000)), "$e", me, false, true},
        {"601 s old", room("!r", event("$e", "@ana:x", 601'000)), "$e", me, false, false},
        {"600.001 s old", room("!r", event("$e", "@ana:x", 600'001)), "$e", me, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageNotifier::shouldNotify(c.room, c.eventId, c.user, kNow, c.viewing), c.expected) << c.what;
}

// Holds the fakes, the service built on them and the notifier that refers to both. Members are
// destroyed in reverse order, so notifier has to stay last: it goes first, while the fakes and the
// render script it calls back into still exist.
class MessageNotifierTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so work still under way can finish while they exist.
    void TearDown() override { test::settle(); }

    // Builds the notifier with the fixed clock and waits for initialize() to complete, which it
    // must also do when the chat fails to start.
    MessageNotifier& start()
    {
        notifier = std::make_unique<MessageNotifier>(MessageNotifier::Dependencies{
            chat, service, permission,
            [this](const std::string& eventId, const PushLabels& labels) {
                renderedIds.push_back(eventId);
                lastLabels = labels;
                // A queued completer serves one render call, in order, and then the rendering
                // member answers again. The test keeps a copy of the completer and completes that
                // one, so the copies must share one future.
                if (!pendingRenders.empty()) {
                    Completer<std::optional<PushNotification>> c = pendingRenders.front();
                    pendingRenders.pop_front();
                    return c.future();
                }
                return Future<std::optional<PushNotification>>::ready(rendering);
            },
            [] { return kNow; }, chatRoomLocation, labels});
        test::await(notifier->initialize());
        return *notifier;
    }
    void drain() { test::await(notifier->drained()); }

    FakeNotifierChat chat;
    FakeNotificationCenter center;
    FakeNotificationPermission permission;
    NotificationService service{center, permission, chatRoomRouting()};
    std::optional<PushNotification> rendering = PushNotification{"Ana", "Hello", false, false};
    std::deque<Completer<std::optional<PushNotification>>> pendingRenders;
    std::vector<std::string> renderedIds;
    PushLabels lastLabels;
    std::unique_ptr<MessageNotifier> notifier;
};

TEST_F(MessageNotifierTest, IncomingMessageShowsOneNotificationForTheRoom)
{
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000)));
    start();
    chat.deliver("!r:x", "$e");
    drain();
    ASSERT_EQ(center.shown.size(), 1u);
    const notifications::LocalNotification& n = center.shown[0];
    EXPECT_EQ(n.id, NotificationService::messageNotificationId("!r:x"));
    EXPECT_EQ(n.title, "Ana");
    EXPECT_EQ(n.body, "Hello");
    EXPECT_EQ(n.thread, "!r:x");
    EXPECT_EQ(n.payload, "/home/chat/!r%3Ax");
    EXPECT_TRUE(n.sound);
    EXPECT_EQ(renderedIds, std::vector<std::string>{"$e"});
    EXPECT_EQ(lastLabels, labels());
    EXPECT_EQ(notifier->trackedRooms().at("!r:x"), (MessageNotifier::Tracked{"$e", false}));
    EXPECT_EQ(permission.requests, std::vector<std::string>{"message_notifier"});
}

TEST_F(MessageNotifierTest, RenderingOutcomes)
{
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000)));
    start();
    rendering = std::nullopt; // nothing rendered: the room's name and the new-message label
    chat.deliver("!r:x", "$e");
    drain();
    ASSERT_EQ(center.shown.size(), 1u);
    EXPECT_EQ(center.shown[0].title, "Deals");
    EXPECT_EQ(center.shown[0].body, "chat.preview.new_message");

    rendering = PushNotification{"Ana", "Hello", false, true}; // suppressed by the core
    // The same event is delivered again; the count staying at 1 shows that a suppressed rendering
    // neither shows nor rewrites anything.
    chat.deliver("!r:x", "$e");
    drain();
    EXPECT_EQ(center.shown.size(), 1u);
}

// One room for each reason: own message, room on screen, message too old, room not visible.
// renderedIds staying empty shows that the decision falls before the renderer is called.
TEST_F(MessageNotifierTest, MessagesThatMustNotNotifyShowNothing)
{
    chat.rooms.emplace("!own:x", room("!own:x", event("$own", "@me:x", 1000)));
    chat.rooms.emplace("!open:x", room("!open:x", event("$open", "@ana:x", 1000)));
    chat.rooms.emplace("!old:x", room("!old:x", event("$old", "@ana:x", 601'000)));
    chat.viewing.insert("!open:x");
    start();
    chat.deliver("!own:x", "$own");
    chat.deliver("!open:x", "$open");
    chat.deliver("!old:x", "$old");
    chat.deliver("!hidden:x", "$h"); // not a visible room
    drain();
    EXPECT_TRUE(center.shown.empty());
    EXPECT_TRUE(renderedIds.empty());
}

TEST_F(MessageNotifierTest, QueueHandlesJobsOneAtATimeInArrivalOrder)
{
    chat.rooms.emplace("!a:x", room("!a:x", event("$a", "@ana:x", 1000)));
    chat.rooms.emplace("!b:x", room("!b:x", event("$b", "@bo:x", 1000)));
    start();
    Completer<std::optional<PushNotification>> first;
    // Only the first render is held back. If the jobs ran side by side, $b would find no
    // completer, render at once and be shown before $a.
    pendingRenders.push_back(first);
    chat.deliver("!a:x", "$a");
    chat.deliver("!b:x", "$b");
    test::settle();
    // The second job waits for the first, whose rendering is still out.
    EXPECT_EQ(renderedIds, std::vector<std::string>{"$a"});
    EXPECT_TRUE(center.shown.empty());
    first.complete(std::optional<PushNotification>(PushNotification{"A", "first", false, false}));
    drain();
    ASSERT_EQ(center.shown.size(), 2u);
    EXPECT_EQ(center.shown[0].thread, "!a:x");
    EXPECT_EQ(center.shown[1].thread, "!b:x");
}

TEST_F(MessageNotifierTest, FailedJobIsLoggedAndTheQueueGoesOn)
{
    LogCapture log;
    chat.rooms.emplace("!a:x", room("!a:x", event("$a", "@ana:x", 1000)));
    chat.rooms.emplace("!b:x", room("!b:x", event("$b", "@bo:x", 1000)));
    start();
    Completer<std::optional<PushNotification>> failing;
    pendingRenders.push_back(failing);
    chat.deliver("!a:x", "$a");
    chat.deliver("!b:x", "$b");
    // The error arrives after both messages are queued, so the second job can run only if the
    // queue survives the failure of the first.
    failing.completeError(std::make_exception_ptr(std::runtime_error("core panicked")));
    drain();
    ASSERT_EQ(center.shown.size(), 1u);
    EXPECT_EQ(center.shown[0].thread, "!b:x");
    EXPECT_FALSE(notifier->trackedRooms().count("!a:x"));
    EXPECT_GE(log.countIn(QStringLiteral("services.notifications"), QStringLiteral("Handling update failed")), 1);
}

TEST_F(MessageNotifierTest, RoomsUpdatedTable)
{
    // !dec: shown as a placeholder, now decrypted and unread -> quiet rewrite.
    // !read: shown, now read -> cleared.   !view: shown, now on screen -> cleared.
    // !gone: shown, no longer a visible room -> unchanged.   !plain: shown, still unread -> unchanged.
    for (const char* id : {"!dec:x", "!read:x", "!view:x", "!gone:x", "!plain:x"}) {
        // Only !dec:x starts out encrypted, which is what makes its notification a placeholder.
        const ChatContentType type = QString::fromLatin1(id) == "!dec:x" ? ChatContentType::encrypted : ChatContentType::text;
        chat.rooms.emplace(id, room(id, event(QStringLiteral("$") + id, "@ana:x", 1000, type)));
    }
    start();
    for (const char* id : {"!dec:x", "!read:x", "!view:x", "!gone:x", "!plain:x"})
        chat.deliver(id, QStringLiteral("$") + id);
    drain();
    ASSERT_EQ(center.shown.size(), 5u);
    EXPECT_TRUE(notifier->trackedRooms().at("!dec:x").placeholder);

    // std::map::emplace leaves an existing entry as it is, so the old room is erased first. The
    // event id stays $!dec:x; only its content type changes.
    chat.rooms.erase("!dec:x");
    chat.rooms.emplace("!dec:x", room("!dec:x", event("$!dec:x", "@ana:x", 1000, ChatContentType::text)));
    chat.rooms.erase("!read:x");
    chat.rooms.emplace("!read:x", room("!read:x", event("$!read:x", "@ana:x", 1000), 0));
    chat.viewing.insert("!view:x");
    // Without an entry in rooms the fake no longer lists the room as visible, and its
    // fetchRoomsByIds() would throw for it. The notifier must therefore filter by visibility
    // before it fetches.
    chat.rooms.erase("!gone:x");
    center.shown.clear();
    chat.roomsUpdated({"!dec:x", "!read:x", "!view:x", "!gone:x", "!plain:x", "!other:x"});
    drain();

    ASSERT_EQ(center.shown.size(), 1u);
    EXPECT_EQ(center.shown[0].thread, "!dec:x");
    EXPECT_FALSE(center.shown[0].sound);
    EXPECT_FALSE(notifier->trackedRooms().at("!dec:x").placeholder);
    // The vectors are compared in order: !read:x is cancelled before !view:x, as they stand in the
    // update.
    EXPECT_EQ(center.cancelled, (std::vector<int>{NotificationService::messageNotificationId("!read:x"),
                                                  NotificationService::messageNotificationId("!view:x")}));
    EXPECT_FALSE(notifier->trackedRooms().count("!read:x"));
    EXPECT_FALSE(notifier->trackedRooms().count("!view:x"));
    EXPECT_TRUE(notifier->trackedRooms().count("!gone:x"));
    EXPECT_TRUE(notifier->trackedRooms().count("!plain:x"));
}

TEST_F(MessageNotifierTest, UpdateOfRoomsWithoutNotificationsDoesNothing)
{
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000)));
    start();
    chat.roomsUpdated({"!r:x"});
    chat.roomsUpdated({});
    drain();
    // Not even a fetch is made: an update of rooms that have no notification must not query the
    // chat for them.
    EXPECT_TRUE(chat.fetched.isEmpty());
    EXPECT_TRUE(center.cancelled.empty());
}

TEST_F(MessageNotifierTest, NotificationsLeftFromAnEarlierRunAreClearedWhenTheirRoomIsRead)
{
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000), 0));
    // Placed on screen before start(), as if an earlier process had shown it. The map key is the
    // id that cancel() erases by; the thread tells which room the notification belongs to.
    center.onScreen[NotificationService::messageNotificationId("!r:x")] = {0, "", "", "", "!r:x", true};
    start();
    chat.roomsUpdated({"!r:x"});
    drain();
    EXPECT_EQ(center.cancelled, std::vector<int>{NotificationService::messageNotificationId("!r:x")});
}

TEST_F(MessageNotifierTest, RegistersOnEverySignInNotOnlyAtStart)
{
    chat.signedIn = false; // an offline start
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000)));
    start();
    // Initialization completes without a sign-in; the callbacks and the permission request wait
    // for signIn().
    EXPECT_TRUE(notifier->isInitialized());
    EXPECT_TRUE(chat.incoming.empty());
    EXPECT_TRUE(chat.updated.empty());
    EXPECT_TRUE(permission.requests.empty());

    chat.signIn();
    EXPECT_EQ(chat.incoming.count("message_notifier"), 1u);
    EXPECT_EQ(chat.updated.count("message_notifier"), 1u);
    chat.deliver("!r:x", "$e");
    drain();
    EXPECT_EQ(center.shown.size(), 1u);

    chat.signIn(); // a reconnect signs in again: still one registration, still notifying
    EXPECT_EQ(chat.incoming.size(), 1u);
    // registrations counts calls while incoming is keyed by name, so two calls under one name
    // leave one entry, and one message still shows one notification.
    EXPECT_EQ(chat.registrations, 2);
    chat.deliver("!r:x", "$e");
    drain();
    EXPECT_EQ(center.shown.size(), 2u);
}

TEST_F(MessageNotifierTest, ChatThatDoesNotStartLeavesTheNotifierIdle)
{
    LogCapture log;
    chat.failStart = true;
    // The failed chat start must not reach the await inside start(): the notifier logs it and
    // still completes its own initialization.
    start();
    EXPECT_TRUE(notifier->isInitialized());
    EXPECT_TRUE(chat.signedInCallbacks.empty());
    EXPECT_TRUE(chat.incoming.empty());
    EXPECT_GE(log.countIn(QStringLiteral("services.notifications"), QStringLiteral("Chat did not start")), 1);
}

TEST_F(MessageNotifierTest, WipeUnregistersAndClearsEveryRoom)
{
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000)));
    // No message for this room arrives in this run, so wipe() has to learn of it from the
    // desktop's active threads. Together with !r:x that makes two cancels.
    center.onScreen[NotificationService::messageNotificationId("!left:x")] = {0, "", "", "", "!left:x", true};
    start();
    chat.deliver("!r:x", "$e");
    drain();
    EXPECT_TRUE(test::await(notifier->wipe()));
    EXPECT_TRUE(chat.incoming.empty());
    EXPECT_TRUE(chat.updated.empty());
    EXPECT_TRUE(chat.signedInCallbacks.empty());
    EXPECT_TRUE(notifier->trackedRooms().empty());
    EXPECT_TRUE(center.onScreen.empty());
    EXPECT_EQ(center.cancelled.size(), 2u);
}

TEST_F(MessageNotifierTest, JobStillRenderingAtSignOutShowsNothing)
{
    chat.rooms.emplace("!r:x", room("!r:x", event("$e", "@ana:x", 1000)));
    start();
    Completer<std::optional<PushNotification>> late;
    pendingRenders.push_back(late);
    chat.deliver("!r:x", "$e");
    // Lets the job reach its pending render, so that wipe() falls in the middle of the job and not
    // before it.
    test::settle();
    EXPECT_TRUE(test::await(notifier->wipe()));
    // The answer arrives after the wipe. The job has to notice that it is outdated, or a message
    // would appear after sign-out.
    late.complete(std::optional<PushNotification>(PushNotification{"Ana", "secret", false, false}));
    drain();
    EXPECT_TRUE(center.shown.empty());
    EXPECT_TRUE(notifier->trackedRooms().empty());
}

TEST_F(MessageNotifierTest, WipeRetiresTheNotifierFromItsHolder)
{
    int built = 0;
    // The builder hands over the retirement of the very slot that builds the notifier, which is
    // how wipe() can empty that slot and make the next get() build anew.
    lifecycle::RetiringSlot<MessageNotifier> holder([this, &built, &holder] {
        ++built;
        return std::make_unique<MessageNotifier>(MessageNotifier::Dependencies{
            chat, service, permission, renderNothing, {}, chatRoomLocation, labels, holder.retirement()});
    });
    MessageNotifier* first = &holder.get();
    EXPECT_EQ(&holder.get(), first);
    test::await(first->initialize());
    EXPECT_TRUE(test::await(first->wipe()));
    EXPECT_FALSE(holder.exists());
    MessageNotifier* second = &holder.get();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->isInitialized());
    EXPECT_EQ(built, 2);
}

} // namespace
} // namespace pellum::test
