#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Wipe.h"
#include "services/notifications/MessageNotifierPorts.h"
#include "services/notifications/NotificationPorts.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <map>

namespace pellum::notifications {

class NotificationService;

//! \brief Turns new chat messages into desktop notifications, one per room, and keeps them
//! in step with the rooms: a room that is read or opened loses its notification, and a
//! notification shown while its message was still encrypted is rewritten quietly once the
//! message reads.
//!
//! The chat callbacks only enqueue; the work queue handles them one at a time in arrival
//! order. The callbacks are registered on every homeserver sign-in, so a notifier started
//! while chat was offline begins notifying once chat signs in.
class MessageNotifier : public lifecycle::Wipe
{
public:
    //! The name under which the notifier registers with the chat service.
    static constexpr const char* kListenerName = "message_notifier";
    //! How old an event may be and still notify.
    static constexpr qint64 kNotifyWindowMs = 600'000;

    struct Dependencies
    {
        NotifierChat& chat;
        NotificationService& notifications;
        NotificationPermission& permission;
        NotificationRenderer render;
        //! The current time; the system clock when empty.
        std::function<QDateTime()> now = {};
        //! The location a click on \a roomId's notification opens. Required.
        std::function<QString(const QString& roomId)> chatRoomLocation = {};
        //! The words the native core may use in a notification text, in the user's
        //! language. Required.
        std::function<corelink::notify::PushLabels()> labels = {};
        //! Called at the end of a wipe, so that its holder lets it go and builds a fresh one
        //! on the next use. Optional: unset, the wiped notifier stays in place.
        std::function<void(const MessageNotifier*)> retire = {};
    };

    //! Fails (ArgumentError) when a required port is unset.
    explicit MessageNotifier(Dependencies dependencies);

    //! Whether \a eventId of \a room should notify: it is the room's newest event, the
    //! room is not being viewed, it is not the user's own, and it is at most 600 s old.
    static bool shouldNotify(const chat::ChatRoom& room, const QString& eventId, const std::optional<QString>& userId,
                             const QDateTime& now, bool viewingRoom);

    //! What the notifier remembers of a room whose notification this run showed.
    struct Tracked
    {
        QString eventId;
        bool placeholder = false; //!< shown while the event was still encrypted
        bool operator==(const Tracked&) const = default;
    };
    const std::map<QString, Tracked>& trackedRooms() const { return m_tracked; }
    //! Waits until every job queued so far has run.
    Future<void> drained();

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    void registerWithChat();
    Future<void> askForPermission();
    void enqueue(std::function<Future<void>()> job);
    Future<void> handleIncoming(QString roomId, QString eventId);
    Future<void> handleRoomsUpdated(QStringList roomIds);
    Future<void> show(chat::ChatRoom room, bool quiet);
    Future<QHash<QString, chat::ChatRoom>> visibleRooms(QStringList roomIds);
    QDateTime now() const;

    Dependencies m;
    std::map<QString, Tracked> m_tracked;
    SequentialLock<void> m_work;
    bool m_wiped = false;
};

} // namespace pellum::notifications
