#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pellum::test {

//! A whole second since the epoch.
utils::Instant atSecond(std::int64_t seconds);

//! Collection \a uid of workspace \a organisation: "f-name" and "f-city" (text), "f-owner"
//! (person), "f-contact" (contact), "f-people" (multi-contact), "f-files" (file).
class CommitCollection
{
public:
    explicit CommitCollection(QString uid = QStringLiteral("leads"), QString organisation = QStringLiteral("org-1"));
    const collection::Collection& collection() const { return *m_collection; }
    collection::SchemaFieldPtr field(const char* uid) const;

    collection::FieldValuePtr text(const QString& record, const char* value, const char* field = "f-name") const;
    collection::FieldValuePtr owner(const QString& record, const char* user) const;
    collection::FieldValuePtr contact(const QString& record, const char* contactUid) const;
    collection::FieldValuePtr people(const QString& record, std::vector<QString> contactUids) const;
    //! A file value whose files are stored under the given paths.
    collection::FieldValuePtr files(const QString& record, std::vector<QString> paths) const;

    //! A record of the collection; reviewed unless told otherwise.
    collection::Record record(const QString& uid, std::vector<collection::FieldValuePtr> values,
                              std::vector<collection::RecordChat> chats = {}, bool reviewed = true,
                              std::optional<std::int64_t> seqNo = 7) const;

private:
    QString m_organisation;
    std::optional<collection::Collection> m_collection;
};

collection::RecordChat chatOf(const char* room, const char* event, std::int64_t second = 1700000100);

//! The update rule of the runner in its plain form: drafted values that differ from the
//! record's, person kinds set aside; base values are the record's backend JSON or null.
//! A refill target limits the values to the fields it fills.
class PlainUpdateFilter final : public extraction::ExtractionUpdateFilter
{
public:
    //! Over the collection model's defaults.
    PlainUpdateFilter() : ExtractionUpdateFilter(std::make_shared<const collection::CollectionEnvironment>()) {}
    extraction::ExtractionUpdateDiff diff(const collection::Record& drafted, const extraction::ExtractionRefillTarget* refill,
                                          const collection::Record& existing) const override;
};

//! Needs every record whose uid it lists; fills the fields it lists.
class ListedRefill final : public extraction::ExtractionRefillTarget
{
public:
    QSet<QString> records;
    QSet<QString> fields;
    bool needs(const collection::Record& record, const collection::CollectionEnvironment&) const override
    {
        return records.contains(record.uid());
    }
};

class FakeStagedContact final : public extraction::StagedContact
{
public:
    FakeStagedContact(QString uid, QString name) : m_uid(std::move(uid)), m_name(std::move(name)) {}
    QString uid() const override { return m_uid; }
    collection::Json commitJson(const QString& originRecord) const override;

private:
    QString m_uid;
    QString m_name;
};

//! Staged contacts by uid; answers in record order, each contact once.
class FakeContactStaging final : public extraction::ContactStaging
{
public:
    void stage(const QString& uid, const QString& name);
    std::vector<extraction::AiCommitContact> referencedBy(const std::vector<collection::Record>& records) const override;
    void markCommitted(const QStringList& contactUids) override { committed << contactUids; }
    void storeQueuedIdentifiers(const QSet<QString>& contactUids) override { handedOver.push_back(contactUids); }

    //! What commits told the area, in order.
    QStringList committed;
    std::vector<QSet<QString>> handedOver;

private:
    std::map<QString, std::shared_ptr<const FakeStagedContact>> m_staged;
};

extraction::ExtractionDraftedRecord createDraft(const CommitCollection& c, collection::Record record);
extraction::ExtractionDraftedRecord editDraft(const CommitCollection& c, collection::Record proposed,
                                              collection::Record target);

} // namespace pellum::test
