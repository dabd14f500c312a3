// The conversation loop of the assistant controller: new conversations, the one run that
// goes at a time, typed messages, answers, the model's completion and its outcome.
#include "services/dorvik/varnel/VarnelController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/SecretScrub.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"
#include "services/dorvik/varnel/VarnelTurn.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>

#include <stdexcept>

namespace pellum::dorvik::varnel {
namespace varnel_conversation_local {

//! The class name of a captured error, as the send-error bar names it: the analytics'
//! error class without its status ("ProviderException" of "ProviderException(400)").
std::string errorTypeName(const std::exception_ptr& error)
{
    const std::string errorClass = AiAnalytics::errorClass(error);
    return errorClass.substr(0, errorClass.find('('));
}

//! A failed turn as the error report gets it: its type's name and its scrubbed text.
class ScrubbedFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace varnel_conversation_local

void VarnelController::newConversation()
{
    if (VarnelRunPtr run = std::exchange(m_run.run, nullptr))
        async::detach(run->conversation->stopGeneration(), "VARNEL: stop for a new conversation");

    if (m_mediaCache)
        m_mediaCache->clearSession();
    closeDraftStaging();
    m_conv = ConversationState{};
    m_reactions->resetConversation();
    m_pageContext->resetConversation();
    m_edits->resetConversation();
    m_fillReports->resetConversation();
    if (m_workspace)
        m_workspace->resetConversation();
    m_run.progressText.reset();
    m_run.workedBefore = async::Clock::Duration(0);

    // Rendering fails for a placeholder that names no tool: that fails initialisation. The
    // prompt names only the tools this conversation offers.
    const std::vector<DorvikLlmTool> tools = this->tools();
    ConversationPtr conversation = DorvikLlmConversation::withSystemPrompt(
        varnelRenderPrompt(m_kept.systemPromptTemplate, m_kept.draftingRules, varnelOfferedBy(tools)));
    conversation->spanName = "ask_ai";
    conversation->reasoningEffort = "medium";
    conversation->addTools(tools);
    m_conversation = std::move(conversation);

    if (m_run.status == VarnelStatus::active) {
        m_run.isRunning = false;
        notify();
    }
}

void VarnelController::startNewChat()
{
    if (m_run.status == VarnelStatus::active && hasUserMessages() && m_ports.analytics) {
        const std::optional<std::string> trace = m_reactions->lastAnswerTraceId();
        Json properties = Json::object();
        properties["turn_count"] = m_conv.turnCount;
        properties["was_running"] = m_run.isRunning;
        properties["had_pending_decision"] = m_conv.pendingQuestion.has_value();
        properties["had_unsent_text"] = !m_kept.inputText.trimmed().isEmpty();
        properties["had_error"] = m_kept.sendError.has_value();
        const std::optional<QString> rating = trace ? m_reactions->ratingOf(*trace) : std::nullopt;
        properties["last_rating"] = rating ? Json(rating->toStdString()) : Json();
        properties["$ai_session_id"] = m_conversation->id;
        properties["$ai_trace_id"] = trace ? Json(*trace) : Json();
        m_ports.analytics->track("ai_conversation_reset", properties);
    }
    newConversation();
}

Future<bool> VarnelController::consentGiven(bool mayAsk)
{
    if (m_ports.aiTermsAccepted())
        co_return true;
    if (!mayAsk || !m_ports.askAiTerms)
        co_return false;
    const std::string conversationId = m_conversation ? m_conversation->id : std::string();
    Future<std::optional<bool>> asking = m_ports.askAiTerms();
    const std::optional<bool> answer = co_await guarded(this, asking);
    if (!answer)
        co_return false; // no screen to ask on
    if (m_ports.analytics) {
        Json properties = Json::object();
        properties["$ai_session_id"] = conversationId;
        properties["result"] = *answer ? "accepted" : "declined";
        m_ports.analytics->track("ai_terms_answered", properties);
    }
    if (!*answer)
        co_return false;
    Future<void> storing = m_ports.acceptAiTerms();
    co_await guarded(this, storing);
    co_return true;
}

Future<void> VarnelController::exclusively(Body body, bool continuesTurn)
{
    if (m_run.run || m_run.status != VarnelStatus::active || m_reset)
        co_return;
    ConversationPtr conversation = m_conversation;
    conversation->beginRun();
    auto run = std::make_shared<VarnelRun>();
    run->conversation = conversation;
    m_run.run = run;
    m_conv.suggestions.clear();
    m_conv.suggestionAsk.reset();
    if (!continuesTurn)
        m_run.workedBefore = async::Clock::Duration(0);
    m_run.runStartedAt = async::Clock::now();
    m_run.activitySeed = m_ports.activitySeed ? m_ports.activitySeed() : QRandomGenerator::global()->bounded(20);
    m_run.isRunning = true;
    notify();

    std::exception_ptr failure;
    try {
        Future<void> work = body(run);
        co_await guarded(this, work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_run.run == run) {
        m_run.workedBefore = workedFor();
        m_run.run.reset();
        m_run.runStartedAt.reset();
        m_run.progressText.reset();
        if (m_run.status == VarnelStatus::active) {
            m_run.isRunning = false;
            notify();
        }
    }
    run->done.complete();
    m_fillReports->scheduleReport();
    if (failure)
        std::rethrow_exception(failure);
}

Future<void> VarnelController::sendMessage(QString text, std::function<void()> taken)
{
    Future<void> starting = initialize();
    co_await guarded(this, starting);
    if (m_run.status != VarnelStatus::active)
        co_return;
    Future<bool> asking = consentGiven(true);
    const bool consent = co_await guarded(this, asking);
    if (!consent || m_run.status != VarnelStatus::active)
        co_return;
    if (taken)
        taken();
    if (!m_conv.pendingQuestion) {
        Body body = [this, text](VarnelRunPtr run) { return typedTurn(std::move(run), text); };
        Future<void> turn = exclusively(std::move(body), false);
        co_await guarded(this, turn);
        co_return;
    }
    if (!text.isEmpty()) {
        const VarnelQuestionPtr question = m_conv.pendingQuestion->question;
        VarnelExchange exchange;
        exchange.answer = text;
        exchange.question = question->title;
        exchange.to = question->step;
        Settle settle = [question, text] { return question->onWords(text); };
        Future<void> answering = answerQuestion(std::move(exchange), std::move(settle), true);
        co_await guarded(this, answering);
    }
}

Future<void> VarnelController::answer(VarnelReply reply)
{
    if (m_run.status != VarnelStatus::active || !m_conv.pendingQuestion)
        co_return;
    Future<bool> asking = consentGiven(true);
    const bool consent = co_await guarded(this, asking);
    if (!consent || !m_conv.pendingQuestion)
        co_return;
    const VarnelQuestionPtr question = m_conv.pendingQuestion->question;
    std::optional<VarnelExchange> exchange = question->exchange(reply, m_ports.text);
    if (!exchange)
        co_return; // a reply the card cannot have sent (an index out of range)
    Settle settle = [question, reply] { return question->onReply(reply); };
    Future<void> answering = answerQuestion(std::move(*exchange), std::move(settle), false);
    co_await guarded(this, answering);
}

Future<void> VarnelController::answerQuestion(VarnelExchange exchange, Settle settle, bool inWords)
{
    if (!m_conv.pendingQuestion)
        co_return;
    VarnelPendingQuestion question = *m_conv.pendingQuestion;
    Body body = [this, question, exchange, settle, inWords](VarnelRunPtr run) {
        return answerTurn(std::move(run), question, exchange, settle, inWords);
    };
    Future<void> turn = exclusively(std::move(body), true);
    co_await guarded(this, turn);
}

Future<void> VarnelController::answerTurn(VarnelRunPtr run, VarnelPendingQuestion question, VarnelExchange exchange,
                                          Settle settle, bool inWords)
{
    if (!m_conv.pendingQuestion || m_conv.pendingQuestion->toolCallId != question.toolCallId
        || m_conv.pendingQuestion->question != question.question)
        co_return;
    m_conv.exchanges[question.toolCallId].push_back(std::move(exchange));
    m_conv.pendingQuestion.reset();
    ++m_kept.userMessageCount;
    notify();

    std::optional<VarnelAfterWords> after;
    std::exception_ptr failure;
    try {
        const bool handled = inWords ? bool(question.question->onWords) : bool(question.question->onReply);
        if (!settle || !handled)
            throw StateError("The question has no handler for this answer");
        Future<VarnelAfterWords> settled = settle();
        after = co_await guarded(this, settled);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto& list = m_conv.exchanges[question.toolCallId];
        if (!list.empty())
            list.pop_back();
        if (m_conversation == run->conversation) {
            m_conv.pendingQuestion = question;
            notify();
        }
        std::rethrow_exception(failure);
    }
    if (m_conversation != run->conversation)
        co_return;
    const std::any* outcome = std::visit(
        [](const auto& value) -> const std::any* {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, VarnelHeard>)
                return nullptr;
            else
                return &value.outcome;
        },
        *after);
    auto& recorded = m_conv.exchanges[question.toolCallId];
    if (outcome && outcome->has_value() && !recorded.empty())
        recorded.back().outcome = *outcome;
    if (auto* follow = std::get_if<VarnelFollowUp>(&*after)) {
        m_conv.pendingQuestion = VarnelPendingQuestion{question.toolCallId, follow->question};
        notify();
        co_return;
    }
    std::string result;
    if (auto* heard = std::get_if<VarnelHeard>(&*after)) {
        result = varnelHeardResult(*question.question, *heard);
        m_conv.heardQuestions.push_back({*heard, question});
    } else {
        result = std::get<VarnelDone>(*after).text + stillWaiting();
    }
    writeAnswer(question.toolCallId, result);
    notify();

    Future<void> compacting = m_compaction->maybeCompact();
    co_await guarded(this, compacting);
    if (m_conversation != run->conversation)
        co_return;
    Future<void> announcing = m_pageContext->announcePageIfChanged();
    co_await guarded(this, announcing);
    if (m_conversation != run->conversation)
        co_return;
    Future<void> refreshing = announceWorkspace();
    co_await guarded(this, refreshing);
    if (m_conversation != run->conversation)
        co_return;
    if (inWords) {
        Future<std::optional<std::pair<int, int>>> adding = addComposerContext(run->conversation);
        const auto context = co_await guarded(this, adding);
        if (!context)
            co_return;
    }
    Future<void> completing = runCompletion(run, inWords ? "typed_answer" : "answer");
    co_await guarded(this, completing);
}

Future<void> VarnelController::announceWorkspace()
{
    if (!m_workspace)
        co_return;
    Future<void> refreshing = m_workspace->refreshFacts();
    co_await guarded(this, refreshing);
    m_workspace->announceIfChanged();
}

Future<void> VarnelController::typedTurn(VarnelRunPtr run, QString text)
{
    Future<void> compacting = m_compaction->maybeCompact();
    co_await guarded(this, compacting);
    if (m_conversation != run->conversation)
        co_return;
    Future<void> announcing = m_pageContext->announcePageIfChanged();
    co_await guarded(this, announcing);
    if (m_conversation != run->conversation)
        co_return;
    Future<void> refreshing = announceWorkspace();
    co_await guarded(this, refreshing);
    if (m_conversation != run->conversation)
        co_return;
    Future<std::optional<std::pair<int, int>>> adding = addComposerContext(run->conversation);
    const auto context = co_await guarded(this, adding);
    if (!context)
        co_return;
    if (!text.isEmpty()) {
        run->conversation->addMessage(DorvikLlmMessage::user(varnelUserMessageText(text.toStdString(), localNow())));
        ++m_kept.userMessageCount;
        notify();
    }
    if (text.isEmpty() && context->second == 0)
        co_return;
    Json details = Json::object();
    details["message_length"] = text.size();
    details["attached_message_count"] = context->second;
    details["context_chat_count"] = context->first;
    details["has_open_room"] = m_pageContext->state().openRoom.has_value();
    Future<void> completing = runCompletion(run, "typed", std::move(details));
    co_await guarded(this, completing);
}

Future<std::optional<std::pair<int, int>>> VarnelController::addComposerContext(ConversationPtr conversation)
{
    const std::vector<chat::ChatEventPtr> attached = m_reactions->attachedEvents();
    if (!attached.empty()) {
        std::vector<MessagePtr> rendered;
        if (m_ports.renderAttached) {
            Future<std::vector<MessagePtr>> rendering = m_ports.renderAttached(attached);
            rendered = co_await guarded(this, rendering);
        } else {
            for (const chat::ChatEventPtr& event : attached)
                rendered.push_back(std::make_shared<DorvikRoomMessageExtended>(
                    event, "<chat_message>" + varnelEscapeText(event->content().toStdString()) + "</chat_message>"));
        }
        if (m_conversation != conversation)
            co_return std::nullopt;
        m_reactions->clearAllEvents();
        for (const MessagePtr& message : rendered)
            conversation->addMessage(message);
    }
    const std::vector<chat::ChatRoom> rooms = m_reactions->contextRooms();
    if (!rooms.empty()) {
        m_reactions->clearContextRooms();
        m_conv.composerRoomIds.clear();
        for (const chat::ChatRoom& room : rooms)
            m_conv.composerRoomIds.insert(room.id());
        conversation->addMessage(std::make_shared<VarnelContextRoomsMessage>(rooms, offeredTools()));
    }
    co_return std::pair<int, int>(static_cast<int>(rooms.size()), static_cast<int>(attached.size()));
}

Future<void> VarnelController::runCompletion(VarnelRunPtr run, std::string trigger, Json details)
{
    // Before anything else: the drafting tool follows schema changes made since it was built.
    refreshDraftRecordsTool(run->conversation);
    const std::string conversationId = run->conversation->id;
    ++m_conv.turnCount;
    auto turn = std::make_shared<VarnelTurn>();
    turn->conversation = run->conversation;
    turn->trigger = std::move(trigger);
    turn->turnIndex = m_conv.turnCount;
    turn->afterError = m_kept.sendError.has_value();
    turn->details = std::move(details);
    turn->startIndex = run->conversation->messages.size();
    turn->startedAt = async::Clock::now();
    const int closedBefore = m_kept.surfaceClosedCount;

    m_kept.sendError.reset();
    m_kept.repeatCounts->clear();
    m_fillReports->completionStarted();
    notify();

    QPointer<VarnelController> self(this);
    std::function<void()> onStep = [self, turn] {
        turn->output();
        if (self && self->m_run.status == VarnelStatus::active)
            self->notifyThrottled();
    };
    std::optional<AgentRunResult> result;
    std::exception_ptr failure;
    try {
        Future<AgentRunResult> completion = m_ports.completeConversation(run->conversation, onStep);
        result = co_await guarded(this, completion);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }

    const bool current = m_conversation && m_conversation->id == conversationId;
    std::string outcome;
    std::exception_ptr reported;
    if (!failure) {
        if (!current) {
            outcome = "abandoned";
        } else {
            m_conversation = result->conversation;
            if (m_conversation->stopReason == std::optional<std::string>("max_steps"))
                m_kept.sendError = QStringLiteral("EndedEarly: max_steps");
            m_compaction->completionEnded(result->usage.empty() ? std::nullopt
                                                                : std::optional<long long>(result->usage.back().inputTokens));
            outcome = run->stopped ? "stopped" : "answered";
        }
    } else {
        // The failure's own text goes to the log and the report with its keys, tokens and
        // query values scrubbed; the screen shows fixed texts only.
        const QString scrubbed = scrubSecrets(QString::fromStdString(errorText(failure)));
        qCWarning(lcVarnel).noquote() << "VARNEL: Conversation completion failed:"
                                      << QString::fromStdString(varnel_conversation_local::errorTypeName(failure)) + QStringLiteral(": ")
                                             + scrubbed;
        if (m_ports.reportError)
            m_ports.reportError(std::make_exception_ptr(varnel_conversation_local::ScrubbedFailure(
                varnel_conversation_local::errorTypeName(failure) + ": " + scrubbed.toStdString())));
        if (!run->stopped && current)
            m_kept.sendError = QString::fromStdString(varnel_conversation_local::errorTypeName(failure) + ": "
                                                      + errorText(failure));
        outcome = !current ? "abandoned" : run->stopped ? "stopped" : "failed";
        if (outcome != "stopped")
            reported = failure;
    }
    turn->ended(m_ports.analytics.get(), m_kept.surfaceClosedCount != closedBefore, reported, outcome,
                m_ports.inBackground && m_ports.inBackground(), QDateTime::currentDateTimeUtc());
    if (m_run.run == run && m_run.status == VarnelStatus::active)
        notify();
}

Future<void> VarnelController::stopConversation()
{
    VarnelRunPtr run = m_run.run;
    if (!run)
        co_return;
    run->stopped = true;
    notify();
    Future<void> stopping = run->conversation->stopGeneration();
    co_await guarded(this, stopping);
    Future<void> ended = run->done.future();
    co_await guarded(this, ended);
}

Future<void> VarnelController::retryLastMessage()
{
    if (m_run.status != VarnelStatus::active)
        co_return;
    Future<bool> asking = consentGiven(true);
    const bool consent = co_await guarded(this, asking);
    if (!consent)
        co_return;
    Body body = [this](VarnelRunPtr run) { return runCompletion(std::move(run), "try_again"); };
    Future<void> turn = exclusively(std::move(body), true);
    co_await guarded(this, turn);
}

void VarnelController::dismissSendError()
{
    if (!m_kept.sendError)
        return;
    m_kept.sendError.reset();
    notify();
}

void VarnelController::writeAnswer(const std::string& toolCallId, const std::string& text)
{
    if (!m_conversation)
        return;
    auto& messages = m_conversation->messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const MessagePtr& message = *it;
        if (!message || message->role() != DorvikLlmMessageRole::tool || message->id() != toolCallId)
            continue;
        std::vector<MessagePartPtr> parts = message->parts();
        for (MessagePartPtr& part : parts) {
            const auto* result = partAs<ToolResultPart>(part);
            if (result && result->id() == toolCallId) {
                part = ToolResultPart::make(result->id(), result->name(), TextToolOutput{text}, result->metadata());
                message->replaceParts(std::move(parts));
                return;
            }
        }
        return;
    }
}

} // namespace pellum::dorvik::varnel
