#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatReadResults.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellum::chatui {

//! \brief What a chat window reads and tells the chat engine: the chat service's reads,
//! its active-room slot and listener registries, the contact book's change callbacks,
//! usage counting, the clipboard and redactions. The program gives the real services;
//! tests give a scripted store.
class ChatWindowBackend
{
public:
    using RoomsUpdated = std::function<void(const QStringList& roomIds)>;

    virtual ~ChatWindowBackend() = default;

    //! The signed-in Matrix user, none before the chat sign-in.
    virtual std::optional<QString> userId() const = 0;
    //! What the chat values shown in the window read of the session; never null.
    virtual std::shared_ptr<const chat::ChatModelContext> modelContext() const = 0;

    virtual Future<std::optional<chat::ChatRoom>> fetchRoom(QString roomId) = 0;
    virtual Future<chat::TimelinePage> fetchTimeline(QString roomId, int limit, chat::TimelineOptions options) = 0;
    virtual Future<std::optional<chat::ChatEvent>> fetchEventById(QString roomId, QString eventId) = 0;
    virtual Future<QHash<QString, chat::ChatRoomMemberPtr>> fetchMembers(QString roomId, QSet<QString> userIds) = 0;
    virtual Future<chat::SeenByPreview> getSeenByPreview(QString roomId, QDateTime since) = 0;
    virtual Future<void> setReadMarker(const chat::ChatRoom& room, QString eventId) = 0;
    virtual Future<void> redactEvent(QString eventId, QString roomId) = 0;

    //! The chat service's one active room and the one callback for its sync events.
    virtual void setActiveChatRoom(std::optional<QString> roomId) = 0;
    virtual std::optional<QString> activeRoomId() const = 0;
    virtual void setActiveRoomEvent(std::function<void(const QString& eventId)> callback) = 0;
    virtual void setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback) = 0;
    virtual void disposeRoomsUpdatedCallback(const std::string& key) = 0;
    virtual void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback) = 0;
    virtual void disposeContactsUpdatedCallback(const std::string& key) = 0;

    //! Whether the chat screen is in front; \a changed runs on every change until the
    //! returned id is passed to unwatchChatVisible().
    virtual bool chatVisible() const = 0;
    virtual int watchChatVisible(std::function<void()> changed) = 0;
    virtual void unwatchChatVisible(int id) = 0;

    //! Usage counting under the counter's name ("select", "copy", ...).
    virtual void count(const QString& counter) = 0;
    virtual void chatOpened(const chat::ChatRoom& room) = 0;
    virtual void chatClosed(const QString& roomId) = 0;
    //! \a event was forwarded to \a room; the default counts "messageForwarded".
    virtual void messageForwarded(const chat::ChatRoom& room, const chat::ChatEvent& event)
    {
        (void)room;
        (void)event;
        count(QStringLiteral("messageForwarded"));
    }

    //! Puts \a text on the system clipboard as plain text; fails when it cannot.
    virtual Future<void> writeClipboard(QString text) = 0;

    // Forwarding: the chats to pick from, in the chat list's order, and the forward itself.
    // A backend without them offers no chats and refuses.
    virtual Future<std::vector<QString>> searchRoomIds(QString query)
    {
        (void)query;
        return Future<std::vector<QString>>::ready({});
    }
    virtual Future<std::map<QString, chat::ChatRoom>> fetchRoomsByIds(QSet<QString> roomIds)
    {
        (void)roomIds;
        return Future<std::map<QString, chat::ChatRoom>>::ready({});
    }
    virtual Future<void> forwardEvent(chat::ChatRoom target, chat::ChatEvent event)
    {
        (void)target;
        (void)event;
        return Future<void>::failed(std::make_exception_ptr(std::runtime_error("Forwarding is not available")));
    }
    //! Adds the user's reaction \a key to \a event, or takes it back when it is there.
    virtual Future<void> sendReaction(chat::ChatRoom room, QString key, chat::ChatEvent event) = 0;
    //! Sends a failed or pending own message again under its transaction id.
    virtual Future<void> retrySend(chat::ChatEvent event) = 0;
};

//! \brief The message list as the window controller drives it. Offsets are logical pixels
//! from the bottom (the newest message); the list is laid out bottom-up.
class ChatListView
{
public:
    virtual ~ChatListView() = default;

    //! The list has a scroll position with extents.
    virtual bool hasExtents() const = 0;
    //! The item controller is attached to a laid-out list.
    virtual bool isAttached() const = 0;
    virtual double offset() const = 0;
    //! Space beyond the viewport towards older (top) and newer (bottom) messages.
    virtual double olderSpace() const = 0;
    virtual double newerSpace() const = 0;
    //! The estimated scroll distance to put item \a index in the viewport.
    virtual double distanceTo(int index) const = 0;
    //! Starts an animated move of item \a index to \a alignment of the viewport; false
    //! when no animation started (already there).
    virtual bool animateToIndex(int index, double alignment, int durationMs) = 0;
    virtual void animateToBottom(int durationMs) = 0;
    //! \a task runs once the next frame is done (the list has laid out new items).
    virtual void afterNextFrame(std::function<void()> task) = 0;
    //! \a task runs after \a ms milliseconds.
    virtual void after(int ms, std::function<void()> task) = 0;
};

} // namespace pellum::chatui
