/*
 * Answers the drafting lookups from a plain list of records, with futures that are already
 * completed. Both lookups note the scope they were given, then fail if their exception is set, and
 * otherwise filter the list by collection and by link. Tests fill the list and the failures before
 * the call and read the recorded scopes afterwards.
 */
#pragma once

#include "services/collection/service/CollectionService.h"
#include "services/dorvik/drafting/DraftLookups.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace pellum::dorvik::test {

//! \brief The drafting lookups over records held in memory, in the order they were added;
//! the scope is recorded, not applied. Either lookup may be made to fail.
class FakeDraftLookups final : public DraftLookups
{
public:
    std::vector<collection::Record> records;
    // Both failure pointers start as null, which means the lookup succeeds.
    std::exception_ptr contactsFailure;
    std::exception_ptr eventsFailure;
    // Shared by both lookups in call order, while contactAsks counts the contact lookup alone.
    std::vector<WithMine> scopes;
    int contactAsks = 0;

    std::vector<QString> referencedContactUids(const collection::Record& record) const override
    {
        const QStringList uids = collection::CollectionService::referencedContactUids(record);
        return {uids.begin(), uids.end()};
    }

    Future<std::vector<collection::Record>> recordsLinkedToContacts(QString collectionUid,
                                                                   std::vector<QString> contactUids, int limit,
                                                                   WithMine scope) override
    {
        // The recording comes before the failure check, so calls made to fail are counted too.
        ++contactAsks;
        scopes.push_back(scope);
        if (contactsFailure)
            return Future<std::vector<collection::Record>>::failed(contactsFailure);
        std::vector<collection::Record> found;
        for (const collection::Record& record : records) {
            // Once the limit is reached the remaining records are passed over: with limit 2 the
            // first two matches in list order are returned. A limit of zero or less finds nothing.
            if (record.collectionUid() != collectionUid || static_cast<int>(found.size()) >= limit)
                continue;
            const std::vector<QString> held = referencedContactUids(record);
            // One contact in common is enough for a record to match.
            if (std::any_of(held.begin(), held.end(), [&](const QString& uid) {
                    return std::find(contactUids.begin(), contactUids.end(), uid) != contactUids.end();
                }))
                found.push_back(record);
        }
        return Future<std::vector<collection::Record>>::ready(found);
    }

    Future<std::vector<collection::Record>> recordsLinkedToEvents(QString collectionUid, std::vector<QString> eventIds,
                                                                 QString roomId, WithMine scope) override
    {
        scopes.push_back(scope);
        if (eventsFailure)
            return Future<std::vector<collection::Record>>::failed(eventsFailure);
        std::vector<collection::Record> found;
        for (const collection::Record& record : records) {
            if (record.collectionUid() != collectionUid)
                continue;
            for (const collection::RecordChat& chat : record.chats())
                if (chat.roomId == roomId
                    && std::find(eventIds.begin(), eventIds.end(), chat.eventId) != eventIds.end()) {
                    found.push_back(record);
                    // Stops at the first matching chat, so a record linked to several of the
                    // events appears once.
                    break;
                }
        }
        return Future<std::vector<collection::Record>>::ready(found);
    }
};

} // namespace pellum::dorvik::test
