/*
 * Builds the ports of the new-chat picker and of the message info lists from the chat wiring.
 * Contact reads ask for a database connection each time and hold it until the read completes;
 * bridge lookups go to the API of the network concerned and are cut down to the two ids the picker
 * takes. The lambdas refer to the wiring, which must outlive them, while the router is held
 * through a QPointer and may go first.
 */
#include "app/bindings/NewChatBindings.h"

#include "app/router/Router.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "core/errors/ErrorReporting.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/message_info/MessageInfoController.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/LocalContactBook.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/database/service/DatabaseService.h"

#include <QtCore/QPointer>

namespace pellum::app {

namespace {

//! Reads with a contact book over the app database \a connection reaches, kept alive until
//! the read ends.
Future<std::vector<chat::Contact>> readContactBook(
    const database::ConnectionProvider::Lookup& appConnection,
    const std::function<Future<std::vector<chat::Contact>>(chat::LocalContactBook&)>& read)
{
    auto connection = appConnection();
    auto book = std::make_shared<chat::LocalContactBook>(*connection);
    Future<std::vector<chat::Contact>> reading = read(*book);
    // The empty callback exists for its captures. The read may still be running when this function
    // returns, and book was made over the connection by reference; without the callback the local
    // pointers would be released here and the read would go on with a destroyed book.
    reading.onComplete([book, connection] {});
    return reading;
}

// The future is taken by value because callers pass a temporary: a reference would dangle as soon
// as the coroutine suspends and the caller goes on.
Future<chat::PickerBridgeAnswer> answerOf(Future<chat::bridge_api::BridgeUser> asked)
{
    const chat::bridge_api::BridgeUser user = co_await asked;
    co_return chat::PickerBridgeAnswer{user.mxid, user.dmRoomMxid};
}

std::vector<chat::PickerNetwork> pickerNetworks(chat::ChatRepository& repository)
{
    // bridges() is reached only past this check; without bridges the picker gets an empty list.
    if (!repository.hasBridges())
        return {};
    std::vector<chat::PickerNetwork> networks;
    for (chat::Network* network : repository.bridges().networks()) {
        chat::BridgeApi* api = &network->api();
        // A network without bridges is still listed, with false as its second value. Both
        // functions keep the address of the network's API, so they can be called only while the
        // repository keeps that network.
        networks.push_back({network->id(), !network->bridges().empty(),
                            [api](QString identifier) { return answerOf(api->resolveIdentifier(std::move(identifier))); },
                            [api](QString identifier) { return answerOf(api->createDirectMessage(std::move(identifier))); }});
    }
    return networks;
}

} // namespace

chat::ContactPickerPorts contactPickerPorts(Router& router, ChatWiring& chats, chat::ChatUsage& usage)
{
    QPointer<Router> to(&router);
    chat::ContactPickerPorts ports;
    ports.workspaceUid = [accounts = &chats.accounts()] { return accounts->currentWorkspaceUid().value_or(QString()); };
    ports.phonebookContacts = [db = chats.appConnection()] {
        return readContactBook(db, [](chat::LocalContactBook& b) { return b.phonebookContacts(); });
    };
    ports.whatsAppContacts = [db = chats.appConnection()] {
        return readContactBook(db, [](chat::LocalContactBook& b) { return b.whatsAppContacts(); });
    };
    ports.workspaceContacts = [db = chats.appConnection()](QString uid) {
        return readContactBook(db, [uid](chat::LocalContactBook& b) { return b.workspaceContacts(uid); });
    };
    ports.networks = [&chats] { return pickerNetworks(chats.repository()); };
    ports.fetchRoomsByIds = [&chats](QSet<QString> ids) { return chats.service().queries().fetchRoomsByIds(std::move(ids)); };
    ports.modelContext = [&chats] { return chats.modelContext(); };
    // Read once, when the ports are built, unlike the lambdas around it, which ask the wiring on
    // each call.
    ports.track = chats.track();
    ports.openingChat = [usage = &usage](const QString& source) { usage->openingChat(source); };
    // Room ids hold no "/", so they make one path segment as they are.
    ports.openRoom = [to](const QString& roomId) {
        // Once the router is gone the call does nothing; until then a room "!a:b" leads to
        // "/home/chat/!a:b".
        if (to)
            to->go(QStringLiteral("/home/chat/") + roomId);
    };
    ports.reportError = [](std::exception_ptr error) { ErrorReporting::captureException(error); };
    return ports;
}

void provideMessageInfoPorts(QJSEngine& engine, ChatWiring& chats)
{
    chat::MessageInfoPorts info;
    info.messageTime = [&chats](QString roomId, QString eventId) -> Future<std::optional<QDateTime>> {
        // A coroutine lambda's captures stay in the closure and are not copied into its frame.
        // chats is therefore used before the co_await, and code added after it must not touch
        // chats unless the closure is sure to be alive.
        Future<std::optional<chat::ChatEvent>> reading =
            chats.service().queries().fetchEventById(std::move(roomId), std::move(eventId));
        const std::optional<chat::ChatEvent> event = co_await reading;
        if (!event)
            co_return std::nullopt;
        co_return event->serverTs();
    };
    info.modelContext = [&chats] { return chats.modelContext(); };
    info.seenByPage = [&chats](QString roomId, int offset) {
        return chats.service().queries().getSeenByPage(std::move(roomId), offset);
    };
    ui::QmlProgramObjects::providePorts<chat::MessageInfoController>(engine, std::move(info));
}

} // namespace pellum::app
