#pragma once

#include "core/async/Future.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::notifications {

//! One notification as the desktop is asked to show it.
struct LocalNotification
{
    int id = 0;            //!< our own id; a second notification with the same id replaces the first
    QString title;
    QString body;
    QString payload;       //!< the router location opened by a click
    QString thread;        //!< the room id of a message notification, empty otherwise
    bool sound = true;
    bool operator==(const LocalNotification&) const = default;
};

//! \brief The desktop's local notifications as the notification service uses them.
//!
//! Ids are ours: an implementation whose desktop hands out its own ids keeps the mapping.
class NotificationCenter
{
public:
    using ClickHandler = std::function<void(const std::optional<QString>& payload)>;

    virtual ~NotificationCenter() = default;
    //! Connects to the desktop; \a onClick receives the payload of a clicked notification.
    //! Throws when the desktop offers no notifications.
    virtual Future<void> setUp(ClickHandler onClick) = 0;
    virtual Future<void> show(const LocalNotification& notification) = 0;
    //! The threads of the notifications still on screen.
    virtual Future<QSet<QString>> activeThreads() = 0;
    //! Removes the notification with our id \a id, if it is still on screen.
    virtual Future<void> cancel(int id) = 0;
};

} // namespace pellum::notifications
