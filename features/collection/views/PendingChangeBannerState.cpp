/*
 * Shows a pending change of a record as rows and lets the user edit it before accepting. The
 * record view supplies the change, the collection and the record; the history holds the edited
 * copy, and rows are worked out from these on each read. Edits, drops and undos pass through the
 * history and end in redraw, which tells QML to read again. Editors are made on demand and cached
 * by field uid until the proposed values change by some way other than typing.
 */
#include "features/collection/views/PendingChangeBannerState.h"

#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/field_editors/CheckboxWidgetState.h"
#include "features/collection/field_editors/FieldEditorStates.h"
#include "features/collection/field_editors/TextWidgetState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScope.h"
#include "features/collection/views/RecordViewState.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

namespace pellum::collection {

namespace pending_change_banner {

// Null when the view or its scope is missing, so callers need only one check.
const CollectionFeatureHost* hostOf(const RecordViewState* view)
{
    return view && view->scope() ? view->scope()->host() : nullptr;
}

} // namespace pending_change_banner

namespace pcb = pending_change_banner;

PendingChangeBannerState::PendingChangeBannerState(QObject* parent) : QObject(parent) {}

void PendingChangeBannerState::setViewState(RecordViewState* view)
{
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (m_view) {
        connect(m_view, &RecordViewState::pendingChanged, this, &PendingChangeBannerState::refresh);
        connect(m_view, &RecordViewState::recordChanged, this, &PendingChangeBannerState::refresh);
    }
    // Runs for a null view too, which hands the history a null change and redraws.
    refresh();
}

void PendingChangeBannerState::refresh()
{
    // Holding the old change keeps its address from being reused, so the pointer comparison below
    // cannot take a new change for the old one.
    const std::shared_ptr<const extraction::AiRecordChange> before = m_history.edited();
    m_history.setChange(m_view ? m_view->pendingChange() : nullptr);
    // When only the record changed and the history still holds the same edited object, the editors
    // stay, and with them the focus and the cursor.
    if (m_history.edited() != before)
        dropEditors();
    redraw();
}

void PendingChangeBannerState::redraw()
{
    QStringList uids;
    for (const QVariant& row : rows())
        uids << row.value<ChangeRowView>().fieldUid;
    // Raised before either signal, so that bindings woken by them already see the new revision.
    ++m_revision;
    // Typing changes values but not the list of uids, so fieldsChanged stays silent and the row
    // views are not rebuilt.
    if (uids != m_fieldUids) {
        m_fieldUids = uids;
        emit fieldsChanged();
    }
    emit changed();
}

QVariant PendingChangeBannerState::row(const QString& fieldUid) const
{
    for (const QVariant& row : rows())
        if (row.value<ChangeRowView>().fieldUid == fieldUid)
            return row;
    return {};
}

void PendingChangeBannerState::dropEditors()
{
    // Deletion waits for the event loop, because QML may still be bound to an editor, or one may
    // be on the call stack.
    for (QObject* editor : std::as_const(m_editors))
        editor->deleteLater();
    // The cache is emptied before the signal, so a view that asks editorFor in response gets a new
    // editor and not one about to be deleted.
    m_editors.clear();
    ++m_editorsRevision;
    emit editorsChanged();
}

QString PendingChangeBannerState::changeUid() const
{
    return m_history.edited() ? m_history.edited()->uid() : QString();
}

QVariantList PendingChangeBannerState::rows() const
{
    QVariantList out;
    const std::optional<Collection> collection = m_view ? m_view->shownCollection() : std::nullopt;
    const Record* record = m_view ? m_view->shownRecord() : nullptr;
    // The comparison needs the change, the collection and the record together; with one of them
    // missing there are no rows.
    if (!m_history.edited() || !collection || !record)
        return out;
    const auto environment = environmentOf(pcb::hostOf(m_view));
    for (const extraction::AiRecordFieldChange& change : m_history.edited()->changesAgainst(*collection, *record, *environment)) {
        const SchemaField& field = *change.field;
        ChangeRowView row;
        row.fieldUid = field.uid();
        row.label = field.name();
        row.icon = SchemaFieldUiExtension::uiIcon(field);
        row.isText = dynamic_cast<const TextSchemaField*>(&field) != nullptr;
        row.before = FieldWidgets::cell(field, change.before, *environment, false, false, false);
        // A value that is absent counts as empty, and testing that first also keeps the
        // dereference from touching null.
        row.before.empty = !change.before || FieldWidgets::isFieldValueEmpty(field, *change.before, *environment);
        row.proposed = FieldWidgets::cell(field, change.proposed, *environment, false, true, true);
        row.stale = change.changedSinceDraft;
        row.current = FieldWidgets::cell(field, change.current, *environment, false, false, false);
        row.current.empty = !change.current || FieldWidgets::isFieldValueEmpty(field, *change.current, *environment);
        out << QVariant::fromValue(row);
    }
    return out;
}

bool PendingChangeBannerState::stale() const
{
    for (const QVariant& row : rows())
        if (row.value<ChangeRowView>().stale)
            return true;
    return false;
}

QObject* PendingChangeBannerState::editorFor(const QString& fieldUid)
{
    // A cached editor is returned as it is, without being given the value again; this is why
    // changes from outside an editor must call dropEditors.
    if (QObject* known = m_editors.value(fieldUid))
        return known;
    const std::optional<Collection> collection = m_view ? m_view->shownCollection() : std::nullopt;
    const CollectionFeatureHost* host = pcb::hostOf(m_view);
    if (!m_history.edited() || !collection || !host || !m_view->shownRecord())
        return nullptr;
    SchemaFieldPtr field;
    for (const SchemaFieldPtr& f : collection->fields())
        if (f->uid() == fieldUid)
            field = f;
    // Stays null when the change has no value for this field, and the editor is then made with a
    // null value.
    FieldValuePtr value;
    for (const FieldValuePtr& v : m_history.edited()->valuesIn(*collection))
        if (v->fieldUid() == fieldUid)
            value = v;
    if (!field)
        return nullptr;
    const QString recordUid = m_history.edited()->recordUid();
    // A weak pointer, so a callback that arrives after this object is gone does nothing.
    QPointer<PendingChangeBannerState> self(this);
    const auto onChanged = [self](FieldValuePtr edited) {
        if (self && edited)
            self->setValue(std::move(edited));
    };
    QObject* editor = nullptr;
    // Text is recognised by the field's class and checkboxes by their editor kind; what is left
    // goes to the general factory. All three get this object as parent.
    if (auto text = std::dynamic_pointer_cast<const TextSchemaField>(field)) {
        editor = new TextWidgetState(text, value, onChanged, recordUid, host->recordViewPorts().openUrl,
                                     environmentOf(host), this);
    } else if (FieldWidgets::editorFor(field->type()) == FieldEditor::checkbox) {
        editor = new CheckboxWidgetState(field, value, onChanged, recordUid, this);
    } else {
        FieldEditorInputs inputs;
        inputs.field = field;
        inputs.value = value;
        inputs.onChanged = onChanged;
        inputs.entity = recordUid;
        // The editor gets its own copy of the record, so it does not depend on how long the view
        // keeps the shown one.
        inputs.record = std::make_shared<const Record>(*m_view->shownRecord());
        inputs.showAll = true;
        editor = makeFieldEditorState(host->fieldEditorPorts(), std::move(inputs), m_view->t(QStringLiteral("common.unknown_user")),
                                      this);
    }
    // A null result is not cached, so the next call tries again.
    if (editor)
        m_editors.insert(fieldUid, editor);
    return editor;
}

// The value must not be null, as it is dereferenced at once; the callback made in editorFor
// filters nulls out.
void PendingChangeBannerState::setValue(std::shared_ptr<const FieldValue> value)
{
    // The editor already shows the value: it stays.
    m_history.setValue(*value, *environmentOf(pcb::hostOf(m_view)));
    redraw();
}

void PendingChangeBannerState::drop(const QString& fieldUid)
{
    // A refused drop leaves the change as it was, so the editors and their focus are left alone.
    if (!m_history.drop(fieldUid))
        return;
    dropEditors();
    redraw();
}

void PendingChangeBannerState::undo()
{
    if (!m_history.undo())
        return;
    // The editors still show the undone values, so they are replaced, unlike after typing.
    dropEditors();
    redraw();
}

void PendingChangeBannerState::accept()
{
    if (!m_view || !m_history.edited())
        return;
    // Passes a copy of the edited change, or nullopt when canUndo is false. The history is not
    // cleared here; it moves on when the view reports a different change.
    m_view->acceptChangeAs(m_history.isEdited() ? std::optional(*m_history.edited()) : std::nullopt);
}

} // namespace pellum::collection
