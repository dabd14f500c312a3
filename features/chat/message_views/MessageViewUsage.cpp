/*
 * Forwards what the message views report to the program's usage counters. Reports tied to an event
 * pass through countOncePerDay() with the current local date, while opened files are counted
 * directly, each time. Nothing is remembered here, and every path checks the counters first, so
 * reports are dropped once they are gone.
 */
#include "features/chat/message_views/MessageViewUsage.h"

#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/ChatUsage.h"

namespace pellum::chatui {

MessageViewUsage::MessageViewUsage(chat::ChatUsage* usage, QObject* parent) : QObject(parent), m_usage(usage) {}

// No parent is set, because the QML engine takes ownership of a singleton its factory returns.
MessageViewUsage* MessageViewUsage::create(QQmlEngine*, QJSEngine* engine)
{
    return new MessageViewUsage(ui::QmlProgramObjects::provided<chat::ChatUsage>(engine));
}

void MessageViewUsage::unavailableShown(const QString& eventId)
{
    unavailableShownOn(eventId, QDate::currentDate());
}

void MessageViewUsage::mediaLoadFailed(const QString& eventId)
{
    countOncePerDay(chat::ChatUsageCount::mediaLoadFailed, eventId, QDate::currentDate());
}

void MessageViewUsage::locationUnavailable(const QString& eventId)
{
    countOncePerDay(chat::ChatUsageCount::locationUnavailable, eventId, QDate::currentDate());
}

void MessageViewUsage::voiceNotePlayed(const QString& eventId)
{
    countOncePerDay(chat::ChatUsageCount::voiceNotePlayed, eventId, QDate::currentDate());
}

void MessageViewUsage::fileOpened()
{
    if (m_usage)
        m_usage->count(chat::ChatUsageCount::fileOpened);
}

void MessageViewUsage::unavailableShownOn(const QString& eventId, const QDate& today)
{
    countOncePerDay(chat::ChatUsageCount::unavailableMessageShown, eventId, today);
}

// The day is part of what is passed on, so an event shown before and after midnight can count on
// both days.
void MessageViewUsage::countOncePerDay(chat::ChatUsageCount counter, const QString& eventId, const QDate& today)
{
    if (m_usage)
        m_usage->countOncePerDay(counter, eventId, today);
}

} // namespace pellum::chatui
