#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace pellum::ui {

//! \brief Makes Tab and Shift+Tab leave a multi-line text field for the next or previous
//! control, as in any form, instead of typing a tab character: the keyboard is never held
//! in the field. `field` is the TextArea or TextEdit.
class TabLeavesField : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)

public:
    using QObject::QObject;

    QQuickItem* field() const { return m_field; }
    void setField(QQuickItem* field);

signals:
    void fieldChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> m_field;
};

} // namespace pellum::ui
