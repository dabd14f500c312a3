/*
 * Supplies the multi-select parts of DraftChoiceState: chips for a list of uids, the tick marks
 * and the value to save. What is drawn comes from m_draft, not from m_value, so toggles show
 * before anything is saved.
 */
#include "features/collection/field_editors/MultiSelectWidgetState.h"

#include "features/collection/field_editors/FieldEditorSupport.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "services/collection/models/field_value/ListFieldValues.h"

namespace pellum::collection {

MultiSelectWidgetState::MultiSelectWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                               std::optional<QString> entity, bool singleLine, bool showAll,
                                               QObject* parent)
    : DraftChoiceState(std::move(field), std::move(value), std::move(onChanged), std::move(entity), singleLine,
                       showAll, parent)
{
    // Called here and not left to the base constructor, because virtual calls reach the overrides
    // of this class only once its bases are built.
    start();
}

QList<ChoiceChip> MultiSelectWidgetState::options() const
{
    return optionList(m_field.get(), [this](const QString& uid) { return m_draft.holds(uid); });
}

bool MultiSelectWidgetState::empty() const
{
    // Counts chips, not uids: a draft holding only the uid of a deleted option is empty.
    return chipsOf(m_draft.uids()).empty();
}

std::vector<ChoiceChip> MultiSelectWidgetState::chipsOf(const std::vector<QString>& uids) const
{
    return optionChips(m_field.get(), uids);
}

FieldValuePtr MultiSelectWidgetState::valueOf(const std::vector<QString>& uids) const
{
    const auto common = editors::commonFor("MultiSelectWidget", m_field, m_value, m_entity);
    if (!common)
        return nullptr;
    return std::make_shared<MultiSelectFieldValue>(*common, uids);
}

} // namespace pellum::collection
