#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/QQmlEngine>

namespace pellum::app {

//! \brief The English texts for the shell's QML, from the program's text table. An
//! unknown key reads as itself, so a gap shows on screen.
class ShellTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    //! The text of \a key with "{}" filled by \a arg when one is given.
    Q_INVOKABLE static QString t(const QString& key, const QString& arg = {});
};

} // namespace pellum::app
