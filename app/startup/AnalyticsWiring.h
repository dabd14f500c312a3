#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/analytics/models/AnalyticsTrack.h"
#include "services/analytics/service/AnalyticsRecord.h"
#include "services/analytics/service/AppAnalyticsService.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pellum::permissions {
class PermissionAnalytics;
class PermissionService;
} // namespace pellum::permissions

namespace pellum::app {

//! \brief The program's one analytics service (in a RetiringSlot: a sign-out's wipe retires it
//! and the next use builds a fresh one) and the ports through which the other areas reach it.
//!
//! The project key and the ingestion endpoint are build settings; the client's state and queue
//! are kept in the app data folder. The permission person properties read the states the Linux
//! host answers: notifications "authorised" when the desktop's notification service answers,
//! else "blocked" (so "granted" or "denied"); contacts always "restricted" (there is no phone
//! book on the desktop: "denied").
class AnalyticsWiring
{
public:
    //! \a permissions is reached only when the person properties are read; it outlives this.
    explicit AnalyticsWiring(std::function<permissions::PermissionService&()> permissions);
    ~AnalyticsWiring();
    AnalyticsWiring(const AnalyticsWiring&) = delete;
    AnalyticsWiring& operator=(const AnalyticsWiring&) = delete;

    analytics::AppAnalyticsService& service() { return m_service.get(); }
    std::function<analytics::AppAnalyticsService&()> access() { return m_service.accessor(); }

    //! What the permission prompts tell analytics: their events and the person properties.
    std::shared_ptr<permissions::PermissionAnalytics> permissionAnalytics();
    //! Sends an event with its typed properties (not awaited); the function may outlive this.
    analytics::AnalyticsTrack events();
    //! The events the analytics service tracked, newest last, for as long as the process runs.
    const analytics::AnalyticsRecord& record() const { return *m_record; }
    //! Registers a super property (not awaited); the function may outlive this.
    std::function<void(const std::string& name, const std::string& value)> registerProperty();

private:
    std::function<permissions::PermissionService&()> m_permissions;
    std::shared_ptr<analytics::AnalyticsRecord> m_record;
    lifecycle::RetiringSlot<analytics::AppAnalyticsService> m_service;
};

} // namespace pellum::app
