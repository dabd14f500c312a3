#pragma once

#include "corelink/host/HostMessenger.h"
#include "corelink/host/PermissionStatus.h"
#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>

namespace pellum::corelink::host {

//! \brief The host side of the eight channels on Linux, inside the program's process.
//!
//! Linux has no permission prompts for these: the microphone is always authorised, the
//! contacts are restricted (there is no system contact store) unless the program reads a
//! fixture phone book, and notifications are
//! authorised exactly when a desktop notification service answers on the session bus,
//! else blocked; asking gives the same answers. The alert is a Qt Quick dialog, and
//! hiding the application minimises its windows.
class LinuxHostLayer
{
public:
    struct Services
    {
        std::function<Future<AlertResult>(QString title, QString message, QString confirmText, QString cancelText)>
            showAlert;
        std::function<Future<bool>()> notificationServiceAnswers;
        std::function<void()> hideApp;
        //! The program reads a phone book of its own (a development run's fixture): the
        //! contacts permission is authorised, instead of restricted.
        bool contactsAuthorised = false;
    };

    //! The real services: a QmlAlertPresenter of their own, the D-Bus probe and
    //! minimiseAllWindows().
    static Services defaultServices();

    //! Answers on all eight channels of \a registry with \a services.
    static void install(HostChannelRegistry& registry, Services services = defaultServices());
    static void uninstall(HostChannelRegistry& registry);

    //! Whether org.freedesktop.Notifications answers on the session bus (2 s at most).
    static Future<bool> probeNotificationService();

    //! Minimises every visible top-level window of the program.
    static void minimiseAllWindows();
};

} // namespace pellum::corelink::host
