#pragma once

#include "features/collection/field_editors/LocationPickerState.h"
#include "services/collection/models/FieldValue.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace pellum::collection {

class LocationValue;

//! \brief The inline editor and display of a location field: the stored address with a
//! pin, and the place picker in a popover or sheet. What the picker reports stays
//! pending; closing hands the caller one new value, only when the picker reported and the
//! point or the address differ from the stored ones (a changed viewport alone is no
//! change, and a removed selection saves nothing).
class LocationWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the field dispatcher")
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY valueChanged)
    Q_PROPERTY(QString address READ address NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    using OnChanged = std::function<void(FieldValuePtr)>;

    LocationWidgetState(LocationPickerPorts ports, SchemaFieldPtr field, std::shared_ptr<const LocationValue> value,
                        OnChanged onChanged, QString entity, QObject* parent = nullptr);
    ~LocationWidgetState() override;

    bool hasValue() const { return m_value != nullptr; }
    QString address() const;
    bool editable() const { return bool(m_onChanged); }
    bool isOpen() const { return m_open; }
    bool changedSinceOpening() const { return m_changed; }
    const LocationSelection& pending() const { return m_pending; }

    //! The caller rebuilt the editor: while closed, the changed flag is cleared.
    void setValue(std::shared_ptr<const LocationValue> value);

    Q_INVOKABLE void opened();
    Q_INVOKABLE void closed();
    //! The picker's report.
    void pendingChanged(const LocationSelection& selection);
    //! A picker starting from the value, reporting here; owned by the caller.
    Q_INVOKABLE pellum::collection::LocationPickerState* makePicker(double mapHeight);

    //! The value closing saves: null when nothing changed.
    static std::shared_ptr<const LocationValue> valueToSave(const std::shared_ptr<const LocationValue>& value,
                                                            const LocationSelection& pending,
                                                            const SchemaFieldPtr& field, const QString& entity);
    //! The stored selection of \a value (none: no point, empty address).
    static LocationSelection selectionOf(const LocationValue* value);

signals:
    void valueChanged();
    void openChanged();

private:
    LocationPickerPorts m_ports;
    SchemaFieldPtr m_field;
    std::shared_ptr<const LocationValue> m_value;
    OnChanged m_onChanged;
    QString m_entity;
    bool m_open = false;
    bool m_changed = false;
    LocationSelection m_pending;
};

} // namespace pellum::collection
