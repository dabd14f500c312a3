#pragma once

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>


namespace pellum::chat {

//! The per-day chat usage counters that the chat screens add to.
enum class ChatUsageCount {
    chatLongPress,
    chatHeaderTap,
    searchPull,
    searchPullOpened,
    searchButtonOpened,
    searchPullQuickClose,
    searchPullRepeat,
    searchPullReleasedEarly,
    unavailableMessageShown, //!< counted once per event and day
    seenByOpened,
    mediaLoadFailed,         //!< counted once per event and day
    locationUnavailable,     //!< counted once per event and day
    fileOpened,
    voiceNotePlayed, //!< counted once per event and day
};

//! "chatLongPress", ...
QString toString(ChatUsageCount count);

//! \brief What the chat screens report to the chat usage counters. The program holds one
//! and gives it to the window's QML engine; the views that QML makes count to the one their
//! engine was given (none given: nothing is counted), one built in C++ to the one it is given.
class ChatUsage : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void count(ChatUsageCount member, int by = 1) = 0;
    //! Where the next chat opening comes from ("list", "search", "new_chat", "record").
    virtual void openingChat(const QString& source) = 0;
    virtual void searchOpened(bool fromPull) = 0;
    virtual void searchClosed() = 0;
    virtual void searchPulled(bool opened) = 0;
    //! The global search's text changed.
    virtual void searchTyped() = 0;
    //! A result of the global search was opened.
    virtual void searchResultOpened() = 0;

    //! Counts \a member once for \a eventId on \a today: not when these counters already
    //! counted it for that event on that day, nor for an empty event. They remember the
    //! events of the last day counted only.
    void countOncePerDay(ChatUsageCount member, const QString& eventId, const QDate& today);

    //! \a given when set, else the counters the engine of the QML-made \a object was given;
    //! null when neither.
    static ChatUsage* of(const QObject* object, ChatUsage* given = nullptr);

private:
    QDate m_countedDay;
    //! The events counted on m_countedDay, per counter.
    QHash<int, QSet<QString>> m_countedEvents;
};

//! \brief Keeps every report as a line ("count chatLongPress 1", "openingChat list",
//! "searchPulled true"), in order, and writes it to the chat log, for the tests to read;
//! the program counts with its usage counters.
class RecordingChatUsage : public ChatUsage
{
public:
    void count(ChatUsageCount member, int by = 1) override;
    void openingChat(const QString& source) override;
    void searchOpened(bool fromPull) override;
    void searchClosed() override;
    void searchPulled(bool opened) override;
    void searchTyped() override;
    void searchResultOpened() override;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    void record(const QString& line);
    QStringList m_lines;
};

} // namespace pellum::chat
