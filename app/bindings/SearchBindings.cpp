/*
 * Fills one set of callables through which the global search screens search, look up texts, count
 * usage and navigate, then hands it to the QML engine. Searches go straight to the chat and
 * collection services, while opening a result builds a route string and gives it to the router.
 * The usage counters and the router are held weakly, so a late call to them does nothing once they
 * are gone; the chat, collection and text objects are held by plain reference.
 */
#include "app/bindings/SearchBindings.h"

#include "app/localization/TextTable.h"
#include "app/router/Router.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/ChatUsage.h"
#include "features/search/GlobalSearchState.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"

#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>

#include <utility>

namespace pellum::app {

void provideGlobalSearchPorts(QJSEngine& engine, Router& router, ChatWiring& chats, CollectionWiring& collections,
                              chat::ChatUsage& usage, const TextTable& texts,
                              std::function<void(const QString& source)> openingCollection)
{
    search::GlobalSearchScreenPorts ports;
    ports.search.searchRooms = [&chats](QString query) { return chats.service().queries().searchRooms(std::move(query)); };
    ports.search.searchMessages = [&chats](QString query, int limit) {
        return chats.service().queries().searchMessages(std::move(query), limit);
    };
    ports.search.fetchRoomsByIds = [&chats](QSet<QString> ids) {
        return chats.service().queries().fetchRoomsByIds(std::move(ids));
    };
    ports.search.searchCollections = [&collections](QString query, int limit, collection::ReviewScope scope) {
        return collections.service().searchCollections(std::move(query), limit, std::move(scope));
    };
    ports.search.collections = [&collections] { return collections.service().types(); };
    ports.search.me = [&collections] { return collections.accounts().signedInUserId(); };
    ports.text = [&texts](QString key) { return texts.tr(key); };
    // A QPointer turns null when its QObject is destroyed, which is why the lambdas that copy it
    // test it at each call and not just here.
    QPointer<chat::ChatUsage> counters(&usage);
    ports.searchTyped = [counters] {
        if (counters)
            counters->searchTyped();
    };
    ports.searchResultOpened = [counters] {
        if (counters)
            counters->searchResultOpened();
    };
    ports.openingChat = [counters](QString source) {
        if (counters)
            counters->openingChat(source);
    };
    ports.openingCollection = std::move(openingCollection);
    QPointer<Router> to(&router);
    // Room, collection and record ids hold no "/", so each makes one path segment as it is.
    ports.openChat = [to](QString roomId, QString eventId) {
        if (!to)
            return;
        QString location = QStringLiteral("/home/chat/") + roomId;
        // An empty eventId leaves the query off: room r1 alone gives /home/chat/r1, and with event
        // e1 it gives /home/chat/r1?event=e1.
        if (!eventId.isEmpty()) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("event"), eventId);
            location += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
        }
        to->go(location);
    };
    ports.openCollection = [to](QString collectionId, QString recordId) {
        if (!to)
            return;
        QString location = QStringLiteral("/home/collections/") + collectionId;
        if (!recordId.isEmpty()) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("recordId"), recordId);
            // Full encoding keeps characters that an address cannot hold out of the route: a
            // record id "a b" becomes recordId=a%20b.
            location += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
        }
        to->go(location);
    };
    // The ports are moved away here, so each of them has to be set above this call.
    ui::QmlProgramObjects::providePorts<search::GlobalSearchState>(engine, std::move(ports));
}

} // namespace pellum::app
