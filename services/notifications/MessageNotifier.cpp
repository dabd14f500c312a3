/*
 * Turns chat callbacks into desktop notifications, with m_work running the resulting jobs. An
 * incoming event is judged by shouldNotify() on the fetched room and handed to show(), while a
 * room update either rewrites a placeholder through the same show() or clears the room. m_tracked
 * links the two paths, since show() records what a later update needs to know. onWipe() does not
 * go through the queue, so it sets m_wiped for a job that is suspended at that moment.
 */
#include "services/notifications/MessageNotifier.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/notifications/NotificationService.h"

#include <QtCore/QSet>

namespace pellum::notifications {

namespace {

//! Runs one queued job; its failure is logged and the queue goes on.
Future<void> guarded(std::function<Future<void>()> job)
{
    // Calling the job inside the try also catches what it throws before it returns a future. The
    // job is a parameter by value, so its captures live in this coroutine's frame until it ends.
    try {
        Future<void> running = job();
        co_await running;
    } catch (...) {
        qCCritical(lcNotifications).noquote() << logging::text("Handling update failed", std::current_exception());
    }
}

} // namespace

MessageNotifier::MessageNotifier(Dependencies dependencies) : Wipe("MessageNotifier"), m(std::move(dependencies))
{
    requirePorts("MessageNotifier", {{"render", bool(m.render)},
                                     {"chatRoomLocation", bool(m.chatRoomLocation)},
                                     {"labels", bool(m.labels)}});
}

bool MessageNotifier::shouldNotify(const chat::ChatRoom& room, const QString& eventId,
                                   const std::optional<QString>& userId, const QDateTime& now, bool viewingRoom)
{
    const chat::ChatEventPtr& latest = room.latestEvent();
    // Jobs run after their events arrived, so a burst collapses: when A's job finds B already
    // newest in the room, A is dropped and the room is left to B's own job.
    if (!latest || latest->id() != eventId)
        return false;
    if (viewingRoom)
        return false;
    if (userId && latest->senderId() == *userId)
        return false;
    const QDateTime& sent = latest->fields().serverTs;
    // An invalid timestamp never notifies. Sent at 12:00:00.000, an event still passes at
    // 12:10:00.000 (600000 ms) and fails one millisecond later; a server time ahead of now gives a
    // negative age, which passes.
    return sent.isValid() && sent.msecsTo(now) <= kNotifyWindowMs;
}

QDateTime MessageNotifier::now() const
{
    return m.now ? m.now() : QDateTime::currentDateTimeUtc();
}

Future<void> MessageNotifier::onInitialize()
{
    try {
        Future<void> starting = m.chat.initialize();
        co_await starting;
    } catch (...) {
        qCCritical(lcNotifications).noquote() << logging::text("Chat did not start", std::current_exception());
        co_return;
    }
    // Chat may sign in later (an offline start, a failed homeserver sign-in) or again
    // after a reconnect; each sign-in registers the callbacks, which replace any
    // registered before under the same name.
    m.chat.setSignedInCallback(kListenerName, [this] { registerWithChat(); });
    // The callback reports sign-ins that complete from now on, so one completed earlier needs this
    // direct call. If both happen, the second registration just replaces the first.
    if (m.chat.isSignedIn())
        registerWithChat();
}

void MessageNotifier::registerWithChat()
{
    m.chat.setIncomingMessageCallback(kListenerName, [this](const QString& roomId, const QString& eventId) {
        enqueue([this, roomId, eventId] { return handleIncoming(roomId, eventId); });
    });
    m.chat.setRoomsUpdatedCallback(kListenerName, [this](const QStringList& roomIds) {
        if (roomIds.isEmpty())
            return;
        enqueue([this, roomIds] { return handleRoomsUpdated(roomIds); });
    });
    (void)askForPermission();
}

// registerWithChat() drops the returned future, so an error has to be logged here or nobody would
// see it.
Future<void> MessageNotifier::askForPermission()
{
    try {
        Future<void> request = m.permission.requestAccessOnce(kListenerName);
        co_await request;
    } catch (...) {
        qCCritical(lcNotifications).noquote() << logging::text("Asking for notification permission failed", std::current_exception());
    }
}

void MessageNotifier::enqueue(std::function<Future<void>()> job)
{
    (void)m_work.run([job = std::move(job)] { return guarded(job); });
}

Future<void> MessageNotifier::drained()
{
    // The empty job waits behind those already queued, so its future completes after them; jobs
    // queued later are not waited for.
    return m_work.run([] { return Future<void>::ready(); });
}

// Resolves ids to rooms in two steps, first filtering by visibility and then fetching. A hidden or
// unfetched room is simply absent from the map, which the callers read as nothing to do.
Future<QHash<QString, chat::ChatRoom>> MessageNotifier::visibleRooms(QStringList roomIds)
{
    QHash<QString, chat::ChatRoom> rooms;
    Future<QStringList> asking = m.chat.visibleRoomIds(roomIds);
    const QStringList visible = co_await asking;
    if (visible.isEmpty())
        co_return rooms;
    Future<std::vector<chat::ChatRoom>> fetching = m.chat.fetchRoomsByIds(visible);
    const std::vector<chat::ChatRoom> fetched = co_await fetching;
    for (const chat::ChatRoom& room : fetched)
        rooms.insert(room.id(), room);
    co_return rooms;
}

Future<void> MessageNotifier::handleIncoming(QString roomId, QString eventId)
{
    Future<QHash<QString, chat::ChatRoom>> fetching = visibleRooms({roomId});
    const QHash<QString, chat::ChatRoom> rooms = co_await fetching;
    const auto found = rooms.constFind(roomId);
    if (found == rooms.constEnd() || !found->latestEvent())
        co_return;
    if (!shouldNotify(*found, eventId, m.chat.userId(), now(), m.chat.isViewingRoom(roomId)))
        co_return;
    Future<void> showing = show(*found, false);
    co_await showing;
}

Future<void> MessageNotifier::show(chat::ChatRoom room, bool quiet)
{
    const chat::ChatEventPtr event = room.latestEvent();
    if (!event)
        co_return;
    const corelink::notify::PushLabels labels = m.labels();
    Future<std::optional<corelink::notify::PushNotification>> rendering = m.render(event->id().toStdString(), labels);
    const std::optional<corelink::notify::PushNotification> rendered = co_await rendering;
    // A job still running when sign-out wiped the notifier must not show the signed-out
    // account's message afterwards.
    if ((rendered && rendered->suppressed) || m_wiped)
        co_return;
    // Recorded before the desktop answers, and showMessage() returns normally even when nothing
    // may be shown, so an entry does not prove that a notification is on screen. Showing again
    // overwrites it: {E1, true} becomes {E1, false} once E1 reads, which ends the rewriting.
    m_tracked[room.id()] = Tracked{event->id(), event->fields().contentType == chat::ChatContentType::encrypted};
    const QString title = rendered && !rendered->title.empty() ? QString::fromStdString(rendered->title)
                                                                : room.displayName();
    const QString body = rendered && !rendered->body.empty() ? QString::fromStdString(rendered->body)
                                                              : QString::fromStdString(labels.newMessage);
    const QString payload = m.chatRoomLocation(room.id());
    Future<void> showing = m.notifications.showMessage(title, body, room.id(),
                                                       NotificationService::messageNotificationId(room.id()), quiet,
                                                       payload);
    co_await showing;
}

Future<void> MessageNotifier::handleRoomsUpdated(QStringList roomIds)
{
    Future<QSet<QString>> listing = m.notifications.activeRooms();
    const QSet<QString> active = co_await listing;
    QStringList candidates;
    for (const QString& id : roomIds) {
        // The on-screen list adds rooms this notifier has no entry for, and the last test keeps a
        // repeated id from being handled twice.
        if ((m_tracked.count(id) || active.contains(id)) && !candidates.contains(id))
            candidates.append(id);
    }
    if (candidates.isEmpty())
        co_return;
    Future<QHash<QString, chat::ChatRoom>> fetching = visibleRooms(candidates);
    const QHash<QString, chat::ChatRoom> rooms = co_await fetching;
    QStringList clearing;
    for (const QString& id : std::as_const(candidates)) {
        const auto found = rooms.constFind(id);
        if (found == rooms.constEnd())
            continue;
        const bool viewing = m.chat.isViewingRoom(id);
        if (found->unreadCount() > 0 && !viewing) {
            const auto tracked = m_tracked.find(id);
            const chat::ChatEventPtr& latest = found->latestEvent();
            // A rewrite needs the newest event to be the one shown encrypted. If E1 was shown and
            // E2 is newest by now, E2 is left to its incoming job.
            if (tracked != m_tracked.end() && tracked->second.placeholder && latest
                && latest->id() == tracked->second.eventId
                && latest->fields().contentType != chat::ChatContentType::encrypted) {
                Future<void> rewriting = show(*found, true);
                co_await rewriting;
            }
            continue;
        }
        clearing.append(id);
    }
    for (const QString& id : std::as_const(clearing))
        m_tracked.erase(id);
    Future<void> cancelling = m.notifications.clearRooms(clearing);
    co_await cancelling;
}

Future<void> MessageNotifier::onWipe()
{
    // Callbacks go first so that they queue no new job, and m_wiped is set before the first wait
    // so that a job suspended in show() while rendering sees it.
    m.chat.removeIncomingMessageCallback(kListenerName);
    m.chat.removeRoomsUpdatedCallback(kListenerName);
    m.chat.removeSignedInCallback(kListenerName);
    m_wiped = true;
    Future<QSet<QString>> listing = m.notifications.activeRooms();
    QSet<QString> rooms = co_await listing;
    // activeRooms() also returns an empty set after an error, so the tracked rooms are added to
    // what it lists.
    for (const auto& [id, tracked] : m_tracked)
        rooms.insert(id);
    QStringList clearing(rooms.begin(), rooms.end());
    clearing.sort();
    Future<void> cancelling = m.notifications.clearRooms(clearing);
    co_await cancelling;
    Future<void> badge = m.notifications.setBadgeCount(0);
    co_await badge;
    m_tracked.clear();
    // This stays last: the holder may let go of this object during the call, so no member may be
    // used after it.
    if (m.retire)
        m.retire(this);
}

} // namespace pellum::notifications
