// The known-records block over the local stores: the workspace's records, the chat
// store's events and the contact book.
#include "services/extraction/runner/ExtractionKnownRecords.h"

#include "core/errors/Errors.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/extraction/runner/ExtractionCarryIn.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace pellum::extraction {

// The lambdas keep the raw store pointers and their own copy of the workspace, so the result can
// be copied and used after this call returns, but only while the stores still exist.
ExtractionKnownRecords::Lookups ExtractionKnownRecords::lookupsIn(Stores stores, QString workspace,
                                                                  std::optional<QString> chatUserId)
{
    // Only these two stores are checked here: a missing contact book is dealt with when its lookup
    // runs, and the environment goes through unchecked for assemble to refuse. Since build is no
    // coroutine, this error leaves build as a direct exception, not as a failed future.
    if (!stores.records || !stores.events)
        throw ArgumentError("The known records need the record and chat event stores");
    collection::CollectionRecordDataAccess* records = stores.records;
    chat::ChatEventDataAccess* events = stores.events;
    Lookups lookups;
    // The lookups take the room first while the data access takes the collection first; both are
    // QString, so a swapped pair would still compile.
    lookups.forPair = [records, workspace](const QString& room, const QString& collection, int limit,
                                           const collection::ReviewScope& scope) {
        return records->linkedToRoom(collection, limit, workspace, room, scope);
    };
    lookups.forEvents = [records, workspace](const QString& room, const QString& collection,
                                             const std::set<QString>& ids, const collection::ReviewScope& scope) {
        // An empty id set can match no record, so it is answered without a query.
        if (ids.empty())
            return Future<std::vector<collection::Record>>::ready({});
        return records->linkedToEvents(collection, QStringList(ids.begin(), ids.end()), workspace, room, scope);
    };
    lookups.forContacts = [records, workspace](const QString& collection, const std::set<QString>& contacts, int limit,
                                               const collection::ReviewScope& scope) {
        if (contacts.empty())
            return Future<std::vector<collection::Record>>::ready({});
        return records->linkedToContacts(collection, QSet<QString>(contacts.begin(), contacts.end()), limit, workspace,
                                         scope);
    };
    lookups.contactsIn = [contacts = stores.contacts, cards = stores.cards,
                          chatUserId](const std::vector<chat::ChatEvent>& chunkEvents) {
        // With no contact book the set stays empty, and forContacts then answers without a query
        // too; missing cards are passed on as null.
        if (!contacts)
            return Future<std::set<QString>>::ready({});
        return Future<std::set<QString>>::ready(contactsIn(chunkEvents, chatUserId, *contacts, cards));
    };
    lookups.events = ExtractionCarryIn::eventsIn(*events);
    lookups.environment = stores.environment;
    return lookups;
}

Future<ExtractionKnownRecords::Block> ExtractionKnownRecords::build(ExtractionChunk chunk, std::optional<QString> me,
                                                                    QString workspace, std::optional<QString> chatUserId,
                                                                    Stores stores,
                                                                    std::vector<collection::Collection> workspaceCollections)
{
    // Each argument is moved from a different variable, so the unspecified evaluation order of
    // arguments does no harm here.
    return assemble(std::move(chunk), lookupsIn(stores, std::move(workspace), std::move(chatUserId)), std::move(me),
                    std::move(workspaceCollections));
}

} // namespace pellum::extraction
