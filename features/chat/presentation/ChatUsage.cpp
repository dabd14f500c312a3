#include "features/chat/presentation/ChatUsage.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

namespace pellum::chat {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString toString(ChatUsageCount count)
{
    switch (count) {
    case ChatUsageCount::chatLongPress: return QStringLiteral("chatLongPress");
    case ChatUsageCount::chatHeaderTap: return QStringLiteral("chatHeaderTap");
    case ChatUsageCount::searchPull: return QStringLiteral("searchPull");
    case ChatUsageCount::searchPullOpened: return QStringLiteral("searchPullOpened");
    case ChatUsageCount::searchButtonOpened: return QStringLiteral("searchButtonOpened");
    case ChatUsageCount::searchPullQuickClose: return QStringLiteral("searchPullQuickClose");
    case ChatUsageCount::searchPullRepeat: return QStringLiteral("searchPullRepeat");
    case ChatUsageCount::searchPullReleasedEarly: return QStringLiteral("searchPullReleasedEarly");
    case ChatUsageCount::unavailableMessageShown: return QStringLiteral("unavailableMessageShown");
    case ChatUsageCount::seenByOpened: return QStringLiteral("seenByOpened");
    case ChatUsageCount::mediaLoadFailed: return QStringLiteral("mediaLoadFailed");
    case ChatUsageCount::locationUnavailable: return QStringLiteral("locationUnavailable");
    case ChatUsageCount::fileOpened: return QStringLiteral("fileOpened");
    case ChatUsageCount::voiceNotePlayed: return QStringLiteral("voiceNotePlayed");
    }
    return {};
}

ChatUsage* ChatUsage::of(const QObject* object, ChatUsage* given)
{
    if (given)
        return given;
    return object ? ui::QmlProgramObjects::provided<ChatUsage>(qmlEngine(object)) : nullptr;
}

void ChatUsage::countOncePerDay(ChatUsageCount member, const QString& eventId, const QDate& today)
{
    if (m_countedDay != today) {
        m_countedDay = today;
        m_countedEvents.clear();
    }
    QSet<QString>& events = m_countedEvents[int(member)];
    if (eventId.isEmpty() || events.contains(eventId))
        return;
    events.insert(eventId);
    count(member);
}

void RecordingChatUsage::count(ChatUsageCount member, int by)
{
    record(QStringLiteral("count %1 %2").arg(toString(member)).arg(by));
}

void RecordingChatUsage::openingChat(const QString& source)
{
    record(QStringLiteral("openingChat ") + source);
}

void RecordingChatUsage::searchOpened(bool fromPull)
{
    record(QStringLiteral("searchOpened ") + flag(fromPull));
}

void RecordingChatUsage::searchClosed()
{
    record(QStringLiteral("searchClosed"));
}

void RecordingChatUsage::searchPulled(bool opened)
{
    record(QStringLiteral("searchPulled ") + flag(opened));
}

void RecordingChatUsage::searchTyped()
{
    record(QStringLiteral("searchTyped"));
}

void RecordingChatUsage::searchResultOpened()
{
    record(QStringLiteral("searchResultOpened"));
}

void RecordingChatUsage::record(const QString& line)
{
    m_lines.append(line);
    qCDebug(lcChatScreens).noquote() << logging::text("CHAT: USAGE: " + line.toStdString());
}

} // namespace pellum::chat
