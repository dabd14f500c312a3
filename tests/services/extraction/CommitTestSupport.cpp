/*
 * Builds collections, records, values and drafts in memory for the commit tests, and supplies
 * plain replacements for the update filter and the contact staging. CommitCollection comes first:
 * its value builders look a field up by uid and stamp it with the record's uid, record() gathers
 * such values, and createDraft() or editDraft() wraps the result with the collection. Timestamps
 * are constants unless the caller passes one, so objects built separately can be compared. The
 * filter and the staging then read those same values back, telling kinds apart by field type or
 * dynamic cast.
 */
#include "tests/services/extraction/CommitTestSupport.h"

#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"

namespace pellum::test {

using namespace collection;

utils::Instant atSecond(std::int64_t seconds)
{
    return utils::Instant(std::chrono::seconds(seconds));
}

CommitCollection::CommitCollection(QString collectionUid, QString organisation)
    : m_organisation(std::move(organisation))
{
    FieldKeyCache keys;
    std::vector<SchemaFieldPtr> fields;
    // The position in this list becomes the field's index, from 0 for "f-name" to 5 for "f-files".
    // The value builders below rely on these uids, so renaming one makes its builder throw.
    const std::vector<std::pair<const char*, const char*>> kinds = {
        {"f-name", "text"},    {"f-city", "text"},          {"f-owner", "person"},
        {"f-contact", "contact"}, {"f-people", "multi_contact"}, {"f-files", "file"}};
    int index = 0;
    for (const auto& [uid, type] : kinds) {
        Json json = Json::object();
        json["uid"] = uid;
        json["collection"] = collectionUid.toStdString();
        json["index"] = index;
        json["name"] = std::string("Field ") + uid;
        json["type"] = type;
        json["created_at"] = "2024-01-01T00:00:00.000Z";
        fields.push_back(SchemaField::fromJson(json, keys));
        ++index;
    }
    Collection::Make make;
    make.uid = collectionUid;
    // Reads the member, because the parameter was moved from in the initialiser list.
    make.organisation = m_organisation;
    make.name = QStringLiteral("Leads");
    make.prefix = QStringLiteral("LD");
    make.fields = std::move(fields);
    make.createdAt = atSecond(1700000000);
    m_collection.emplace(Collection::make(std::move(make)));
}

// An unknown uid throws std::out_of_range carrying that uid, so a mistyped field stops the test at
// once and no value is built on a null field.
SchemaFieldPtr CommitCollection::field(const char* uid) const
{
    for (const SchemaFieldPtr& field : m_collection->fields())
        if (field->uid() == QLatin1String(uid))
            return field;
    throw std::out_of_range(uid);
}

namespace commit_support {

FieldValue::Common common(const SchemaFieldPtr& field, const QString& record)
{
    FieldValue::Common c;
    c.entity = record;
    c.field = field;
    c.createdAt = atSecond(1700000000);
    return c;
}

} // namespace commit_support

FieldValuePtr CommitCollection::text(const QString& record, const char* value, const char* field) const
{
    // The field parameter hides the method of that name, hence the this->.
    return std::make_shared<TextFieldValue>(commit_support::common(this->field(field), record), QString::fromUtf8(value));
}

FieldValuePtr CommitCollection::owner(const QString& record, const char* user) const
{
    return std::make_shared<TeamMemberValue>(commit_support::common(field("f-owner"), record), QString::fromUtf8(user));
}

FieldValuePtr CommitCollection::contact(const QString& record, const char* contactUid) const
{
    return std::make_shared<ContactValue>(commit_support::common(field("f-contact"), record),
                                          QString::fromUtf8(contactUid));
}

FieldValuePtr CommitCollection::people(const QString& record, std::vector<QString> contactUids) const
{
    return std::make_shared<MultiContactValue>(commit_support::common(field("f-people"), record), std::move(contactUids));
}

FieldValuePtr CommitCollection::files(const QString& record, std::vector<QString> paths) const
{
    std::vector<files::RemoteFile> stored;
    for (const QString& path : paths) {
        files::RemoteFile file;
        file.path = path;
        // Takes what follows the last slash: "org-1/r1/a.png" gives "a.png", and a path without a
        // slash is its own name. Path and name are the only members set.
        file.name = path.section(QLatin1Char('/'), -1);
        stored.push_back(std::move(file));
    }
    return std::make_shared<FileValue>(commit_support::common(field("f-files"), record), std::move(stored));
}

// Passing std::nullopt for seqNo gives a record without a sequence number; leaving the argument
// out gives the header's default.
Record CommitCollection::record(const QString& uid, std::vector<FieldValuePtr> values, std::vector<RecordChat> chats,
                                bool reviewed, std::optional<std::int64_t> seqNo) const
{
    Record::Make make;
    make.collection = m_collection->uid();
    make.values = std::move(values);
    make.uid = uid;
    make.organisationId = m_organisation;
    make.createdAt = atSecond(1700000000);
    make.updatedAt = atSecond(1700000500);
    make.chats = std::move(chats);
    make.reviewed = reviewed;
    make.seqNo = seqNo;
    return Record::make(std::move(make));
}

RecordChat chatOf(const char* room, const char* event, std::int64_t second)
{
    return RecordChat{QString::fromUtf8(room), QString::fromUtf8(event), QStringLiteral("u1"), atSecond(second),
                      std::nullopt};
}

// Walks the drafted values only, so a field the record has and the draft lacks is not reported,
// and a draft cannot clear it. Drafting name "Ava" and city "Rome" against a record with just the
// name "Ada" yields both values, with base values of Ada's JSON for "f-name" and null for
// "f-city".
extraction::ExtractionUpdateDiff PlainUpdateFilter::diff(const Record& drafted,
                                                         const extraction::ExtractionRefillTarget* refill,
                                                         const Record& existing) const
{
    // Null both without a refill and for a refill of another type; in either case no field limit
    // applies.
    const auto* listed = dynamic_cast<const ListedRefill*>(refill);
    extraction::ExtractionUpdateDiff diff;
    auto base = std::make_shared<Json>(Json::object());
    for (const FieldValuePtr& value : drafted.values()) {
        FieldValuePtr own;
        for (const FieldValuePtr& candidate : existing.values())
            if (candidate->fieldUid() == value->fieldUid())
                own = candidate;
        // Equal values are dropped before the kind is looked at, so an unchanged person field is
        // not listed in personFields either.
        if (own && *own == *value)
            continue;
        const FieldType type = value->field()->type();
        // Comes before the refill check on purpose of order: a changed person field is reported
        // even when the refill does not list it, and its value and base stay out of the diff.
        if (type == FieldType::person || type == FieldType::multiPerson) {
            diff.personFields.push_back(value->field());
            continue;
        }
        if (listed && !listed->fields.contains(value->fieldUid()))
            continue;
        diff.values.push_back(value);
        (*base)[value->fieldUid().toStdString()] = own ? own->toRemoteJson(environment()) : Json(nullptr);
    }
    // Set even when nothing differs, so baseValues then points to an empty object and is not null.
    diff.baseValues = std::move(base);
    diff.baseUpdatedAt = existing.data().updatedAt;
    return diff;
}

// Uid, name and origin vary; the single primary phone channel is the same for each contact.
Json FakeStagedContact::commitJson(const QString& originRecord) const
{
    Json out = Json::object();
    out["uid"] = m_uid.toStdString();
    out["name"] = m_name.toStdString();
    out["origin_record"] = originRecord.toStdString();
    Json channel = Json::object();
    channel["channel_type"] = "phone";
    channel["value"] = "+49 30 1234";
    channel["is_primary"] = true;
    out["channels"] = Json::array({channel});
    return out;
}

// Staging a uid again replaces the entry, while contacts already handed out by referencedBy() keep
// the earlier object through their shared pointer.
void FakeContactStaging::stage(const QString& uid, const QString& name)
{
    m_staged[uid] = std::make_shared<const FakeStagedContact>(uid, name);
}

// The first record to mention a contact becomes its origin. With c1 and c2 staged, r1 pointing to
// c1 and r2 to c1 and c2, the answer is c1 from r1 and c2 from r2. A uid that was never staged is
// skipped silently.
std::vector<extraction::AiCommitContact> FakeContactStaging::referencedBy(const std::vector<Record>& records) const
{
    std::vector<extraction::AiCommitContact> out;
    QSet<QString> listed;
    auto add = [&](const QString& contactUid, const QString& origin) {
        const auto staged = m_staged.find(contactUid);
        if (staged == m_staged.end() || listed.contains(contactUid))
            return;
        listed.insert(contactUid);
        out.push_back({staged->second, origin});
    };
    for (const Record& record : records) {
        for (const FieldValuePtr& value : record.values()) {
            // Single and multi-contact values are the only kinds that can refer to a contact;
            // other values fall through both casts.
            if (const auto* one = dynamic_cast<const ContactValue*>(value.get()))
                add(one->text(), record.uid());
            else if (const auto* many = dynamic_cast<const MultiContactValue*>(value.get()))
                for (const QString& uid : many->uids())
                    add(uid, record.uid());
        }
    }
    return out;
}

extraction::ExtractionDraftedRecord createDraft(const CommitCollection& c, Record record)
{
    return {std::move(record), c.collection(), extraction::DraftedRecordKind::create, std::nullopt};
}

// The target is the record as it stood before the edit, the side a filter compares the proposed
// values with.
extraction::ExtractionDraftedRecord editDraft(const CommitCollection& c, Record proposed, Record target)
{
    return {std::move(proposed), c.collection(), extraction::DraftedRecordKind::edit, std::move(target)};
}

} // namespace pellum::test
