#pragma once

#include <QtCore/QVariantMap>

#include <string>

namespace pellum::permissions {

//! \brief What the permission prompts tell product analytics.
class PermissionAnalytics
{
public:
    virtual ~PermissionAnalytics() = default;
    virtual void track(const std::string& event, const QVariantMap& properties) = 0;
    //! Refreshes the person properties that mirror the permission states.
    virtual void syncPermissionProperties() = 0;
};

} // namespace pellum::permissions
