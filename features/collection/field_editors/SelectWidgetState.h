#pragma once

#include "features/collection/field_editors/ChoiceChips.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

//! \brief The single-select and status editors: the stored option as a chip and, when
//! editable, a list of the field's options with one radio mark each. A pick other than
//! the stored option is handed on at once; the value cannot be cleared here. A stored uid
//! that names no option is drawn as no value.
class SelectWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(bool resolved READ resolved NOTIFY valueChanged)
    Q_PROPERTY(pellum::collection::ChoiceChip chip READ chip NOTIFY valueChanged)
    Q_PROPERTY(QList<pellum::collection::ChoiceChip> options READ options NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    //! Status fields show their empty hint in a larger text.
    Q_PROPERTY(bool status READ status NOTIFY valueChanged)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;

    SelectWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged, std::optional<QString> entity,
                      QObject* parent = nullptr);

    bool resolved() const { return m_chip.has_value(); }
    ChoiceChip chip() const { return m_chip.value_or(ChoiceChip{}); }
    //! Every option in the field's order; the stored one ticked.
    QList<ChoiceChip> options() const;
    bool editable() const { return bool(m_onChanged); }
    bool status() const;

    void setInputs(SchemaFieldPtr field, FieldValuePtr value);
    //! The option picked in the list (or an empty uid, which is ignored).
    Q_INVOKABLE void choose(const QString& uid);

signals:
    void valueChanged();

private:
    void resolve();
    QString storedUid() const;

    SchemaFieldPtr m_field;
    FieldValuePtr m_value;
    OnChanged m_onChanged;
    std::optional<QString> m_entity;
    std::optional<ChoiceChip> m_chip;
};

//! The chips of the options \a uids name, in that order, from the options of \a field
//! (a select, status or multi-select field); uids that name no option are left out.
std::vector<ChoiceChip> optionChips(const SchemaField* field, const std::vector<QString>& uids);
//! Every option of \a field as a chip, ticked when \a ticked holds its uid.
QList<ChoiceChip> optionList(const SchemaField* field, const std::function<bool(const QString&)>& ticked);

} // namespace pellum::collection
