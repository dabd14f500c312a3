/*
 * Builds records from defaults or backend rows, turns them into push payloads and decodes the
 * backend's push and review replies. Records start in make or fromJson, and both leave uid and
 * organisationId set, which later code dereferences without a check. What a push carries hinges on
 * seqNo, set once the backend holds the record, and dirtyFields, the tracked changes; sends
 * combines the two for toPushJson and pushValues. setUpdated carries seqNo over from the stored
 * record, so an edited copy that lacks it must pass through there before a push, or it goes out
 * whole.
 */
#include "services/collection/models/Record.h"

#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QHash>
#include <QtCore/QHashFunctions>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <algorithm>
#include <array>
#include <limits>

namespace pellum::collection {

namespace {

// The match is exact and case-sensitive, so "Inserted" is refused like an unknown name. Throwing
// keeps an outcome this build does not know from passing as the default in the result struct.
template<typename Outcome, std::size_t N>
Outcome outcomeFrom(const Json& json, const std::array<std::pair<const char*, Outcome>, N>& names)
{
    const QString name = jsonread::text(json, "outcome");
    for (const auto& [text, outcome] : names) {
        if (name == QLatin1String(text))
            return outcome;
    }
    throw FormatError("unknown outcome \"" + name.toStdString() + "\"");
}

// Read in both directions: outcomeFrom goes from the reply's text to the enum, outcomeText goes
// back. An enumerator added without a row here is refused when a reply names it.
constexpr std::array<std::pair<const char*, RecordPushOutcome>, 4> kPushOutcomes{{
    {"inserted", RecordPushOutcome::inserted},
    {"updated", RecordPushOutcome::updated},
    {"deleted", RecordPushOutcome::deleted},
    {"gone", RecordPushOutcome::gone},
}};

constexpr std::array<std::pair<const char*, RecordReviewOutcome>, 5> kReviewOutcomes{{
    {"accepted", RecordReviewOutcome::accepted},
    {"already", RecordReviewOutcome::already},
    {"deleted", RecordReviewOutcome::deleted},
    {"absent", RecordReviewOutcome::absent},
    {"reviewed", RecordReviewOutcome::reviewed},
}};

template<typename Outcome, std::size_t N>
QString outcomeText(const char* type, Outcome outcome, const std::array<std::pair<const char*, Outcome>, N>& names)
{
    for (const auto& [text, value] : names) {
        if (value == outcome)
            return QLatin1String(type) + QLatin1Char('.') + QLatin1String(text);
    }
    // Reached only by a value that has no row in the table; the text is then the type alone, with
    // no dot.
    return QLatin1String(type);
}

// The row is copied, so the result stays valid after the parsed reply is gone.
std::shared_ptr<const Json> optionalRow(const Json& json)
{
    const Json* row = jsonread::optionalObject(json, "record");
    return row ? std::make_shared<const Json>(*row) : nullptr;
}

Json timeOrNull(const std::optional<utils::Instant>& time)
{
    // Both branches are spelled as Json because the conditional needs one common type.
    return time ? Json(utils::isoTimeText(*time)) : Json(nullptr);
}

// Stands for a time in hash(). Unset maps to the smallest qint64 rather than 0, because 0 is a
// real instant, the clock's epoch.
qint64 micros(const std::optional<utils::Instant>& time)
{
    return time ? static_cast<qint64>(time->time_since_epoch().count()) : std::numeric_limits<qint64>::min();
}

} // namespace

// The argument is taken by value, so the defaults go into a local copy that is then moved into the
// record. They must be settled here because the constructor checks nothing.
Record Record::make(Make make)
{
    if (!make.uid)
        make.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!make.organisationId)
        throw ArgumentError("A record needs the workspace it belongs to");
    if (!make.createdAt)
        make.createdAt = utils::nowInstant();
    return Record(std::move(make));
}

// pendingReview, dirtyFields and localRev are local state and are not read from the row. With
// dirtyFields unset, sends() passes every key until setDirtyFields supplies a set.
Record Record::fromJson(const Json& json, const FieldLookup& lookup)
{
    jsonread::object(json, "A record");
    Make m;
    if (const Json* rows = jsonread::optionalArray(json, "collection_record_field_values")) {
        for (const Json& row : *rows) {
            jsonread::object(row, "A value row");
            const QString fieldUid = jsonread::text(row, "field");
            SchemaFieldPtr field;
            // The reason logged when the lookup returns null; a lookup that throws replaces it
            // with its own text. Both cases end in the skip below.
            std::string missing = "Field not found: " + fieldUid.toStdString();
            try {
                field = lookup(fieldUid);
            } catch (const std::exception& e) {
                missing = e.what();
            }
            if (!field) {
                // A field deleted since, or one of a kind this build skips: the rest of
                // the record is still good.
                qCWarning(lcCollection).noquote() << logging::text("Record " + jsonread::optionalText(json, "uid").value_or(QString()).toStdString()
                                                                   + ": skipping a value - " + missing);
                continue;
            }
            // This sits outside the try, so an exception from reading a known field's value leaves
            // fromJson and the record is lost, while an unknown field costs only its own row.
            m.values.push_back(FieldValue::fromRemoteJson(row, field));
        }
    }
    if (const Json* chats = jsonread::optionalArray(json, "chats")) {
        for (const Json& chat : *chats)
            m.chats.push_back(RecordChat::fromJson(chat));
    }
    m.id = jsonread::optionalInteger(json, "id");
    m.seqNo = jsonread::optionalInteger(json, "seq_no");
    m.uid = jsonread::text(json, "uid");
    m.reference = jsonread::optionalText(json, "reference");
    m.organisationId = jsonread::text(json, "organisation");
    m.collection = jsonread::text(json, "collection");
    m.createdAt = jsonread::time(json, "created_at");
    m.updatedAt = jsonread::optionalTime(json, "updated_at");
    m.createdByUid = jsonread::optionalText(json, "created_by");
    m.updatedByUid = jsonread::optionalText(json, "updated_by");
    m.deletedOn = jsonread::optionalTime(json, "deleted_on");
    // A row without the flag counts as reviewed, the same default as in Make.
    m.reviewed = jsonread::optionalBool(json, "reviewed").value_or(true);
    m.run = jsonread::optionalText(json, "run");
    m.conversation = jsonread::optionalText(json, "conversation");
    return Record(std::move(m));
}

// An unset dirty set and an empty one are opposites: unset means changes are not tracked, so
// everything goes; empty means nothing changed, so no part goes. With seqNo 7 and dirtyFields
// {"__chats"}, the chats pass and the reference does not. Without a seqNo the set is ignored,
// since the backend needs the full record.
bool Record::sends(const QString& key) const
{
    if (!m_d.seqNo || !m_d.dirtyFields)
        return true;
    return m_d.dirtyFields->contains(key);
}

// A part that the send rule holds back is absent from the object rather than null. The remaining
// keys do not depend on dirtyFields and go out even when the set is empty.
Json Record::toPushJson() const
{
    Json out = Json::object();
    out["uid"] = m_d.uid->toStdString();
    out["organisation"] = m_d.organisationId->toStdString();
    out["collection"] = m_d.collection.toStdString();
    out["deleted_on"] = timeOrNull(m_d.deletedOn);
    if (sends(QLatin1String(kReferenceKey)))
        out["reference"] = jsonread::optionalTextValue(m_d.reference);
    if (sends(QLatin1String(kChatsKey))) {
        Json chats = Json::array();
        for (const RecordChat& chat : m_d.chats)
            chats.push_back(chat.toJson());
        out["chats"] = std::move(chats);
    }
    out["reviewed"] = m_d.reviewed;
    out["run"] = jsonread::optionalTextValue(m_d.run);
    out["conversation"] = jsonread::optionalTextValue(m_d.conversation);
    return out;
}

// Example: seqNo 7, values for fields a and b, dirtyFields {b, d, c, "__chats"}. The first loop
// sends b and skips a; the second part adds null entries for c and then d, and "__chats" is passed
// over.
Json Record::pushValues(const CollectionEnvironment& environment) const
{
    Json out = Json::array();
    for (const FieldValuePtr& value : m_d.values) {
        if (!sends(value->fieldUid()))
            continue;
        Json entry = Json::object();
        entry["field"] = value->fieldUid().toStdString();
        entry["value"] = value->toRemoteJson(environment);
        out.push_back(std::move(entry));
    }
    // Without a seqNo or tracked changes the loop above has already sent every value, and there is
    // no dirty set to find cleared fields in.
    if (!m_d.seqNo || !m_d.dirtyFields)
        return out;
    QStringList cleared;
    for (const QString& key : *m_d.dirtyFields) {
        const bool present = std::any_of(m_d.values.begin(), m_d.values.end(),
                                         [&](const FieldValuePtr& value) { return value->fieldUid() == key; });
        // The two reserved keys share the set with field uids but travel in toPushJson, so a
        // missing value for them does not mean a cleared field.
        if (!present && key != QLatin1String(kReferenceKey) && key != QLatin1String(kChatsKey))
            cleared << key;
    }
    // QSet iterates in no fixed order; sorting gives the same payload for the same set.
    cleared.sort();
    for (const QString& uid : cleared) {
        Json entry = Json::object();
        entry["field"] = uid.toStdString();
        entry["value"] = nullptr;
        out.push_back(std::move(entry));
    }
    return out;
}

// An unset seqNo, run, conversation or creator in the stored record leaves this copy's own value
// alone, while the review state is always overwritten. updatedAt must be set before the value
// loop, which stamps with it. dirtyFields is not touched here; the caller sets it separately.
void Record::setUpdated(const Record& stored, const QString& editorUid)
{
    m_d.id.reset();
    if (stored.m_d.seqNo)
        m_d.seqNo = stored.m_d.seqNo;
    if (stored.m_d.run)
        m_d.run = stored.m_d.run;
    if (stored.m_d.conversation)
        m_d.conversation = stored.m_d.conversation;
    if (stored.m_d.createdByUid)
        m_d.createdByUid = stored.m_d.createdByUid;
    m_d.reviewed = stored.m_d.reviewed;
    m_d.updatedAt = utils::nowInstant();
    m_d.updatedByUid = editorUid;

    QHash<QString, FieldValuePtr> before;
    for (const FieldValuePtr& value : stored.m_d.values)
        before.insert(value->fieldUid(), value);
    // Only a value that differs from the stored one for the same field is stamped. If the stored
    // value is 5 and the edited one 7, the pointer is replaced by a stamped copy; if both are 5,
    // or the stored record had no value for the field, the value keeps the time it came with.
    for (FieldValuePtr& value : m_d.values) {
        const auto it = before.constFind(value->fieldUid());
        // A copy takes the stamp: the old value object may be shared with other records.
        if (it != before.constEnd() && !(**it == *value))
            value = value->withUpdatedAt(m_d.updatedAt);
    }
}

Collection Record::collection(const CollectionEnvironment& environment) const
{
    for (Collection& c : environment.collections()) {
        if (c.uid() == m_d.collection)
            return std::move(c);
    }
    throw StateError("Collection with uid " + m_d.collection.toStdString() + " not found.");
}

// An unset uid gives nullopt without asking the environment.
std::optional<user::OrganisationUser> Record::createdBy(const CollectionEnvironment& environment) const
{
    return m_d.createdByUid ? environment.memberByUid(*m_d.createdByUid) : std::nullopt;
}

std::optional<user::OrganisationUser> Record::updatedBy(const CollectionEnvironment& environment) const
{
    return m_d.updatedByUid ? environment.memberByUid(*m_d.updatedByUid) : std::nullopt;
}

// The first creator stays: a second call, or one on a record that already names its creator,
// changes nothing.
void Record::setCreated(const QString& creatorUid)
{
    if (!m_d.createdByUid)
        m_d.createdByUid = creatorUid;
}

// The dirty set is made empty, not unset, because unset would make sends() pass everything. For a
// record with a seqNo, toPushJson then leaves out reference and chats, and pushValues returns an
// empty array. A record that was already deleted keeps its first deletion time.
Record Record::asDeleted() const
{
    Record copy = *this;
    if (m_d.id)
        copy.m_d.dirtyFields = QSet<QString>();
    copy.m_d.id.reset();
    if (!copy.m_d.deletedOn)
        copy.m_d.deletedOn = utils::nowInstant();
    return copy;
}

// Order counts for values and chats: the same entries in another order make the records unequal.
// The four-iterator std::equal also compares lengths, so two values against three is false with no
// read past the end. A new member of Make has to be added here and in hash() by hand.
bool Record::operator==(const Record& o) const
{
    const Make& a = m_d;
    const Make& b = o.m_d;
    return a.id == b.id && a.seqNo == b.seqNo && a.uid == b.uid && a.reference == b.reference
           && a.organisationId == b.organisationId && a.collection == b.collection && a.createdAt == b.createdAt
           && a.updatedAt == b.updatedAt && a.createdByUid == b.createdByUid && a.updatedByUid == b.updatedByUid
           && a.deletedOn == b.deletedOn
           && std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), sameValues)
           && a.chats == b.chats && a.reviewed == b.reviewed && a.run == b.run && a.conversation == b.conversation
           && a.pendingReview == b.pendingReview && a.dirtyFields == b.dirtyFields;
}

std::size_t Record::hash() const
{
    std::size_t values = 0;
    for (const FieldValuePtr& value : m_d.values)
        values = qHashMulti(values, value->hash());
    std::size_t chats = 0;
    for (const RecordChat& chat : m_d.chats)
        chats = qHash(chat, chats);
    std::size_t dirty = m_d.dirtyFields ? qHash(*m_d.dirtyFields) : 1;
    return qHashMulti(0, m_d.id.value_or(-1), m_d.seqNo.value_or(-1), *m_d.uid, m_d.reference.value_or(QString()),
                      *m_d.organisationId, m_d.collection, micros(m_d.createdAt), micros(m_d.updatedAt),
                      m_d.createdByUid.value_or(QString()), m_d.updatedByUid.value_or(QString()), micros(m_d.deletedOn),
                      values, chats, m_d.reviewed, m_d.run.value_or(QString()), m_d.conversation.value_or(QString()),
                      m_d.pendingReview ? int(*m_d.pendingReview) : -1, dirty);
}

QString Record::toString() const
{
    auto number = [](const std::optional<std::int64_t>& n) { return n ? QString::number(*n) : QStringLiteral("null"); };
    return QStringLiteral("Record(id: %1, seqNo: %2, uid: %3, collection: %4, orgUid: %5)")
        .arg(number(m_d.id), number(m_d.seqNo), *m_d.uid, m_d.collection, *m_d.organisationId);
}

QString toString(RecordPushOutcome outcome)
{
    return outcomeText("RecordPushOutcome", outcome, kPushOutcomes);
}

QString toString(RecordReviewOutcome outcome)
{
    return outcomeText("RecordReviewOutcome", outcome, kReviewOutcomes);
}

RecordPushResult RecordPushResult::fromJson(const Json& json)
{
    jsonread::object(json, "A push reply");
    // Called for its check alone: the uid must be text, but RecordPushResult has no member to keep
    // it in.
    jsonread::text(json, "uid");
    RecordPushResult result;
    result.outcome = outcomeFrom(json, kPushOutcomes);
    result.record = optionalRow(json);
    return result;
}

// Unlike a push result this one keeps the uid, which ties the element to its record within the
// reply.
RecordReviewResult RecordReviewResult::fromJson(const Json& json)
{
    jsonread::object(json, "A review reply");
    RecordReviewResult result;
    result.uid = jsonread::text(json, "uid");
    result.outcome = outcomeFrom(json, kReviewOutcomes);
    result.record = optionalRow(json);
    return result;
}

} // namespace pellum::collection
