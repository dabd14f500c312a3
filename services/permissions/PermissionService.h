#pragma once

#include "services/permissions/PermissionRepositories.h"

#include <memory>
#include <optional>

namespace pellum::permissions {

//! The states after the prompts shown right after onboarding; none where asking failed.
struct StartupPermissions
{
    std::optional<PermissionStatus> contacts;
    std::optional<PermissionStatus> notification;
};

//! \brief The program's three operating-system permissions, sharing one prompt lock.
class PermissionService
{
public:
    //! Asks over \a messenger (the program's host channels), which must outlive this.
    //! \a analytics may be null. The program builds one and hands it to what asks for a
    //! permission.
    explicit PermissionService(corelink::host::HostMessenger& messenger,
                               std::shared_ptr<PermissionAnalytics> analytics = nullptr);

    ContactsPermissionRepository& contacts() { return m_contacts; }
    MicrophonePermissionsRepository& microphone() { return m_microphone; }
    NotificationPermissionsRepository& notification() { return m_notification; }

    //! Asks for notifications, then contacts, each once and each on its own: a failure is
    //! logged and reported and leaves that permission empty.
    Future<StartupPermissions> requestStartupPermissions();

    //! The microphone check before recording: asks every time, fails unless authorised.
    Future<void> requireMicrophone();

private:
    std::shared_ptr<BasePermissionRepository::PromptLock> m_lock;
    ContactsPermissionRepository m_contacts;
    MicrophonePermissionsRepository m_microphone;
    NotificationPermissionsRepository m_notification;
};

} // namespace pellum::permissions
