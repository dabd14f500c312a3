/*
 * Chooses the state class that fits a field's type and later routes new inputs to the object that
 * was made. The first function switches on the field type; the second gets only a QObject and
 * finds the class again by trying casts in turn. A state class added to the switch therefore also
 * needs a cast that matches it in the update function, or the host's later values never reach it.
 */
#include "features/collection/field_editors/FieldEditorStates.h"

#include "features/collection/field_editors/ContactWidgetState.h"
#include "features/collection/field_editors/DateWidgetState.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "features/collection/field_editors/MultiSelectWidgetState.h"
#include "features/collection/field_editors/NumberWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TeamMembersWidgetState.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"

namespace pellum::collection {

QObject* makeFieldEditorState(const FieldEditorPorts& ports, FieldEditorInputs in, const QString& unknownUser,
                              QObject* parent)
{
    // Tested first because the switch below reads the type through the field.
    if (!in.field)
        return nullptr;
    // Several types share a class, which receives the field itself and can tell them apart by it:
    // price goes with number, status with select, and the single and multiple forms of person and
    // of contact go together.
    switch (in.field->type()) {
    case FieldType::number:
    case FieldType::price:
        return new NumberWidgetState(in.field, in.value, in.onChanged, in.entity, ports, parent);
    // The empty clock makes the date state fall back to the current local time.
    case FieldType::date: return new DateWidgetState(in.field, in.value, in.onChanged, in.entity, {}, parent);
    case FieldType::select:
    case FieldType::status: return new SelectWidgetState(in.field, in.value, in.onChanged, in.entity, parent);
    case FieldType::multiSelect:
        return new MultiSelectWidgetState(in.field, in.value, in.onChanged, in.entity, in.singleLine, in.showAll,
                                          parent);
    case FieldType::person:
    case FieldType::multiPerson:
        return new TeamMembersWidgetState(in.field, in.value, in.onChanged, in.entity, in.singleLine, in.showAll,
                                          ports, unknownUser, parent);
    case FieldType::contact:
    case FieldType::multiContact:
        return new ContactWidgetState(in.field, in.value, in.onChanged, in.entity, in.singleLine, in.showAll,
                                      ports.contact, unknownUser, parent);
    case FieldType::file:
        // A value of another class becomes null in the cast, so the editor starts as if there were
        // no value. This state gets the record where most others get the entity uid.
        return new FileWidgetState(ports.file, std::dynamic_pointer_cast<const FileSchemaField>(in.field),
                                   std::dynamic_pointer_cast<const FileValue>(in.value), in.onChanged, in.record,
                                   in.singleLine, in.showAll, parent);
    case FieldType::location:
        // The location state takes a plain string, so an absent entity and an empty one look the
        // same to it.
        return new LocationWidgetState(ports.location, in.field, std::dynamic_pointer_cast<const LocationValue>(in.value),
                                       in.onChanged, in.entity.value_or(QString()), parent);
    // Text and boolean fields end here, so callers have to expect null for them.
    default: return nullptr;
    }
}

// A null state matches none of the casts, so the null that makeFieldEditorState returns for some
// types can be passed in and nothing happens.
void updateFieldEditorState(QObject* state, SchemaFieldPtr field, FieldValuePtr value)
{
    // A cast also matches classes derived from its target, so the single DraftChoiceState branch
    // serves its subclasses. The file and location branches pass on the value alone, as null when
    // it is of another class.
    if (auto* number = qobject_cast<NumberWidgetState*>(state))
        number->setInputs(std::move(field), std::move(value));
    else if (auto* date = qobject_cast<DateWidgetState*>(state))
        date->setInputs(std::move(field), std::move(value));
    else if (auto* select = qobject_cast<SelectWidgetState*>(state))
        select->setInputs(std::move(field), std::move(value));
    else if (auto* draft = qobject_cast<DraftChoiceState*>(state))
        draft->setInputs(std::move(field), std::move(value));
    else if (auto* files = qobject_cast<FileWidgetState*>(state))
        files->setValue(std::dynamic_pointer_cast<const FileValue>(value));
    else if (auto* place = qobject_cast<LocationWidgetState*>(state))
        place->setValue(std::dynamic_pointer_cast<const LocationValue>(value));
}

} // namespace pellum::collection
