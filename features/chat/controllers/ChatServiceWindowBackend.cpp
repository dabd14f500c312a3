#include "features/chat/controllers/ChatServiceWindowBackend.h"

#include "corelink/chat/ChatCalls.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/ChatBridgeDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatContacts.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/service/ChatViewState.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <stdexcept>

namespace pellum::chatui {

ChatServiceWindowBackend::ChatServiceWindowBackend(chat::ChatService& service, corelink::NativeCore& core,
                                                   ChatWindowUsage usage)
    : m_service(service), m_core(core), m_usage(std::move(usage))
{
}

ChatServiceWindowBackend::~ChatServiceWindowBackend()
{
    for (auto& [id, connection] : m_visibilityWatches)
        QObject::disconnect(connection);
}

std::optional<QString> ChatServiceWindowBackend::userId() const { return m_service.userId(); }

std::shared_ptr<const chat::ChatModelContext> ChatServiceWindowBackend::modelContext() const
{
    return m_service.modelContext();
}

Future<std::optional<chat::ChatRoom>> ChatServiceWindowBackend::fetchRoom(QString roomId)
{
    return m_service.queries().fetchRoom(std::move(roomId));
}

Future<chat::TimelinePage> ChatServiceWindowBackend::fetchTimeline(QString roomId, int limit,
                                                                  chat::TimelineOptions options)
{
    return m_service.queries().fetchTimeline(std::move(roomId), limit, std::move(options));
}

Future<std::optional<chat::ChatEvent>> ChatServiceWindowBackend::fetchEventById(QString roomId, QString eventId)
{
    return m_service.queries().fetchEventById(std::move(roomId), std::move(eventId));
}

Future<QHash<QString, chat::ChatRoomMemberPtr>> ChatServiceWindowBackend::fetchMembers(QString roomId,
                                                                                      QSet<QString> userIds)
{
    return m_service.queries().fetchMembers(std::move(roomId), std::move(userIds));
}

Future<chat::SeenByPreview> ChatServiceWindowBackend::getSeenByPreview(QString roomId, QDateTime since)
{
    return m_service.queries().getSeenByPreview(std::move(roomId), std::move(since));
}

Future<void> ChatServiceWindowBackend::setReadMarker(const chat::ChatRoom& room, QString eventId)
{
    return m_service.viewState().setReadMarker(room, std::move(eventId));
}

Future<void> ChatServiceWindowBackend::redactEvent(QString eventId, QString roomId)
{
    return corelink::chat::redactEvent(m_core, roomId.toStdString(), eventId.toStdString());
}

void ChatServiceWindowBackend::setActiveChatRoom(std::optional<QString> roomId)
{
    m_service.viewState().setActiveChatRoom(std::move(roomId));
}

std::optional<QString> ChatServiceWindowBackend::activeRoomId() const { return m_service.viewState().activeRoomId; }

void ChatServiceWindowBackend::setActiveRoomEvent(std::function<void(const QString& eventId)> callback)
{
    m_service.viewState().onActiveRoomEvent = std::move(callback);
}

void ChatServiceWindowBackend::setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback)
{
    m_service.sync().setRoomsUpdatedCallback(key, std::move(callback));
}

void ChatServiceWindowBackend::disposeRoomsUpdatedCallback(const std::string& key)
{
    m_service.sync().disposeRoomsUpdatedCallback(key);
}

void ChatServiceWindowBackend::setContactsUpdatedCallback(const std::string& key, std::function<void()> callback)
{
    if (chat::ChatContacts* book = m_service.contacts())
        book->setContactsUpdatedCallback(key, std::move(callback));
}

void ChatServiceWindowBackend::disposeContactsUpdatedCallback(const std::string& key)
{
    if (chat::ChatContacts* book = m_service.contacts())
        book->disposeContactsUpdatedCallback(key);
}

bool ChatServiceWindowBackend::chatVisible() const { return m_service.viewState().isChatVisible(); }

int ChatServiceWindowBackend::watchChatVisible(std::function<void()> changed)
{
    const int id = m_nextWatch++;
    m_visibilityWatches[id] = QObject::connect(&m_service.viewState().chatVisible(), &chat::BoolNotifier::valueChanged,
                                               [changed = std::move(changed)](bool) { changed(); });
    return id;
}

void ChatServiceWindowBackend::unwatchChatVisible(int id)
{
    auto it = m_visibilityWatches.find(id);
    if (it == m_visibilityWatches.end())
        return;
    QObject::disconnect(it->second);
    m_visibilityWatches.erase(it);
}

void ChatServiceWindowBackend::count(const QString& counter)
{
    qCDebug(lcChatScreens).noquote() << logging::text("CHAT WINDOW: usage " + counter.toStdString());
    if (m_usage.count)
        m_usage.count(counter);
}

void ChatServiceWindowBackend::chatOpened(const chat::ChatRoom& room)
{
    if (m_usage.chatOpened)
        m_usage.chatOpened(room);
}

void ChatServiceWindowBackend::chatClosed(const QString& roomId)
{
    if (m_usage.chatClosed)
        m_usage.chatClosed(roomId);
}

void ChatServiceWindowBackend::messageForwarded(const chat::ChatRoom& room, const chat::ChatEvent& event)
{
    if (m_usage.messageForwarded)
        m_usage.messageForwarded(room, event);
}

Future<void> ChatServiceWindowBackend::writeClipboard(QString text)
{
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return Future<void>::failed(std::make_exception_ptr(std::runtime_error("no clipboard")));
    clipboard->setText(text);
    return Future<void>::ready();
}

ChatFeatureEnvironment ChatServiceWindowBackend::environment(std::function<chat::ChatService&()> chats,
                                                             std::function<chat::ChatRepository&()> repository,
                                                             corelink::NativeCore& core, ChatWindowUsage usage)
{
    ChatFeatureEnvironment env;
    env.windowBackend = [chats, &core, usage] { return std::make_shared<ChatServiceWindowBackend>(chats(), core, usage); };
    env.fetchRoom = [chats](QString roomId) { return chats().queries().fetchRoom(std::move(roomId)); };
    env.startChat = [chats] { return chats().initialize(); };
    env.visibleRooms = [chats]() -> Future<std::vector<chat::ChatRoom>> {
        chat::ChatQueries& queries = chats().queries();
        Future<std::vector<QString>> listing = queries.fetchVisibleRoomIds();
        const std::vector<QString> ids = co_await listing;
        QSet<QString> wanted(ids.begin(), ids.end());
        Future<std::map<QString, chat::ChatRoom>> reading = queries.fetchRoomsByIds(wanted);
        const std::map<QString, chat::ChatRoom> rooms = co_await reading;
        std::vector<chat::ChatRoom> out;
        for (const auto& id : ids)
            if (auto it = rooms.find(id); it != rooms.end())
                out.push_back(it->second);
        co_return out;
    };
    env.accountCount = [repository]() -> Future<int> {
        Future<std::vector<chat::ChatBridgeRow>> reading =
            repository().local().bridges().getByNetwork(QStringLiteral("whatsapp"));
        const std::vector<chat::ChatBridgeRow> rows = co_await reading;
        co_return int(rows.size());
    };
    // Called once the chat service has started, so its bridge accounts exist.
    env.watchAccounts = [chats](QObject* context, std::function<void()> changed) {
        try {
            QObject::connect(&chats().bridges(), &chat::Bridges::changed, context,
                             std::move(changed));
        } catch (...) {
            qCCritical(lcChatScreens).noquote()
                << logging::text("CHAT: the linked accounts cannot be watched", std::current_exception());
        }
    };
    return env;
}

Future<std::vector<QString>> ChatServiceWindowBackend::searchRoomIds(QString query)
{
    return m_service.queries().searchRoomIds(std::move(query));
}

Future<std::map<QString, chat::ChatRoom>> ChatServiceWindowBackend::fetchRoomsByIds(QSet<QString> roomIds)
{
    return m_service.queries().fetchRoomsByIds(std::move(roomIds));
}

Future<void> ChatServiceWindowBackend::forwardEvent(chat::ChatRoom target, chat::ChatEvent event)
{
    return m_service.sender().forwardEvent(std::move(target), std::move(event));
}

Future<void> ChatServiceWindowBackend::sendReaction(chat::ChatRoom room, QString key, chat::ChatEvent event)
{
    return m_service.sender().sendReaction(std::move(room), std::move(key), std::move(event));
}

Future<void> ChatServiceWindowBackend::retrySend(chat::ChatEvent event)
{
    return m_service.sender().retrySendMessage(std::move(event));
}

} // namespace pellum::chatui
