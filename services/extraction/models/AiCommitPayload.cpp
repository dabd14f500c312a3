/*
 * Turns drafted records into what one commit sends and writes the parts as JSON lists. build sorts
 * drafts into new records and edits, passes the edits through the filter and folds those with the
 * same target into one EditAccumulator. When the drafts are done, it asks the staging for the
 * contacts that the resulting records and updates reference. The payload holds the environment the
 * JSON writers dereference, so the constructor refuses a null one.
 */
#include "services/extraction/models/AiCommitPayload.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace pellum::extraction {

using collection::FieldValuePtr;
using collection::Record;
using collection::RecordChat;

namespace commit_payload {

// Both the accumulator and bringsNewChats compare messages by this key, so they agree on what is
// already linked. Room "r1" with event "e5" gives "r1/e5".
QString messageKey(const RecordChat& chat)
{
    return chat.roomId + QLatin1Char('/') + chat.eventId;
}

QSet<QString> linkedMessages(const Record& record)
{
    QSet<QString> keys;
    for (const RecordChat& chat : record.chats())
        keys.insert(messageKey(chat));
    return keys;
}

//! The edits of one target record, gathered over the drafts in order.
class EditAccumulator
{
public:
    // The links are read from m_target because the parameter has been moved from by then. This
    // relies on m_target being declared before m_targetLinks, since members initialise in
    // declaration order.
    EditAccumulator(Record target, collection::Collection collection)
        : m_target(std::move(target)), m_collection(std::move(collection)), m_targetLinks(linkedMessages(m_target))
    {
    }

    const QString& targetUid() const { return m_target.uid(); }

    void add(const ExtractionUpdateDiff& diff, const std::vector<RecordChat>& chats)
    {
        for (const FieldValuePtr& value : diff.values) {
            // Keeps one value per field uid, in order of first appearance: A=1, B=2 followed by
            // A=3 leaves A=3, B=2.
            auto same = std::find_if(m_values.begin(), m_values.end(),
                                     [&](const FieldValuePtr& v) { return v->fieldUid() == value->fieldUid(); });
            if (same != m_values.end())
                *same = value;
            else
                m_values.push_back(value);
        }
        // Opposite rule to the values: the earliest base per key stays. {A:1} followed by {A:2,
        // B:5} leaves {A:1, B:5}. A null or non-object base adds nothing.
        if (diff.baseValues && diff.baseValues->is_object())
            for (auto it = diff.baseValues->begin(); it != diff.baseValues->end(); ++it)
                if (!m_base.contains(it.key()))
                    m_base[it.key()] = it.value();
        // Comes from the first diff that has a time, which need not be the diff that supplied the
        // base values.
        if (!m_baseUpdatedAt && diff.baseUpdatedAt)
            m_baseUpdatedAt = diff.baseUpdatedAt;
        for (const RecordChat& chat : chats) {
            const QString key = messageKey(chat);
            // The first set skips messages the target already links, the second those gathered
            // earlier, including a repeat within the same draft.
            if (m_targetLinks.contains(key) || m_chatKeys.contains(key))
                continue;
            m_chatKeys.insert(key);
            m_chats.push_back(chat);
        }
    }

    // Copies the gathered state, base values included, so a later add does not reach an update
    // already taken.
    AiCommitUpdate update() const
    {
        return AiCommitUpdate{m_target, m_collection, m_values, m_chats, std::make_shared<const Json>(m_base),
                              m_baseUpdatedAt};
    }

private:
    Record m_target;
    collection::Collection m_collection;
    // Message keys of the target as it was at construction; add does not extend them.
    QSet<QString> m_targetLinks;
    std::vector<FieldValuePtr> m_values;
    std::vector<RecordChat> m_chats;
    // Keys of the entries in m_chats; the two grow together.
    QSet<QString> m_chatKeys;
    // Starts as {} so that an update without base values carries an empty object instead of null.
    Json m_base = Json::object();
    std::optional<utils::Instant> m_baseUpdatedAt;
};

// One unlinked message is enough. A draft without chats gives false, as any_of does on an empty
// range.
bool bringsNewChats(const Record& drafted, const Record& target)
{
    const QSet<QString> linked = linkedMessages(target);
    return std::any_of(drafted.chats().begin(), drafted.chats().end(),
                       [&](const RecordChat& chat) { return !linked.contains(messageKey(chat)); });
}

// Merges by record uid and then by field uid, so several drafts touching the same person field
// report it once.
void leaveUnchanged(AiCommitPayload::LeftUnchanged& left, const QString& recordUid,
                    const std::vector<collection::SchemaFieldPtr>& fields)
{
    // Returning here keeps records with an empty field list out of the result.
    if (fields.empty())
        return;
    auto entry = std::find_if(left.begin(), left.end(), [&](const auto& e) { return e.first == recordUid; });
    if (entry == left.end()) {
        left.emplace_back(recordUid, std::vector<collection::SchemaFieldPtr>{});
        // emplace_back may reallocate the vector and invalidate the old iterator, so the entry is
        // fetched again.
        entry = std::prev(left.end());
    }
    for (const collection::SchemaFieldPtr& field : fields) {
        const bool known = std::any_of(entry->second.begin(), entry->second.end(),
                                       [&](const collection::SchemaFieldPtr& f) { return f->uid() == field->uid(); });
        if (!known)
            entry->second.push_back(field);
    }
}

//! The record the contact lookup reads for an update: the target's identity with the
//! update's values.
Record asNamingRecord(const AiCommitUpdate& update)
{
    Record::Make make;
    make.collection = update.record.collectionUid();
    // The update's values alone go in; what the target already holds stays out of the contact
    // lookup.
    make.values = update.values;
    make.uid = update.record.uid();
    make.organisationId = update.record.organisationId();
    make.createdAt = update.record.data().createdAt;
    return Record::make(std::move(make));
}

// Values of other types add nothing, and the set absorbs a contact named twice.
void addNamedContacts(QSet<QString>& out, const std::vector<FieldValuePtr>& values)
{
    for (const FieldValuePtr& value : values) {
        if (const auto* one = dynamic_cast<const collection::ContactValue*>(value.get()))
            out.insert(one->text());
        else if (const auto* many = dynamic_cast<const collection::MultiContactValue*>(value.get()))
            for (const QString& uid : many->uids())
                out.insert(uid);
    }
}

} // namespace commit_payload

// A new environment instead of null, because recordsJson and updatesJson dereference the pointer.
AiCommitPayload::AiCommitPayload() : m_environment(std::make_shared<const collection::CollectionEnvironment>()) {}

AiCommitPayload::AiCommitPayload(std::vector<Record> records, std::vector<AiCommitUpdate> updates,
                                 std::vector<AiCommitContact> contacts, LeftUnchanged leftUnchanged,
                                 std::shared_ptr<const collection::CollectionEnvironment> environment)
    : m_records(std::move(records)),
      m_updates(std::move(updates)),
      m_contacts(std::move(contacts)),
      m_leftUnchanged(std::move(leftUnchanged)),
      m_environment(std::move(environment))
{
    // Tests the member, since the parameter is empty after the move.
    if (!m_environment)
        throw ArgumentError("AiCommitPayload needs the collection environment");
}

AiCommitPayload AiCommitPayload::build(const std::vector<ExtractionDraftedRecord>& drafts,
                                       const ContactStaging& staging, const ExtractionUpdateFilter& filter,
                                       const ExtractionRefillTarget* refill)
{
    std::vector<Record> records;
    std::vector<commit_payload::EditAccumulator> edits;
    LeftUnchanged left;
    for (const ExtractionDraftedRecord& draft : drafts) {
        // An edit without a target is handled like a create, which also guarantees that the
        // dereference of draft.target below is valid.
        if (draft.kind == DraftedRecordKind::create || !draft.target) {
            // A refill fills in existing records and never creates one.
            if (!refill)
                records.push_back(draft.record);
            continue;
        }
        const Record& target = *draft.target;
        // Checked before the diff, so a record that needs no refill leaves no entry in the
        // unchanged fields either.
        if (refill && !refill->needs(target, filter.environment()))
            continue;
        const ExtractionUpdateDiff diff = filter.diff(draft.record, refill, target);
        // Must precede the skip below: a draft whose changes were all person fields makes no
        // update but is still reported.
        commit_payload::leaveUnchanged(left, target.uid(), diff.personFields);
        // Linking messages is how an unreviewed draft grows; a reviewed record is only
        // ever changed by its values.
        const bool newChats = !refill && !target.data().reviewed && commit_payload::bringsNewChats(draft.record, target);
        // With no values left, one new message still makes an update for an unreviewed target,
        // while a reviewed one is skipped.
        if (diff.values.empty() && !newChats)
            continue;
        // A linear search keeps the updates in the order in which their targets first appear. The
        // collection comes from the draft that opens the edit.
        auto edit = std::find_if(edits.begin(), edits.end(),
                                 [&](const commit_payload::EditAccumulator& e) { return e.targetUid() == target.uid(); });
        if (edit == edits.end()) {
            edits.emplace_back(target, draft.collection);
            edit = std::prev(edits.end());
        }
        edit->add(diff, draft.record.chats());
    }

    std::vector<AiCommitUpdate> updates;
    updates.reserve(edits.size());
    for (const commit_payload::EditAccumulator& edit : edits)
        updates.push_back(edit.update());

    // A copy, because records itself is moved into the payload below. Drafts skipped above are
    // absent, so they bring no contacts along.
    std::vector<Record> naming = records;
    for (const AiCommitUpdate& update : updates)
        naming.push_back(commit_payload::asNamingRecord(update));
    std::vector<AiCommitContact> contacts = staging.referencedBy(naming);
    return AiCommitPayload(std::move(records), std::move(updates), std::move(contacts), std::move(left),
                           filter.sharedEnvironment());
}

Json AiCommitPayload::createJson(const Record& record, const collection::CollectionEnvironment& environment)
{
    Json out = Json::object();
    out["uid"] = record.uid().toStdString();
    out["collection"] = record.collectionUid().toStdString();
    // The key is written even without a reference, as null. Wrapping both branches in Json gives
    // the conditional one type.
    out["reference"] = record.data().reference ? Json(record.data().reference->toStdString()) : Json(nullptr);
    out["chats"] = commitChatsJson(record.chats());
    out["values"] = commitValuesJson(record.values(), environment);
    return out;
}

// The contacts are carried over and not looked up again, so the new lists should name the same
// contacts as the ones they replace.
AiCommitPayload AiCommitPayload::withUploaded(std::vector<Record> records, std::vector<AiCommitUpdate> updates) const
{
    return AiCommitPayload(std::move(records), std::move(updates), m_contacts, m_leftUnchanged, m_environment);
}

// New records contribute every file they hold, updates just the added ones. Nothing is
// deduplicated: a file held by two records is listed twice.
std::vector<files::RemoteFile> AiCommitPayload::newFiles() const
{
    std::vector<files::RemoteFile> out;
    for (const Record& record : m_records)
        for (const FieldValuePtr& value : record.values())
            if (const auto* file = dynamic_cast<const collection::FileValue*>(value.get()))
                out.insert(out.end(), file->files().begin(), file->files().end());
    for (const AiCommitUpdate& update : m_updates) {
        std::vector<files::RemoteFile> added = update.addedFiles();
        out.insert(out.end(), added.begin(), added.end());
    }
    return out;
}

// Lists the contacts being sent, in the order of contactsJson; namedContactUids reads the values
// instead.
QStringList AiCommitPayload::contactUids() const
{
    QStringList out;
    for (const AiCommitContact& contact : m_contacts)
        out << contact.contact->uid();
    return out;
}

QSet<QString> AiCommitPayload::namedContactUids() const
{
    QSet<QString> out;
    for (const Record& record : m_records)
        commit_payload::addNamedContacts(out, record.values());
    for (const AiCommitUpdate& update : m_updates)
        commit_payload::addNamedContacts(out, update.values);
    return out;
}

Json AiCommitPayload::recordsJson() const
{
    // Starting from an array makes an empty payload write [] and not null; the other two lists do
    // the same.
    Json out = Json::array();
    for (const Record& record : m_records)
        out.push_back(createJson(record, *m_environment));
    return out;
}

Json AiCommitPayload::updatesJson() const
{
    Json out = Json::array();
    for (const AiCommitUpdate& update : m_updates)
        out.push_back(update.toJson(*m_environment));
    return out;
}

Json AiCommitPayload::contactsJson() const
{
    Json out = Json::array();
    for (const AiCommitContact& contact : m_contacts)
        out.push_back(contact.contact->commitJson(contact.originRecord));
    return out;
}

} // namespace pellum::extraction
