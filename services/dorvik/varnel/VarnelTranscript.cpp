#include "services/dorvik/varnel/VarnelTranscript.h"

#include "core/utils/TextFormat.h"
#include "services/dorvik/agents/RecordSearch.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <map>

namespace pellum::dorvik::varnel {
namespace varnel_transcript_local {

bool isUser(const MessagePtr& message)
{
    return message && message->role() == DorvikLlmMessageRole::user;
}

QString cleanUserText(const QString& text)
{
    static const QRegularExpression now(QStringLiteral("<now>.*?</now>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(
        QStringLiteral("</?(user_message|button_pressed|system_event|conversation_summary)>"));
    QString out = text;
    out.replace(now, QStringLiteral(" "));
    out.replace(tags, QStringLiteral(" "));
    return out.trimmed();
}

} // namespace varnel_transcript_local

QString varnelTruncate(const QString& text, int limit)
{
    const QString collapsed = text.simplified();
    if (collapsed.size() <= limit)
        return collapsed;
    return utils::TextFormat::leftUnits(collapsed, limit) + QChar(0x2026);
}

std::optional<std::size_t> varnelCutIndex(const std::vector<MessagePtr>& messages)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (varnel_transcript_local::isUser(messages[i]) && (i == 0 || !varnel_transcript_local::isUser(messages[i - 1])))
            starts.push_back(i);
    }
    if (starts.size() <= 5)
        return std::nullopt;
    return starts[starts.size() - 5];
}

QString varnelRenderResult(const DorvikLlmToolCall& call, const std::map<std::string, std::string>& resultsByCallId)
{
    if (call.result.has_value()) {
        if (const auto* search = std::any_cast<RecordSearch>(&call.result)) {
            const auto found = resultsByCallId.find(call.id);
            const QString summary = found == resultsByCallId.end() ? QString() : QString::fromStdString(found->second);
            return QStringLiteral("searched ") + search->collection().name() + QStringLiteral(" for \"")
                   + QString::fromStdString(search->instructions()) + QStringLiteral("\" \u2014 ")
                   + varnelTruncate(summary, kVarnelResultCut);
        }
    }
    const auto found = resultsByCallId.find(call.id);
    if (found == resultsByCallId.end())
        return QString();
    return varnelTruncate(QString::fromStdString(found->second).trimmed(), kVarnelResultCut);
}

QString varnelRenderSpan(const std::vector<MessagePtr>& messages, std::size_t count)
{
    std::map<std::string, std::string> results;
    for (const MessagePtr& message : messages) {
        if (message && message->role() == DorvikLlmMessageRole::tool)
            results[message->id()] = message->content().value_or(std::string());
    }
    QString out;
    const std::size_t end = std::min(count, messages.size());
    for (std::size_t i = 0; i < end; ++i) {
        const MessagePtr& message = messages[i];
        if (!message || message->isCompacted)
            continue;
        if (message->role() == DorvikLlmMessageRole::user) {
            const QString text =
                varnel_transcript_local::cleanUserText(QString::fromStdString(message->content().value_or(std::string())));
            if (!text.isEmpty())
                out += QStringLiteral("User: ") + varnelTruncate(text, kVarnelTextCut) + QLatin1Char('\n');
        } else if (message->role() == DorvikLlmMessageRole::assistant) {
            const QString text = QString::fromStdString(message->content().value_or(std::string())).trimmed();
            if (!text.isEmpty())
                out += QStringLiteral("Varnel: ") + varnelTruncate(text, kVarnelTextCut) + QLatin1Char('\n');
            for (const ToolCallPtr& call : message->toolCalls()) {
                out += QStringLiteral("  \u00b7 ") + QString::fromStdString(call->name) + QLatin1Char(' ')
                       + varnelTruncate(QString::fromStdString(call->argumentsText), kVarnelArgumentsCut)
                       + QStringLiteral(" \u2192 ") + varnelRenderResult(*call, results) + QLatin1Char('\n');
            }
        }
    }
    return out.trimmed();
}

} // namespace pellum::dorvik::varnel
