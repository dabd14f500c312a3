/*
 * Connects the notification service to the router, the window, the permission repository and the
 * native core's text rendering. Routing works through weak pointers, so it does nothing once the
 * router or the window is gone. The message notifier is built lazily over the installed chat port:
 * installChat has to come before the first notifier() call, and the destructor retires a notifier
 * that was built.
 */
#include "app/bindings/NotificationBindings.h"

#include "app/localization/TextTable.h"
#include "app/router/RoutePath.h"
#include "app/router/Router.h"
#include "app/window/WindowService.h"
#include "core/errors/Errors.h"
#include "corelink/notify/NotifyCalls.h"
#include "services/notifications/MessageNotifier.h"

namespace pellum::app {

Future<bool> PermissionServiceNotificationPermission::isGranted()
{
    Future<corelink::host::PermissionStatus> status = m_repository.getStatus();
    const corelink::host::PermissionStatus value = co_await status;
    // Every status but authorised reads as not granted.
    co_return value == corelink::host::PermissionStatus::authorised;
}

Future<void> PermissionServiceNotificationPermission::requestAccessOnce(const std::string& surface)
{
    Future<corelink::host::PermissionStatus> asked = m_repository.requestAccessOnce(QString::fromStdString(surface));
    // The status answered here is dropped; a caller that needs the outcome asks isGranted()
    // afterwards.
    co_await asked;
}

notifications::NotificationRouting notificationRouting(
    Router& router, QWindow* window, analytics::AnalyticsTrack track)
{
    notifications::NotificationRouting routing;
    routing.track = std::move(track);
    // A QPointer turns null when its object is destroyed, so each lambda that uses one checks it
    // first. For navigatorShown a missing window reads as not shown.
    QPointer<Router> r(&router);
    QPointer<QWindow> w(window);
    routing.isChatRoom = [](const QString& location) { return RoutePaths::parse(location) == RoutePath::chatRoom; };
    routing.navigatorShown = [w] { return w && w->isVisible(); };
    routing.go = [r](const QString& location) {
        if (r)
            r->go(location);
    };
    routing.raiseWindow = [w]() -> Future<void> {
        if (w)
            WindowService::bringForward(*w);
        return Future<void>::ready();
    };
    return routing;
}

notifications::NotificationRenderer nativeCoreRenderer(corelink::NativeCore& core)
{
    return [&core](const std::string& eventId, const corelink::notify::PushLabels& labels) {
        return corelink::notify::renderNotification(core, eventId, labels);
    };
}

corelink::notify::PushLabels pushLabels(const TextTable& texts)
{
    auto label = [&texts](const char* key) { return texts.tr(QString::fromLatin1(key)).toStdString(); };
    // The labels are matched by position alone. All are strings, so swapping two would still
    // compile and show, say, the voice label for a photo.
    return corelink::notify::PushLabels{label("chat.preview.photo"),   label("chat.preview.voice"),
                                      label("chat.preview.video"),   label("chat.preview.file"),
                                      label("chat.preview.sticker"), label("chat.preview.location"),
                                      label("chat.preview.new_message")};
}

QString chatRoomLocation(const QString& roomId)
{
    return RoutePaths::build(RoutePath::chatRoom, {roomId});
}

NotificationBindings::NotificationBindings(Router& router, QWindow* window,
                                           permissions::NotificationPermissionsRepository& permission,
                                           const TextTable& texts, corelink::NativeCore& core,
                                           analytics::AnalyticsTrack track)
    : m_permission(permission), m_service(m_center, m_permission, notificationRouting(router, window, std::move(track))),
      m_notifier([this, texts = &texts, &core] {
          // This runs when the slot first builds a notifier, not in the constructor, which is why
          // the bindings can be created before a chat exists.
          if (!m_chat)
              throw StateError("MessageNotifier: no chat to listen to was installed");
          // The labels are passed as a function, so the text table is read when the notifier asks
          // for them and not when it is built.
          return std::make_unique<notifications::MessageNotifier>(notifications::MessageNotifier::Dependencies{
              *m_chat, m_service, m_permission, nativeCoreRenderer(core), {}, chatRoomLocation,
              [texts] { return pushLabels(*texts); },
              m_notifier.retirement()});
      })
{
}

// Work queued on the notifier may still run: it stays until the process ends.
NotificationBindings::~NotificationBindings()
{
    // get() builds a notifier on first use, so calling it unconditionally could create one during
    // destruction, or throw StateError when no chat was installed. exists() rules out both.
    if (m_notifier.exists())
        m_notifier.retire(&m_notifier.get());
}

void NotificationBindings::installChat(std::shared_ptr<notifications::NotifierChat> chat)
{
    // A null chat is ignored and an installed one kept, so hasChat() never goes back to false.
    if (!chat)
        return;
    m_chat = std::move(chat);
}

} // namespace pellum::app
