/*
 * Reads a drafted record edit from backend JSON, writes it back, compares it with the record it
 * targets and builds the edited record. The proposal stays raw JSON until it is needed: valuesIn
 * types its entries against a collection's fields, and applyTo and changesAgainst both build on
 * that. Whether a field has moved on since drafting rests on jsonDeepEquals, applied to the base
 * value and the record's present value in backend form. Edits of the proposal pass through
 * withEntries, which keeps the value list and the base values in step without touching JSON that
 * other copies share.
 */
#include "services/extraction/models/AiRecordChange.h"

#include "core/errors/Errors.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/JsonRead.h"

#include <QtCore/QHashFunctions>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace pellum::extraction {

namespace jsonread = collection::jsonread;
using collection::FieldValue;
using collection::FieldValuePtr;
using collection::Record;
using collection::RecordChat;
using collection::SchemaFieldPtr;

namespace ai_record_change {

constexpr const char* kValuesKey = "collection_record_field_values";
constexpr const char* kChatsKey = "chats";

// One immutable object is shared by all changes that have no record JSON; the static is built on
// first use.
const std::shared_ptr<const Json>& emptyObject()
{
    static const auto s_empty = std::make_shared<const Json>(Json::object());
    return s_empty;
}

//! The record's value list; FormatError when it is there and not a list.
Json valueEntries(const Json& record)
{
    // The key is tested before it is read, because const operator[] on an absent key is undefined
    // in nlohmann::json. The list is returned by value, so callers can loop directly over the
    // call's result.
    if (!record.contains(kValuesKey) || record[kValuesKey].is_null())
        return Json::array();
    const Json& entries = record[kValuesKey];
    if (!entries.is_array())
        throw FormatError(std::string("\"") + kValuesKey + "\" must be a list");
    return entries;
}

//! The entry's "field" text, or none.
std::optional<QString> entryField(const Json& entry)
{
    // An entry that gives none here equals no field uid, so without and withValue carry it over as
    // it is.
    if (!entry.is_object() || !entry.contains("field") || !entry["field"].is_string())
        return std::nullopt;
    return QString::fromStdString(entry["field"].get<std::string>());
}

std::map<QString, FieldValuePtr> byField(const Record& record)
{
    // emplace does not overwrite, so if the record held two values for one field, the first would
    // count.
    std::map<QString, FieldValuePtr> out;
    for (const FieldValuePtr& value : record.values())
        out.emplace(value->fieldUid(), value);
    return out;
}

//! The backend JSON of the record's value of \a fieldUid, null when it holds none.
Json currentJson(const std::map<QString, FieldValuePtr>& current, const QString& fieldUid,
                 const collection::CollectionEnvironment& environment)
{
    // Null for a missing value is what makes a base entry of null match a field that is still
    // empty.
    const auto it = current.find(fieldUid);
    return it == current.end() ? Json(nullptr) : it->second->toRemoteJson(environment);
}

// Room and event together identify a chat link; two events of one room are two links.
QString chatKey(const QString& roomId, const QString& eventId)
{
    return roomId + QLatin1Char('/') + eventId;
}

std::optional<Json> optionalTimeJson(const std::optional<utils::Instant>& time)
{
    if (!time)
        return std::nullopt;
    return Json(utils::isoTimeText(*time));
}

} // namespace ai_record_change

QString statusName(AiRecordChangeStatus status)
{
    switch (status) {
    case AiRecordChangeStatus::pending:
        return QStringLiteral("pending");
    case AiRecordChangeStatus::saved:
        return QStringLiteral("saved");
    case AiRecordChangeStatus::rejected:
        return QStringLiteral("rejected");
    case AiRecordChangeStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a number outside the enumerators; it reads as pending, as an unknown text
    // does in the reverse direction.
    return QStringLiteral("pending");
}

// Searches through statusName, so both directions share one set of names. A status missing from
// this list would be written by name but read back as pending. The match is case-sensitive:
// "Saved" gives pending.
AiRecordChangeStatus aiRecordChangeStatusFromValue(const QString& text)
{
    for (auto status : {AiRecordChangeStatus::pending, AiRecordChangeStatus::saved, AiRecordChangeStatus::rejected,
                        AiRecordChangeStatus::failed})
        if (statusName(status) == text)
            return status;
    return AiRecordChangeStatus::pending;
}

QString toString(AiRecordChangeStatus status)
{
    return QStringLiteral("AiRecordChangeStatus.") + statusName(status);
}

bool jsonDeepEquals(const Json& a, const Json& b)
{
    // Numbers must be handled before the type test, which would otherwise tell integer 1 from real
    // 1.0, and even a signed 1 from an unsigned 1, since nlohmann::json gives these different
    // types.
    if (a.is_number() && b.is_number())
        return a == b; // mixed integer and real compare by value
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        // With equal sizes, finding each key of a in b proves that the key sets match, so b needs
        // no pass of its own. {"x": 1, "y": 2} equals {"y": 2.0, "x": 1}, as the recursion applies
        // the number rule at every depth.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonDeepEquals(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!jsonDeepEquals(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

AiRecordChange::AiRecordChange(Make make) : m_d(std::move(make))
{
    // From here on the record pointer is never null, and the methods dereference it unchecked. A
    // null baseValues is left alone, because it means that no base was recorded.
    if (!m_d.record)
        m_d.record = ai_record_change::emptyObject();
}

AiRecordChange AiRecordChange::fromJson(const Json& json)
{
    jsonread::object(json, "An AI record change");
    Make m;
    m.id = jsonread::optionalInteger(json, "id");
    m.uid = jsonread::text(json, "uid");
    m.organisation = jsonread::text(json, "organisation");
    m.collection = jsonread::text(json, "collection");
    m.run = jsonread::optionalText(json, "run");
    m.conversation = jsonread::optionalText(json, "conversation");
    m.recordUid = jsonread::text(json, "record_uid");
    // The object is copied out of the input, so the change does not depend on how long json lives.
    // When there is none, the pointer stays null and the constructor fills in the empty object.
    if (const Json* record = jsonread::optionalObject(json, "record"))
        m.record = std::make_shared<const Json>(*record);
    if (const Json* base = jsonread::optionalObject(json, "base_values"))
        m.baseValues = std::make_shared<const Json>(*base);
    m.baseUpdatedAt = jsonread::optionalTime(json, "base_updated_at");
    m.report = jsonread::optionalText(json, "report");
    // A missing status becomes pending through value_or, an unknown one through the lookup.
    m.status = aiRecordChangeStatusFromValue(jsonread::optionalText(json, "status").value_or(QStringLiteral("pending")));
    m.autoAccepted = jsonread::optionalBool(json, "auto_accepted").value_or(false);
    m.error = jsonread::optionalText(json, "error");
    m.reviewedAt = jsonread::optionalTime(json, "reviewed_at");
    m.reviewedBy = jsonread::optionalText(json, "reviewed_by");
    m.createdBy = jsonread::optionalText(json, "created_by");
    m.updatedBy = jsonread::optionalText(json, "updated_by");
    m.createdAt = jsonread::time(json, "created_at");
    m.updatedAt = jsonread::optionalTime(json, "updated_at");
    return AiRecordChange(std::move(m));
}

Json AiRecordChange::toRemoteJson() const
{
    Json out = Json::object();
    out["uid"] = m_d.uid.toStdString();
    out["organisation"] = m_d.organisation.toStdString();
    out["collection"] = m_d.collection.toStdString();
    out["run"] = jsonread::optionalTextValue(m_d.run);
    out["conversation"] = jsonread::optionalTextValue(m_d.conversation);
    out["record_uid"] = m_d.recordUid.toStdString();
    out["record"] = *m_d.record;
    // Null rather than an empty object, so that "no base recorded" survives a round trip through
    // fromJson.
    out["base_values"] = m_d.baseValues ? *m_d.baseValues : Json(nullptr);
    out["base_updated_at"] = ai_record_change::optionalTimeJson(m_d.baseUpdatedAt).value_or(Json(nullptr));
    out["report"] = jsonread::optionalTextValue(m_d.report);
    out["status"] = statusName(m_d.status).toStdString();
    out["auto_accepted"] = m_d.autoAccepted;
    out["error"] = jsonread::optionalTextValue(m_d.error);
    out["reviewed_at"] = ai_record_change::optionalTimeJson(m_d.reviewedAt).value_or(Json(nullptr));
    out["reviewed_by"] = jsonread::optionalTextValue(m_d.reviewedBy);
    out["created_by"] = jsonread::optionalTextValue(m_d.createdBy);
    out["updated_by"] = jsonread::optionalTextValue(m_d.updatedBy);
    return out;
}

QSet<QString> AiRecordChange::roomIds() const
{
    QSet<QString> out;
    const Json& record = *m_d.record;
    // The lenient counterpart of chats: a "chats" value that is not a list counts as no rooms
    // here, where chats throws.
    if (!record.contains(ai_record_change::kChatsKey) || !record[ai_record_change::kChatsKey].is_array())
        return out;
    for (const Json& chat : record[ai_record_change::kChatsKey])
        if (chat.is_object() && chat.contains("room_id") && chat["room_id"].is_string())
            out.insert(QString::fromStdString(chat["room_id"].get<std::string>()));
    return out;
}

std::vector<RecordChat> AiRecordChange::chats() const
{
    std::vector<RecordChat> out;
    const Json& record = *m_d.record;
    // Missing and null mean no chats. Anything else must be a list whose entries all read, since
    // one bad entry fails the whole call and with it applyTo.
    if (!record.contains(ai_record_change::kChatsKey) || record[ai_record_change::kChatsKey].is_null())
        return out;
    if (!record[ai_record_change::kChatsKey].is_array())
        throw FormatError(std::string("\"") + ai_record_change::kChatsKey + "\" must be a list");
    for (const Json& chat : record[ai_record_change::kChatsKey])
        out.push_back(RecordChat::fromJson(chat));
    return out;
}

std::vector<FieldValuePtr> AiRecordChange::valuesIn(const collection::Collection& collection) const
{
    std::map<QString, SchemaFieldPtr> fields;
    for (const SchemaFieldPtr& field : collection.fields())
        fields.emplace(field->uid(), field);
    std::vector<FieldValuePtr> out;
    for (const Json& entry : ai_record_change::valueEntries(*m_d.record)) {
        // Only a non-object entry is an error. An object whose "field" is missing, not text or
        // unknown to the collection is skipped below, so a change outlives the removal of a field
        // from the schema.
        if (!entry.is_object())
            throw FormatError("A proposed value must be a JSON object");
        const std::optional<QString> fieldUid = ai_record_change::entryField(entry);
        const auto field = fieldUid ? fields.find(*fieldUid) : fields.end();
        if (field == fields.end())
            continue;
        out.push_back(FieldValue::fromRemoteJson(entry, field->second));
    }
    return out;
}

Record AiRecordChange::applyTo(const Record& record, const collection::Collection& collection) const
{
    // Insertion order, a later value for a field replacing the earlier one in its place.
    std::vector<FieldValuePtr> proposed;
    // Reduces the proposals to one per field, which the merge below relies on. For proposals c=5,
    // b=3, c=6 this leaves c=6, b=3; a record holding a=1, b=2 then ends up with a=1, b=3, c=6.
    for (const FieldValuePtr& value : valuesIn(collection)) {
        auto same = std::find_if(proposed.begin(), proposed.end(),
                                 [&](const FieldValuePtr& p) { return p->fieldUid() == value->fieldUid(); });
        if (same != proposed.end())
            *same = value;
        else
            proposed.push_back(value);
    }
    std::vector<FieldValuePtr> values;
    for (const FieldValuePtr& own : record.values()) {
        auto replacement = std::find_if(proposed.begin(), proposed.end(),
                                        [&](const FieldValuePtr& p) { return p && p->fieldUid() == own->fieldUid(); });
        if (replacement != proposed.end()) {
            values.push_back(*replacement);
            // Emptying the slot marks the proposal as used, so the loop after this one does not
            // append it again. It is also why the search tests p before reading its field.
            replacement->reset();
        } else {
            values.push_back(own);
        }
    }
    for (const FieldValuePtr& left : proposed)
        if (left)
            values.push_back(left);

    std::vector<RecordChat> chats = record.chats();
    QSet<QString> seen;
    for (const RecordChat& chat : chats)
        seen.insert(ai_record_change::chatKey(chat.roomId, chat.eventId));
    // The this-> is needed because the local vector hides the method of the same name. The
    // returned vector is a temporary that lives until the loop ends, so its elements can be moved
    // out.
    for (RecordChat& chat : this->chats()) {
        const QString key = ai_record_change::chatKey(chat.roomId, chat.eventId);
        if (seen.contains(key))
            continue;
        // Adding the key as each chat is taken also drops repeats within the change itself, not
        // just those the record already links.
        seen.insert(key);
        chats.push_back(std::move(chat));
    }

    // Starting from the record's own data carries over everything that is not set below.
    Record::Make make = record.data();
    make.values = std::move(values);
    make.chats = std::move(chats);
    make.pendingReview.reset();
    make.dirtyFields.reset();
    make.localRev = 0;
    return Record::make(std::move(make));
}

std::vector<AiRecordFieldChange> AiRecordChange::changesAgainst(const collection::Collection& collection,
                                                                const Record& record,
                                                                const collection::CollectionEnvironment& environment) const
{
    const std::map<QString, FieldValuePtr> current = ai_record_change::byField(record);
    const Json base = m_d.baseValues ? *m_d.baseValues : Json::object();
    const std::string created = utils::isoTimeText(m_d.createdAt);
    std::vector<AiRecordFieldChange> out;
    // Proposals are not merged here: two entries for one field give two rows, whereas applyTo lets
    // the later one win.
    for (const FieldValuePtr& value : valuesIn(collection)) {
        const std::string fieldUid = value->fieldUid().toStdString();
        AiRecordFieldChange row;
        row.field = value->field();
        row.proposed = value;
        const auto recorded = base.find(fieldUid);
        // The base holds only the bare value, while fromRemoteJson reads a whole stored entry, so
        // one is built around it with the change's creation time as its own. A base of null skips
        // this and leaves the row without a before value.
        if (recorded != base.end() && recorded->is_object()) {
            Json stored = Json::object();
            stored["entity"] = m_d.recordUid.toStdString();
            stored["field"] = fieldUid;
            stored["value"] = *recorded;
            stored["created_at"] = created;
            row.before = FieldValue::fromRemoteJson(stored, value->field());
        }
        // A base of null is compared too. If the field was empty at drafting and holds a value
        // now, the row is flagged and gets current but no before. A field that the base does not
        // record is never flagged.
        if (recorded != base.end()) {
            row.changedSinceDraft =
                !jsonDeepEquals(ai_record_change::currentJson(current, value->fieldUid(), environment), *recorded);
            if (row.changedSinceDraft) {
                const auto now = current.find(value->fieldUid());
                if (now != current.end())
                    row.current = now->second;
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

bool AiRecordChange::isStaleAgainst(const Record& record, const collection::CollectionEnvironment& environment) const
{
    // Without a recorded base there is nothing to compare, so the change counts as not stale.
    if (!m_d.baseValues || !m_d.baseValues->is_object())
        return false;
    const std::map<QString, FieldValuePtr> current = ai_record_change::byField(record);
    // Walks the base values rather than the proposals and needs no collection, so a field that has
    // left the schema still counts. baseUpdatedAt plays no part: a record saved again with equal
    // values is not stale.
    for (auto it = m_d.baseValues->begin(); it != m_d.baseValues->end(); ++it)
        if (!jsonDeepEquals(ai_record_change::currentJson(current, QString::fromStdString(it.key()), environment),
                            it.value()))
            return true;
    return false;
}

bool AiRecordChange::isUnreviewedBy(const std::optional<QString>& user) const
{
    const bool open = m_d.status == AiRecordChangeStatus::pending || m_d.status == AiRecordChangeStatus::failed;
    // user is tested first because two empty optionals compare equal; otherwise a change without a
    // creator would match a call without a user.
    return open && user && m_d.createdBy == user;
}

std::optional<AiRecordChange> AiRecordChange::without(const QString& fieldUid) const
{
    Json kept = Json::array();
    for (const Json& entry : ai_record_change::valueEntries(*m_d.record))
        if (ai_record_change::entryField(entry) != fieldUid)
            kept.push_back(entry);
    // An entry without a readable field is kept above and counts as a value left, so the result is
    // none only when the list is truly empty.
    if (kept.empty())
        return std::nullopt;
    return withEntries(std::move(kept));
}

AiRecordChange AiRecordChange::withValue(const FieldValue& value,
                                         const collection::CollectionEnvironment& environment) const
{
    Json entries = Json::array();
    for (const Json& entry : ai_record_change::valueEntries(*m_d.record)) {
        if (ai_record_change::entryField(entry) == value.fieldUid()) {
            // Copying the entry keeps its other keys and replaces just "value". A field that has
            // no entry is not added, so the list then stays as it was.
            Json copy = entry;
            copy["value"] = value.toRemoteJson(environment);
            entries.push_back(std::move(copy));
        } else {
            entries.push_back(entry);
        }
    }
    return withEntries(std::move(entries));
}

AiRecordChange AiRecordChange::withEntries(Json entries) const
{
    Make copy = m_d;
    QSet<QString> fields;
    // The fields must be collected before entries is moved into the record below.
    for (const Json& entry : entries)
        if (const auto field = ai_record_change::entryField(entry))
            fields.insert(*field);
    // A full copy, since the source and other changes may point to the same object; keys other
    // than the value list, such as the chats, come along unchanged.
    auto record = std::make_shared<Json>(*m_d.record);
    (*record)[ai_record_change::kValuesKey] = std::move(entries);
    copy.record = std::move(record);
    // Base values of removed entries must go too, or isStaleAgainst would still report a field the
    // change no longer touches. Entries for b alone turn base {a: 1, b: 2} into {b: 2}.
    if (m_d.baseValues && m_d.baseValues->is_object()) {
        auto base = std::make_shared<Json>(Json::object());
        for (auto it = m_d.baseValues->begin(); it != m_d.baseValues->end(); ++it)
            if (fields.contains(QString::fromStdString(it.key())))
                (*base)[it.key()] = it.value();
        copy.baseValues = std::move(base);
    }
    return AiRecordChange(std::move(copy));
}

void AiRecordChange::setCreated(const QString& user)
{
    // An empty text counts as no updater. The creator is not touched.
    if (!m_d.updatedBy || m_d.updatedBy->isEmpty())
        m_d.updatedBy = user;
}

void AiRecordChange::setUpdated(const std::optional<QString>& user, utils::Instant now)
{
    // The id and the update time take part in equality and hash, so after this call the change no
    // longer equals its earlier copies and must not be looked up under its old hash.
    m_d.id.reset();
    m_d.updatedAt = now;
    if (user)
        m_d.updatedBy = user;
}

bool AiRecordChange::operator==(const AiRecordChange& other) const
{
    // Compares identity and version, not content: two changes that differ only in error, record or
    // reviewer are equal as long as these four match.
    return m_d.uid == other.m_d.uid && m_d.id == other.m_d.id && m_d.status == other.m_d.status
           && m_d.updatedAt == other.m_d.updatedAt;
}

std::size_t AiRecordChange::hash() const
{
    // Uses the same four members as operator==, so equal changes hash alike. An absent id or time
    // counts as -1, which at worst causes a collision.
    return qHashMulti(0, m_d.uid, static_cast<qint64>(m_d.id.value_or(-1)), static_cast<int>(m_d.status),
                      static_cast<qint64>(m_d.updatedAt ? m_d.updatedAt->time_since_epoch().count() : -1));
}

QString AiRecordChange::toString() const
{
    return QStringLiteral("AiRecordChange(uid: ") + m_d.uid + QStringLiteral(", record: ") + m_d.recordUid
           + QStringLiteral(", status: ") + statusName(m_d.status) + QLatin1Char(')');
}

} // namespace pellum::extraction
