#include "features/chat/message_views/MessageViewUsage.h"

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

void MessageViewUsage::fileOpened() { chat::ChatUsage::current().count(chat::ChatUsageCount::fileOpened); }

void MessageViewUsage::unavailableShownOn(const QString& eventId, const QDate& today)
{
    countOncePerDay(chat::ChatUsageCount::unavailableMessageShown, eventId, today);
}

void MessageViewUsage::countOncePerDay(chat::ChatUsageCount counter, const QString& eventId, const QDate& today)
{
    auto& c = counted();
    if (c.day != today) {
        c.day = today;
        c.ids.clear();
    }
    auto& ids = c.ids[int(counter)];
    if (eventId.isEmpty() || ids.contains(eventId))
        return;
    ids.insert(eventId);
    chat::ChatUsage::current().count(counter);
}

void MessageViewUsage::reset() { counted() = Counted{}; }

} // namespace pellum::chatui
