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

TEST(AnalyticsWiring, AOnceOnlyPropertyTextReachesTheServiceAsAnObject)
{
    auto wiring = wiringWithoutPermissions();
    wiring.textEvents()("collection_created",
                        {{"method", "manual"}, {"$set_once", R"({"first_collection_created_at":"t","n":2})"}});
    wiring.textEvents()("collection_deleted", {{"$set_once", "not an object"}});
    test::settle();
    const auto created = wiring.record().named(QStringLiteral("collection_created"));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].value("$set_once"),
              analytics::AnalyticsValue(analytics::AnalyticsProperties{{"first_collection_created_at", "t"}, {"n", 2}}));
    EXPECT_EQ(created[0].value("method"), analytics::AnalyticsValue("manual"));
    const auto deleted = wiring.record().named(QStringLiteral("collection_deleted"));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].value("$set_once"), analytics::AnalyticsValue("not an object")) << "a text that is no object stays";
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
