#include "features/assistant/state/AssistantTranscriptState.h"

#include "core/errors/RequiredPorts.h"
#include "features/assistant/MarkdownText.h"
#include "features/assistant/VarnelAppLinks.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelViewModel.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"

#include <algorithm>
#include <any>

namespace pellum::assistant {

AssistantTranscriptState::AssistantTranscriptState(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_model(new AssistantTranscriptModel(this))
{
    requirePorts("AssistantTranscriptState",
                 {{"messages", bool(m_ports.messages)}, {"running", bool(m_ports.running)},
                  {"isToolCallRunning", bool(m_ports.isToolCallRunning)}, {"exchangesOf", bool(m_ports.exchangesOf)},
                  {"isExpanded", bool(m_ports.isExpanded)}, {"toggleExpanded", bool(m_ports.toggleExpanded)},
                  {"lastAnswerTraceId", bool(m_ports.lastAnswerTraceId)}, {"ratingOf", bool(m_ports.ratingOf)},
                  {"rateAnswer", bool(m_ports.rateAnswer)}, {"planRows", bool(m_ports.planRows)},
                  {"editRows", bool(m_ports.editRows)}});
}

std::shared_ptr<dorvik::varnel::CollectionPlan> AssistantTranscriptState::shownPlan(const QString& planId) const
{
    const auto shown = m_plans.find(planId);
    return shown == m_plans.end() ? nullptr : shown->second.lock();
}

void AssistantTranscriptState::toggleExpanded(const QString& itemId)
{
    m_ports.toggleExpanded(itemId);
}

void AssistantTranscriptState::rate(const QString& traceId, bool up, const QString& reason, const QString& text)
{
    if (traceId.isEmpty())
        return;
    const auto given = [](const QString& value) { return value.isEmpty() ? std::nullopt : std::optional<QString>(value); };
    m_ports.rateAnswer(traceId.toStdString(), up, up ? std::nullopt : given(reason), up ? std::nullopt : given(text));
}

bool AssistantTranscriptState::linkResolves(const QString& target) const
{
    if (target.startsWith(QLatin1String("app:")))
        return m_ports.appLinks && m_ports.appLinks->resolve(target).has_value();
    // Only https addresses open: anything else an answer links to stays text.
    const QUrl url(target, QUrl::StrictMode);
    return m_ports.openWeb && url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void AssistantTranscriptState::openLink(const QString& target, bool inSheet)
{
    if (!linkResolves(target))
        return;
    if (target.startsWith(QLatin1String("app:"))) {
        if (const std::optional<VarnelAppLinks::Action> action = m_ports.appLinks->resolve(target))
            (*action)(inSheet);
        return;
    }
    m_ports.openWeb(QUrl(target, QUrl::StrictMode));
}

AssistantRow AssistantTranscriptState::replyRow(const QString& text) const
{
    AssistantRow row(QStringLiteral("text"), text);
    for (MarkdownBlock& block :
         MarkdownTextUtil::build(text, [this](const QString& target) { return linkResolves(target); }))
        row.blocks << QVariant::fromValue(std::move(block));
    return row;
}

void AssistantTranscriptState::refresh()
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    const AssistantTexts& texts = m_ports.texts;
    const auto text = [&texts](const QString& key) { return texts.t(key); };
    const std::vector<MessagePtr> messages = m_ports.messages();
    const bool running = m_ports.running();
    const VarnelHide hide = m_ports.isToolCallRunning;
    const VarnelLabelContext labels{texts, m_ports.run};

    std::vector<AssistantRow> rows;
    std::map<QString, std::weak_ptr<CollectionPlan>> plans;
    // What a design showed: what it understood, or its plan with the changes of existing
    // collections under it.
    std::function<void(const std::any&)> outcomeRows = [&](const std::any& outcome) {
        if (const auto* list = std::any_cast<VarnelOutcomeList>(&outcome)) {
            for (const std::any& item : *list)
                outcomeRows(item);
        } else if (const auto* said = std::any_cast<VarnelSaid>(&outcome)) {
            rows.push_back(replyRow(said->text));
        } else if (const auto* understood = std::any_cast<VarnelUnderstanding>(&outcome)) {
            rows.push_back(replyRow(understood->text));
        } else if (const auto* proposal = std::any_cast<VarnelPlanProposal>(&outcome); proposal && proposal->plan) {
            if (proposal->message)
                rows.push_back(replyRow(*proposal->message));
            plans[proposal->plan->id] = proposal->plan;
            for (AssistantRow& row : m_ports.planRows(*proposal->plan))
                rows.push_back(std::move(row));
        }
    };
    auto exchangeRows = [&](const std::string& callId) {
        for (const VarnelExchange& exchange : m_ports.exchangesOf(callId)) {
            if (!exchange.quiet) {
                AssistantRow row(QStringLiteral("exchange"), exchange.question);
                row.answer = exchange.answer;
                rows.push_back(std::move(row));
            }
            outcomeRows(exchange.outcome);
        }
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MessagePtr& message = messages[i];
        if (!message)
            continue;
        if (message->role() == DorvikLlmMessageRole::user) {
            const std::optional<VarnelUserBubble> bubble = varnelUserBubble(messages, i);
            if (!bubble)
                continue;
            AssistantRow row(QStringLiteral("user"), bubble->message ? varnelBubbleText(*bubble->message) : QString());
            for (const chat::ChatEventPtr& event : bubble->attached)
                row.lines << assistantFirstLine(event->content());
            for (const chat::ChatRoom& room : bubble->contextRooms)
                row.chats << room.displayName();
            if (row.text.isEmpty() && row.lines.isEmpty() && row.chats.isEmpty())
                continue;
            rows.push_back(std::move(row));
            continue;
        }
        if (message->role() != DorvikLlmMessageRole::assistant)
            continue;
        for (const VarnelSegment& segment : varnelSegmentsOf(messages, i, hide, running)) {
            if (const auto* reply = std::get_if<VarnelTextSegment>(&segment)) {
                if (reply->text.startsWith(QLatin1String("::error::")))
                    rows.emplace_back(QStringLiteral("error"), reply->text.mid(9).trimmed());
                else
                    rows.push_back(replyRow(reply->text));
            } else if (const auto* thought = std::get_if<VarnelThoughtSegment>(&segment)) {
                AssistantRow row(QStringLiteral("thought"), text(QStringLiteral("varnel.thought")), thought->id);
                for (const QString& line : thought->texts)
                    row.lines << line;
                row.expanded = m_ports.isExpanded(thought->id);
                rows.push_back(std::move(row));
            } else {
                const auto& step = std::get<VarnelStepSegment>(segment);
                if (step.kind == VarnelToolKind::ask || step.kind == VarnelToolKind::move) {
                    if (!step.calls.empty())
                        exchangeRows(step.calls.back()->id);
                    continue;
                }
                AssistantRow row(QStringLiteral("step"), QString(), step.key());
                const auto runningCall = std::find_if(step.calls.rbegin(), step.calls.rend(), [](const ToolCallPtr& call) {
                    return call && call->status == DorvikLlmToolCallStatus::pending;
                });
                // A call that runs shows what its handler says it does; a finished step what
                // its last successful call did.
                row.running = runningCall != step.calls.rend();
                row.text = row.running ? varnelRunningLabel(**runningCall, texts) : varnelStepLabel(step.calls, labels);
                for (const VarnelStepDetail& detail : varnelStepDetails(step, labels))
                    row.details << QVariantMap{{QStringLiteral("kind"), detail.reasoning ? QStringLiteral("reasoning")
                                                                                         : QStringLiteral("line")},
                                               {QStringLiteral("text"), detail.text}};
                row.expanded = m_ports.isExpanded(row.itemId);
                rows.push_back(std::move(row));
                if (step.kind == VarnelToolKind::present) {
                    for (AssistantRow& edit : m_ports.editRows(*step.calls.back()))
                        rows.push_back(std::move(edit));
                    outcomeRows(step.calls.back()->result);
                    exchangeRows(step.calls.back()->id);
                }
            }
        }
    }
    // The last answer of a turn that ended can be rated.
    if (!running && !rows.empty() && rows.back().kind == QLatin1String("text")) {
        if (const std::optional<std::string> trace = m_ports.lastAnswerTraceId()) {
            AssistantRow row(QStringLiteral("rating"), text(QStringLiteral("chat.feedback_thanks")),
                             QString::fromStdString(*trace));
            row.state = m_ports.ratingOf(*trace).value_or(QString());
            rows.push_back(std::move(row));
        }
    }
    m_model->setRows(std::move(rows));
    m_plans = std::move(plans);
    m_empty = messages.empty() || m_model->rowCount() == 0;
}

} // namespace pellum::assistant
