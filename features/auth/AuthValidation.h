#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::auth {

//! \brief Checks of the sign-in forms. Each gives the text key of the problem, or an
//! empty text when the input is valid.
class AuthValidation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString emailError(const QString& email);
    Q_INVOKABLE static QString codeError(const QString& code);
};

} // namespace pellum::auth
