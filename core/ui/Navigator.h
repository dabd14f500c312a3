#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief What shared pages need of the router: whether there is a page to return to,
//! returning to it, and going to a location. The router implements it.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigator is implemented by the router")

public:
    using QObject::QObject;

    Q_INVOKABLE virtual bool canPop() const = 0;
    Q_INVOKABLE virtual void pop() = 0;
    Q_INVOKABLE virtual void go(const QString& location) = 0;

    //! Returns to the previous page, or goes to \a fallback when there is none.
    Q_INVOKABLE void popOrGo(const QString& fallback);
};

} // namespace pellum::ui
