#pragma once

#include "features/collection/field_editors/FieldWidgets.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstddef>
#include <vector>

class QObject;

namespace pellum::collection {

struct FieldEditorPorts;
class Record;

//! \brief The read-only editor states that the field values of a page of records draw
//! through (the table's cells, the gallery's cards): the chips of options, persons,
//! contacts and files, and the place. The other kinds show their display text, which is
//! what their editors show read-only.
//!
//! A page is made between `beginPage` and `endPage`; a record's field keeps its state from
//! one page to the next while it is shown, given the newest field and value. The states of
//! fields no longer shown are kept a while (views may still hold them until they are made
//! again or reused), and the oldest go once many have gathered. Every state is a child of
//! the owner given at construction.
class ReadOnlyCellEditors
{
public:
    static constexpr std::size_t kRetiredLimit = 2000;

    explicit ReadOnlyCellEditors(QObject* owner) : m_owner(owner) {}
    ReadOnlyCellEditors(const ReadOnlyCellEditors&) = delete;
    ReadOnlyCellEditors& operator=(const ReadOnlyCellEditors&) = delete;

    //! Whether a read-only value of \a editor's kind draws through a state.
    static bool drawnByEditor(FieldEditor editor);

    //! Starts a page: the states shown so far wait to be taken again by `stateFor`.
    void beginPage();
    //! The state the value of \a field in \a record draws through: the previous page's for
    //! the same record and field, else a new one over \a ports; null for the kinds drawn
    //! from their text.
    QObject* stateFor(const FieldEditorPorts& ports, FieldEditor editor, const SchemaFieldPtr& field,
                      const FieldValuePtr& value, const Record& record, const QString& unknownUser);
    //! Ends the page: the states it did not take again are retired.
    void endPage();

    //! The states the current page shows.
    int count() const { return int(m_shown.size()); }

private:
    QObject* m_owner;
    QHash<QString, QObject*> m_shown;
    QHash<QString, QObject*> m_previous;
    // States no longer shown, oldest first.
    std::vector<QObject*> m_retired;
};

} // namespace pellum::collection
