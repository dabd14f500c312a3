#pragma once

#include "features/collection/field_editors/FieldEditorPorts.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace pellum::collection {

class Record;

//! \brief The inputs a host hands the editor of one field.
struct FieldEditorInputs
{
    SchemaFieldPtr field;
    FieldValuePtr value;
    //! Absent: read-only.
    std::function<void(FieldValuePtr)> onChanged;
    std::optional<QString> entity;
    //! The record the value belongs to; the file editor adds files only with it.
    std::shared_ptr<const Record> record;
    bool singleLine = false;
    bool showAll = false;
};

//! The state object of the number, price, date, select, status, multi-select, person,
//! contact, file and location editors (the `editorState` of `FieldWidgets`), owned by
//! \a parent; null for the other kinds. \a unknownUser names a member uid no member has.
QObject* makeFieldEditorState(const FieldEditorPorts& ports, FieldEditorInputs inputs, const QString& unknownUser,
                              QObject* parent);
//! Hands a state made by makeFieldEditorState the host's newest field and value.
void updateFieldEditorState(QObject* state, SchemaFieldPtr field, FieldValuePtr value);

} // namespace pellum::collection
