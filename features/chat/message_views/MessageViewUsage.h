#pragma once

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace pellum::chat {
class ChatUsage;
enum class ChatUsageCount;
} // namespace pellum::chat

namespace pellum::chatui {

//! \brief What the message views count. Faces shown for one event (a message that can no
//! longer be decrypted, a picture that failed, a location without coordinates, a voice note
//! played) are counted once per event and day, however often their view is built: the usage
//! counters remember what they counted (`ChatUsage::countOncePerDay`).
class MessageViewUsage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    //! Counts to \a usage (which outlives it); null: nothing is counted.
    explicit MessageViewUsage(chat::ChatUsage* usage, QObject* parent = nullptr);
    //! The QML singleton of \a engine, over the usage counters the engine was given.
    static MessageViewUsage* create(QQmlEngine* qmlEngine, QJSEngine* engine);

    //! The view of the unavailable event \a eventId was built.
    Q_INVOKABLE void unavailableShown(const QString& eventId);
    //! The error tile of a picture, sticker or audio of \a eventId was shown.
    Q_INVOKABLE void mediaLoadFailed(const QString& eventId);
    //! The unavailable face of a location \a eventId was shown.
    Q_INVOKABLE void locationUnavailable(const QString& eventId);
    Q_INVOKABLE void voiceNotePlayed(const QString& eventId);
    //! A file tile was tapped (every tap counts).
    Q_INVOKABLE void fileOpened();
    //! The same on the day \a today (tests give the day).
    void unavailableShownOn(const QString& eventId, const QDate& today);
    //! Counts \a counter for \a eventId unless it was counted for that event on \a today.
    void countOncePerDay(chat::ChatUsageCount counter, const QString& eventId, const QDate& today);

private:
    //! The program's counters may go before the engine's views.
    QPointer<chat::ChatUsage> m_usage;
};

} // namespace pellum::chatui
