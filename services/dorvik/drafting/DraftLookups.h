#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik {

//! \brief The review scope of one user: reviewed records and that user's own drafts.
struct WithMine
{
    std::optional<QString> user;
};

//! \brief The record lookups of collection storage that the drafting pipeline makes;
//! collection storage owns the implementation.
class DraftLookups
{
public:
    virtual ~DraftLookups() = default;

    //! The contact uids that the record's contact and several-contacts values refer to, in
    //! value order.
    virtual std::vector<QString> referencedContactUids(const collection::Record& record) const = 0;
    //! The workspace's records of \a collectionUid in \a scope, not deleted, that hold a
    //! value referring to one of \a contactUids: most recent activity first, then by uid;
    //! at most \a limit; nothing for an empty set.
    virtual Future<std::vector<collection::Record>> recordsLinkedToContacts(QString collectionUid,
                                                                           std::vector<QString> contactUids,
                                                                           int limit, WithMine scope) = 0;
    //! The workspace's records of \a collectionUid in \a scope, not deleted, with a chat
    //! for one of \a eventIds of \a roomId, each once; nothing for an empty set.
    virtual Future<std::vector<collection::Record>> recordsLinkedToEvents(QString collectionUid,
                                                                         std::vector<QString> eventIds,
                                                                         QString roomId, WithMine scope) = 0;
};

} // namespace pellum::dorvik
