#pragma once

#include "features/collection/field_editors/DraftChoiceState.h"

namespace pellum::collection {

//! \brief The multi-select editor: the chosen options as chips and, when editable, a list
//! of the field's options with a check box each. Uids of deleted options are neither drawn
//! nor counted, but stay in a saved list.
class MultiSelectWidgetState : public DraftChoiceState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")

public:
    MultiSelectWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                           std::optional<QString> entity, bool singleLine, bool showAll, QObject* parent = nullptr);

    QList<ChoiceChip> options() const override;
    bool empty() const override;

protected:
    std::vector<ChoiceChip> chipsOf(const std::vector<QString>& uids) const override;
    FieldValuePtr valueOf(const std::vector<QString>& uids) const override;
};

} // namespace pellum::collection
