#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::auth {

//! \brief The English texts of the sign-in screens under their dotted keys. `t` fills a
//! "{}" placeholder with \a arg; an unknown key reads as itself so a gap shows on screen.
class AuthTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString t(const QString& key, const QString& arg = {});
    static bool contains(const QString& key);
};

} // namespace pellum::auth
