// The conversation of the assistant controller: new conversations, the one run that goes at
// a time, typed messages and answers handed to the turn loop, and what the turns came to.
#include "services/dorvik/varnel/VarnelController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/varnel/VarnelMediaCache.h"
#include "services/dorvik/varnel/VarnelTurnLoop.h"

#include <QtCore/QRandomGenerator>

namespace pellum::dorvik::varnel {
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
        Body body = [this, text](VarnelRunPtr run) { return m_turns->typedTurn(std::move(run), text); };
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

    Future<void> continuing = m_turns->answeredTurn(run, inWords);
    co_await guarded(this, continuing);
}

Future<void> VarnelController::announceWorkspace()
{
    if (!m_workspace)
        co_return;
    Future<void> refreshing = m_workspace->refreshFacts();
    co_await guarded(this, refreshing);
    m_workspace->announceIfChanged();
}

VarnelTurnStart VarnelController::beginCompletion(const ConversationPtr& conversation)
{
    // Before anything else: the drafting tool follows schema changes made since it was built.
    refreshDraftRecordsTool(conversation);
    VarnelTurnStart start;
    start.turnIndex = ++m_conv.turnCount;
    start.afterError = m_kept.sendError.has_value();
    m_kept.sendError.reset();
    m_kept.repeatCounts->clear();
    m_fillReports->completionStarted();
    notify();
    return start;
}

void VarnelController::endCompletion(const VarnelRunPtr& run, VarnelTurnEnd end)
{
    if (end.conversation)
        m_conversation = std::move(end.conversation);
    if (end.sendError)
        m_kept.sendError = std::move(end.sendError);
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
    Body body = [this](VarnelRunPtr run) { return m_turns->completion(std::move(run), "try_again"); };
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
