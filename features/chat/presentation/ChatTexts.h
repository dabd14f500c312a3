#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace pellum::chat {

//! \brief The texts of the chat screens under their dotted keys, read from the program's
//! text table once the composition root has installed it; until then a key reads as itself
//! so a gap shows on screen.
class ChatTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    using Lookup = std::function<QString(const QString& key)>;

    Q_INVOKABLE static QString t(const QString& key);
    //! Installs the text table; an empty lookup restores the keys.
    static void install(Lookup lookup);
};

} // namespace pellum::chat
