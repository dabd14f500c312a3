/*
 * Edits one filter of one field, holding the choices as plain inputs: texts, uids, days and
 * coordinates. initFromFilter() fills them from a filter, and buildFilter() makes a filter from
 * them by field type and condition. The choosing and setting methods change an input, emit
 * changed() and call updateFilter(), which writes to the scope at once for an existing filter or a
 * compact page and otherwise just reports a draft. applyFilter() stores the built filter and
 * leaves the page. Writes to the scope are detached tasks that nothing here waits for.
 */
#include "features/collection/filters/FilterConfigPageState.h"

#include "core/async/Async.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pellum::collection {

namespace filter_config_local {

utils::Instant instantOf(const QDateTime& local)
{
    return utils::Instant(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::milliseconds(local.toMSecsSinceEpoch())));
}

// The day is that of the local time zone: 23:30 UTC is already the next day one hour further east.
QDate localDay(utils::Instant instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

QString dayText(const std::optional<QDate>& day)
{
    return day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

bool isDateTimeField(const SchemaField& field)
{
    const auto* date = dynamic_cast<const DateSchemaField*>(&field);
    return date && date->dateType() == DateType::datetime;
}

} // namespace filter_config_local

FilterConfigPageState::FilterConfigPageState(CollectionScopeState* scope, FilterPorts ports,
                                             FilterConfigPageParams params, QObject* parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_params(std::move(params))
{
    // With the key as fallback, the label methods can call the text port without testing it.
    if (!m_ports.text)
        m_ports.text = [](const QString& key) { return key; };
    if (m_params.filter && m_scope) {
        const QString entity = m_params.filter->entity();
        // Matched by entity, not by pointer, so a copy of an active filter is edited in place. A
        // filter the scope does not hold is treated as new.
        m_isExisting = std::any_of(m_scope->filters().begin(), m_scope->filters().end(),
                                   [&entity](const FieldValuePtr& f) { return f->entity() == entity; });
    }
    // A given filter wins over a given field; with neither, the page starts on the first field
    // that has no filter yet.
    if (m_params.filter) {
        m_field = m_params.filter->field();
        initFromFilter(*m_params.filter);
    } else if (m_params.field) {
        m_field = m_params.field;
        const auto first = conditions();
        if (!first.empty())
            m_condition = first.front();
    } else if (m_scope) {
        const auto fields = availableFields(*m_scope, m_ports);
        if (!fields.empty()) {
            m_field = fields.front();
            m_condition = conditions().front();
        }
    }
    // Comes after the inputs are filled, because the search starts from the current coordinates.
    makePlaceSearch();
}

FilterConfigPageState::~FilterConfigPageState()
{
    // The search calls back into setPlace(), so it is ended while this object is still whole. The
    // parent's clean-up of children comes after these members are gone.
    if (m_place)
        m_place->dispose();
}

std::vector<SchemaFieldPtr> FilterConfigPageState::availableFields(const CollectionScopeState& scope,
                                                                   const FilterPorts& ports)
{
    if (!scope.hasCollection())
        return {};
    // Fields are left out by uid, which also covers the fields made below that are not in the
    // collection's own list.
    QSet<QString> filtered;
    for (const FieldValuePtr& filter : scope.filters())
        filtered.insert(filter->fieldUid());
    const Collection& collection = scope.collection();
    std::vector<SchemaFieldPtr> candidates;
    for (const SchemaFieldPtr& field : collection.fields())
        if (SchemaFieldUiExtension::isFilterable(*field))
            candidates.push_back(field);
    // The two record times and the unreviewed field are not schema fields of the collection, so
    // they are added here, after its own filterable fields.
    candidates.push_back(DateSchemaField::recordTime(collection, false, *ports.environment));
    candidates.push_back(DateSchemaField::recordTime(collection, true, *ports.environment));
    // This method is static and can get ports without the constructor's fallback, so a missing
    // text port is handled here too.
    const QString unreviewed = ports.text ? ports.text(QStringLiteral("collections.review.unreviewed"))
                                          : QStringLiteral("collections.review.unreviewed");
    candidates.push_back(UnreviewedFilter::field(collection, unreviewed));
    std::vector<SchemaFieldPtr> out;
    for (SchemaFieldPtr& field : candidates)
        if (!filtered.contains(field->uid()))
            out.push_back(std::move(field));
    return out;
}

QDateTime FilterConfigPageState::endOfPickedDay(const SchemaField& field, QDate day)
{
    // A date-time field counts the picked day up to its last millisecond. For a plain date field
    // the end is the start of that day: 5 March gives 5 March 00:00.
    if (filter_config_local::isDateTimeField(field))
        return QDateTime(day, QTime(23, 59, 59, 999));
    return day.startOfDay();
}

QString FilterConfigPageState::numberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers get a decimal part: 5 becomes "5.0", while 2.5 and "1e+20" stay as they are.
    // Infinity and NaN get no suffix.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<FieldType> FilterConfigPageState::kind() const
{
    if (!m_field)
        return std::nullopt;
    return m_field->type();
}

QString FilterConfigPageState::fieldName() const
{
    return m_field ? m_field->name() : QString();
}

QString FilterConfigPageState::fieldIcon() const
{
    return m_field ? SchemaFieldUiExtension::uiIcon(*m_field) : QString();
}

bool FilterConfigPageState::fieldIsUnreviewed() const
{
    return m_field && UnreviewedFilter::matches(*m_field);
}

std::vector<FilterCondition> FilterConfigPageState::conditions() const
{
    return m_field ? SchemaFieldUiExtension::filterConditions(*m_field) : std::vector<FilterCondition>{};
}

std::optional<FilterCondition> FilterConfigPageState::condition() const
{
    // The fallback to the first condition is not stored, so m_condition may be empty while a
    // condition is shown. Code that needs the effective condition calls this method.
    if (m_condition)
        return m_condition;
    const auto all = conditions();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

QString FilterConfigPageState::conditionLabel() const
{
    const auto chosen = condition();
    return chosen ? m_ports.text(labelKey(*chosen)) : QString();
}

bool FilterConfigPageState::showsValue() const
{
    return m_field && m_field->type() != FieldType::boolean;
}

bool FilterConfigPageState::multiInput() const
{
    if (!m_field)
        return false;
    // Number and price fields use `between`, date fields `isBetween`; each type tests its own. The
    // fallback `is_` serves a field without conditions.
    const FilterCondition c = condition().value_or(FilterCondition::is_);
    switch (m_field->type()) {
    case FieldType::location: return true;
    case FieldType::number:
    case FieldType::price: return c == FilterCondition::between;
    case FieldType::date: return c == FilterCondition::isBetween;
    default: return false;
    }
}

// Tells which store holds the choice: m_selectedValues when true, m_selectedValue when false. The
// selector methods and chooseOption() follow it, and buildFilter() must read the same store for
// the same condition.
bool FilterConfigPageState::severalValues() const
{
    if (!m_field)
        return false;
    switch (m_field->type()) {
    case FieldType::multiSelect:
    case FieldType::multiPerson:
    case FieldType::multiContact: return true;
    case FieldType::select:
    case FieldType::status:
    case FieldType::person:
    case FieldType::contact: return condition() == FilterCondition::hasAny;
    default: return false;
    }
}

std::vector<FilterConfigPageState::Option> FilterConfigPageState::optionList() const
{
    std::vector<Option> out;
    if (!m_field)
        return out;
    switch (m_field->type()) {
    case FieldType::select:
    case FieldType::status:
    case FieldType::multiSelect:
        if (const auto* options = dynamic_cast<const OptionsSchemaField*>(m_field.get()))
            for (const FieldSelectOption& option : options->options())
                out.push_back({option.uid, option.label});
        break;
    case FieldType::person:
    case FieldType::multiPerson: {
        std::vector<user::OrganisationUser> members;
        // The members port comes first; without it the list is read from the environment through
        // the field's own class.
        if (m_ports.members)
            members = m_ports.members();
        else if (const auto* person = dynamic_cast<const TeamMemberSchemaField*>(m_field.get()))
            members = person->teamMembers(*m_ports.environment);
        else if (const auto* persons = dynamic_cast<const MultiTeamMemberSchemaField*>(m_field.get()))
            members = persons->teamMembers(*m_ports.environment);
        for (const user::OrganisationUser& member : members) {
            const bool named = member.users.fullName && !member.users.fullName->isEmpty();
            out.push_back({member.user, named ? *member.users.fullName : m_ports.text(QStringLiteral("common.unknown_user"))});
        }
        break;
    }
    case FieldType::contact:
    case FieldType::multiContact: {
        // Without a contact lookup there are no options, so the selector shows its prompt even
        // when uids are stored.
        const auto& lookup = m_ports.environment->contacts;
        if (lookup)
            for (const ContactEntry& contact : lookup->contacts())
                out.push_back({contact.uid, contact.displayName});
        break;
    }
    default: break;
    }
    return out;
}

QVariantList FilterConfigPageState::optionsForQml() const
{
    QVariantList out;
    const bool several = severalValues();
    for (const Option& option : optionList()) {
        const bool checked = several ? m_selectedValues.contains(option.uid) : m_selectedValue == option.uid;
        out.append(QVariantMap{{QStringLiteral("uid"), option.uid},
                               {QStringLiteral("label"), option.label},
                               {QStringLiteral("checked"), checked}});
    }
    return out;
}

bool FilterConfigPageState::selectorEmpty() const
{
    // Judged by the options on offer, not by the stored uids: a uid whose option is gone counts as
    // empty, in step with the prompt in selectorText().
    const auto options = optionList();
    if (severalValues())
        return std::none_of(options.begin(), options.end(),
                            [this](const Option& o) { return m_selectedValues.contains(o.uid); });
    return std::none_of(options.begin(), options.end(), [this](const Option& o) { return m_selectedValue == o.uid; });
}

QString FilterConfigPageState::selectorText() const
{
    const bool several = severalValues();
    QStringList labels;
    // Labels follow the order of the options, not of the picks: choosing B and then A shows "A,
    // B".
    for (const Option& option : optionList())
        if (several ? m_selectedValues.contains(option.uid) : m_selectedValue == option.uid)
            labels.append(option.label);
    if (!labels.isEmpty())
        return labels.join(QStringLiteral(", "));
    const bool status = m_field && m_field->type() == FieldType::status;
    if (several)
        return m_ports.text(status ? QStringLiteral("collections.filter_config.select_statuses")
                                   : QStringLiteral("collections.filter_config.select_options"));
    return m_ports.text(status ? QStringLiteral("collections.filter_config.select_status")
                               : QStringLiteral("collections.filter_config.select_option"));
}

QString FilterConfigPageState::startDateText() const
{
    if (m_startDate)
        return filter_config_local::dayText(m_startDate);
    // The start day doubles as the single day of the other conditions, so its prompt depends on
    // the condition.
    return m_ports.text(condition() == FilterCondition::isBetween ? QStringLiteral("collections.filter_config.start_date")
                                                                  : QStringLiteral("collections.filter_config.pick_date"));
}

QString FilterConfigPageState::endDateText() const
{
    return m_endDate ? filter_config_local::dayText(m_endDate)
                     : m_ports.text(QStringLiteral("collections.filter_config.end_date"));
}

QVariantList FilterConfigPageState::availableFieldsForQml() const
{
    QVariantList out;
    // An existing filter keeps its field, so none are offered; chooseField() refuses a change as
    // well.
    if (!m_scope || m_isExisting)
        return out;
    for (const SchemaFieldPtr& field : availableFields(*m_scope, m_ports))
        out.append(QVariantMap{{QStringLiteral("name"), field->name()},
                               {QStringLiteral("icon"), SchemaFieldUiExtension::uiIcon(*field)},
                               {QStringLiteral("unreviewed"), UnreviewedFilter::matches(*field)}});
    return out;
}

QVariantList FilterConfigPageState::conditionsForQml() const
{
    QVariantList out;
    for (FilterCondition c : conditions())
        out.append(QVariantMap{{QStringLiteral("value"), int(c)}, {QStringLiteral("label"), m_ports.text(labelKey(c))}});
    return out;
}

void FilterConfigPageState::initFromFilter(const FieldValue& filter)
{
    using filter_config_local::localDay;
    // Set before the inputs, because the quantity branch below may reset it.
    m_condition = conditionOfFilter(filter);
    if (const auto* text = dynamic_cast<const TextFieldFilter*>(&filter)) {
        m_valueText = text->contains() ? *text->contains() : text->equals().value_or(QString());
    } else if (const auto* one = dynamic_cast<const OneOfFieldFilter*>(&filter)) {
        m_selectedValue = one->equals();
        m_selectedValues = one->hasAny().value_or(QStringList());
    } else if (const auto* many = dynamic_cast<const ManyOfFieldFilter*>(&filter)) {
        m_selectedValues = many->hasAll() ? *many->hasAll() : many->hasAny().value_or(QStringList());
    } else if (const auto* quantity = dynamic_cast<const QuantityFieldFilter*>(&filter)) {
        // An exact value wins over bounds. A lone bound goes into the first input, since the
        // one-bound conditions read it from there: a filter with just a maximum of 10 shows "10.0"
        // there and leaves the second input empty.
        if (quantity->equals()) {
            m_valueText = numberText(*quantity->equals());
        } else if (quantity->min() && quantity->max()) {
            m_valueText = numberText(*quantity->min());
            m_maxText = numberText(*quantity->max());
        } else if (quantity->min()) {
            m_valueText = numberText(*quantity->min());
        } else if (quantity->max()) {
            m_valueText = numberText(*quantity->max());
        } else {
            // No number at all says nothing about the condition, so condition() falls back to the
            // field's first.
            m_condition.reset();
        }
    } else if (const auto* date = dynamic_cast<const DateFieldFilter*>(&filter)) {
        // A range over a single day leaves the end day empty, so that it shows as one date.
        if (date->start() && date->end()) {
            m_startDate = localDay(*date->start());
            if (!date->isSingleDay())
                m_endDate = localDay(*date->end());
        } else if (date->start()) {
            m_startDate = localDay(*date->start());
        } else if (date->end()) {
            // An end without a start goes into the start day, the input that `isBefore` reads.
            m_startDate = localDay(*date->end());
        }
    } else if (const auto* place = dynamic_cast<const LocationFieldFilter*>(&filter)) {
        m_latitude = place->lat();
        m_longitude = place->lng();
        m_address = place->address();
    }
}

std::optional<double> FilterConfigPageState::numberIn(const QString& text) const
{
    bool ok = false;
    // Reads the C locale whatever the system's: " 1.5 " is a number, "1,5" and an empty text are
    // not.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool FilterConfigPageState::hasValue(bool forDraft) const
{
    if (!m_field)
        return false;
    // A draft skips the value checks, so it can be built from empty inputs as soon as there is a
    // field.
    if (forDraft)
        return true;
    const FilterCondition c = condition().value_or(FilterCondition::is_);
    switch (m_field->type()) {
    case FieldType::person:
    case FieldType::contact:
    case FieldType::select:
    // The single uid counts under `is_` and the list under the other conditions, so a leftover in
    // the unused store does not pass for a value.
    case FieldType::status: return c == FilterCondition::is_ ? m_selectedValue.has_value() : !m_selectedValues.isEmpty();
    case FieldType::multiPerson:
    case FieldType::multiContact:
    case FieldType::multiSelect: return !m_selectedValues.isEmpty();
    case FieldType::location: return m_latitude && m_longitude;
    case FieldType::date: return m_startDate || m_endDate;
    // The condition itself is the value, so a boolean filter is complete from the start.
    case FieldType::boolean: return true;
    // Either input counts whatever the condition, the hidden maximum of an earlier
    // `between` too; such a filter has no bound and matches every value of the field.
    case FieldType::number:
    case FieldType::price: return numberIn(m_valueText) || numberIn(m_maxText);
    case FieldType::text: return !m_valueText.trimmed().isEmpty();
    case FieldType::file: return false;
    }
    return false;
}

FieldValuePtr FilterConfigPageState::buildFilter(bool forDraft) const
{
    using filter_config_local::instantOf;
    if (!m_field || !hasValue(forDraft))
        return nullptr;
    // An existing filter passes its entity on, the key by which the constructor found it in the
    // scope. A new one passes none.
    const FieldValue::Common common = filterCommon(
        m_field, m_isExisting ? std::optional<QString>(m_params.filter->entity()) : std::nullopt);
    const FilterCondition c = condition().value_or(FilterCondition::is_);
    const auto uid = [this]() -> std::optional<QString> { return m_selectedValue; };
    switch (m_field->type()) {
    case FieldType::text:
        // The text goes in as typed; trimming serves just the check for emptiness in hasValue().
        if (c == FilterCondition::contains)
            return std::make_shared<TextFieldFilter>(common, std::nullopt, m_valueText);
        return std::make_shared<TextFieldFilter>(common, m_valueText, std::nullopt);
    case FieldType::number:
    case FieldType::price: {
        std::optional<double> equals, min, max;
        const std::optional<double> first = numberIn(m_valueText);
        // With the inputs "1" and "5", `between` gives a minimum of 1 and a maximum of 5, while
        // `greaterThan` gives a minimum of 1 and does not read the second input. A text that is no
        // number leaves its bound unset.
        switch (c) {
        case FilterCondition::greaterThan: min = first; break;
        case FilterCondition::lessThan: max = first; break;
        case FilterCondition::between:
            min = first;
            max = numberIn(m_maxText);
            break;
        default: equals = first; break;
        }
        if (m_field->type() == FieldType::price)
            return std::make_shared<PriceFieldFilter>(common, equals, min, max);
        return std::make_shared<NumberFieldFilter>(common, equals, min, max);
    }
    case FieldType::date: {
        std::optional<utils::Instant> start, end;
        const auto endOf = [this](QDate day) { return instantOf(endOfPickedDay(*m_field, day)); };
        // `isBefore` sets just an end and `isAfter` just a start, both from m_startDate, as the
        // one-date conditions have a single input. The end day is read for `isBetween` alone.
        switch (c) {
        case FilterCondition::isBefore:
            if (m_startDate)
                end = endOf(*m_startDate);
            break;
        case FilterCondition::isAfter:
            if (m_startDate)
                start = instantOf(m_startDate->startOfDay());
            break;
        case FilterCondition::isBetween:
            if (m_startDate)
                start = instantOf(m_startDate->startOfDay());
            if (m_endDate)
                end = endOf(*m_endDate);
            break;
        default:
            // One day becomes a range. On a date-time field 5 March runs from 00:00 to
            // 23:59:59.999; on a plain date field both ends are 5 March 00:00.
            if (m_startDate) {
                start = instantOf(m_startDate->startOfDay());
                end = endOf(*m_startDate);
            }
            break;
        }
        return std::make_shared<DateFieldFilter>(common, start, end);
    }
    case FieldType::boolean:
        return std::make_shared<BooleanFieldFilter>(common, c == FilterCondition::isTrue);
    case FieldType::select:
        if (c == FilterCondition::hasAny)
            return std::make_shared<SelectFieldFilter>(common, std::nullopt, m_selectedValues);
        return std::make_shared<SelectFieldFilter>(common, uid(), std::nullopt);
    case FieldType::person:
        if (c == FilterCondition::hasAny)
            return std::make_shared<PersonFieldFilter>(common, std::nullopt, m_selectedValues);
        return std::make_shared<PersonFieldFilter>(common, uid(), std::nullopt);
    case FieldType::contact:
        if (c == FilterCondition::hasAny)
            return std::make_shared<ContactFieldFilter>(common, std::nullopt, m_selectedValues);
        return std::make_shared<ContactFieldFilter>(common, uid(), std::nullopt);
    case FieldType::status:
        if (c == FilterCondition::hasAny)
            return std::make_shared<StatusFieldFilter>(common, std::nullopt, m_selectedValues);
        // Unlike the other single choices, a status filter gets an empty list here and not an
        // absent one.
        return std::make_shared<StatusFieldFilter>(common, uid(), QStringList());
    case FieldType::multiSelect:
    case FieldType::multiPerson:
    case FieldType::multiContact: {
        // The list goes into one of the two slots and the other stays absent; conditions other
        // than `hasAll` mean any.
        std::optional<QStringList> any, all;
        (c == FilterCondition::hasAll ? all : any) = m_selectedValues;
        if (m_field->type() == FieldType::multiPerson)
            return std::make_shared<MultiPersonFieldFilter>(common, any, all);
        if (m_field->type() == FieldType::multiContact)
            return std::make_shared<MultiContactFieldFilter>(common, any, all);
        return std::make_shared<MultiSelectFieldFilter>(common, any, all);
    }
    case FieldType::location:
        // Needed for drafts, which pass hasValue() without coordinates; reading the empty
        // optionals would be undefined.
        if (!m_latitude || !m_longitude)
            return nullptr;
        return std::make_shared<LocationFieldFilter>(common, *m_latitude, *m_longitude, m_address.value_or(QString()));
    case FieldType::file: break;
    }
    return nullptr;
}

void FilterConfigPageState::upsert(FieldValuePtr filter)
{
    if (m_scope)
        async::detach(m_scope->upsertFilter(std::move(filter)), "FilterConfigPageState: apply filter");
}

void FilterConfigPageState::remove(FieldValuePtr filter)
{
    if (m_scope)
        async::detach(m_scope->removeFilter(std::move(filter)), "FilterConfigPageState: remove filter");
}

void FilterConfigPageState::updateFilter()
{
    // An existing filter follows each change: usable input replaces it, cleared input removes it.
    // The flag stays set after a removal, so a value entered later brings the filter back under
    // the same entity.
    if (m_isExisting) {
        if (hasValue())
            upsert(buildFilter());
        else
            remove(m_params.filter);
        return;
    }
    // The draft is reported even when incomplete. It is null without a field or for a location
    // without coordinates.
    if (m_params.onDraftChanged)
        m_params.onDraftChanged(buildFilter(true));
    if (!m_params.compact)
        return;
    if (FieldValuePtr built = buildFilter()) {
        upsert(std::move(built));
        return;
    }
    // With no usable value left, a compact page takes back the filter active on this field. It is
    // found by field uid, as the page keeps no pointer to what it stored.
    if (!m_field || !m_scope)
        return;
    for (const FieldValuePtr& active : m_scope->filters())
        if (active->fieldUid() == m_field->uid()) {
            remove(active);
            // Returns at once, because the removal may change the list this loop walks over.
            return;
        }
}

void FilterConfigPageState::resetInputs()
{
    // Clears the inputs but neither field nor condition, which the caller sets.
    m_valueText.clear();
    m_maxText.clear();
    m_selectedValue.reset();
    m_selectedValues = {};
    m_startDate.reset();
    m_endDate.reset();
    m_latitude.reset();
    m_longitude.reset();
    m_address.reset();
}

void FilterConfigPageState::chooseField(int index)
{
    if (!m_scope)
        return;
    // The index counts into a list built anew here, so it fits as long as the scope's filters have
    // not changed since the view read its list. An index out of range is ignored.
    const auto fields = availableFields(*m_scope, m_ports);
    if (index < 0 || index >= int(fields.size()))
        return;
    chooseField(fields[std::size_t(index)]);
}

void FilterConfigPageState::chooseField(SchemaFieldPtr field)
{
    if (m_isExisting || !field)
        return;
    m_field = std::move(field);
    const auto all = conditions();
    m_condition = all.empty() ? std::nullopt : std::optional(all.front());
    // Old inputs would be read as values of the new field: option uids of one select field mean
    // nothing in another.
    resetInputs();
    // After the reset, so a new place search starts without the old coordinates.
    makePlaceSearch();
    emit changed();
    updateFilter();
}

void FilterConfigPageState::chooseCondition(int condition)
{
    // Expects a number given out by conditionsForQml(), since the cast takes it as it is.
    chooseCondition(FilterCondition(condition));
}

void FilterConfigPageState::chooseCondition(FilterCondition chosen)
{
    if (m_condition != chosen) {
        // The choice is carried over between `is_` and `hasAny`: "a" becomes {"a"}, and {"a", "b"}
        // becomes "a". A store that already holds something is left alone, so switching back and
        // forth loses nothing.
        if (chosen == FilterCondition::hasAny && m_selectedValue && m_selectedValues.isEmpty())
            m_selectedValues = QStringList{*m_selectedValue};
        if (chosen == FilterCondition::is_ && !m_selectedValues.isEmpty() && !m_selectedValue)
            m_selectedValue = m_selectedValues.front();
        m_condition = chosen;
        emit changed();
    }
    // Runs for an unchanged condition too: the preselected one, such as the first of a boolean
    // field, must still be stored when it is chosen.
    updateFilter();
}

void FilterConfigPageState::chooseOption(const QString& uid)
{
    // With several values a second tap on an option takes it out again. With a single value the
    // tap replaces the choice, and tapping the same option keeps it.
    if (severalValues()) {
        QStringList next = m_selectedValues;
        if (next.contains(uid))
            next.removeAll(uid);
        else
            next.append(uid);
        m_selectedValues = std::move(next);
    } else {
        m_selectedValue = uid;
    }
    emit changed();
    updateFilter();
}

void FilterConfigPageState::setValueText(const QString& text)
{
    // Equal text stops here, so a box that reports back the text it was given causes no signal and
    // no save.
    if (text == m_valueText)
        return;
    m_valueText = text;
    emit changed();
    updateFilter();
}

void FilterConfigPageState::setMaxText(const QString& text)
{
    if (text == m_maxText)
        return;
    m_maxText = text;
    emit changed();
    updateFilter();
}

void FilterConfigPageState::pickDate(bool end, int year, int month, int day)
{
    const QDate picked(year, month, day);
    // Months count from 1. A day that does not exist, such as 30 February, is dropped and the
    // earlier date stays.
    if (!picked.isValid())
        return;
    (end ? m_endDate : m_startDate) = picked;
    emit changed();
    updateFilter();
}

QVariantMap FilterConfigPageState::dateToOpen(bool end) const
{
    // With no day chosen yet the calendar opens on today; this does not choose it.
    const QDate day = (end ? m_endDate : m_startDate).value_or(QDate::currentDate());
    return {{QStringLiteral("year"), day.year()}, {QStringLiteral("month"), day.month()},
            {QStringLiteral("day"), day.day()}};
}

void FilterConfigPageState::setPlace(std::optional<double> latitude, std::optional<double> longitude, QString address)
{
    // Missing coordinates leave the location without a value, so updateFilter() then removes an
    // existing filter.
    m_latitude = latitude;
    m_longitude = longitude;
    m_address = std::move(address);
    emit changed();
    updateFilter();
}

void FilterConfigPageState::makePlaceSearch()
{
    // A search made for the earlier field is ended first, and the pointer stays null if the new
    // field needs none.
    if (m_place) {
        m_place->dispose();
        m_place = nullptr;
    }
    if (!m_field || m_field->type() != FieldType::location || !m_ports.location.places)
        return;
    // Starting from the stored place lets the search show what an existing filter already holds.
    LocationSelection start;
    start.latitude = m_latitude;
    start.longitude = m_longitude;
    start.address = m_address.value_or(QString());
    m_place = new LocationPickerState(
        m_ports.location, start,
        [this](const LocationSelection& chosen) { setPlace(chosen.latitude, chosen.longitude, chosen.address); },
        0, this);
}

void FilterConfigPageState::applyFilter()
{
    const FieldValuePtr built = buildFilter();
    if (built)
        upsert(built);
    // upsert() is not awaited, so the count may or may not include the new filter yet. With at
    // most one filter there, a page that may be replaced asks for the list instead of going back.
    if (built && !m_isExisting && m_params.canReplace && m_scope && m_scope->filters().size() <= 1) {
        emit replaceWithList();
        return;
    }
    emit back();
}

void FilterConfigPageState::deleteFilter()
{
    // Removes the filter the page was opened with, not one built from the current inputs. A page
    // opened without a filter just goes back.
    if (m_params.filter)
        remove(m_params.filter);
    emit back();
}

} // namespace pellum::collection
