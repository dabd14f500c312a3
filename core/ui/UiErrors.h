#pragma once

#include <QtCore/QObject>
#include <QtQml/QJSValue>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Where controls pass failures of their press handlers: logged and handed to error
//! reporting, since no caller is left to receive them.
class UiErrors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void reportUnhandled(const QString& where, const QJSValue& error);

signals:
    void reported(const QString& where, const QString& message);
};

} // namespace pellum::ui
