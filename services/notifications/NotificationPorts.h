#pragma once

#include "services/analytics/models/AnalyticsTrack.h"

//! \file
//! What the notification service and the message notifier need of their neighbours, as
//! narrow interfaces. The composition root adapts the real services; tests give fakes.

#include "core/async/Future.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <string>

namespace pellum::notifications {

//! \brief The notification permission of the permission service.
class NotificationPermission
{
public:
    virtual ~NotificationPermission() = default;
    //! Whether the permission's current status is granted; never asks the user.
    virtual Future<bool> isGranted() = 0;
    //! Asks the user once per undecided permission, reporting \a surface as the asker.
    virtual Future<void> requestAccessOnce(const std::string& surface) = 0;
};

//! \brief Where a clicked notification leads: the router, the window, analytics. Each hook
//! but \c isChatRoom may be left empty while its subsystem does not exist; an empty hook is
//! skipped (an empty \c navigatorShown counts as "not shown").
struct NotificationRouting
{
    //! Whether \a location is a chat room's (its click opens the message). Required: the
    //! service fails at construction without it.
    std::function<bool(const QString& location)> isChatRoom;
    //! Whether the router's root navigator is attached to a shown view.
    std::function<bool()> navigatorShown;
    //! Replacing navigation to \a location; may throw.
    std::function<void(const QString& location)> go;
    //! Shows the window and, once it is shown, gives it the focus.
    std::function<Future<void>()> raiseWindow;
    //! Where the clicks' product events go; unset, nowhere.
    analytics::AnalyticsTrack track;
    //! The chat-usage records of what a click opens; the argument is the source.
    std::function<void(const QString& source)> openingChat;
    std::function<void(const QString& source)> openingCollection;
};

} // namespace pellum::notifications
