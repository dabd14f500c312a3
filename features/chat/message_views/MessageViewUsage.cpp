#include "features/chat/message_views/MessageViewUsage.h"

#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/ChatUsage.h"

#include <QtCore/QHash>

namespace pellum::chatui {

namespace {

struct Counted
{
    QDate day;
    QHash<int, QSet<QString>> ids; //!< per counter
};

Counted& counted()
{
    static Counted s_counted;
    return s_counted;
}

} // namespace

MessageViewUsage::MessageViewUsage(chat::ChatUsage* usage, QObject* parent) : QObject(parent), m_usage(usage) {}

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

void MessageViewUsage::countOncePerDay(chat::ChatUsageCount counter, const QString& eventId, const QDate& today)
{
    if (!m_usage)
        return;
    auto& c = counted();
    if (c.day != today) {
        c.day = today;
        c.ids.clear();
    }
    auto& ids = c.ids[int(counter)];
    if (eventId.isEmpty() || ids.contains(eventId))
        return;
    ids.insert(eventId);
    m_usage->count(counter);
}

void MessageViewUsage::reset() { counted() = Counted{}; }

} // namespace pellum::chatui
