#include "features/assistant/state/AssistantTranscriptState.h"

#include "core/errors/RequiredPorts.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatModelContext.h"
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

void AssistantTranscriptState::rate(const QString& traceId, bool up)
{
    if (!traceId.isEmpty())
        m_ports.rateAnswer(traceId.toStdString(), up);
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

    std::vector<AssistantRow> rows;
    std::map<QString, std::weak_ptr<CollectionPlan>> plans;
    // What a design showed: what it understood, or its plan with the changes of existing
    // collections under it.
    std::function<void(const std::any&)> outcomeRows = [&](const std::any& outcome) {
        if (const auto* list = std::any_cast<VarnelOutcomeList>(&outcome)) {
            for (const std::any& item : *list)
                outcomeRows(item);
        } else if (const auto* said = std::any_cast<VarnelSaid>(&outcome)) {
            rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(said->text));
        } else if (const auto* understood = std::any_cast<VarnelUnderstanding>(&outcome)) {
            rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(understood->text));
        } else if (const auto* proposal = std::any_cast<VarnelPlanProposal>(&outcome); proposal && proposal->plan) {
            if (proposal->message)
                rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(*proposal->message));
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
            const std::shared_ptr<const chat::ChatModelContext> session =
                m_ports.modelContext ? m_ports.modelContext() : nullptr;
            for (const chat::ChatEventPtr& event : bubble->attached)
                row.cards << varnelAttachedCardOf(*event, texts, session.get());
            for (const chat::ChatRoom& room : bubble->contextRooms)
                row.chats << varnelChatChipOf(room, false, texts, session.get());
            if (row.text.isEmpty() && row.cards.isEmpty() && row.chats.isEmpty())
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
                    rows.emplace_back(QStringLiteral("text"), AssistantTranscriptModel::richText(reply->text));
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
                bool anyRunning = false;
                for (const ToolCallPtr& call : step.calls)
                    anyRunning = anyRunning || call->status == DorvikLlmToolCallStatus::pending;
                const ToolCallPtr& head = step.calls.front();
                const int sameName = static_cast<int>(std::count_if(step.calls.begin(), step.calls.end(),
                                                                    [&](const ToolCallPtr& k) { return k->name == head->name; }));
                row.text = assistantCallLabel(*head, sameName, texts);
                row.running = anyRunning;
                for (const VarnelStepItem& item : step.items)
                    row.lines << (item.call ? assistantCallLabel(*item.call, 1, texts)
                                            : assistantFirstLine(item.reasoning.value_or(QString())));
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
