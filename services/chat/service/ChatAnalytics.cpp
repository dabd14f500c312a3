#include "services/chat/service/ChatAnalytics.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::chat {

void RecordingChatAnalytics::track(const std::string& event, const Properties& properties)
{
    std::string line = event;
    for (const auto& [key, value] : properties)
        line += " " + key + "=" + value;
    qCDebug(lcChatService).noquote() << logging::text("CHAT: ANALYTICS: " + line);
    m_lines.append(QString::fromStdString(line));
}

QStringList RecordingChatAnalytics::linesOf(const std::string& event) const
{
    const QString prefix = QString::fromStdString(event);
    QStringList found;
    for (const auto& line : m_lines)
        if (line == prefix || line.startsWith(prefix + QLatin1Char(' ')))
            found.append(line);
    return found;
}

} // namespace pellum::chat
