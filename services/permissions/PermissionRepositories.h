/*
 * Binds the permission logic of the base class to a concrete host client chosen by the template
 * argument. The base decides when to read and when to ask; the two overrides here pass straight to
 * the client.
 */
#pragma once

#include "corelink/host/ContactsPermissionApi.h"
#include "corelink/host/MicrophonePermissionApi.h"
#include "corelink/host/NotificationPermissionApi.h"
#include "services/permissions/BasePermissionRepository.h"

namespace pellum::permissions {

//! \brief A permission repository over one host permission client (contacts, microphone or
//! notification: the three clients speak the same two calls).
template<typename Api>
class HostPermissionRepository final : public BasePermissionRepository
{
public:
    HostPermissionRepository(QString analyticsName, corelink::host::HostMessenger& messenger,
                             std::shared_ptr<PromptLock> lock, std::shared_ptr<PermissionAnalytics> analytics)
        : BasePermissionRepository(std::move(analyticsName), std::move(lock), std::move(analytics))
        , m_api(messenger)
    {
    }

    // Api needs no common base class, but both of its calls must be usable on a const object and
    // return a Future of PermissionStatus.
    Future<PermissionStatus> getStatus() const override { return m_api.getStatus(); }
    Future<PermissionStatus> performRequestAccess() const override { return m_api.requestAccess(); }

private:
    // Constructed from the messenger alone, so a new client type needs a constructor that takes
    // just that.
    Api m_api;
};

using ContactsPermissionRepository = HostPermissionRepository<corelink::host::ContactsPermissionApi>;
using MicrophonePermissionsRepository = HostPermissionRepository<corelink::host::MicrophonePermissionApi>;
using NotificationPermissionsRepository = HostPermissionRepository<corelink::host::NotificationPermissionApi>;

} // namespace pellum::permissions
