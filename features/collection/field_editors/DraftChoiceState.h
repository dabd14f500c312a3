#pragma once

#include "features/collection/field_editors/ChoiceChips.h"
#include "features/collection/field_editors/SelectionDraft.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief What the multi-select and several-persons editors share: chips drawn from a
//! draft that follows each toggle while the list is open, and one save when it closes,
//! only when the set of choices changed. A new value from the caller replaces the draft
//! only while the list is closed.
class DraftChoiceState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(pellum::collection::ChoiceChipRow row READ row NOTIFY draftChanged)
    Q_PROPERTY(QList<pellum::collection::ChoiceChip> options READ options NOTIFY draftChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY draftChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY draftChanged)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;

    ChoiceChipRow row() const;
    virtual QList<ChoiceChip> options() const = 0;
    //! Nothing to draw: the hint when editable, no space when read-only.
    virtual bool empty() const = 0;
    bool editable() const { return bool(m_onChanged); }
    bool pickerOpen() const { return m_draft.isOpen(); }
    const std::vector<QString>& draft() const { return m_draft.uids(); }

    void setInputs(SchemaFieldPtr field, FieldValuePtr value);
    Q_INVOKABLE void toggle(const QString& uid);
    Q_INVOKABLE void opened();
    //! However the list closed; saves the changed set.
    Q_INVOKABLE void closed();

signals:
    void draftChanged();

protected:
    DraftChoiceState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged, std::optional<QString> entity,
                     bool singleLine, bool showAll, QObject* parent);
    //! Call at the end of the derived constructor.
    void start();
    //! The uids of the stored value, in stored order.
    virtual std::vector<QString> storedUids() const;
    //! The chips of \a uids, in that order.
    virtual std::vector<ChoiceChip> chipsOf(const std::vector<QString>& uids) const = 0;
    //! The value to hand on for the changed draft \a uids; null saves nothing.
    virtual FieldValuePtr valueOf(const std::vector<QString>& uids) const = 0;
    void setDraft(const std::vector<QString>& uids);
    //! After a save the draft stays drawn until the caller's new value arrives; false puts
    //! the stored choices back at once.
    virtual bool keepsDraftAfterClose() const { return true; }

    SchemaFieldPtr m_field;
    FieldValuePtr m_value;
    OnChanged m_onChanged;
    std::optional<QString> m_entity;
    bool m_singleLine;
    bool m_showAll;
    SelectionDraft m_draft;
};

} // namespace pellum::collection
