#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace pellum::chatui {

//! \brief The decorations' rules as QML reads them: the quick reactions, the emoji
//! picker's layout per screen size, the MIME icon and the link card's launch.
class MessageDecor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList quickReactions READ quickReactions CONSTANT)

public:
    using QObject::QObject;

    QStringList quickReactions() const;
    //! {sheet, columns, width, maxHeight} of the full picker.
    Q_INVOKABLE QVariantMap pickerLayout(int screenSize, bool hasAnchor) const;
    Q_INVOKABLE QString fileIcon(const QString& mimeType, bool compact) const;
    //! Opens a link card's URL with a web scheme in the system browser; false when it does
    //! not parse or cannot be opened (logged only).
    Q_INVOKABLE bool launchLink(const QString& url) const;
    //! The time of day of \a time in local time, as the chat list writes it too.
    Q_INVOKABLE QString timeOfDay(const QDateTime& time) const;
};

} // namespace pellum::chatui
