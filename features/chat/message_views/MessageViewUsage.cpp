#include "features/chat/message_views/MessageViewUsage.h"

#include "features/chat/presentation/ChatUsage.h"

namespace pellum::chatui {

namespace {

struct Counted
{
    QDate day;
    QSet<QString> ids;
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

void MessageViewUsage::unavailableShownOn(const QString& eventId, const QDate& today)
{
    auto& c = counted();
    if (c.day != today) {
        c.day = today;
        c.ids.clear();
    }
    if (eventId.isEmpty() || c.ids.contains(eventId))
        return;
    c.ids.insert(eventId);
    chat::ChatUsage::current().count(chat::ChatUsageCount::unavailableMessageShown);
}

void MessageViewUsage::reset() { counted() = Counted{}; }

} // namespace pellum::chatui
