/*
 * Formats each outcome of a share as one line of text, keeps the line in memory and logs it. The
 * two record methods hand their own properties to shareReportLine, which merges in the caller's
 * context, and every report ends in add. Lines stay in call order until they are cleared.
 */
#include "features/chat/share/ShareToChatReports.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/service/ChatSendSupport.h"

#include <map>

namespace pellum::chatui {

namespace {

QString shareReportLine(const QString& event, const QVariantMap& context, std::map<QString, QString> extra)
{
    for (auto it = context.begin(); it != context.end(); ++it)
        if (!it.value().isNull() && !it.value().toString().isEmpty())
            extra.emplace(it.key(), it.value().toString());
    QString line = event;
    for (const auto& [key, value] : extra)
        line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
    return line;
}

QString shareChatType(bool direct)
{
    return direct ? QStringLiteral("dm") : QStringLiteral("group");
}

} // namespace

QString RecordingShareToChatReports::errorType(const std::exception_ptr& error)
{
    // Every kind other than "network" is folded into "unknown", so reports carry just these two
    // values.
    return chat::sending::sendErrorType(error) == QLatin1String("network") ? QStringLiteral("network")
                                                                             : QStringLiteral("unknown");
}

void RecordingShareToChatReports::recordSent(const QVariantMap& context, int fileCount, bool directChat,
                                             bool textEdited)
{
    add(shareReportLine(QStringLiteral("record_sent"), context,
                        {{QStringLiteral("chat_type"), shareChatType(directChat)},
                         {QStringLiteral("file_count"), QString::number(fileCount)},
                         {QStringLiteral("text_edited"), textEdited ? QStringLiteral("true") : QStringLiteral("false")}}));
}

void RecordingShareToChatReports::recordSendFailed(const QVariantMap& context, const std::exception_ptr& error,
                                                   int fileCount, bool directChat)
{
    add(shareReportLine(QStringLiteral("record_send_failed"), context,
                        {{QStringLiteral("chat_type"), shareChatType(directChat)},
                         {QStringLiteral("file_count"), QString::number(fileCount)},
                         {QStringLiteral("error_type"), errorType(error)}}));
}

void RecordingShareToChatReports::closedUnsent()
{
    add(QStringLiteral("count sharePickerClosedUnsent 1"));
}

void RecordingShareToChatReports::add(const QString& line)
{
    m_lines << line;
    qCInfo(lcChatScreens).noquote() << logging::text("SHARE TO CHAT: " + line.toStdString());
}

} // namespace pellum::chatui
