#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::onboarding {

//! \brief The English texts of the onboarding screens under their dotted keys; an
//! unknown key reads as itself so a gap shows on screen.
class OnboardingTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString t(const QString& key);
    static bool contains(const QString& key);
    //! Each word's first letter upper-cased, as the name fields show it while typing.
    Q_INVOKABLE static QString capitalizeWords(const QString& text);
};

} // namespace pellum::onboarding
