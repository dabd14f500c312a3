/*
 * Fills the chat list's ports with closures over the chat wiring, the router and the screen hosts,
 * then gives them to the engine for the list controller. Room data, sync state and start-up go
 * through the wiring, while opening a room goes through the router and the picker and onboarding
 * open through their hosts. The wiring and the texts are held by reference or address, so both
 * must outlive the ports.
 */
#include "app/bindings/ChatListBindings.h"

#include "app/bindings/ChatScreenHosts.h"
#include "app/router/Router.h"
#include "app/startup/ChatWiring.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/configuration/ChatSetupHost.h"
#include "features/chat/chat_list/ChatListController.h"
#include "features/chat/new_chat/ContactPickerModal.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"

#include <QtCore/QPointer>

namespace pellum::app {

void provideChatListPorts(QJSEngine& engine, Router& router, ChatWiring& chats, const ChatScreenHosts& hosts,
                          const chat::ChatTexts& texts, std::function<Future<void>()> openSearch)
{
    // Looks the sync up when a port is called, not while the ports are built, so a port picks up a
    // service that has replaced an earlier one.
    const auto sync = [&chats]() -> chat::ChatSync& { return chats.service().sync(); };
    const auto queries = [&chats]() -> chat::ChatQueries& { return chats.service().queries(); };

    // A guarded pointer: once the router is destroyed it reads as null, and a late request to open
    // a room does nothing.
    QPointer<Router> to(&router);
    chat::ChatListPorts ports;
    ports.texts = &texts;
    ports.ensureLocalReady = [&chats] { return chats.repository().ensureLocalReady(); };
    ports.isLocalReady = [&chats] { return chats.repository().isLocalReady(); };
    // An empty callback is the request to stop: it drops the entry under the key instead of
    // storing a function that would throw when called.
    ports.setRoomsUpdated = [sync](const std::string& key, std::function<void(const QStringList&)> callback) {
        if (callback)
            sync().setRoomsUpdatedCallback(key, std::move(callback));
        else
            (void)sync().disposeRoomsUpdatedCallback(key);
    };
    ports.fetchVisibleRoomIds = [queries] { return queries().fetchVisibleRoomIds(); };
    ports.fetchRoomsByIds = [queries](QSet<QString> ids) { return queries().fetchRoomsByIds(std::move(ids)); };
    ports.modelContext = [&chats] { return chats.modelContext(); };
    ports.initializeChat = [&chats] { return chats.service().initialize(); };
    ports.firstRoomsReceived = [sync] { return sync().firstRoomsReceived().value(); };
    // One connection is kept for the whole process, so a new callback ends the watch before it,
    // and an empty one ends it without starting another. The first disconnect acts on an unset
    // connection, which does nothing.
    ports.watchCardInputs = [sync](std::function<void()> callback) {
        static QMetaObject::Connection watching;
        QObject::disconnect(watching);
        if (callback)
            watching = QObject::connect(&sync().firstRoomsReceived(), &chat::BoolNotifier::valueChanged,
                                        [callback](bool) { callback(); });
    };
    const auto open = [to](const QString& location) {
        if (to)
            to->push(location);
        return Future<void>::ready();
    };
    ports.openSearch = std::move(openSearch);
    // Copies the picker's pointer out of the hosts struct, because the struct is a reference that
    // may be gone when the port runs.
    ports.openContactPicker = [picker = hosts.contactPicker](QString entryPoint) {
        return picker->open(std::move(entryPoint));
    };
    ports.openNetworkOnboarding = [setup = hosts.setup](QString entryPoint) {
        return setup->runOnboarding(std::move(entryPoint));
    };
    // Room ids hold no "/", so they make one path segment as they are.
    ports.openRoom = [to](QString roomId) {
        // A room id of "!a:b" goes to "/home/chat/!a:b".
        if (to)
            to->go(QStringLiteral("/home/chat/") + roomId);
    };
    ui::QmlProgramObjects::providePorts<chat::ChatListController>(engine, std::move(ports));
}

} // namespace pellum::app
