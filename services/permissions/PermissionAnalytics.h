#pragma once

#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsValue.h"

namespace pellum::permissions {

//! \brief What the permission prompts tell product analytics.
class PermissionAnalytics
{
public:
    virtual ~PermissionAnalytics() = default;
    virtual void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) = 0;
    //! Refreshes the person properties that mirror the permission states.
    virtual void syncPermissionProperties() = 0;
};

} // namespace pellum::permissions
