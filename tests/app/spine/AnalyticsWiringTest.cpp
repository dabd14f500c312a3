/*
 * Sends events and properties through an AnalyticsWiring and reads back what reached the service
 * behind it. Delivery is not immediate, so each test first makes its calls, then lets the event
 * loop settle, and only then looks at the log and the wiring's record. The log shows an event's
 * name and its number of properties, while the record keeps the properties with their types.
 */
#include "app/startup/AnalyticsWiring.h"
#include "services/permissions/PermissionAnalytics.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;

namespace {

// The wiring takes a function that finds the permission service, not the service itself. This one
// throws, so a lookup during these tests raises a StateError.
app::AnalyticsWiring wiringWithoutPermissions()
{
    // The tests built with an empty key: the service sends nothing and reads no permission.
    return app::AnalyticsWiring([]() -> permissions::PermissionService& { throw StateError("no permissions here"); });
}

} // namespace

TEST(AnalyticsWiring, EventsReachTheServiceWithTheirTypedPropertiesInOrder)
{
    test::LogCapture logs;
    auto wiring = wiringWithoutPermissions();
    // One value of each kind: a text, a number, a boolean, an absent value and a nested object.
    // Five go in and four are expected to arrive, since collection_id has no value.
    const analytics::AnalyticsProperties created{
        {"method", "manual"},
        {"duration_ms", 1200},
        {"ai_option_tapped", false},
        {"collection_id", std::nullopt},
        {"$set_once", analytics::AnalyticsProperties{{"first_collection_created_at", "2026-01-02T03:04:05.000Z"}}}};
    wiring.events()(analytics::AnalyticsEvent::collectionCreated, created);
    wiring.events()(analytics::AnalyticsEvent::chatFirstOpened, {{"entry_point", "list"}, {"chat_type", "dm"}});
    test::settle();
    EXPECT_TRUE(logs.contains("📈 Analytics: Tracked \"chat_first_opened\" with 2 properties"));
    const auto sent = wiring.record().named(QStringLiteral("collection_created"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (analytics::AnalyticsProperties{
                           {"method", "manual"},
                           {"duration_ms", 1200},
                           {"ai_option_tapped", false},
                           {"$set_once", analytics::AnalyticsProperties{
                                             {"first_collection_created_at", "2026-01-02T03:04:05.000Z"}}}}))
        << "numbers and booleans as such, the once-only properties an object, the absent id dropped";
}

TEST(AnalyticsWiring, PermissionPromptsAndSuperPropertiesReachTheService)
{
    test::LogCapture logs;
    auto wiring = wiringWithoutPermissions();
    wiring.permissionAnalytics()->track(analytics::AnalyticsEvent::permissionRequested,
                                       {{QStringLiteral("permission"), QStringLiteral("contacts")}});
    wiring.registerProperty()("chat_device_id", "DEV1");
    test::settle();
    EXPECT_TRUE(logs.contains("📈 Analytics: Tracked \"permission_requested\" with 1 properties"));
    ASSERT_EQ(wiring.record().named(QStringLiteral("permission_requested")).size(), 1u);
    EXPECT_EQ(wiring.record().named(QStringLiteral("permission_requested"))[0],
              (analytics::AnalyticsProperties{{QStringLiteral("permission"), "contacts"}}));
    // The registered property is kept by the service and is not part of the recorded event, which
    // holds just its own permission entry.
    EXPECT_EQ(wiring.service().registeredProperties().value("chat_device_id"), analytics::AnalyticsValue("DEV1"));
}
