/*
 * Adapts the chat service and its local store to the interface the message notifier works with.
 * Session questions and the incoming-message and rooms-updated callbacks are forwarded to the
 * service, its view state or its sync. Signed-in callbacks are kept here instead, as signal
 * connections under a name, so that they can be replaced or removed. The room lookups go to the
 * repository's local tables and first wait for that store to be ready.
 */
#include "app/bindings/ChatNotifierBindings.h"

#include "core/errors/RequiredPorts.h"

#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/service/ChatViewState.h"

#include <QtCore/QSet>

namespace pellum::app {

namespace {

// Repeated ids collapse and their order is lost: "a", "b", "a" becomes a set of two, so a result
// built from it need not follow the order asked for.
QSet<QString> toSet(const QStringList& ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

} // namespace

ChatServiceNotifierChat::ChatServiceNotifierChat(Sources sources) : m_sources(std::move(sources))
{
    // Both lookups are checked here, because calling an empty one later would throw in the middle
    // of a notifier call.
    requirePorts("ChatServiceNotifierChat",
                 {{"service", bool(m_sources.service)}, {"repository", bool(m_sources.repository)}});
}

ChatServiceNotifierChat::~ChatServiceNotifierChat()
{
    // The sync owns the other end of these connections and may live on, so without this the
    // callbacks would still run after the adapter is gone.
    for (const auto& entry : m_signedIn)
        QObject::disconnect(entry.second);
}

chat::ChatService& ChatServiceNotifierChat::service() const
{
    return m_sources.service();
}

chat::ChatRepository& ChatServiceNotifierChat::repository() const
{
    return m_sources.repository();
}

Future<void> ChatServiceNotifierChat::initialize()
{
    return service().initialize();
}

bool ChatServiceNotifierChat::isSignedIn() const
{
    return service().isAuthenticated();
}

std::optional<QString> ChatServiceNotifierChat::userId() const
{
    return service().userId();
}

bool ChatServiceNotifierChat::isViewingRoom(const QString& roomId) const
{
    return service().viewState().isViewingRoom(roomId);
}

void ChatServiceNotifierChat::setIncomingMessageCallback(const std::string&, IncomingMessage callback)
{
    // The service keeps one incoming-message slot, and it is the notifier's.
    service().sync().setIncomingMessageCallback(std::move(callback));
}

void ChatServiceNotifierChat::setRoomsUpdatedCallback(const std::string& name, RoomsUpdated callback)
{
    service().sync().setRoomsUpdatedCallback(name, std::move(callback));
}

void ChatServiceNotifierChat::setSignedInCallback(const std::string& name, SignedIn callback)
{
    // Ends the connection already held under this name. Overwriting the map entry alone would
    // leave the old callback connected, with no handle left to disconnect it.
    removeSignedInCallback(name);
    chat::ChatSync* sync = &service().sync();
    // The sync is sender and context at once, so the connection ends with it and the captured
    // pointer is not used afterwards. The callback runs at each status change that finds the sync
    // connected: connected, lost, connected again runs it twice. A sync that is already connected
    // does not trigger it at registration.
    m_signedIn[name] = QObject::connect(sync, &chat::ChatSync::statusChanged, sync, [sync, callback = std::move(callback)] {
        if (sync->status() == chat::ChatServiceStatus::connected)
            callback();
    });
}

void ChatServiceNotifierChat::removeIncomingMessageCallback(const std::string&)
{
    // The name plays no part: with one slot, removal under any name clears it.
    service().sync().disposeIncomingMessageCallback();
}

void ChatServiceNotifierChat::removeRoomsUpdatedCallback(const std::string& name)
{
    service().sync().disposeRoomsUpdatedCallback(name);
}

void ChatServiceNotifierChat::removeSignedInCallback(const std::string& name)
{
    const auto it = m_signedIn.find(name);
    // An unknown name is accepted quietly, which lets setSignedInCallback call this before a first
    // registration.
    if (it == m_signedIn.end())
        return;
    QObject::disconnect(it->second);
    m_signedIn.erase(it);
}

Future<QStringList> ChatServiceNotifierChat::visibleRoomIds(const QStringList& roomIds)
{
    auto& chat = repository();
    // The rooms table is reached only after this wait, since the query reads the local store.
    Future<void> ready = chat.ensureLocalReady();
    co_await ready;
    chat::ChatRoomDataAccess::VisibleOptions options;
    options.onlyIds = toSet(roomIds);
    Future<std::vector<QString>> visible = chat.local().rooms().getVisibleRoomIds(std::move(options));
    const auto ids = co_await visible;
    co_return QStringList(ids.cbegin(), ids.cend());
}

// Takes the same path as visibleRoomIds, but loads the room records for the ids instead of asking
// which are visible.
Future<std::vector<chat::ChatRoom>> ChatServiceNotifierChat::fetchRoomsByIds(const QStringList& roomIds)
{
    auto& chat = repository();
    Future<void> ready = chat.ensureLocalReady();
    co_await ready;
    Future<std::vector<chat::ChatRoom>> rooms = chat.local().rooms().getRoomsByIds(toSet(roomIds));
    co_return co_await rooms;
}

} // namespace pellum::app
