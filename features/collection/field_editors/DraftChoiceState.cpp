/*
 * Runs an edit on a draft of uids and compares it with the stored ones when the list closes. The
 * derived constructor ends with start(), after which opened(), toggle() and closed() carry the
 * edit, while setInputs() can bring a new value in between. Saving hands the value out and leaves
 * m_value as it is until the host returns the new one.
 */
#include "features/collection/field_editors/DraftChoiceState.h"

#include "features/collection/field_editors/FieldEditorSupport.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"

namespace pellum::collection {

DraftChoiceState::DraftChoiceState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                                   std::optional<QString> entity, bool singleLine, bool showAll, QObject* parent)
    : QObject(parent), m_field(std::move(field)), m_onChanged(std::move(onChanged)), m_entity(std::move(entity)),
      m_singleLine(singleLine), m_showAll(showAll)
{
    m_value = m_field ? FieldWidgets::handedOn(*m_field, value) : nullptr;
}

// Kept out of the constructor because storedUids() is virtual: called from there, it would run
// this class's version and miss a derived override.
void DraftChoiceState::start()
{
    m_draft.follow(storedUids());
}

std::vector<QString> DraftChoiceState::storedUids() const
{
    if (const auto* list = dynamic_cast<const ListFieldValue*>(m_value.get()))
        return list->uids();
    // An empty text means no choice; without this test the draft would hold one empty uid.
    if (const auto* one = dynamic_cast<const StringFieldValue*>(m_value.get()); one && !one->text().isEmpty())
        return {one->text()};
    return {};
}

ChoiceChipRow DraftChoiceState::row() const
{
    return ChoiceChipRow::of(chipsOf(m_draft.uids()), m_singleLine, m_showAll);
}

void DraftChoiceState::setDraft(const std::vector<QString>& uids)
{
    m_draft.replace(uids);
    emit draftChanged();
}

void DraftChoiceState::setInputs(SchemaFieldPtr field, FieldValuePtr value)
{
    if (!editors::takeInputs(m_field, m_value, std::move(field), std::move(value)))
        return;
    // An open list keeps the user's ticks; the next value after it closes is drawn.
    m_draft.follow(storedUids());
    emit draftChanged();
}

void DraftChoiceState::toggle(const QString& uid)
{
    if (!editable() || uid.isEmpty())
        return;
    m_draft.toggle(uid);
    emit draftChanged();
}

void DraftChoiceState::opened()
{
    if (!editable())
        return;
    m_draft.open(storedUids());
    emit draftChanged();
}

void DraftChoiceState::closed()
{
    if (!m_draft.isOpen())
        return;
    // The changed set is taken before follow() can put the stored choices back into the draft.
    const std::optional<std::vector<QString>> changed = m_draft.close(storedUids());
    if (!keepsDraftAfterClose())
        m_draft.follow(storedUids());
    emit draftChanged();
    if (!changed || !editable())
        return;
    // metaObject() is virtual, so a logged failure names the derived editor rather than this
    // shared base.
    if (FieldValuePtr next = valueOf(*changed))
        editors::deliver(metaObject()->className(), m_onChanged, std::move(next));
}

} // namespace pellum::collection
