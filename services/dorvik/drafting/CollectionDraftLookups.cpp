#include "services/dorvik/drafting/CollectionDraftLookups.h"

#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/service/CollectionService.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace pellum::dorvik {

namespace collection_draft_lookups {

//! Reviewed records and the user's own drafts; reviewed records only without a user.
collection::ReviewScope scopeOf(const WithMine& scope)
{
    return scope.user ? collection::ReviewScope::withMine(*scope.user) : collection::ReviewScope::reviewedOnly();
}

} // namespace collection_draft_lookups

std::vector<QString> CollectionDraftLookups::referencedContactUids(const collection::Record& record) const
{
    const QStringList uids = collection::CollectionService::referencedContactUids(record);
    return {uids.begin(), uids.end()};
}

Future<std::vector<collection::Record>> CollectionDraftLookups::recordsLinkedToContacts(QString collectionUid,
                                                                                       std::vector<QString> contactUids,
                                                                                       int limit, WithMine scope)
{
    return m_service.recordsLinkedToContacts(std::move(collectionUid),
                                             QSet<QString>(contactUids.begin(), contactUids.end()), limit,
                                             collection_draft_lookups::scopeOf(scope));
}

Future<std::vector<collection::Record>> CollectionDraftLookups::recordsLinkedToEvents(QString collectionUid,
                                                                                     std::vector<QString> eventIds,
                                                                                     QString roomId, WithMine scope)
{
    return m_service.recordsLinkedToEvents(std::move(collectionUid), QStringList(eventIds.begin(), eventIds.end()),
                                           std::move(roomId), collection_draft_lookups::scopeOf(scope));
}

} // namespace pellum::dorvik
