/*
 * Reuses the editor states of read-only cells from one page to the next. beginPage moves the shown
 * states to a waiting set, stateFor takes them back by record and field or makes new ones, and
 * endPage retires what nobody took. The calls must come in that order, or states still in use
 * would not be told apart from leftover ones.
 */
#include "features/collection/views/ReadOnlyCellEditors.h"

#include "features/collection/field_editors/FieldEditorStates.h"
#include "services/collection/models/Record.h"

#include <QtCore/QObject>

#include <memory>
#include <utility>

namespace pellum::collection {

bool ReadOnlyCellEditors::drawnByEditor(FieldEditor editor)
{
    switch (editor) {
    case FieldEditor::singleSelect:
    case FieldEditor::status:
    case FieldEditor::multiSelect:
    case FieldEditor::location:
    case FieldEditor::file:
    case FieldEditor::contact:
    case FieldEditor::teamMembers: return true;
    default: return false;
    }
}

// A key is in m_shown or m_previous but not in both, since stateFor takes it out of one before
// adding it to the other; the inserts here therefore overwrite nothing.
void ReadOnlyCellEditors::beginPage()
{
    // States of an unfinished page are not lost: they wait with the others.
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
        m_previous.insert(it.key(), it.value());
    m_shown.clear();
}

QObject* ReadOnlyCellEditors::stateFor(const FieldEditorPorts& ports, FieldEditor editor, const SchemaFieldPtr& field,
                                       const FieldValuePtr& value, const Record& record, const QString& unknownUser)
{
    if (!field || !drawnByEditor(editor))
        return nullptr;
    const QString key = record.uid() + QLatin1Char('/') + field->uid();
    // A repeated request within one page gets the same object, without another update.
    if (QObject* shown = m_shown.value(key))
        return shown;
    if (QObject* kept = m_previous.take(key)) {
        updateFieldEditorState(kept, field, value);
        m_shown.insert(key, kept);
        return kept;
    }
    FieldEditorInputs inputs;
    inputs.field = field;
    inputs.value = value;
    inputs.record = std::make_shared<const Record>(record);
    inputs.singleLine = true;
    QObject* made = makeFieldEditorState(ports, std::move(inputs), unknownUser, m_owner);
    if (made)
        m_shown.insert(key, made);
    return made;
}

void ReadOnlyCellEditors::endPage()
{
    for (QObject* gone : std::as_const(m_previous))
        m_retired.push_back(gone);
    m_previous.clear();
    // Trimming down to half the limit keeps this from running on each page: at 2001 states the
    // oldest 1001 go and 1000 stay.
    if (m_retired.size() > kRetiredLimit) {
        const std::size_t drop = m_retired.size() - kRetiredLimit / 2;
        // The vector is filled at the back, so the front holds the states that were retired
        // longest ago.
        for (std::size_t i = 0; i < drop; ++i)
            m_retired[i]->deleteLater();
        m_retired.erase(m_retired.begin(), m_retired.begin() + std::ptrdiff_t(drop));
    }
}

} // namespace pellum::collection
