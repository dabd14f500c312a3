#pragma once

#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

//! \brief The yes/no editor: one two-state box, ticked from the value or, without one,
//! from the field's default. A tap on an editable box flips it at once and hands a new
//! value to `onChanged` when it differs from the stored one.
//!
//! An editable box without a value and without `entity` cannot make a value: the tap is
//! logged and changes nothing.
class CheckboxWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(bool checked READ checked NOTIFY checkedChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;

    CheckboxWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged,
                        std::optional<QString> entity, QObject* parent = nullptr);

    bool checked() const { return m_checked; }
    bool editable() const { return bool(m_onChanged); }
    //! New inputs from the host: the box follows them only when the value or the field
    //! differs from the previous one, so a tick the host has not echoed yet stays.
    void setInputs(SchemaFieldPtr field, FieldValuePtr value);
    Q_INVOKABLE void tap();

signals:
    void checkedChanged();

private:
    bool derived() const;
    void save(bool flag);

    SchemaFieldPtr m_field;
    FieldValuePtr m_value;
    OnChanged m_onChanged;
    std::optional<QString> m_entity;
    bool m_checked = false;
};

} // namespace pellum::collection
