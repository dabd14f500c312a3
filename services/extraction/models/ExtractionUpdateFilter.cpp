/*
 * Compares a drafted record with the stored one, field by field, and keeps only the values that
 * may be written. The diff leans on two tests, whether a value is empty and whether two values are
 * equal; both look at contacts and files directly and at most other kinds through their
 * model-facing JSON. That JSON depends on the collection environment, so one environment is held
 * for the filter's lifetime and passed to both tests. Accepted values are paired with the record's
 * previous ones, while differing person fields are only reported.
 */
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/ExtractionRefillTarget.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::extraction {

namespace update_filter {

using collection::FieldValue;
using collection::Json;

// A string is taken without its JSON quotes, so the text "5" and the number 5 come out alike and
// compare as equal.
QString textForm(const Json& json)
{
    return json.is_string() ? QString::fromStdString(json.get<std::string>()) : QString::fromStdString(json.dump());
}

QStringList paths(const collection::FileValue& value)
{
    QStringList out;
    for (const files::RemoteFile& file : value.files())
        out << file.path;
    return out;
}

} // namespace update_filter

namespace uf = update_filter;

// The diff uses this to send a field down the report-only branch, so a type added here is no
// longer written by it.
bool ExtractionUpdateFilter::isUpdatable(collection::FieldType type)
{
    return type != collection::FieldType::person && type != collection::FieldType::multiPerson;
}

ExtractionUpdateFilter::ExtractionUpdateFilter(std::shared_ptr<const collection::CollectionEnvironment> environment)
    : m_environment(std::move(environment))
{
    // Tests the member, since the parameter has already been moved from. The diff and the accessor
    // dereference the pointer without a check and rely on this.
    if (!m_environment)
        throw ArgumentError("ExtractionUpdateFilter needs the collection environment");
}

bool ExtractionUpdateFilter::isEmptyValue(const collection::FieldValue& value,
                                          const collection::CollectionEnvironment& environment)
{
    // Contacts and files are judged by their own content and return before the model-facing form
    // is built.
    if (const auto* contact = dynamic_cast<const collection::ContactValue*>(&value))
        return contact->text().trimmed().isEmpty();
    if (const auto* contacts = dynamic_cast<const collection::MultiContactValue*>(&value))
        return contacts->uids().empty();
    if (const auto* file = dynamic_cast<const collection::FileValue*>(&value))
        return file->files().empty();
    const collection::Json form = value.toLlmValue(environment);
    if (form.is_string())
        return QString::fromStdString(form.get<std::string>()).trimmed().isEmpty();
    if (form.is_array() || form.is_object())
        return form.empty();
    // Numbers, booleans and a null form end here and count as filled, so a drafted 0 or false can
    // still replace a stored value.
    return false;
}

bool ExtractionUpdateFilter::sameValue(const collection::FieldValue& stored, const collection::FieldValue& drafted,
                                       const collection::CollectionEnvironment& environment)
{
    const auto* storedContact = dynamic_cast<const collection::ContactValue*>(&stored);
    const auto* draftedContact = dynamic_cast<const collection::ContactValue*>(&drafted);
    // Each special comparison needs both sides to be of the same kind; a mixed pair falls through
    // to the model-facing forms below.
    if (storedContact && draftedContact)
        return storedContact->text() == draftedContact->text();
    const auto* storedContacts = dynamic_cast<const collection::MultiContactValue*>(&stored);
    const auto* draftedContacts = dynamic_cast<const collection::MultiContactValue*>(&drafted);
    if (storedContacts && draftedContacts) {
        const QSet<QString> own(storedContacts->uids().begin(), storedContacts->uids().end());
        const QSet<QString> proposed(draftedContacts->uids().begin(), draftedContacts->uids().end());
        // Equal sizes plus containment make the sets equal. Order and repeats do not matter: a, a,
        // b matches b, a.
        return own.size() == proposed.size() && own.contains(proposed);
    }
    const auto* storedPlace = dynamic_cast<const collection::LocationValue*>(&stored);
    const auto* draftedPlace = dynamic_cast<const collection::LocationValue*>(&drafted);
    if (storedPlace && draftedPlace)
        return storedPlace->latitude() == draftedPlace->latitude() && storedPlace->longitude() == draftedPlace->longitude();
    const auto* storedFiles = dynamic_cast<const collection::FileValue*>(&stored);
    const auto* draftedFiles = dynamic_cast<const collection::FileValue*>(&drafted);
    // The path lists are compared in order, so the same files in another order count as a change.
    if (storedFiles && draftedFiles)
        return uf::paths(*storedFiles) == uf::paths(*draftedFiles);
    const collection::Json a = stored.toLlmValue(environment);
    const collection::Json b = drafted.toLlmValue(environment);
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        // Sorting the text forms ignores order but still counts repeats: a, b matches b, a, while
        // a, a, b does not match a, b, b.
        QStringList left;
        QStringList right;
        for (const collection::Json& item : a)
            left << uf::textForm(item);
        for (const collection::Json& item : b)
            right << uf::textForm(item);
        left.sort();
        right.sort();
        return left == right;
    }
    return uf::textForm(a) == uf::textForm(b);
}

// The checks run in a fixed order: person kind, empty, unchanged, then the refill's permission. A
// value that passes them all goes into the diff together with its base entry.
ExtractionUpdateDiff ExtractionUpdateFilter::diff(const collection::Record& drafted, const ExtractionRefillTarget* refill,
                                                  const collection::Record& existing) const
{
    // Indexed by field uid for lookup per drafted value; should a field occur twice, the last
    // value wins.
    QHash<QString, collection::FieldValuePtr> stored;
    for (const collection::FieldValuePtr& value : existing.values())
        stored.insert(value->fieldUid(), value);
    ExtractionUpdateDiff out;
    auto base = std::make_shared<collection::Json>(collection::Json::object());
    for (const collection::FieldValuePtr& value : drafted.values()) {
        // Null when the record holds no value for the field, which the steps below treat as a case
        // of its own.
        const collection::FieldValuePtr own = stored.value(value->fieldUid());
        if (!isUpdatable(value->field()->type())) {
            // With nothing stored, only a filled drafted value differs. With a stored value, an
            // empty drafted one differs as well, so a person field the draft leaves blank can be
            // reported.
            const bool differs = own ? !sameValue(*own, *value, *m_environment) : !isEmptyValue(*value, *m_environment);
            if (differs)
                out.personFields.push_back(value->field());
            continue;
        }
        // An empty drafted value never clears a stored one; it is simply left out of the diff.
        if (isEmptyValue(*value, *m_environment))
            continue;
        if (own && sameValue(*own, *value, *m_environment))
            continue;
        // The stored value is handed over even when it is null, so the target can decide on fields
        // the record does not have yet.
        if (refill && !refill->allows(value->fieldUid(), own, *m_environment))
            continue;
        // The value and its base entry are added together, so the base object has a key for each
        // field that would change. A JSON null there means the record held nothing.
        out.values.push_back(value);
        (*base)[value->fieldUid().toStdString()] = own ? own->toRemoteJson(*m_environment) : collection::Json(nullptr);
    }
    out.baseValues = base->empty() ? nullptr : std::move(base);
    // Taken from the same record as the base values, so the time and the values describe one
    // state.
    out.baseUpdatedAt = existing.data().updatedAt;
    return out;
}

} // namespace pellum::extraction
