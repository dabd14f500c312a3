#pragma once

#include "core/ui/PendingTimer.h"
#include "features/collection/field_editors/FieldEditorPorts.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::collection {

//! \brief The number and price editors: a view mode showing the value's display text and
//! an edit mode with one edit box. The number typed is saved 500 ms after the last change
//! and when editing ends; text that is no number, and an empty box, save nothing.
//!
//! A number field's new value takes the field's default unit, else the first unit of its
//! unit type; a price field's new value takes the currency of the workspace's country, or
//! "INR" when there is no workspace or no currency for it. An existing value keeps its
//! unit or currency.
class NumberWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(QString displayText READ displayText NOTIFY valueChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString editText READ editText WRITE setEditText NOTIFY editTextChanged)
    //! The field's suffix (number) or prefix (price) shown in the edit box; a stored price
    //! shows the currency its display puts before the amount.
    Q_PROPERTY(QString adornment READ adornment NOTIFY valueChanged)
    Q_PROPERTY(bool adornmentBefore READ adornmentBefore CONSTANT)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;
    static constexpr int kSaveDelayMs = 500;
    static constexpr const char* kFallbackCurrency = "INR";

    //! \a field is a number or a price field; a value of another class counts as none.
    NumberWidgetState(SchemaFieldPtr field, FieldValuePtr value, OnChanged onChanged, std::optional<QString> entity,
                      FieldEditorPorts ports, QObject* parent = nullptr);
    //! Saves what is being typed one last time.
    ~NumberWidgetState() override;

    QString displayText() const;
    bool empty() const;
    bool editable() const { return bool(m_onChanged); }
    bool editing() const { return m_editing; }
    const QString& editText() const { return m_editText; }
    QString adornment() const;
    bool adornmentBefore() const { return m_price; }

    //! New inputs from the host; nothing is copied, the view shows the newest value and
    //! the next save builds on it.
    void setInputs(SchemaFieldPtr field, FieldValuePtr value);
    //! Every change of the box's text; restarts the save wait.
    void setEditText(const QString& text);

    //! A tap on the editable display: the box takes the stored number.
    Q_INVOKABLE void startEditing();
    //! Focus lost, a tap outside or a submit: saves, then back to view mode.
    Q_INVOKABLE void finishEditing();
    //! The currency a new price would take now.
    QString currencyCode() const;

signals:
    void valueChanged();
    void editingChanged();
    void editTextChanged();

private:
    void save();

    SchemaFieldPtr m_field;
    FieldValuePtr m_value;
    OnChanged m_onChanged;
    std::optional<QString> m_entity;
    FieldEditorPorts m_ports;
    bool m_price = false;
    bool m_editing = false;
    QString m_editText;
    ui::PendingTimer m_debounce;
};

} // namespace pellum::collection
