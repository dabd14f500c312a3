#include "features/assistant/AssistantHost.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/AssistantCollectionView.h"
#include "features/assistant/VarnelAppLinks.h"
#include "features/assistant/state/AssistantActivityState.h"
#include "features/assistant/state/AssistantPlanCardsState.h"
#include "features/assistant/state/AssistantQuestionState.h"
#include "features/assistant/state/AssistantSetupState.h"
#include "features/assistant/state/AssistantSetupStepsState.h"
#include "features/assistant/state/AssistantSuggestionsState.h"
#include "features/assistant/state/AssistantTranscriptState.h"
#include "features/assistant/state/RecordSendState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelController.h"

#include <algorithm>

namespace pellum::assistant {

AssistantHost::AssistantHost(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("AssistantHost", {{"controller", bool(m_ports.controller)}});
    wireStates();
}

AssistantHost::~AssistantHost()
{
    if (m_consent && !m_consent->isCompleted())
        m_consent->complete(std::nullopt);
}

void AssistantHost::wireStates()
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    const AssistantTexts texts{[this](const QString& key) { return t(key); }, m_ports.plural};
    // Every state asks for the controller the program holds at the time of each call.
    const auto c = [this]() -> VarnelController& { return controller(); };
    const auto messages = [c]() -> std::vector<MessagePtr> {
        const ConversationPtr conversation = c().conversation();
        return conversation ? conversation->messages : std::vector<MessagePtr>{};
    };
    const auto planSetup = [c](const QString& planId) { return c().planSetup(planId); };

    AssistantSetupState::Ports setup;
    setup.planSetup = planSetup;
    setup.shownPlan = [this](const QString& planId) { return m_transcript->shownPlan(planId); };
    setup.rebuild = [this] { rebuild(); };
    setup.texts = texts;
    m_setup = new AssistantSetupState(std::move(setup), this);

    AssistantPlanCardsState::Ports cards;
    cards.messages = messages;
    cards.isEditExpanded = [c](const CollectionEdit& edit, bool ofPlan) {
        return c().edits().isEditExpanded(edit, ofPlan);
    };
    cards.toggleEdit = [c](const CollectionEdit& edit, bool ofPlan) { c().edits().toggleEdit(edit, ofPlan); };
    cards.planSetup = planSetup;
    cards.isEntryExpanded = [c](const QString& planId, const QString& uid, bool latest) {
        return c().isPlanEntryExpanded(planId, uid, latest);
    };
    cards.toggleEntry = [c](const QString& planId, const QString& uid, bool latest) { c().togglePlanEntry(planId, uid, latest); };
    cards.setupEntry = [this](const CollectionPlan& plan, const QString& uid, const VarnelSetup& planned) {
        return m_setup->entry(plan, uid, planned);
    };
    cards.texts = texts;
    m_planCards = new AssistantPlanCardsState(std::move(cards), this);

    AssistantSetupStepsState::Ports steps;
    steps.isExpanded = [c](const QString& itemId) { return c().isExpanded(itemId); };
    steps.rebuild = [this] { rebuild(); };
    steps.texts = texts;
    m_setupSteps = new AssistantSetupStepsState(std::move(steps), this);
    if (m_ports.shareFile) {
        RecordSendState::Ports send;
        send.openRoom = [c] { return c().pageContext().state().openRoom; };
        send.share = [c](VarnelShareRecord record, QString roomId) {
            return c().reactions().shareRecordToRoom(std::move(record), std::move(roomId));
        };
        send.shareFile = m_ports.shareFile;
        send.environment = m_ports.environment;
        send.texts = texts;
        m_recordSend = new RecordSendState(std::move(send), this);
    }

    AssistantTranscriptState::Ports transcript;
    transcript.messages = messages;
    transcript.running = [c] { return c().isRunning(); };
    transcript.isToolCallRunning = [c](const DorvikLlmToolCall& call) { return c().isToolCallRunning(call); };
    transcript.exchangesOf = [c](const std::string& toolCallId) { return c().exchangesOf(toolCallId); };
    transcript.isExpanded = [c](const QString& itemId) { return c().isExpanded(itemId); };
    transcript.toggleExpanded = [c](const QString& itemId) { c().toggleExpanded(itemId); };
    transcript.lastAnswerTraceId = [c] { return c().reactions().lastAnswerTraceId(); };
    transcript.ratingOf = [c](const std::string& traceId) { return c().reactions().ratingOf(traceId); };
    transcript.rateAnswer = [c](const std::string& traceId, bool up, const std::optional<QString>& reason,
                                const std::optional<QString>& text) { c().reactions().rateAnswer(traceId, text, reason, up); };
    transcript.planRows = [this](const CollectionPlan& plan, bool latest) { return m_planCards->planRows(plan, latest); };
    transcript.editRows = [this](const DorvikLlmToolCall& call) { return m_planCards->editRows(call); };
    transcript.setupRow = [this](const std::shared_ptr<VarnelSetupStep>& step) { return m_setupSteps->rowOf(step); };
    transcript.texts = texts;
    transcript.run = m_ports.run;
    transcript.appLinks = m_ports.appLinks;
    transcript.openWeb = m_ports.openWeb;
    transcript.environment = m_ports.environment;
    transcript.send = [this](const QString& text) { send(text); };
    m_transcript = new AssistantTranscriptState(std::move(transcript), this);

    AssistantActivityState::Ports activity;
    activity.running = [c] { return c().isRunning(); };
    activity.messages = messages;
    activity.activity = [c] { return c().activity(); };
    activity.progressText = [c] { return c().runState().progressText; };
    activity.workedFor = [c] { return c().workedFor(); };
    activity.workInProgress = [c] { return c().workInProgress(); };
    activity.toggleExpanded = [c](const QString& itemId) { c().toggleExpanded(itemId); };
    activity.texts = texts;
    activity.run = m_ports.run;
    m_activity = new AssistantActivityState(std::move(activity), this);

    AssistantQuestionState::Ports question;
    question.question = [c]() -> VarnelQuestion* {
        const auto& pending = c().conversationState().pendingQuestion;
        return pending ? pending->question.get() : nullptr;
    };
    question.answer = [c](VarnelReply reply) { return c().answer(std::move(reply)); };
    question.run = [this](Future<void> work, const char* what) { runDetached(std::move(work), what); };
    question.chats = m_ports.chats;
    question.texts = texts;
    m_question = new AssistantQuestionState(std::move(question), this);

    AssistantSuggestionsState::Ports suggestions;
    suggestions.steps = [c] { return c().conversationState().suggestions; };
    suggestions.ask = [c] { return c().conversationState().suggestionAsk; };
    suggestions.busy = [c] { return c().isRunning() || c().conversationState().pendingQuestion.has_value(); };
    suggestions.send = [this](const QString& text) { send(text); };
    // A step's place is an in-app link, followed as the answers' links are.
    suggestions.open = [links = m_ports.appLinks](const QString& place, bool inSheet) {
        if (!links)
            return;
        if (const std::optional<VarnelAppLinks::Action> action = links->resolve(place))
            (*action)(inSheet);
    };
    m_suggestions = new AssistantSuggestionsState(std::move(suggestions), this);
}

dorvik::varnel::VarnelController& AssistantHost::controller()
{
    dorvik::varnel::VarnelController& current = m_ports.controller();
    if (m_connected != &current) {
        if (m_connected)
            disconnect(m_connected, nullptr, this, nullptr);
        m_connected = &current;
        connect(&current, &dorvik::varnel::VarnelController::changed, this, &AssistantHost::rebuild);
    }
    return current;
}

QString AssistantHost::inputText() const
{
    return m_ports.controller ? m_ports.controller().inputText() : QString();
}

void AssistantHost::setInputText(const QString& text)
{
    if (m_ports.controller && m_ports.controller().inputText() != text)
        m_ports.controller().setInputText(text);
}

QString AssistantHost::t(const QString& key) const
{
    return m_ports.text ? m_ports.text(key) : key;
}

void AssistantHost::runDetached(Future<void> work, const char* what)
{
    QPointer<AssistantHost> self(this);
    const std::string name = what;
    work.onComplete([self, work, name] {
        if (!self)
            return;
        self->m_question->endSending();
        if (work.hasError()) {
            const QString message = QString::fromStdString(errorText(work.error()));
            qWarning().noquote() << QString::fromStdString(name) << message;
            emit self->failed(message);
        }
        self->rebuild();
    });
}

void AssistantHost::refresh()
{
    controller();
    rebuild();
}

void AssistantHost::send(const QString& text)
{
    const QString trimmed = text.trimmed();
    auto& c = controller();
    if (trimmed.isEmpty() && c.reactions().attachedEvents().empty())
        return;
    runDetached(c.sendMessage(trimmed), "AssistantHost: send failed:");
    rebuild();
}

void AssistantHost::stop()
{
    runDetached(controller().stopConversation(), "AssistantHost: stop failed:");
}

void AssistantHost::retry()
{
    runDetached(controller().retryLastMessage(), "AssistantHost: retry failed:");
}

void AssistantHost::dismissError()
{
    controller().dismissSendError();
}

void AssistantHost::newChat()
{
    controller().startNewChat();
    rebuild();
}

void AssistantHost::removeAttached(int index)
{
    auto& c = controller();
    const auto& events = c.reactions().attachedEvents();
    if (index < 0 || index >= static_cast<int>(events.size()))
        return;
    c.reactions().removeEvents({*events[static_cast<std::size_t>(index)]});
}

Future<std::optional<bool>> AssistantHost::askConsent()
{
    if (m_mountedViews <= 0)
        return Future<std::optional<bool>>::ready(std::nullopt);
    if (!m_consent || m_consent->isCompleted())
        m_consent = std::make_shared<Completer<std::optional<bool>>>();
    emit changed();
    return m_consent->future();
}

void AssistantHost::answerConsent(bool agreed)
{
    if (!m_consent)
        return;
    const auto consent = std::exchange(m_consent, nullptr);
    emit changed();
    if (!consent->isCompleted())
        consent->complete(agreed);
}

void AssistantHost::viewMounted(bool mounted)
{
    m_mountedViews = std::max(0, m_mountedViews + (mounted ? 1 : -1));
    if (m_mountedViews == 0 && m_consent) {
        const auto consent = std::exchange(m_consent, nullptr);
        if (!consent->isCompleted())
            consent->complete(std::nullopt);
        emit changed();
    }
    if (mounted)
        refresh();
}

void AssistantHost::setPage(const QString& context, const QString& location)
{
    using dorvik::varnel::VarnelPage;
    // Without a context the assistant is on its own page, beside none.
    const std::optional<VarnelPage> page = context.isEmpty() ? std::nullopt : VarnelPage::at(location);
    auto& c = controller();
    if (page) {
        m_page = page;
        runDetached(c.pageContext().setOpenPage(page), "AssistantHost: page failed:");
    } else if (m_page) {
        c.pageContext().clearOpenPage(*std::exchange(m_page, std::nullopt));
    }
}

void AssistantHost::attachCollectionView(const QString& collectionId, QObject* scopeState)
{
    auto* state = qobject_cast<collection::CollectionScopeState*>(scopeState);
    if (!state)
        return;
    auto view = std::make_shared<AssistantCollectionView>(state);
    m_views[scopeState] = view;
    controller().pageContext().attachCollectionView(collectionId, view);
}

void AssistantHost::detachCollectionView(const QString& collectionId, QObject* scopeState)
{
    const auto found = m_views.find(scopeState);
    if (found == m_views.end())
        return;
    controller().pageContext().detachCollectionView(collectionId, found->second);
    m_views.erase(found);
}

void AssistantHost::rebuild()
{
    dorvik::varnel::VarnelController& c = controller();
    // The transcript first: the set-up steps change only the plans it shows.
    m_transcript->refresh();
    m_running = c.isRunning();
    m_empty = m_transcript->empty();
    m_sendError = c.sendError().value_or(QString());
    m_activity->refresh();
    if (m_recordSend)
        m_recordSend->refresh();

    // Attachments of the next message.
    m_attached.clear();
    for (const chat::ChatEventPtr& event : c.reactions().attachedEvents())
        m_attached << assistantFirstLine(event->content());
    m_contextChats.clear();
    for (const chat::ChatRoom& room : c.reactions().contextRooms())
        m_contextChats << room.displayName();

    m_question->refresh();
    m_suggestions->refresh();
    m_inputHint = m_question->inputHint().value_or(t(QStringLiteral("varnel.input.hint")));
    emit changed();
}

} // namespace pellum::assistant
