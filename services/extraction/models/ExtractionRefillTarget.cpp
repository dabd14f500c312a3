/*
 * Describes which fields of existing records are to be filled in: fields that are blank, and
 * option fields that still hold options the schema has dropped. `forFields` works out the dropped
 * options and `within` narrows the target to fields that can be updated. The target then picks the
 * records that need work, decides which field changes are allowed and words the instructions for
 * the model. `needs` and `allows` share the same tests for blank and stale, so record selection
 * and permission must change together.
 */
#include "services/extraction/models/ExtractionRefillTarget.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::extraction {

namespace refill_target {

// Null means the record has no value for the field, which `needs` treats as blank and `holdsStale`
// as not stale.
collection::FieldValuePtr valueOf(const collection::Record& record, const QString& fieldUid)
{
    for (const collection::FieldValuePtr& value : record.values())
        if (value->fieldUid() == fieldUid)
            return value;
    return nullptr;
}

collection::SchemaFieldPtr fieldOf(const collection::Collection& collection, const QString& uid)
{
    for (const collection::SchemaFieldPtr& field : collection.fields())
        if (field->uid() == uid)
            return field;
    return nullptr;
}

// Refuses a field that has left the schema as well as one whose type is not updatable.
bool fillable(const collection::Collection& collection, const QString& uid)
{
    const collection::SchemaFieldPtr field = fieldOf(collection, uid);
    return field && ExtractionUpdateFilter::isUpdatable(field->type());
}

// Falls back to the uid, so a field that is gone from the collection still yields some text.
QString nameOf(const collection::Collection& collection, const QString& uid)
{
    const collection::SchemaFieldPtr field = fieldOf(collection, uid);
    return field ? field->name() : uid;
}

QString quoted(const QSet<QString>& values)
{
    // A `QSet` has no dependable order; sorting gives the same set the same text each time.
    QStringList sorted(values.begin(), values.end());
    sorted.sort();
    for (QString& value : sorted)
        value = QLatin1Char('"') + value + QLatin1Char('"');
    return sorted.join(QStringLiteral(", "));
}

} // namespace refill_target

ExtractionRefillTarget::ExtractionRefillTarget(QString collection, QStringList fields, StaleOptions staleOptions)
    : m_collection(std::move(collection)), m_fields(std::move(fields)), m_staleOptions(std::move(staleOptions))
{
}

// Blank fields come first, then fields known only for stale options. A uid in both groups, or
// repeated in `m_fields`, appears once.
QStringList ExtractionRefillTarget::fieldUids() const
{
    QStringList out;
    for (const QString& uid : m_fields)
        if (!out.contains(uid))
            out << uid;
    for (const auto& [uid, stale] : m_staleOptions)
        if (!out.contains(uid))
            out << uid;
    return out;
}

collection::Json ExtractionRefillTarget::toJson() const
{
    collection::Json fields = collection::Json::array();
    for (const QString& uid : m_fields)
        fields.push_back(uid.toStdString());
    collection::Json stale = collection::Json::object();
    for (const auto& [uid, values] : m_staleOptions) {
        QStringList sorted(values.begin(), values.end());
        sorted.sort();
        collection::Json list = collection::Json::array();
        for (const QString& value : sorted)
            list.push_back(value.toStdString());
        stale[uid.toStdString()] = std::move(list);
    }
    return collection::Json{{"collection", m_collection.toStdString()}, {"fields", std::move(fields)},
                            {"stale_options", std::move(stale)}};
}

// One blank field or one stale option is enough. For fields {a, b} with a filled and b without a
// value, the first loop returns true at b and the stale options are not looked at.
bool ExtractionRefillTarget::needs(const collection::Record& record,
                                   const collection::CollectionEnvironment& environment) const
{
    for (const QString& uid : m_fields) {
        const collection::FieldValuePtr value = refill_target::valueOf(record, uid);
        if (!value || ExtractionUpdateFilter::isEmptyValue(*value, environment))
            return true;
    }
    for (const auto& [uid, stale] : m_staleOptions)
        if (holdsStale(refill_target::valueOf(record, uid), stale))
            return true;
    return false;
}

bool ExtractionRefillTarget::allows(const QString& fieldUid, const collection::FieldValuePtr& stored,
                                    const collection::CollectionEnvironment& environment) const
{
    if (!fieldUids().contains(fieldUid))
        return false;
    // Being blank opens only fields listed in `m_fields`. A field listed just for stale options
    // may be changed while it holds one of them, but not filled when empty.
    if (m_fields.contains(fieldUid) && (!stored || ExtractionUpdateFilter::isEmptyValue(*stored, environment)))
        return true;
    const auto stale = m_staleOptions.find(fieldUid);
    return stale != m_staleOptions.end() && holdsStale(stored, stale->second);
}

bool ExtractionRefillTarget::holdsStale(const collection::FieldValuePtr& value, const QSet<QString>& stale)
{
    if (!value)
        return false;
    // Select and status values hold a single option, read through their common string base; the
    // casts before it make the `static_cast` valid. A multi-select counts as stale as soon as one
    // of its options is, and other kinds of value never do.
    if (dynamic_cast<const collection::SelectFieldValue*>(value.get())
        || dynamic_cast<const collection::StatusValue*>(value.get()))
        return stale.contains(static_cast<const collection::StringFieldValue&>(*value).text());
    if (const auto* many = dynamic_cast<const collection::MultiSelectFieldValue*>(value.get()))
        return std::any_of(many->uids().begin(), many->uids().end(),
                           [&stale](const QString& option) { return stale.contains(option); });
    return false;
}

// The parameters are taken by value because a coroutine keeps its own copies across each
// `co_await`; a reference could outlive what it refers to while `held` is being read.
Future<ExtractionRefillTarget> ExtractionRefillTarget::forFields(collection::Collection collection, QStringList blank,
                                                                 QStringList optionsChanged, HeldOptionValues held)
{
    StaleOptions stale;
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        // Blank option fields are checked for dropped options too, not just those whose options
        // changed.
        if (!blank.contains(field->uid()) && !optionsChanged.contains(field->uid()))
            continue;
        const auto* options = dynamic_cast<const collection::OptionsSchemaField*>(field.get());
        if (!options)
            continue;
        QSet<QString> present;
        for (const collection::FieldSelectOption& option : options->options())
            present.insert(option.uid);
        Future<QSet<QString>> reading = held(collection.uid(), field->uid());
        QSet<QString> values = co_await reading;
        // What records hold minus what the schema offers: held {a, b, c} with options {a, c}
        // leaves {b} as stale.
        values.subtract(present);
        if (!values.isEmpty())
            stale[field->uid()] = std::move(values);
    }
    // The filter comes last, so both `blank` and the stale options lose the fields that cannot be
    // updated.
    co_return ExtractionRefillTarget(collection.uid(), std::move(blank), std::move(stale)).within(collection);
}

// Returns a narrowed copy and leaves this target as it is. Entries with an empty set of stale
// values are dropped too, since no record could match them.
ExtractionRefillTarget ExtractionRefillTarget::within(const collection::Collection& collection) const
{
    QStringList fields;
    for (const QString& uid : m_fields)
        if (refill_target::fillable(collection, uid))
            fields << uid;
    StaleOptions stale;
    for (const auto& [uid, values] : m_staleOptions)
        if (!values.isEmpty() && refill_target::fillable(collection, uid))
            stale[uid] = values;
    return ExtractionRefillTarget(m_collection, std::move(fields), std::move(stale));
}

QHash<QString, QStringList> ExtractionRefillTarget::staleOptionLists() const
{
    QHash<QString, QStringList> out;
    for (const auto& [uid, values] : m_staleOptions) {
        QStringList sorted(values.begin(), values.end());
        sorted.sort();
        out.insert(uid, sorted);
    }
    return out;
}

// Reads this target again after the `co_await`, and a coroutine does not copy `*this`, so the
// target must live until the future completes. The shared pointer keeps the environment alive for
// the same time.
Future<std::vector<collection::Record>> ExtractionRefillTarget::needingRecords(
    NeedingRefill candidates, std::shared_ptr<const collection::CollectionEnvironment> environment) const
{
    std::vector<collection::Record> needed;
    // With nothing to fill, the candidate query is not run at all.
    if (isEmpty())
        co_return needed;
    // The query's candidates, narrowed by the target's own test.
    Future<std::vector<collection::Record>> reading =
        candidates(QSet<QString>(m_fields.begin(), m_fields.end()), m_collection, staleOptionLists());
    for (collection::Record& record : co_await reading)
        if (needs(record, *environment))
            needed.push_back(std::move(record));
    co_return needed;
}

// Counts by loading the records through `needingRecords`, so the number agrees with what that call
// selects, at the cost of a full read.
Future<int> ExtractionRefillTarget::pending(NeedingRefill candidates,
                                            std::shared_ptr<const collection::CollectionEnvironment> environment) const
{
    Future<std::vector<collection::Record>> reading = needingRecords(std::move(candidates), std::move(environment));
    const std::vector<collection::Record> needed = co_await reading;
    co_return static_cast<int>(needed.size());
}

// The opening line and the two closing ones are written for each target; the lines between depend
// on whether there are blank fields and stale options.
QString ExtractionRefillTarget::instructions(const collection::Collection& collection) const
{
    QStringList lines;
    lines << QStringLiteral("This run only fills in records of ") + collection.name()
                 + QStringLiteral(" that already exist. Every record you may change is listed with the messages it "
                                  "came from: never create a record, and neither update nor flag anything else in "
                                  "these messages.");
    if (!m_fields.isEmpty()) {
        QStringList names;
        for (const QString& uid : m_fields)
            names << refill_target::nameOf(collection, uid);
        lines << QStringLiteral("Set ") + names.join(QStringLiteral(", "))
                     + QStringLiteral(" on a listed record where it is empty and the messages plainly give it.");
    }
    for (const auto& [uid, values] : m_staleOptions) {
        // The quoted values are option uids, as `forFields` collects them. For a field named Stage
        // with stale {b, a} the line starts: Stage no longer has the options "a", "b".
        lines << refill_target::nameOf(collection, uid) + QStringLiteral(" no longer has the option")
                     + (values.size() > 1 ? QStringLiteral("s") : QString()) + QLatin1Char(' ')
                     + refill_target::quoted(values)
                     + QStringLiteral(": on a listed record holding one, set the current option the messages mean.");
    }
    lines << QStringLiteral("The `For every new record` line does not apply, since these records are not new: set a "
                            "value only where their messages give it.");
    lines << QStringLiteral("Leave a record alone when the messages do not say; change nothing else on it.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace pellum::extraction
