/*
 * Builds the analytics service inside a slot and hands out small adapters through which other
 * areas send events without waiting. The adapters keep the slot's accessor and not a service, so a
 * call made after a retirement reaches the newly built one. What they start is detached under a
 * label. The record of tracked events is made once with the wiring and handed to the services
 * built here, so it carries on when one replaces another.
 */
#include "app/startup/AnalyticsWiring.h"

#include "core/async/Async.h"
#include "core/config/AppConfig.h"
#include "services/analytics/senders/HttpBatchPost.h"
#include "services/permissions/PermissionAnalytics.h"
#include "services/permissions/PermissionService.h"

#include <QtCore/QStandardPaths>

namespace pellum::app {

namespace analytics_wiring_local {

class PermissionEvents final : public permissions::PermissionAnalytics
{
public:
    explicit PermissionEvents(std::function<analytics::AppAnalyticsService&()> service) : m_service(std::move(service)) {}

    void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) override
    {
        async::detach(m_service().track(event, properties), "analytics permission event");
    }
    void syncPermissionProperties() override
    {
        async::detach(m_service().syncPermissionProperties(), "analytics permission properties");
    }

private:
    std::function<analytics::AppAnalyticsService&()> m_service;
};

} // namespace analytics_wiring_local

AnalyticsWiring::AnalyticsWiring(std::function<permissions::PermissionService&()> permissions)
    : m_permissions(std::move(permissions)), m_record(std::make_shared<analytics::AnalyticsRecord>()), m_service([this] {
          // Runs when the slot needs a service, which can be more than once, so it reads members
          // through this and moves none of them away.
          analytics::AppAnalyticsPorts ports;
          ports.projectKey = QString::fromStdString(config::AppConfig::posthogApiKey());
          ports.host = QString::fromStdString(config::AppConfig::posthogHost());
          ports.post = analytics::httpBatchPost();
          ports.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
          ports.notificationPermission = [this] { return m_permissions().notification().getStatus(); };
          ports.contactsPermission = [this] { return m_permissions().contacts().getStatus(); };
          // Each service is given the retirement of the very slot that holds it, so the wipe it
          // performs can make that slot let go of it.
          ports.retire = m_service.retirement();
          ports.record = m_record;
          return std::make_unique<analytics::AppAnalyticsService>(std::move(ports));
      })
{
}

AnalyticsWiring::~AnalyticsWiring() = default;

std::shared_ptr<permissions::PermissionAnalytics> AnalyticsWiring::permissionAnalytics()
{
    return std::make_shared<analytics_wiring_local::PermissionEvents>(access());
}

analytics::AnalyticsTrack AnalyticsWiring::events()
{
    // Captures the accessor by value and not this, which is what lets the function outlive the
    // wiring.
    return [service = access()](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
        async::detach(service().track(event, properties), "analytics event");
    };
}

std::function<void(const std::string&, const std::string&)> AnalyticsWiring::registerProperty()
{
    return [service = access()](const std::string& name, const std::string& value) {
        // The pair becomes a map with one entry, both strings read as UTF-8.
        async::detach(service().registerProperties({{QString::fromStdString(name), QString::fromStdString(value)}}),
                      "analytics super property");
    };
}

} // namespace pellum::app
