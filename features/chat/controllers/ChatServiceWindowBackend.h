#pragma once

#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "features/chat/controllers/ChatWindowPorts.h"

#include <map>

#include <functional>

namespace pellum::chat {
class ChatRepository;
class ChatService;
} // namespace pellum::chat

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::chatui {

//! Where the chat window's usage counts go; unset members count nothing.
struct ChatWindowUsage
{
    //! A counter by its name ("olderHistoryLoad", "copy", ...).
    std::function<void(const QString& counter)> count;
    std::function<void(const chat::ChatRoom& room)> chatOpened;
    std::function<void(const QString& roomId)> chatClosed;
    std::function<void(const chat::ChatRoom& room, const chat::ChatEvent& event)> messageForwarded;
};

//! \brief The chat window's backend over the chat service, the native core's redaction and
//! the system clipboard, counting to the usage counters it is given. A window's contact
//! callbacks go to the chat service's contact book (none before it has one).
class ChatServiceWindowBackend : public ChatWindowBackend
{
public:
    //! Over \a service; redactions go to the native core \a core. Both must outlive this.
    ChatServiceWindowBackend(chat::ChatService& service, corelink::NativeCore& core, ChatWindowUsage usage = {});
    ~ChatServiceWindowBackend() override;

    std::optional<QString> userId() const override;
    std::shared_ptr<const chat::ChatModelContext> modelContext() const override;
    Future<std::optional<chat::ChatRoom>> fetchRoom(QString roomId) override;
    Future<chat::TimelinePage> fetchTimeline(QString roomId, int limit, chat::TimelineOptions options) override;
    Future<std::optional<chat::ChatEvent>> fetchEventById(QString roomId, QString eventId) override;
    Future<QHash<QString, chat::ChatRoomMemberPtr>> fetchMembers(QString roomId, QSet<QString> userIds) override;
    Future<chat::SeenByPreview> getSeenByPreview(QString roomId, QDateTime since) override;
    Future<void> setReadMarker(const chat::ChatRoom& room, QString eventId) override;
    Future<void> redactEvent(QString eventId, QString roomId) override;
    void setActiveChatRoom(std::optional<QString> roomId) override;
    std::optional<QString> activeRoomId() const override;
    void setActiveRoomEvent(std::function<void(const QString& eventId)> callback) override;
    void setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback) override;
    void disposeRoomsUpdatedCallback(const std::string& key) override;
    void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback) override;
    void disposeContactsUpdatedCallback(const std::string& key) override;
    bool chatVisible() const override;
    int watchChatVisible(std::function<void()> changed) override;
    void unwatchChatVisible(int id) override;
    void count(const QString& counter) override;
    void chatOpened(const chat::ChatRoom& room) override;
    void chatClosed(const QString& roomId) override;
    void messageForwarded(const chat::ChatRoom& room, const chat::ChatEvent& event) override;
    Future<void> writeClipboard(QString text) override;
    Future<std::vector<QString>> searchRoomIds(QString query) override;
    Future<std::map<QString, chat::ChatRoom>> fetchRoomsByIds(QSet<QString> roomIds) override;
    Future<void> forwardEvent(chat::ChatRoom target, chat::ChatEvent event) override;
    Future<void> sendReaction(chat::ChatRoom room, QString key, chat::ChatEvent event) override;
    Future<void> retrySend(chat::ChatEvent event) override;

    //! The chat screens' environment over the chat service \a chats reaches, the chat
    //! repository \a repository reaches and the native core \a core (which outlives it);
    //! the windows count to \a usage.
    static ChatFeatureEnvironment environment(std::function<chat::ChatService&()> chats,
                                              std::function<chat::ChatRepository&()> repository,
                                              corelink::NativeCore& core, ChatWindowUsage usage = {});

private:
    chat::ChatService& m_service;
    corelink::NativeCore& m_core;
    ChatWindowUsage m_usage;
    std::map<int, QMetaObject::Connection> m_visibilityWatches;
    int m_nextWatch = 0;
};

} // namespace pellum::chatui
