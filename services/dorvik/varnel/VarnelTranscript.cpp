#include "services/dorvik/varnel/VarnelTranscript.h"

#include "core/utils/TextFormat.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"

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

namespace varnel_transcript_local {

QString renderedPlan(const CollectionPlan& plan)
{
    return (plan.status == CollectionPlanStatus::created ? QStringLiteral("created") : QStringLiteral("proposed"))
           + QStringLiteral(":\n") + plan.outline();
}

QString renderedEdits(const std::vector<CollectionEditPtr>& edits)
{
    QStringList names;
    QStringList outlines;
    for (const CollectionEditPtr& edit : edits) {
        if (!edit)
            continue;
        names << edit->collectionName;
        outlines << edit->outline();
    }
    return QStringLiteral("proposed changes to ") + names.join(QStringLiteral(", ")) + QStringLiteral(":\n")
           + outlines.join(QLatin1Char('\n'));
}

//! The rendering of the result data a tool left on its call; none for data the transcript
//! does not know.
std::optional<QString> renderedPayload(const std::any& result, const collection::CollectionEnvironment& environment)
{
    if (const auto* search = std::any_cast<RecordSearch>(&result))
        return QStringLiteral("searched ") + search->collection().name() + QStringLiteral(" for \"")
               + QString::fromStdString(search->instructions()) + QStringLiteral("\" \u2014 ") + search->summary(environment);
    if (const auto* plan = std::any_cast<CollectionPlanPtr>(&result); plan && *plan)
        return renderedPlan(**plan);
    if (const auto* proposal = std::any_cast<VarnelPlanProposal>(&result); proposal && proposal->plan)
        return renderedPlan(*proposal->plan);
    if (const auto* edits = std::any_cast<std::vector<CollectionEditPtr>>(&result); edits && !edits->empty())
        return renderedEdits(*edits);
    return std::nullopt;
}

} // namespace varnel_transcript_local

QString varnelRenderResult(const DorvikLlmToolCall& call, const std::map<std::string, std::string>& resultsByCallId,
                           const collection::CollectionEnvironment& environment)
{
    if (call.result.has_value()) {
        if (std::optional<QString> rendered = varnel_transcript_local::renderedPayload(call.result, environment))
            return *rendered;
    }
    const auto found = resultsByCallId.find(call.id);
    if (found == resultsByCallId.end())
        return QString();
    return varnelTruncate(QString::fromStdString(found->second).trimmed(), kVarnelResultCut);
}

QString varnelRenderSpan(const std::vector<MessagePtr>& messages, std::size_t count,
                         const collection::CollectionEnvironment& environment)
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
                       + QStringLiteral(" \u2192 ") + varnelRenderResult(*call, results, environment) + QLatin1Char('\n');
            }
        }
    }
    return out.trimmed();
}

} // namespace pellum::dorvik::varnel
