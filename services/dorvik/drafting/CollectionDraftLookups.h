#pragma once

#include "services/dorvik/drafting/DraftLookups.h"

namespace pellum::collection {
class CollectionService;
}

namespace pellum::dorvik {

//! \brief The drafting lookups over the collection service's record queries of the
//! current workspace. The service must outlive it.
class CollectionDraftLookups final : public DraftLookups
{
public:
    explicit CollectionDraftLookups(collection::CollectionService& service) : m_service(service) {}

    std::vector<QString> referencedContactUids(const collection::Record& record) const override;
    Future<std::vector<collection::Record>> recordsLinkedToContacts(QString collectionUid,
                                                                   std::vector<QString> contactUids, int limit,
                                                                   WithMine scope) override;
    Future<std::vector<collection::Record>> recordsLinkedToEvents(QString collectionUid, std::vector<QString> eventIds,
                                                                 QString roomId, WithMine scope) override;

private:
    collection::CollectionService& m_service;
};

} // namespace pellum::dorvik
