#pragma once

#include "services/collection/models/CollectionJson.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace pellum::collection {
class Record;
}

namespace pellum::extraction {

//! \brief A contact that drafting staged and that the workspace does not hold yet; the
//! contacts area owns it, a commit only sends it.
class StagedContact
{
public:
    virtual ~StagedContact() = default;
    virtual QString uid() const = 0;
    //! The contact as a commit sends it: "uid", "name", "description" when it has one,
    //! "origin_record" (\a originRecord), "channels" ({"channel_type", "value",
    //! "is_primary"}, values trimmed, identifiers without a channel type or a value left
    //! out).
    virtual Json commitJson(const QString& originRecord) const = 0;
};

//! \brief A staged contact that a commit sends, with the uid of the first record of the
//! payload that names it.
struct AiCommitContact
{
    std::shared_ptr<const StagedContact> contact;
    QString originRecord;
};

//! \brief The contacts a run or an assistant conversation staged while drafting.
class ContactStaging
{
public:
    virtual ~ContactStaging() = default;
    //! In record order, each staged contact that a contact or multi-contact value of
    //! \a records names, once, with the first record naming it. Stored contacts are not
    //! listed.
    virtual std::vector<AiCommitContact> referencedBy(const std::vector<collection::Record>& records) const = 0;

    //! After a commit: the staged contacts among \a contactUids are now stored. An area
    //! that keeps no contacts of its own has nothing to move.
    virtual void markCommitted(const QStringList& contactUids) { (void)contactUids; }
    //! After a commit: hands the identifiers queued for each of \a contactUids to the
    //! contact book to store, without waiting for it. An area that queues none has nothing
    //! to hand over.
    virtual void storeQueuedIdentifiers(const QSet<QString>& contactUids) { (void)contactUids; }
};

} // namespace pellum::extraction
