/*
 * Tests how the service derives notification ids, shows and clears notifications, retries a failed
 * desktop set-up and follows a clicked payload to its location. The fixture connects the service
 * to a fake desktop and to a Routed record, which collects the window raises, navigations,
 * analytics and openings that the routing callbacks produce. Tests let a click settle, or advance
 * a FakeClock, before they read that record. Tests of waits create the clock before the first
 * operation, so that the waits run on it.
 */
#include "services/notifications/NotificationService.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "tests/services/notifications/NotificationFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using pellum::notifications::NotificationRouting;
using pellum::notifications::NotificationService;

namespace pellum::test {
namespace {

// For "a" (0x61) the hash is (0x811c9dc5 ^ 0x61) * 0x01000193 in 32 bits = 0xe40c292c, and
// clearing the top bit gives 0x640c292c = 1678518572. Each UTF-16 unit takes one round, not one
// per byte. The values must stay stable: with another hash, a notification left from an earlier
// run could no longer be cancelled by its room id.
TEST(NotificationIds, MessageIdIsFnv1aOverUtf16UnitsLow31Bits)
{
    struct Case
    {
        QString roomId;
        int id;
    };
    // Reference values of 32-bit FNV-1a over the UTF-16 code units, masked to 31 bits.
    const Case cases[] = {
        {QString(), 18652613},                                  // the offset basis alone
        {QStringLiteral("a"), 1678518572},                      // 0xe40c292c with the top bit cleared
        {QStringLiteral("!abc:example.org"), 1665439068},
        {QStringLiteral("!Zx9:matrix.pellum.app"), 364387894},
        {QStringLiteral("r") + QString::fromUcs4(U"\U0001F600"), 100750696}, // a surrogate pair: two units
    };
    for (const Case& c : cases) {
        const int id = NotificationService::messageNotificationId(c.roomId);
        EXPECT_EQ(id, c.id) << c.roomId.toStdString();
        EXPECT_GE(id, 0);
    }
}

TEST(NotificationIds, LocalNoticeIdsDifferPerMillisecondAndStayNonNegative)
{
    const QString title = QStringLiteral("Autopilot finished");
    const int a = NotificationService::localNotificationId(title, 1'765'000'000'000);
    const int b = NotificationService::localNotificationId(title, 1'765'000'000'001);
    EXPECT_NE(a, b);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    // The title's hash is combined with the full 64-bit time and only then cut to 31 bits. The two
    // times above differ in their lowest bit alone, so a and b do too.
    EXPECT_EQ(a, int((std::uint64_t(NotificationService::messageNotificationId(title)) ^ 1'765'000'000'000ull)
                     & 0x7fffffffu));
}

TEST(NotificationIds, UnreviewedQueryTable)
{
    const std::pair<const char*, bool> cases[] = {
        {"/home/autopilot?tab=drafts", true},
        {"/home/collections/abc?unreviewed=true", true},
        {"/home/collections/abc?sortByUnreviewed=true", true},
        {"/home/autopilot?tab=history", false},
        {"/home/collections/abc?unreviewed=false", false},
        {"/home/autopilot", false},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(NotificationService::payloadAsksForUnreviewed(QString::fromLatin1(payload)), expected) << payload;
}

// What the routing callbacks did, plus the one input they read: navigatorShown, which a test may
// change while a click is still waiting.
struct Routed
{
    int raises = 0;
    bool navigatorShown = true;
    QStringList went;
    std::vector<std::pair<pellum::analytics::AnalyticsEvent, pellum::analytics::AnalyticsProperties>> tracked;
    QStringList openings;
};

// The callbacks keep a reference to r, so r must outlive the routing and the service that got it.
// Only isChatRoom comes from chatRoomRouting(); the other ports are set here.
NotificationRouting routingTo(Routed& r)
{
    NotificationRouting routing = chatRoomRouting();
    routing.navigatorShown = [&r] { return r.navigatorShown; };
    routing.go = [&r](const QString& location) { r.went.append(location); };
    routing.raiseWindow = [&r] {
        ++r.raises;
        return Future<void>::ready();
    };
    routing.track = [&r](pellum::analytics::AnalyticsEvent e, const pellum::analytics::AnalyticsProperties& p) {
        r.tracked.emplace_back(e, p);
    };
    routing.openingChat = [&r](const QString& s) { r.openings.append(QStringLiteral("chat:") + s); };
    routing.openingCollection = [&r](const QString& s) { r.openings.append(QStringLiteral("collection:") + s); };
    return routing;
}

TEST(NotificationServicePorts, WithoutItsChatRoomPortTheServiceFailsAtConstruction)
{
    FakeNotificationCenter center;
    FakeNotificationPermission permission;
    try {
        NotificationService service(center, permission, {});
        ADD_FAILURE() << "no failure";
    } catch (const ArgumentError& e) {
        // The message is compared whole, so it also shows that no other port of the empty routing
        // is required.
        EXPECT_EQ(std::string(e.what()), "NotificationService: required ports unset: isChatRoom");
    }
}

class NotificationServiceTest : public ::testing::Test
{
protected:
    FakeNotificationCenter center;
    FakeNotificationPermission permission;
    Routed routed;
    // Declared last, since it is built from the members above and its routing refers to routed
    // until it is destroyed.
    NotificationService service{center, permission, routingTo(routed)};
};

TEST_F(NotificationServiceTest, ShowsNothingWithoutPermissionButStillListsAndClears)
{
    permission.granted = false;
    test::await(service.showMessage("T", "B", "!r:x", 7, false, "/home/chat/!r:x"));
    test::await(service.showLocal("T", "B", "/home/autopilot"));
    EXPECT_TRUE(center.shown.empty());

    // Placed directly on the desktop because showing is blocked. Listing and clearing must work
    // without permission, or old notifications would remain after it is withdrawn.
    center.onScreen[NotificationService::messageNotificationId("!old:x")] = {0, "", "", "", "!old:x", true};
    EXPECT_EQ(test::await(service.activeRooms()), QSet<QString>{"!old:x"});
    test::await(service.clearRooms({"!old:x"}));
    EXPECT_EQ(center.cancelled, std::vector<int>{NotificationService::messageNotificationId("!old:x")});
}

TEST_F(NotificationServiceTest, MessageNotificationCarriesThreadSoundAndPayload)
{
    // The true asks for a silent notification, so sound ends up false; the id 42 is used as given
    // and not derived from the room.
    test::await(service.showMessage("Ana", "Hello", "!r:x", 42, true, "/home/chat/!r:x"));
    ASSERT_EQ(center.shown.size(), 1u);
    EXPECT_EQ(center.shown[0], (notifications::LocalNotification{42, "Ana", "Hello", "/home/chat/!r:x", "!r:x", false}));
}

TEST_F(NotificationServiceTest, LocalNoticesOfDifferentMillisecondsDoNotReplaceEachOther)
{
    std::int64_t ms = 1'000;
    // Each reading is 1 ms later than the one before, so the two notices cannot get the same time
    // although their titles are equal.
    service.setEpochClock([&ms] { return ms++; });
    test::await(service.showLocal("Run done", "3 drafts", "/home/autopilot?tab=drafts"));
    test::await(service.showLocal("Run done", "3 drafts", "/home/autopilot?tab=drafts"));
    ASSERT_EQ(center.shown.size(), 2u);
    EXPECT_NE(center.shown[0].id, center.shown[1].id);
    EXPECT_EQ(center.onScreen.size(), 2u);
    EXPECT_TRUE(center.shown[0].thread.isEmpty());
    EXPECT_FALSE(center.shown[0].sound);
}

// The wait is 2^(failures - 1) minutes with a limit of 30: five failures give 16, six would give
// 32 and are cut to 30. The case of 1000 checks that the doubling does not overflow.
TEST(NotificationSetUpRetry, TheWaitDoublesFromAMinuteUpToHalfAnHour)
{
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {1, 1min}, {2, 2min}, {3, 4min}, {4, 8min}, {5, 16min}, {6, 30min}, {7, 30min}, {1000, 30min},
    };
    for (const auto& [failures, delay] : cases)
        EXPECT_EQ(NotificationService::setUpRetryDelay(failures), delay) << failures;
}

// The part after the colon is the text that FakeNotificationCenter::setUp() throws, so the two
// have to change together.
constexpr const char* kSetUpFailure = "local notifications could not be set up: no notification daemon";

TEST_F(NotificationServiceTest, AFailedSetUpIsSaidOnceAndTriedAgainOnlyAfterItsBackoff)
{
    async::FakeClock clock;
    LogCapture log;
    center.failSetUps = 100;
    // Sixty operations of three kinds, and only the first of them may try the set-up.
    for (int i = 0; i < 20; ++i) {
        test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
        EXPECT_TRUE(test::await(service.activeRooms()).isEmpty());
        test::await(service.clearRooms({"!r:x"}));
    }
    EXPECT_EQ(center.setUps, 1) << "the operations during the backoff do not ask the desktop";
    EXPECT_EQ(log.countIn("services.notifications", kSetUpFailure), 1);

    // The first wait ends exactly here, so the next operation makes the second attempt; it fails
    // and starts a wait of twice the length.
    clock.advance(NotificationService::kFirstSetUpRetry);
    test::await(service.showLocal("T", "B", "/home/autopilot"));
    EXPECT_EQ(center.setUps, 2);
    // The second failure waits twice as long and is not said again.
    clock.advance(NotificationService::kFirstSetUpRetry);
    test::await(service.showLocal("T", "B", "/home/autopilot"));
    EXPECT_EQ(center.setUps, 2);
    clock.advance(NotificationService::kFirstSetUpRetry);
    test::await(service.showLocal("T", "B", "/home/autopilot"));
    EXPECT_EQ(center.setUps, 3);
    EXPECT_EQ(log.countIn("services.notifications", kSetUpFailure), 1);
    EXPECT_TRUE(center.shown.empty());
}

TEST_F(NotificationServiceTest, ASetUpThatSucceedsAfterTheDesktopChangedIsKept)
{
    async::FakeClock clock;
    LogCapture log;
    // The first attempt and the retry after the first wait fail; the third attempt succeeds.
    center.failSetUps = 2;
    test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
    clock.advance(NotificationService::kFirstSetUpRetry);
    test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
    EXPECT_EQ(center.setUps, 2);
    EXPECT_TRUE(center.shown.empty());

    // The notification daemon has started meanwhile.
    clock.advance(NotificationService::setUpRetryDelay(2));
    test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
    ASSERT_EQ(center.shown.size(), 1u);
    center.click(QStringLiteral("/home/autopilot"));
    test::settle();
    EXPECT_EQ(routed.went, QStringList{"/home/autopilot"}) << "the kept set-up routes clicks";
    test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
    EXPECT_EQ(test::await(service.activeRooms()), QSet<QString>{"!r:x"});
    EXPECT_EQ(center.setUps, 3) << "a successful set-up is kept";
    EXPECT_EQ(center.shown.size(), 2u);
    EXPECT_EQ(log.countIn("services.notifications", kSetUpFailure), 1);
}

TEST_F(NotificationServiceTest, ChatClickRaisesTheWindowAndOpensTheRoom)
{
    // Showing first makes the service set up the desktop, which gives the fake the handler that
    // click() calls.
    test::await(service.showMessage("T", "B", "!r:x", 1, false, "/home/chat/!r:x"));
    center.click(QStringLiteral("/home/chat/!r:x"));
    test::settle();
    EXPECT_EQ(routed.raises, 1);
    EXPECT_EQ(routed.went, QStringList{"/home/chat/!r:x"});
    ASSERT_EQ(routed.tracked.size(), 1u);
    EXPECT_EQ(routed.tracked[0].first, pellum::analytics::AnalyticsEvent::notificationOpened);
    EXPECT_EQ(routed.tracked[0].second, (pellum::analytics::AnalyticsProperties{{QStringLiteral("kind"), "message"}}));
    EXPECT_EQ(routed.openings, QStringList{"chat:notification"});
}

TEST_F(NotificationServiceTest, AutopilotClickOpensItsLocationWithoutRaising)
{
    // openPayload() is called directly, so no desktop set-up is needed. The query tab=drafts is
    // what makes has_unreviewed true, and this location counts as a collection opening, not a chat
    // one.
    service.openPayload(QStringLiteral("/home/autopilot?tab=drafts"));
    test::settle();
    EXPECT_EQ(routed.raises, 0);
    EXPECT_EQ(routed.went, QStringList{"/home/autopilot?tab=drafts"});
    ASSERT_EQ(routed.tracked.size(), 1u);
    EXPECT_EQ(routed.tracked[0].first, pellum::analytics::AnalyticsEvent::notificationOpened);
    EXPECT_EQ(routed.tracked[0].second, (pellum::analytics::AnalyticsProperties{{QStringLiteral("kind"), "autopilot_run"},
                                                                               {QStringLiteral("has_unreviewed"), true}}));
    EXPECT_EQ(routed.openings, QStringList{"collection:notification"});
}

TEST_F(NotificationServiceTest, PayloadsThatAreNotLocationsAreIgnored)
{
    // No payload, a path without its leading slash and a full web address: none of them starts
    // with a slash.
    for (const std::optional<QString>& payload :
         {std::optional<QString>(), std::optional<QString>("home/chat/!r:x"), std::optional<QString>("https://x.org/")}) {
        service.openPayload(payload);
    }
    test::settle();
    EXPECT_TRUE(routed.went.isEmpty());
    EXPECT_TRUE(routed.tracked.empty());
    EXPECT_EQ(routed.raises, 0);
}

TEST_F(NotificationServiceTest, ClickBeforeTheNavigatorIsShownNavigatesAtTheFirstRetryThatFindsIt)
{
    async::FakeClock clock;
    LogCapture log;
    routed.navigatorShown = false;
    service.openPayload(QStringLiteral("/home/chat/!r:x"));
    test::settle();
    EXPECT_TRUE(routed.went.isEmpty());
    clock.advance(1200ms); // attempts at 0.5 s fails
    EXPECT_TRUE(routed.went.isEmpty());
    routed.navigatorShown = true;
    clock.advance(299ms);
    EXPECT_TRUE(routed.went.isEmpty());
    clock.advance(1ms); // the attempt at 1.5 s
    EXPECT_EQ(routed.went, QStringList{"/home/chat/!r:x"});
    // The 1000 ms is the wait before this attempt, from 0.5 s to 1.5 s, not the time since the
    // click.
    EXPECT_TRUE(log.contains("Successfully navigated to /home/chat/!r:x after 1000ms delay"));
    EXPECT_TRUE(log.contains("Navigation attempt 1 failed, retrying..."));
}

TEST_F(NotificationServiceTest, NavigationGivesUpAfterSixAndAHalfSeconds)
{
    async::FakeClock clock;
    LogCapture log;
    routed.navigatorShown = false;
    service.openPayload(QStringLiteral("/home/autopilot"));
    // The last attempt falls 6500 ms after the click; one millisecond earlier the failure must not
    // be logged yet.
    clock.advance(6499ms);
    EXPECT_FALSE(log.contains("Failed to navigate after all retry attempts: /home/autopilot"));
    clock.advance(1ms);
    EXPECT_TRUE(log.contains("Failed to navigate after all retry attempts: /home/autopilot"));
    // After giving up, nothing is left waiting: a navigator that appears later does not revive the
    // old click.
    routed.navigatorShown = true;
    clock.advance(10s);
    EXPECT_TRUE(routed.went.isEmpty());
}

} // namespace
} // namespace pellum::test
