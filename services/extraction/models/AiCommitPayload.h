#pragma once

#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/SchemaField.h"
#include "services/extraction/models/AiCommitUpdate.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace pellum::extraction {

class ExtractionRefillTarget;
class ExtractionUpdateFilter;

//! \brief Everything one commit sends: new records, at most one update per existing
//! record and the staged contacts they name, with the person fields that the drafts
//! wanted to change and AI work never changes.
class AiCommitPayload
{
public:
    //! Per record uid, in insertion order, its person fields in insertion order.
    using LeftUnchanged = std::vector<std::pair<QString, std::vector<collection::SchemaFieldPtr>>>;

    //! Nothing to send; its lists are written with a new environment (no units).
    AiCommitPayload();
    //! The lists are written with \a environment's units. Throws ArgumentError without it.
    AiCommitPayload(std::vector<collection::Record> records, std::vector<AiCommitUpdate> updates,
                    std::vector<AiCommitContact> contacts, LeftUnchanged leftUnchanged,
                    std::shared_ptr<const collection::CollectionEnvironment> environment);

    //! The payload of \a drafts in order. Creates become records (none in a refill);
    //! edits go through \a filter and gather into one update per target: a later value
    //! for a field wins in the earlier one's place, the first base value and base time
    //! win, each message is linked once. Chats alone update only an unreviewed target,
    //! and never in a refill. A refill drops edits of records that no longer need it. The
    //! lists are written with the environment of \a filter.
    static AiCommitPayload build(const std::vector<ExtractionDraftedRecord>& drafts, const ContactStaging& staging,
                                 const ExtractionUpdateFilter& filter, const ExtractionRefillTarget* refill = nullptr);

    //! One element of p_records: "uid", "collection", "reference", "chats", "values" (with
    //! \a environment's units).
    static Json createJson(const collection::Record& record, const collection::CollectionEnvironment& environment);

    //! A copy with other records and updates; contacts, the fields left unchanged and the
    //! environment stay.
    AiCommitPayload withUploaded(std::vector<collection::Record> records, std::vector<AiCommitUpdate> updates) const;

    //! No records and no updates; contacts alone do not count.
    bool isEmpty() const { return m_records.empty() && m_updates.empty(); }
    //! The files of the records' file values, then each update's added files.
    std::vector<files::RemoteFile> newFiles() const;
    QStringList contactUids() const;
    //! Every contact uid that a contact or multi-contact value of the records or of the
    //! updates names, staged or not.
    QSet<QString> namedContactUids() const;

    Json recordsJson() const;
    Json updatesJson() const;
    Json contactsJson() const;

    const std::vector<collection::Record>& records() const { return m_records; }
    const std::vector<AiCommitUpdate>& updates() const { return m_updates; }
    const std::vector<AiCommitContact>& contacts() const { return m_contacts; }
    const LeftUnchanged& leftUnchanged() const { return m_leftUnchanged; }

private:
    std::vector<collection::Record> m_records;
    std::vector<AiCommitUpdate> m_updates;
    std::vector<AiCommitContact> m_contacts;
    LeftUnchanged m_leftUnchanged;
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
};

} // namespace pellum::extraction
