/*
 * Ties each field type to its editor and its value class, decides what counts as empty, and builds
 * the cell that shows a value. The class check in handedOn comes first: cell and the editor states
 * pass values through it, so a value that does not fit its field is treated as absent. The
 * emptiness tests then work on a value of the right class.
 */
#include "features/collection/field_editors/FieldWidgets.h"

#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"

#include <algorithm>
#include <typeinfo>

namespace pellum::collection {

// The switch has no default branch, so a compiler that warns about unhandled enumerators points
// out a new type here; the text editor is the fallback after it.
FieldEditor FieldWidgets::editorFor(FieldType type)
{
    switch (type) {
    case FieldType::text: return FieldEditor::text;
    case FieldType::number: return FieldEditor::number;
    case FieldType::price: return FieldEditor::price;
    case FieldType::boolean: return FieldEditor::checkbox;
    case FieldType::select: return FieldEditor::singleSelect;
    case FieldType::status: return FieldEditor::status;
    case FieldType::multiSelect: return FieldEditor::multiSelect;
    case FieldType::date: return FieldEditor::date;
    case FieldType::location: return FieldEditor::location;
    case FieldType::file: return FieldEditor::file;
    case FieldType::contact:
    case FieldType::multiContact: return FieldEditor::contact;
    case FieldType::person:
    case FieldType::multiPerson: return FieldEditor::teamMembers;
    }
    return FieldEditor::text;
}

// Compares the exact dynamic class, unlike a dynamic_cast: a subclass of a listed value class does
// not match until it gets its own case.
bool FieldWidgets::isValueOf(FieldType type, const FieldValue& value)
{
    const std::type_info& t = typeid(value);
    switch (type) {
    case FieldType::text: return t == typeid(TextFieldValue);
    case FieldType::number: return t == typeid(NumberFieldValue);
    case FieldType::price: return t == typeid(PriceValue);
    case FieldType::boolean: return t == typeid(BooleanValue);
    case FieldType::select: return t == typeid(SelectFieldValue);
    case FieldType::status: return t == typeid(StatusValue);
    case FieldType::multiSelect: return t == typeid(MultiSelectFieldValue);
    case FieldType::date: return t == typeid(DateFieldValue);
    case FieldType::location: return t == typeid(LocationValue);
    case FieldType::file: return t == typeid(FileValue);
    case FieldType::contact: return t == typeid(ContactValue);
    case FieldType::multiContact: return t == typeid(MultiContactValue);
    case FieldType::person: return t == typeid(TeamMemberValue);
    case FieldType::multiPerson: return t == typeid(MultiPersonFieldValue);
    }
    return false;
}

FieldValuePtr FieldWidgets::handedOn(const SchemaField& field, const FieldValuePtr& value)
{
    // The null test has to come before the dereference. A NumberFieldValue under a text field
    // gives null, just as an absent value does.
    return value && isValueOf(field.type(), *value) ? value : nullptr;
}

// Lists and files are judged by their count, not their text: a list with one uid is filled even if
// it would display as blank. Other values are empty when their display text holds nothing but
// white space.
bool FieldWidgets::isFieldValueEmpty(const FieldValue& value, const CollectionEnvironment& environment)
{
    if (const auto* list = dynamic_cast<const ListFieldValue*>(&value))
        return list->uids().empty();
    if (const auto* files = dynamic_cast<const FileValue*>(&value))
        return files->files().empty();
    return value.display(environment).trimmed().isEmpty();
}

// For select, status and multi-select values, only uids among the field's options count. With
// options A and B, a multi-select of C alone is empty, while A and C together are not. Other
// values go to the overload without a field.
bool FieldWidgets::isFieldValueEmpty(const SchemaField& field, const FieldValue& value,
                                     const CollectionEnvironment& environment)
{
    const auto* options = dynamic_cast<const OptionsSchemaField*>(&field);
    const auto known = [options](const QString& uid) {
        // A field that carries no options knows no uid, so a choice value under it counts as
        // empty.
        if (!options)
            return false;
        const auto& all = options->options();
        return std::any_of(all.begin(), all.end(), [&](const FieldSelectOption& o) { return o.uid == uid; });
    };
    if (const auto* select = dynamic_cast<const SelectFieldValue*>(&value))
        return !known(select->text());
    if (const auto* status = dynamic_cast<const StatusValue*>(&value))
        return !known(status->text());
    // none_of is also true for an empty list, so no separate test for zero uids is needed.
    if (const auto* multi = dynamic_cast<const MultiSelectFieldValue*>(&value))
        return std::none_of(multi->uids().begin(), multi->uids().end(), known);
    return isFieldValueEmpty(value, environment);
}

bool FieldWidgets::isSystemFieldEmpty(SystemField field, const Record& record)
{
    const Record::Make& d = record.data();
    switch (field) {
    // The uid stands in only for an absent reference; a reference that is present but blank is not
    // replaced and counts as empty.
    case SystemField::recordId: return d.reference.value_or(record.uid()).trimmed().isEmpty();
    case SystemField::chats: return record.chats().empty();
    case SystemField::createdBy: return d.createdByUid.value_or(QString()).trimmed().isEmpty();
    case SystemField::updatedBy: return d.updatedByUid.value_or(QString()).trimmed().isEmpty();
    case SystemField::createdTime: return false;
    case SystemField::updatedTime: return !d.updatedAt.has_value();
    }
    return true;
}

FieldCell FieldWidgets::cell(const SchemaField& field, const FieldValuePtr& value, const CollectionEnvironment& environment, bool singleLine,
                             bool showAll, bool editable)
{
    FieldCell cell;
    cell.editor = editorFor(field.type());
    cell.editable = editable;
    const FieldValuePtr own = handedOn(field, value);
    if (cell.editor == FieldEditor::checkbox) {
        // The box always shows: an absent value shows the field's default.
        const auto* flag = dynamic_cast<const BooleanValue*>(own.get());
        const auto* boolean = dynamic_cast<const BooleanSchemaField*>(&field);
        // A stored flag wins even when it is false; the default applies only without one, and a
        // field of another class gives an unticked box.
        cell.checked = flag ? flag->flag() : (boolean && boolean->defaultValue());
        cell.empty = false;
        return cell;
    }
    // The test for null comes first and protects the dereference after it. The next line relies on
    // the result: a cell that is not empty has a value to display.
    cell.empty = !own || isFieldValueEmpty(field, *own, environment);
    cell.text = cell.empty ? QString() : own->display(environment);
    // showAll overrides singleLine. Without it a text cell gets two lines, or one with singleLine,
    // and the other editors get one line either way.
    if (showAll)
        cell.maxLines = 0;
    else if (cell.editor == FieldEditor::text)
        cell.maxLines = singleLine ? 1 : 2;
    else
        cell.maxLines = 1;
    return cell;
}

} // namespace pellum::collection
