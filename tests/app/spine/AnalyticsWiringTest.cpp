#include "app/startup/AnalyticsWiring.h"
#include "services/permissions/PermissionAnalytics.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;

namespace {

app::AnalyticsWiring wiringWithoutPermissions()
{
    // The tests built with an empty key: the service sends nothing and reads no permission.
    return app::AnalyticsWiring([]() -> permissions::PermissionService& { throw StateError("no permissions here"); });
}

} // namespace

TEST(AnalyticsWiring, TextEventsReachTheServiceByTheirWireNames)
{
    test::LogCapture logs;
    auto wiring = wiringWithoutPermissions();
    wiring.textEvents()("chat_first_opened", {{"entry_point", "list"}, {"chat_type", "dm"}});
    wiring.textEvents()("collectionCreated", {});
    test::settle();
    EXPECT_TRUE(logs.contains("📈 Analytics: Tracked \"chat_first_opened\" with 2 properties"));
    EXPECT_TRUE(logs.contains("❌ Analytics: \"collectionCreated\" is not an event of the catalogue"));
}

TEST(AnalyticsWiring, PermissionPromptsAndSuperPropertiesReachTheService)
{
    test::LogCapture logs;
    auto wiring = wiringWithoutPermissions();
    wiring.permissionAnalytics()->track("permission_requested", {{QStringLiteral("permission"), QStringLiteral("contacts")}});
    wiring.registerProperty()("chat_device_id", "DEV1");
    test::settle();
    EXPECT_TRUE(logs.contains("📈 Analytics: Tracked \"permission_requested\" with 1 properties"));
    EXPECT_EQ(wiring.service().registeredProperties().value("chat_device_id"), analytics::AnalyticsValue("DEV1"));
}
