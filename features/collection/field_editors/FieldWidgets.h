#pragma once

#include "features/collection/enums/SystemField.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

class Record;

//! \brief The inline editor that shows and edits one field kind.
namespace FieldEditorNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(FieldEditor)
enum class FieldEditor {
    text,
    number,
    price,
    checkbox,
    singleSelect,
    status,
    multiSelect,
    date,
    location,
    file,
    contact,
    teamMembers,
};
Q_ENUM_NS(FieldEditor)
} // namespace FieldEditorNs

using FieldEditorNs::FieldEditor;

//! \brief What one field cell draws: the editor of the kind and the value as that editor
//! shows it. Kinds whose editors come later show their display text.
struct FieldCell
{
    Q_GADGET
    Q_PROPERTY(pellum::collection::FieldEditor editor MEMBER editor)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool checked MEMBER checked)
    Q_PROPERTY(bool empty MEMBER empty)
    Q_PROPERTY(bool editable MEMBER editable)
    Q_PROPERTY(int maxLines MEMBER maxLines)

public:
    FieldEditor editor = FieldEditor::text;
    QString text;
    //! The yes/no editor's box.
    bool checked = false;
    //! No value, or a value whose display is blank.
    bool empty = true;
    bool editable = false;
    //! 0 for every line.
    int maxLines = 1;

    bool operator==(const FieldCell&) const = default;
};

//! \brief The one entry point from a schema field and a record's value to the editor of
//! the field's kind.
class FieldWidgets
{
public:
    static FieldEditor editorFor(FieldType type);
    //! Whether \a value is exactly of the value class of \a type (not a subclass, not a
    //! filter, not another kind).
    static bool isValueOf(FieldType type, const FieldValue& value);
    //! \a value when it is exactly of the field's value class, else null: any other
    //! value is treated as none.
    static FieldValuePtr handedOn(const SchemaField& field, const FieldValuePtr& value);
    //! Empty select and status values, lists without members, file values without files,
    //! and values whose display text (as \a environment names it) is blank.
    static bool isFieldValueEmpty(const FieldValue& value, const CollectionEnvironment& environment);
    //! The same with the field's current options: a select or status value naming no
    //! option of \a field, and a multi-select value naming none of them, are empty too.
    static bool isFieldValueEmpty(const SchemaField& field, const FieldValue& value, const CollectionEnvironment& environment);
    //! Whether the built-in \a field of \a record shows nothing: no reference or uid, no
    //! chats, no creator or updater uid, no update time (a creation time always shows).
    static bool isSystemFieldEmpty(SystemField field, const Record& record);
    //! The cell of \a field with \a value (may be null), its text as \a environment shows
    //! it; \a editable when the host passes a change handler.
    static FieldCell cell(const SchemaField& field, const FieldValuePtr& value, const CollectionEnvironment& environment, bool singleLine,
                          bool showAll, bool editable);
};

} // namespace pellum::collection
