/*
 * Decides what the chat home shows and keeps the open room. A route change stores the new id and,
 * if no room came with it, starts a read through the reader, which is looked up on first use. The
 * list's start flags and the account count feed body(), and the setters signal only real changes.
 */
#include "features/chat/layouts/ChatScreenState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

#include <algorithm>

namespace pellum::chatui {

ChatScreenState::ChatScreenState(QObject* parent) : QObject(parent), m_readerFromEngine(true) {}

ChatScreenState::ChatScreenState(RoomReader reader, QObject* parent) : QObject(parent), m_reader(std::move(reader)) {}

ChatScreenState::~ChatScreenState() = default;

void ChatScreenState::setRoute(const QString& roomId, std::optional<chat::ChatRoom> room)
{
    // The same id without a room brings nothing new, so the room already held stays. The same id
    // with a room goes on and replaces it.
    if (roomId == m_roomId && !room)
        return;
    const bool idChanged = roomId != m_roomId;
    m_roomId = roomId;
    if (m_roomId.isEmpty())
        m_selectedRoom.reset();
    else if (room)
        m_selectedRoom = std::move(room);
    else if (idChanged)
        m_selectedRoom.reset();
    // The held room is settled before this point, so listeners to the new id don't find the
    // previous room.
    if (idChanged) {
        emit roomIdChanged();
        emit pageChanged();
    }
    emit selectedRoomChanged();
    if (!m_roomId.isEmpty() && !m_selectedRoom)
        async::detach(loadSelectedRoom(m_roomId), "chat room read");
}

const ChatScreenState::RoomReader& ChatScreenState::reader()
{
    // One that QML made knows its engine once QML has made it.
    if (m_readerFromEngine) {
        // Without an engine yet, the flag stays set and the next call tries again.
        if (const QQmlEngine* engine = qmlEngine(this)) {
            m_readerFromEngine = false;
            if (const ChatFeatureEnvironment* given = ui::QmlProgramObjects::providedPorts<ChatScreenState>(engine))
                m_reader = given->fetchRoom;
        }
    }
    return m_reader;
}

// The id is taken by value: a reference to m_roomId would follow the route during the wait, and
// the check after it could no longer notice a stale read.
Future<void> ChatScreenState::loadSelectedRoom(QString roomId)
{
    // Without a reader the room stays unread.
    const RoomReader& read = reader();
    Future<std::optional<chat::ChatRoom>> reading =
        read ? read(roomId) : Future<std::optional<chat::ChatRoom>>::ready(std::nullopt);
    std::optional<chat::ChatRoom> room = co_await guarded(this, reading);
    if (roomId != m_roomId)
        co_return;
    m_selectedRoom = std::move(room);
    emit selectedRoomChanged();
}

void ChatScreenState::setListInitialized(bool value)
{
    if (m_listInitialized == value)
        return;
    m_listInitialized = value;
    emit bodyChanged();
}

void ChatScreenState::setListFailed(bool value)
{
    if (m_listFailed == value)
        return;
    m_listFailed = value;
    emit bodyChanged();
}

void ChatScreenState::setAccountCount(int value)
{
    if (m_accountCount == value)
        return;
    m_accountCount = value;
    emit bodyChanged();
}

ChatScreenState::Body ChatScreenState::body() const
{
    // A failure ends the skeleton too and shows the layout whatever the count is. A list that
    // started with 0 accounts gives Welcome.
    if (!m_listFailed && !m_listInitialized)
        return Skeleton;
    if (m_listFailed || m_accountCount > 0)
        return Layout;
    return Welcome;
}

void ChatScreenState::dragDivider(double dx)
{
    // From 250, a step of 400 is clamped to 500; a further step to the right gives 500 again and
    // emits nothing.
    const double next = std::clamp(m_listWidth + dx, kListWidthMin, kListWidthMax);
    if (next == m_listWidth)
        return;
    m_listWidth = next;
    emit listWidthChanged();
}

void ChatScreenState::setNarrow(bool value)
{
    if (m_narrow == value)
        return;
    m_narrow = value;
    emit pageChanged();
}

void ChatScreenState::onLocationChanged(const QString& location)
{
    const QString path = location.section(QLatin1Char('?'), 0, 0);
    // Paths outside "/home/" count as visible: "/settings" gives true, "/home/files" false and
    // "/home/chat/7" true.
    const bool visible = !path.startsWith(QLatin1String("/home/")) || path.startsWith(QLatin1String("/home/chat"));
    if (visible == m_chatRouteVisible)
        return;
    m_chatRouteVisible = visible;
    emit pageChanged();
}

QString ChatScreenState::selectedRoomName() const
{
    return m_selectedRoom ? m_selectedRoom->displayName() : QString();
}

} // namespace pellum::chatui
