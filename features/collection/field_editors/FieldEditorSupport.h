#pragma once

#include "services/collection/models/FieldValue.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace pellum::collection::editors {

using OnChanged = std::function<void(FieldValuePtr)>;

//! The members of a new value: the stored value's own when there is one (its id, record
//! and times stay), else fresh ones of \a field for \a entity. None, with a warning
//! naming \a editor, when a value must be made without a record to make it for.
std::optional<FieldValue::Common> commonFor(const char* editor, const SchemaFieldPtr& field,
                                            const FieldValuePtr& stored, const std::optional<QString>& entity);

//! Takes the host's newest \a field and \a value into \a heldField and \a heldValue (a
//! value of another class than the field's counts as none); true when either differs
//! from what was held.
bool takeInputs(SchemaFieldPtr& heldField, FieldValuePtr& heldValue, SchemaFieldPtr field, FieldValuePtr value);

//! Hands \a value to \a onChanged when given; a failure is logged, never thrown through
//! the event loop.
void deliver(const char* editor, const OnChanged& onChanged, FieldValuePtr value);

} // namespace pellum::collection::editors
