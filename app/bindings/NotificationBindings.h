#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/notifications/DbusNotificationCenter.h"
#include "services/notifications/MessageNotifier.h"
#include "services/notifications/MessageNotifierPorts.h"
#include "services/notifications/NotificationPorts.h"
#include "services/notifications/NotificationService.h"
#include "services/permissions/PermissionRepositories.h"

#include <QtCore/QPointer>
#include <QtGui/QWindow>

#include <functional>
#include <memory>
#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::app {

class Router;
class TextTable;

//! \brief The notification permission as the permission service keeps it.
class PermissionServiceNotificationPermission : public notifications::NotificationPermission
{
public:
    explicit PermissionServiceNotificationPermission(permissions::NotificationPermissionsRepository& repository)
        : m_repository(repository)
    {
    }
    Future<bool> isGranted() override;
    Future<void> requestAccessOnce(const std::string& surface) override;

private:
    permissions::NotificationPermissionsRepository& m_repository;
};

//! Where a clicked notification leads in this program: \a router's replacing navigation,
//! and \a window brought forward. "Shown" means the window is on screen.
//! \a track takes the notifications' product events (may be empty).
notifications::NotificationRouting notificationRouting(
    Router& router, QWindow* window, analytics::AnalyticsTrack track = {});

//! The rendering of a message's notification text by the native core \a core, which must
//! outlive the renderer.
notifications::NotificationRenderer nativeCoreRenderer(corelink::NativeCore& core);

//! The labels of the text table \a texts ("chat.preview.*") that a notification text may use.
corelink::notify::PushLabels pushLabels(const TextTable& texts);

//! The location of the chat room \a roomId, which its message notification opens.
QString chatRoomLocation(const QString& roomId);

//! \brief The program's local notifications: the desktop's notification service, the
//! permission and the routing of clicks. The message notifier can be built only once a
//! chat port is installed, since it has nothing to listen to before; the service
//! registry starts it with the other data services.
class NotificationBindings
{
public:
    //! Notifications are shown as \a permission allows, their texts rendered by the native
    //! core \a core; their labels come from \a texts; \a core and \a texts outlive the bindings.
    //! \a track takes the notifications' product events (may be empty).
    NotificationBindings(Router& router, QWindow* window, permissions::NotificationPermissionsRepository& permission,
                         const TextTable& texts, corelink::NativeCore& core,
                         analytics::AnalyticsTrack track = {});
    ~NotificationBindings();

    notifications::NotificationService& service() { return m_service; }
    //! The message notifiers built from now on listen to \a chat.
    void installChat(std::shared_ptr<notifications::NotifierChat> chat);
    bool hasChat() const { return m_chat != nullptr; }
    //! The current message notifier, built on first use (StateError before `installChat`);
    //! its wipe retires it, and the next use builds a fresh one.
    notifications::MessageNotifier& notifier() { return m_notifier.get(); }

private:
    notifications::DbusNotificationCenter m_center;
    PermissionServiceNotificationPermission m_permission;
    notifications::NotificationService m_service;
    std::shared_ptr<notifications::NotifierChat> m_chat;
    lifecycle::RetiringSlot<notifications::MessageNotifier> m_notifier;
};

} // namespace pellum::app
