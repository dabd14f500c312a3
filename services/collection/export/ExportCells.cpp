/*
 * Turns records into rows of text cells for an export. exportColumns picks and orders the columns,
 * headerOf gives their titles, and ExportCells::cellsFor fills one cell per column in that same
 * order, so one column list must serve both header and rows. ExportCells reads the member names
 * and the translated texts once when it is built, while contacts and units are looked up cell by
 * cell. The helpers return an empty string for "nothing to show", and cellsFor alone turns that
 * into the "not available" text.
 */
#include "services/collection/export/ExportCells.h"

#include "services/collection/export/ExportText.h"
#include "services/collection/extensions/ShareFormatExtension.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/user/models/OrganisationUser.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace pellum::collection::recordexport {

namespace export_cells_local {

QString trimmed(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

QString labelOf(const user::User& user)
{
    return share_format::nameWithExtras(trimmed(user.fullName), {trimmed(user.email), trimmed(user.phone)});
}

utils::Instant fromSeconds(std::int64_t seconds)
{
    return utils::Instant(std::chrono::seconds(seconds));
}

//! The cells of every uid of a list value, empty ones dropped, joined with "; ".
template<typename CellOf>
QString joinedCells(const FieldValue* value, CellOf cellOf)
{
    // A null value and a value of another class both fail the cast and give an empty cell.
    const auto* list = dynamic_cast<const ListFieldValue*>(value);
    if (!list)
        return {};
    QStringList kept;
    for (const QString& uid : list->uids())
        if (QString cell = cellOf(uid); !cell.isEmpty())
            kept.append(std::move(cell));
    return kept.join(QStringLiteral("; "));
}

} // namespace export_cells_local

// The order is fixed: the system columns first, then the schema fields by index. File fields are
// left out even when their uid is in the visible set.
std::vector<ExportColumn> exportColumns(const Collection& collection, const QSet<QString>& visible,
                                        const std::optional<QString>& reviewStateHeader)
{
    using Kind = ExportColumn::Kind;
    std::vector<ExportColumn> columns;
    // The key is what the visible set is asked for, and the header is the title written to the
    // export. The field pointer stays null, so cellsFor must not touch it for these kinds.
    const auto system = [&](const char* key, Kind kind, const char* header) {
        if (visible.contains(QLatin1String(key)))
            columns.push_back({kind, nullptr, QLatin1String(header)});
    };
    system("recordId", Kind::recordId, "Id");
    // This column depends on whether a header was passed and not on the visible set. Its place
    // after the id comes from the order of these calls.
    if (reviewStateHeader)
        columns.push_back({Kind::reviewState, nullptr, *reviewStateHeader});
    system("createdTime", Kind::createdTime, "Created At");
    system("updatedTime", Kind::updatedTime, "Updated At");
    system("createdBy", Kind::createdBy, "Created By");
    system("updatedBy", Kind::updatedBy, "Updated By");
    std::vector<SchemaFieldPtr> fields;
    for (const SchemaFieldPtr& field : collection.fields())
        if (field->type() != FieldType::file && visible.contains(field->uid()))
            fields.push_back(field);
    // Stable, so fields that share an index keep the order they have in the collection.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const SchemaFieldPtr& a, const SchemaFieldPtr& b) { return a->index() < b->index(); });
    // A field with a blank name is titled with its key, so the column does not go without a name.
    for (const SchemaFieldPtr& field : fields)
        columns.push_back({Kind::field, field, field->name().trimmed().isEmpty() ? field->key() : field->name()});
    return columns;
}

QStringList headerOf(const std::vector<ExportColumn>& columns)
{
    QStringList header;
    for (const ExportColumn& column : columns)
        header.append(column.header);
    return header;
}

ExportCells::ExportCells(CollectionEnvironment environment, const DatePatterns& patterns)
    : m_environment(std::move(environment)), m_dates(patterns)
{
    // The members are copied into two maps here, so later changes to them do not reach this
    // object. m_names holds plain full names for the creator and updater columns and skips members
    // without one; m_labels holds the name with email and phone for person fields.
    if (m_environment.members) {
        for (const user::OrganisationUser& member : m_environment.members()) {
            const QString name = member.users.fullName.value_or(QString());
            if (!name.isEmpty())
                m_names.insert(member.user, name);
            m_labels.insert(member.user, export_cells_local::labelOf(member.users));
        }
    }
    const auto text = [this](const char* key) {
        const QString k = QString::fromLatin1(key);
        // Without a translation function the key itself is used as the text.
        return m_environment.text ? m_environment.text(k) : k;
    };
    m_notAvailable = text("collections.settings_menu.export.not_available");
    m_unknownUser = text("common.unknown_user");
    m_reviewed = text("collections.settings_menu.export.reviewed");
    m_draft = text("collections.settings_menu.export.draft");
}

// No uid gives an empty string, which cellsFor shows as not available. A uid without an entry in
// m_names gives the unknown user text, also when the member exists but has no full name.
QString ExportCells::personName(const std::optional<QString>& userUid) const
{
    if (!userUid || userUid->isEmpty())
        return {};
    return m_names.value(*userUid, m_unknownUser);
}

QString ExportCells::memberCell(const QString& userUid) const
{
    if (userUid.trimmed().isEmpty())
        return {};
    // value() returns an empty string for a uid that is not in the map, so the next line covers
    // both an unknown member and a member whose label is empty.
    const QString label = m_labels.value(userUid);
    return label.isEmpty() ? m_unknownUser : label;
}

QString ExportCells::contactCell(const QString& contactUid) const
{
    if (contactUid.trimmed().isEmpty())
        return {};
    // Without a contact source the lookup counts as not found, and the cell shows the unknown user
    // text.
    const std::optional<ContactEntry> contact =
        m_environment.contacts ? m_environment.contacts->contactByUid(contactUid) : std::nullopt;
    if (!contact)
        return m_unknownUser;
    QStringList extras;
    // The outer loop runs over the schemes, so phone numbers come before mail addresses whatever
    // their stored order: identifiers mail A, phone 1, phone 2 give the extras 1, 2, A. Other
    // schemes are not exported.
    for (const char* scheme : {"tel", "mailto"})
        for (const ContactIdentifier& identifier : contact->identifiers)
            if (identifier.scheme == QLatin1String(scheme))
                extras.append(identifier.value.trimmed());
    return share_format::nameWithExtras(contact->displayName, extras);
}

// Decodes the stored row with the field's own type, then formats it by kind. Each branch casts the
// value, and where needed the field, to the class it expects and returns an empty string when that
// does not fit.
QString ExportCells::fieldCell(const SchemaFieldPtr& field, const database::Row* stored) const
{
    using namespace export_cells_local;
    if (!stored)
        return {};
    // A stored value that cannot be decoded or formatted costs its own cell and not the whole
    // export: the exception ends here and the cell counts as empty.
    try {
        const FieldValuePtr value = FieldValue::fromDb(*stored, field);
        if (!value)
            return {};
        const auto* options = dynamic_cast<const OptionsSchemaField*>(field.get());
        switch (field->type()) {
        case FieldType::select:
        case FieldType::status: {
            const auto* chosen = dynamic_cast<const StringFieldValue*>(value.get());
            if (!chosen || !options)
                return {};
            // The stored text is matched against the field's options and the option's label is
            // exported. When nothing matches the cell is empty, and the raw stored text is not
            // shown.
            const auto option = selectoptions::resolve(options->options(), chosen->text());
            return option ? option->second.label : QString();
        }
        case FieldType::multiSelect: {
            const auto* chosen = dynamic_cast<const ListFieldValue*>(value.get());
            if (!chosen || !options)
                return {};
            QStringList labels;
            // Labels follow the order in which resolveAll returns them and are joined with a
            // comma, whereas people and contacts are joined with "; ".
            for (const auto& [index, option] : selectoptions::resolveAll(options->options(), chosen->uids()))
                labels.append(option.label);
            return labels.join(QStringLiteral(", "));
        }
        case FieldType::price: {
            const auto* price = dynamic_cast<const PriceValue*>(value.get());
            const auto* settings = dynamic_cast<const PriceSchemaField*>(field.get());
            if (!price || !settings)
                return {};
            // Trimmed first, so a prefix of blanks counts as none and the currency of the value
            // takes its place. With the prefix "$" the currency is not written.
            const QString prefix = trimmed(settings->settings().prefix);
            return affixed(price->amount(), prefix.isEmpty() ? price->currency() : prefix,
                           settings->settings().suffix, std::nullopt);
        }
        case FieldType::number: {
            const auto* number = dynamic_cast<const NumberFieldValue*>(value.get());
            const auto* settings = dynamic_cast<const NumberSchemaField*>(field.get());
            if (!number || !settings)
                return {};
            // Stays empty when the value has no unit, there is no unit source, or the unit is not
            // found; the number is then written with its prefix and suffix alone.
            std::optional<QString> symbol;
            if (number->unitId() && m_environment.units)
                if (const std::optional<Unit> unit = m_environment.units->getUnit(*number->unitId()))
                    symbol = unit->symbol;
            return affixed(number->number(), settings->settings().prefix, settings->settings().suffix, symbol);
        }
        case FieldType::date: {
            const auto* date = dynamic_cast<const DateFieldValue*>(value.get());
            const auto* settings = dynamic_cast<const DateSchemaField*>(field.get());
            if (!date)
                return {};
            // The time of day is written only for a field set to datetime. A field that is not a
            // DateSchemaField falls back to the date alone.
            return settings && settings->dateType() == DateType::datetime ? m_dates.dateTime(date->date())
                                                                           : m_dates.date(date->date());
        }
        case FieldType::person: {
            const auto* member = dynamic_cast<const StringFieldValue*>(value.get());
            return member ? memberCell(member->text()) : QString();
        }
        case FieldType::multiPerson:
            return joinedCells(value.get(), [this](const QString& uid) { return memberCell(uid); });
        case FieldType::contact: {
            const auto* contact = dynamic_cast<const StringFieldValue*>(value.get());
            return contact ? contactCell(contact->text()) : QString();
        }
        case FieldType::multiContact:
            return joinedCells(value.get(), [this](const QString& uid) { return contactCell(uid); });
        case FieldType::boolean: {
            const auto* flag = dynamic_cast<const BooleanValue*>(value.get());
            // Fixed words that are not translated. A stored false is a real value and gives FALSE;
            // the cell is empty only when the value is no boolean.
            return flag ? (flag->flag() ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) : QString();
        }
        case FieldType::file:
            // exportColumns makes no column for file fields, so this branch matters only for a
            // column list built another way.
            return {};
        case FieldType::text:
        case FieldType::location:
            return value->display(m_environment);
        }
    } catch (const std::exception&) {
        return {};
    }
    // Reached when the type matches none of the cases above. The switch has no default, so a
    // compiler can warn when a new kind is added without a branch.
    return {};
}

QStringList ExportCells::cellsFor(const ExportRecordRow& record, const ExportValues& values,
                                  const std::vector<ExportColumn>& columns) const
{
    using Kind = ExportColumn::Kind;
    QStringList cells;
    cells.reserve(qsizetype(columns.size()));
    for (const ExportColumn& column : columns) {
        QString cell;
        switch (column.kind) {
        case Kind::recordId:
            // The "Id" column shows the record's sequence number; the uid serves only for looking
            // up values below.
            cell = record.seqNo ? QString::number(*record.seqNo) : QString();
            break;
        case Kind::reviewState:
            cell = record.reviewed ? m_reviewed : m_draft;
            break;
        case Kind::createdTime:
            cell = m_dates.dateTime(export_cells_local::fromSeconds(record.createdAt));
            break;
        case Kind::updatedTime:
            cell = record.updatedAt ? m_dates.dateTime(export_cells_local::fromSeconds(*record.updatedAt)) : QString();
            break;
        case Kind::createdBy:
            cell = personName(record.createdBy);
            break;
        case Kind::updatedBy:
            cell = personName(record.updatedBy);
            break;
        case Kind::field: {
            // Values are keyed by record and field together. A missing entry means nothing is
            // stored for the pair and is passed on as a null row, which fieldCell answers with an
            // empty string.
            const auto it = values.constFind(valueKey(record.uid, column.field->uid()));
            cell = fieldCell(column.field, it == values.constEnd() ? nullptr : &*it);
            break;
        }
        }
        // Appended for every column, empty or not, so the cells stay aligned with the header.
        cells.append(cell.isEmpty() ? m_notAvailable : cell);
    }
    return cells;
}

} // namespace pellum::collection::recordexport
