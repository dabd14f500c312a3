#pragma once

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::chatui {

//! \brief What the message views count: a message that can no longer be decrypted is
//! counted once per event and day, however often its view is built.
class MessageViewUsage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    //! The view of the unavailable event \a eventId was built.
    Q_INVOKABLE void unavailableShown(const QString& eventId);
    //! The same on the day \a today (tests give the day).
    static void unavailableShownOn(const QString& eventId, const QDate& today);
    //! Forgets the events counted so far (tests).
    static void reset();
};

} // namespace pellum::chatui
