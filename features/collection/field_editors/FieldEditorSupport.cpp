/*
 * Shared steps of the editor states: filter and compare new inputs, find the common members for a
 * changed value, then hand that value to the host.
 */
#include "features/collection/field_editors/FieldEditorSupport.h"

#include "core/logging/LogCategories.h"
#include "features/collection/field_editors/FieldWidgets.h"

#include <exception>

namespace pellum::collection::editors {

std::optional<FieldValue::Common> commonFor(const char* editor, const SchemaFieldPtr& field,
                                            const FieldValuePtr& stored, const std::optional<QString>& entity)
{
    // A stored value is enough by itself: field and entity are looked at only when there is none.
    if (stored)
        return stored->common();
    if (!field || !entity || entity->isEmpty()) {
        qCWarning(lcCollectionScreens) << editor << ": an editable editor without a record to make a value for;"
                                       << "the change is dropped";
        return std::nullopt;
    }
    return FieldValue::fresh(field, *entity);
}

bool takeInputs(SchemaFieldPtr& heldField, FieldValuePtr& heldValue, SchemaFieldPtr field, FieldValuePtr value)
{
    value = field ? FieldWidgets::handedOn(*field, value) : nullptr;
    // Compares the filtered value, so swapping one value of the wrong class for another is no
    // change. It has to run before the moves below overwrite what was held.
    const bool changed = !sameValues(value, heldValue) || !sameFields(field, heldField);
    heldField = std::move(field);
    heldValue = std::move(value);
    return changed;
}

void deliver(const char* editor, const OnChanged& onChanged, FieldValuePtr value)
{
    // A read-only editor has no callback and a null value means nothing to save; both end here
    // without a log entry.
    if (!onChanged || !value)
        return;
    try {
        onChanged(std::move(value));
    } catch (const std::exception& error) {
        qCWarning(lcCollectionScreens) << editor << ": saving the value failed:" << error.what();
    }
}

} // namespace pellum::collection::editors
