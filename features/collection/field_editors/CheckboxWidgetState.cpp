/*
 * Holds the checked state of a checkbox editor and reports changes to its owner through a
 * callback. Inputs arrive through the constructor or setInputs, and the checked state is derived
 * from them; a tap flips the state first and then hands a new value object to the callback. The
 * stored value itself is never modified.
 */
#include "features/collection/field_editors/CheckboxWidgetState.h"

#include "core/logging/LogCategories.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"

namespace pellum::collection {

CheckboxWidgetState::CheckboxWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                         std::optional<QString> entity, QObject* parent)
    : QObject(parent), m_field(std::move(field)), m_value(std::move(value)), m_onChanged(std::move(onChanged)),
      m_entity(std::move(entity))
{
    // Reads the members and not the parameters, which were already moved from in the initializer
    // list. m_value must be settled before derived() runs, because the checked state is computed
    // from it.
    m_value = m_field ? FieldWidgets::handedOn(*m_field, m_value) : nullptr;
    m_checked = derived();
}

// A stored value wins over the field's default, so a stored false stays unchecked even when the
// default is true. Without a boolean value or a boolean field the box is unchecked.
bool CheckboxWidgetState::derived() const
{
    if (const auto* flag = dynamic_cast<const BooleanValue*>(m_value.get()))
        return flag->flag();
    const auto* boolean = dynamic_cast<const BooleanSchemaField*>(m_field.get());
    return boolean && boolean->defaultValue();
}

void CheckboxWidgetState::setInputs(SchemaFieldPtr field, FieldValuePtr value)
{
    value = field ? FieldWidgets::handedOn(*field, value) : nullptr;
    // Both comparisons must come before the moves below, which overwrite the old members and empty
    // the parameters.
    const bool sameValue = sameValues(value, m_value);
    const bool sameField = sameFields(field, m_field);
    m_field = std::move(field);
    m_value = std::move(value);
    // Equal inputs leave the shown state alone, so a box just flipped by a tap does not jump back
    // when the old value is passed in again.
    if (sameValue && sameField)
        return;
    const bool next = derived();
    if (next != m_checked) {
        m_checked = next;
        emit checkedChanged();
    }
}

void CheckboxWidgetState::tap()
{
    if (!editable())
        return;
    m_checked = !m_checked;
    emit checkedChanged();
    save(m_checked);
}

void CheckboxWidgetState::save(bool flag)
{
    const auto* stored = dynamic_cast<const BooleanValue*>(m_value.get());
    // Compares with the stored value, not with the default: with no stored value and a default of
    // true, a tap still saves an explicit false.
    if (stored && stored->flag() == flag)
        return;
    FieldValuePtr next;
    if (stored) {
        // Reuses the common part of the stored value, so only the flag differs. A fresh value
        // instead needs both a field and a non-empty entity to belong to.
        next = std::make_shared<BooleanValue>(stored->common(), flag);
    } else {
        if (!m_entity || m_entity->isEmpty() || !m_field) {
            qCWarning(lcCollectionScreens) << "CheckboxWidget: an editable box without a record to make a value for;"
                                           << "the change is dropped";
            return;
        }
        next = std::make_shared<BooleanValue>(FieldValue::fresh(m_field, *m_entity), flag);
    }
    try {
        m_onChanged(std::move(next));
    } catch (const std::exception& error) {
        // A failure must not leave the event loop through a tap.
        qCWarning(lcCollectionScreens) << "CheckboxWidget: saving the value failed:" << error.what();
    }
}

} // namespace pellum::collection
