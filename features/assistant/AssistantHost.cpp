/*
 * Joins the assistant's controller to the view states of its screens. wireStates gives the states
 * callbacks that fetch the controller at call time; actions such as send, stop and retry go to
 * that controller, and their futures end in runDetached. rebuild then refreshes the states in a
 * set order, recomputes the host's own fields and emits changed. The make functions create states
 * for single screens or cards, some of them tracked through QPointer for later updates. An open
 * consent, the current page and a search waiting for its page are kept as members between calls.
 */
#include "features/assistant/AssistantHost.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/SecretScrub.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/AssistantCollectionView.h"
#include "features/assistant/VarnelAppLinks.h"
#include "features/assistant/state/AssistantActivityState.h"
#include "features/assistant/state/AssistantPlanCardsState.h"
#include "features/assistant/state/AssistantQuestionState.h"
#include "features/assistant/state/AssistantSetupStepsState.h"
#include "features/assistant/state/AssistantAnswerRatingState.h"
#include "features/assistant/state/AssistantSuggestionsState.h"
#include "features/assistant/state/AssistantTranscriptState.h"
#include "features/assistant/state/RecordSendState.h"
#include "features/assistant/state/VarnelDetailState.h"
#include "features/assistant/state/VarnelFillTicker.h"
#include "features/assistant/state/VarnelInputKeys.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelFillReports.h"
#include "services/dorvik/varnel/VarnelTurn.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"

#include <QtQml/QQmlEngine>

#include <algorithm>

namespace pellum::assistant {

// Only the controller port is demanded; suggestions, draft totals and fill starts are wired when
// their ports are given. The follow callbacks hold a QPointer, so a report that comes after the
// host is gone is ignored, and the functions that the follow ports return are kept for the
// destructor to call.
AssistantHost::AssistantHost(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("AssistantHost", {{"controller", bool(m_ports.controller)}});
    wireStates();
    if (m_ports.suggestions) {
        VarnelSuggestionSource::Ports suggestions = *m_ports.suggestions;
        suggestions.texts = hostTexts();
        m_suggestions = new VarnelSuggestionSource(std::move(suggestions), this);
    }
    if (m_ports.followUnreviewedDrafts) {
        QPointer<AssistantHost> self(this);
        m_stopFollowingDrafts = m_ports.followUnreviewedDrafts([self](int total) {
            // A repeated total is dropped, so views bound to the count are not woken for nothing:
            // going from 2 to 3 and then reporting 3 again signals once.
            if (!self || self->m_unreviewedDrafts == total)
                return;
            self->m_unreviewedDrafts = total;
            emit self->unreviewedDraftsChanged();
        });
    }
    if (m_ports.followFillStarts) {
        QPointer<AssistantHost> self(this);
        m_stopFollowingFills = m_ports.followFillStarts([self](const QString& conversationId, const QString& collectionId) {
            if (!self)
                return;
            for (const QPointer<VarnelDetailState>& details : self->m_details)
                if (details)
                    details->fillStarted(conversationId, collectionId);
        });
    }
}

AssistantHost::~AssistantHost()
{
    if (m_stopFollowingDrafts)
        m_stopFollowingDrafts();
    if (m_stopFollowingFills)
        m_stopFollowingFills();
    // The run cards' items outlive the host; what they follow goes with it.
    for (const QPointer<ExtractionRunCardState>& card : m_runCards)
        if (card)
            card->stopFollowing();
    for (const QPointer<VarnelFillFinishedState>& card : m_finishedCards)
        if (card)
            card->stopFollowing();
    // Whoever awaits the consent would otherwise never continue. nullopt means that no answer
    // came, as opposed to false for a refusal.
    if (m_consent && !m_consent->isCompleted())
        m_consent->complete(std::nullopt);
}

// The states refer to each other through members that their callbacks read when called. That is
// why the plan cards can name m_setupSteps before it is created, and why such a callback must not
// run until the state it names exists.
void AssistantHost::wireStates()
{
    using namespace dorvik;
    using namespace dorvik::varnel;
    const AssistantTexts texts = hostTexts();
    // Every state asks for the controller the program holds at the time of each call.
    const auto c = [this]() -> VarnelController& { return controller(); };
    // A missing conversation becomes an empty list, so the states that take this port need no case
    // of their own for it.
    const auto messages = [c]() -> std::vector<MessagePtr> {
        const ConversationPtr conversation = c().conversation();
        return conversation ? conversation->messages : std::vector<MessagePtr>{};
    };
    const auto planSetup = [c](const QString& planId) { return c().planSetup(planId); };

    AssistantPlanCardsState::Ports cards;
    cards.messages = messages;
    cards.isEditExpanded = [c](const CollectionEdit& edit, bool ofPlan) {
        return c().edits().isEditExpanded(edit, ofPlan);
    };
    cards.toggleEdit = [c](const CollectionEdit& edit, bool ofPlan) { c().edits().toggleEdit(edit, ofPlan); };
    cards.planSetup = planSetup;
    cards.isExpanded = [c](const QString& key) { return c().isExpanded(key); };
    cards.toggleExpanded = [c](const QString& key) { c().toggleExpanded(key); };
    cards.isEntryExpanded = [c](const QString& planId, const QString& uid, bool latest) {
        return c().isPlanEntryExpanded(planId, uid, latest);
    };
    cards.toggleEntry = [c](const QString& planId, const QString& uid, bool latest) { c().togglePlanEntry(planId, uid, latest); };
    cards.setupEntry = [this](const CollectionPlan& plan, const QString& uid, const VarnelSetupPtr& planned) {
        return m_setupSteps->planEntry(plan, uid, planned);
    };
    // A missing port and a collection that is not loaded both answer nullopt, so the cards have
    // one absent case to handle.
    cards.collectionName = [this](const QString& uid) -> std::optional<QString> {
        const std::optional<collection::Collection> loaded = m_ports.collection ? m_ports.collection(uid) : std::nullopt;
        return loaded ? std::optional<QString>(loaded->name()) : std::nullopt;
    };
    cards.texts = texts;
    m_planCards = new AssistantPlanCardsState(std::move(cards), this);

    AssistantSetupStepsState::Ports steps;
    steps.isExpanded = [c](const QString& itemId) { return c().isExpanded(itemId); };
    steps.rebuild = [this] { rebuild(); };
    steps.texts = texts;
    steps.rooms = m_ports.rooms;
    // Only a plan that still waits for the user takes changes of its choices.
    steps.editablePlanSetup = [this, c](const QString& planId) -> VarnelSetupPtr {
        // m_transcript is created after the set-up state, hence the null check. Later, a plan that
        // is not shown or no longer proposed yields null here, and this is how its choices stop
        // being editable.
        const CollectionPlanPtr plan = m_transcript ? m_transcript->shownPlan(planId) : nullptr;
        return plan && plan->status == CollectionPlanStatus::proposed ? c().planSetup(planId) : nullptr;
    };
    // A model context that came with the rooms port wins; the host's own fills in only when there
    // is none. The question state and the context picker follow the same rule.
    if (steps.rooms && !steps.rooms->modelContext)
        steps.rooms->modelContext = m_ports.modelContext;
    m_setupSteps = new AssistantSetupStepsState(std::move(steps), this);
    // Without a shareFile port there is no send state, so code that uses m_recordSend has to check
    // it for null, as rebuild does.
    if (m_ports.shareFile) {
        RecordSendState::Ports send;
        send.openRoom = [c] { return c().pageContext().state().openRoom; };
        send.share = [c](VarnelShareRecord record, QString roomId) {
            return c().reactions().shareRecordToRoom(std::move(record), std::move(roomId));
        };
        send.shareFile = m_ports.shareFile;
        send.reports = m_ports.sendReports;
        send.editInChat = m_ports.editInChat;
        send.sessionId = [c]() -> std::optional<QString> {
            // Only an active controller's conversation counts as a session, the same condition
            // under which rebuild fills m_conversationId.
            const ConversationPtr conversation = c().status() == VarnelStatus::active ? c().conversation() : nullptr;
            return conversation ? std::optional<QString>(QString::fromStdString(conversation->id)) : std::nullopt;
        };
        send.traceOf = [c](const dorvik::RecordSearch& search) { return c().reactions().traceOfResult(search); };
        send.runs = m_ports.runs;
        send.modelContext = m_ports.modelContext;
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
    transcript.planRows = [this](const CollectionPlan& plan, bool latest) { return m_planCards->planRows(plan, latest); };
    transcript.editRows = [this](const DorvikLlmToolCall& call) { return m_planCards->editRows(call); };
    transcript.setupRow = [this](const std::shared_ptr<VarnelSetupStep>& step) { return m_setupSteps->rowOf(step); };
    transcript.texts = texts;
    transcript.modelContext = m_ports.modelContext;
    transcript.run = m_ports.run;
    transcript.appLinks = m_ports.appLinks;
    transcript.openWeb = m_ports.openWeb;
    transcript.environment = m_ports.environment;
    transcript.opening = m_ports.opening;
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
    activity.designRunning = m_ports.designRunning;
    m_activity = new AssistantActivityState(std::move(activity), this);

    // One set of ports is filled and handed out in stages. The progress state gets its copy before
    // elsewhere and continueFill are set; m_fillPorts then keeps the full set for panels and
    // details made later, and the last user takes it by move. The copy into m_fillPorts must
    // therefore stay ahead of that move. The tickers are held by shared pointer, so all these
    // copies use the same ones.
    if (m_ports.fills) {
        VarnelFillViewPorts fills = *m_ports.fills;
        fills.conversationId = [this] { return m_conversationId; };
        fills.waitingToReport = [c](const extraction::ExtractionFillPtr& fill) { return c().fillReports().isWaitingToReport(fill); };
        fills.texts = texts;
        fills.tickers = std::make_shared<VarnelFillTickers>();
        m_fillProgress = new VarnelFillProgressState(fills, this);
        fills.elsewhere = [c] { return c().fillReports().fillElsewhere(); };
        fills.continueFill = [c] { return c().fillReports().continueFill(); };
        m_fillPorts = fills;
        m_fillElsewhere = new VarnelFillElsewhereState(std::move(fills), this);
    }

    AssistantQuestionState::Ports question;
    // The pointer is borrowed from the pending question in the conversation state, so it has to be
    // asked for anew and not stored.
    question.question = [c]() -> VarnelQuestion* {
        const auto& pending = c().conversationState().pendingQuestion;
        return pending ? pending->question.get() : nullptr;
    };
    question.answer = [this, c](VarnelReply reply) {
        // Emitted before the reply is handed over, in the same order as in sendText.
        emit userActed();
        return c().answer(std::move(reply));
    };
    question.run = [this](Future<void> work, const char* what) { runDetached(std::move(work), what); };
    question.rooms = m_ports.rooms;
    if (question.rooms && !question.rooms->modelContext)
        question.rooms->modelContext = m_ports.modelContext;
    question.texts = texts;
    m_question = new AssistantQuestionState(std::move(question), this);

    AssistantSuggestionsState::Ports suggestions;
    suggestions.steps = [c] { return c().conversationState().suggestions; };
    suggestions.ask = [c] { return c().conversationState().suggestionAsk; };
    // A pending question blocks the next steps just as a run does, because the user's next message
    // should answer it first.
    suggestions.busy = [c] { return c().isRunning() || c().conversationState().pendingQuestion.has_value(); };
    suggestions.send = [this](const QString& text) { send(text); };
    // A step's place is an in-app link, followed as the answers' links are.
    suggestions.open = [links = m_ports.appLinks](const QString& place, bool inSheet) {
        if (!links)
            return;
        if (const std::optional<VarnelAppLinks::Action> action = links->resolve(place))
            (*action)(inSheet);
    };
    m_nextSteps = new AssistantSuggestionsState(std::move(suggestions), this);

    AssistantAnswerRatingState::Ports rating;
    rating.lastAnswerTraceId = [c] { return c().reactions().lastAnswerTraceId(); };
    rating.ratingOf = [c](const std::string& traceId) { return c().reactions().ratingOf(traceId); };
    rating.rateAnswer = [c](const std::string& traceId, bool up, const std::optional<QString>& reason,
                            const std::optional<QString>& text) { c().reactions().rateAnswer(traceId, text, reason, up); };
    m_answerRating = new AssistantAnswerRatingState(std::move(rating), this);
}

// Returns the controller the program holds now and notices when it is a different object from last
// time. On a change the signal connection moves along, so rebuild follows one controller and not a
// discarded one as well. The first controller seen is only connected, because replaced is false
// then; starting it is left to initialize or to the first send.
dorvik::varnel::VarnelController& AssistantHost::controller()
{
    dorvik::varnel::VarnelController& current = m_ports.controller();
    if (m_connected != &current) {
        if (m_connected)
            disconnect(m_connected, nullptr, this, nullptr);
        const bool replaced = bool(m_connected);
        // Recorded before connecting and starting, so a nested call to controller() during the
        // start finds it current and does not connect a second time.
        m_connected = &current;
        connect(&current, &dorvik::varnel::VarnelController::changed, this, &AssistantHost::rebuild);
        // A fresh controller in place of a reset one starts at once while a screen shows it,
        // as the screen started the one before.
        if (replaced && m_mountedViews > 0)
            async::detach(current.initialize(), "VARNEL: the assistant did not start");
    }
    return current;
}

// The draft getters ask the port directly and bypass controller(), so reading a property never
// reconnects or starts a controller as a side effect.
QString AssistantHost::draftText() const
{
    return m_ports.controller().inputText();
}

int AssistantHost::draftSelectionStart() const
{
    return m_ports.controller().inputSelection().first;
}

int AssistantHost::draftSelectionEnd() const
{
    return m_ports.controller().inputSelection().second;
}

// Takes over the text and selection and rebuilds only when needed, since this may run for every
// keystroke. Unlike handleKey and fillDraft, it does not emit draftChanged.
void AssistantHost::setDraft(const QString& text, int selectionStart, int selectionEnd)
{
    auto& c = controller();
    // Must be computed before the old text is overwritten. It is true when emptiness flips in
    // either direction: "" to "a" and "a" to "" count, "a" to "ab" does not.
    const bool emptied = c.inputText().isEmpty() != text.isEmpty();
    c.setInputText(text);
    c.setInputSelection(selectionStart, selectionEnd);
    // Whether the draft is empty decides the button and the suggestions.
    if (emptied)
        rebuild();
}

// True means that the key was consumed, false that it is left to the caller. varnelInputKey
// decides from a copy of the draft and returns the outcome; writing a changed draft back to the
// controller happens here.
bool AssistantHost::handleKey(int key, int modifiers, bool autoRepeat, bool composing)
{
    auto& c = controller();
    const auto [start, end] = c.inputSelection();
    const VarnelKeyOutcome outcome = varnelInputKey(key, Qt::KeyboardModifiers(modifiers), autoRepeat, composing,
                                                    VarnelDraft{c.inputText(), start, end});
    switch (outcome.action) {
    case VarnelKeyOutcome::Action::pass:
        return false;
    case VarnelKeyOutcome::Action::send:
        sendDraft();
        return true;
    case VarnelKeyOutcome::Action::handled:
        // A key can be handled without altering the text or the selection. Comparing first avoids
        // a signal and a full rebuild in that case.
        if (outcome.draft != VarnelDraft{c.inputText(), start, end}) {
            c.setInputText(outcome.draft.text);
            c.setInputSelection(outcome.draft.selectionStart, outcome.draft.selectionEnd);
            emit draftChanged();
            rebuild();
        }
        return true;
    }
    return false;
}

// The draft is cleared in the callback and not at once, so a text that sendText turns down, for
// instance while a run is going, stays in the input. The callback fetches the controller again
// because it may have been replaced in the meantime.
void AssistantHost::sendDraft()
{
    QPointer<AssistantHost> self(this);
    sendText(controller().inputText(), [self] {
        if (!self)
            return;
        auto& c = self->controller();
        c.setInputText(QString());
        c.setInputSelection(0, 0);
        emit self->draftChanged();
        self->rebuild();
    });
}

// Acts on the button as rebuild last computed it. "stopping" and "sendDisabled" match neither
// branch, so a press in those states does nothing.
void AssistantHost::pressSendButton()
{
    if (m_sendButton == QLatin1String("stop"))
        stop();
    else if (m_sendButton == QLatin1String("send"))
        sendDraft();
}

// Text lookups go through t, which answers the key when no text port is set. The two plural ports
// are passed on as they are and may be empty, so users of the struct must allow for that.
AssistantTexts AssistantHost::hostTexts() const
{
    AssistantTexts texts;
    texts.text = [this](const QString& key) { return t(key); };
    texts.plural = m_ports.plural;
    texts.pluralWith = m_ports.pluralWith;
    return texts;
}

QString AssistantHost::t(const QString& key) const
{
    return m_ports.text ? m_ports.text(key) : key;
}

QString AssistantHost::plural(const QString& key, int count) const
{
    return m_ports.plural ? m_ports.plural(key, count) : key;
}

// Follows a piece of work to its end without blocking. Success and failure alike end the
// question's sending state and rebuild; a failure is also logged and announced through failed. The
// future is captured so that the callback can read its error, and what is copied into a string so
// that its pointer need not outlive this call.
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

// Sends a text that is not the draft. With the empty callback the host leaves the input alone,
// whereas sendDraft clears it once the text is taken.
void AssistantHost::send(const QString& text)
{
    sendText(text, {});
}

// Checks whether a message can go out now and hands it to the controller together with taken. None
// of the early returns calls taken, which is how a caller's draft survives a refused send.
void AssistantHost::sendText(const QString& text, std::function<void()> taken)
{
    const QString trimmed = text.trimmed();
    auto& c = controller();
    // A controller that failed to start takes nothing until it is started again; one not
    // started yet starts with the send.
    if (c.status() == dorvik::varnel::VarnelStatus::error || c.isRunning())
        return;
    // Blank text is refused only when nothing is attached: "  " with one attached event goes out
    // as an empty text. rebuild enables the button by the same rule.
    if (trimmed.isEmpty() && c.reactions().attachedEvents().empty())
        return;
    // The transcript follows the action from the rows it is about to get.
    emit userActed();
    runDetached(c.sendMessage(trimmed, std::move(taken)), "AssistantHost: send failed:");
    // Shows the started run at once; runDetached rebuilds again only when the send has ended.
    rebuild();
}

void AssistantHost::stop()
{
    runDetached(controller().stopConversation(), "AssistantHost: stop failed:");
    // The button turns into a disabled stop until the run has ended.
    rebuild();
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

void AssistantHost::removeAttachedEvent(const QString& eventId)
{
    auto& c = controller();
    for (const chat::ChatEventPtr& event : c.reactions().attachedEvents()) {
        if (event->id() == eventId) {
            // The event is copied and the loop left right after the removal, so nothing here
            // relies on the list or on the loop's reference once removeEvents has run.
            const chat::ChatEvent removed = *event;
            c.reactions().removeEvents({removed});
            emit attachedEventRemoved(eventId);
            return;
        }
    }
}

void AssistantHost::removeContextChat(const QString& roomId)
{
    controller().reactions().removeContextRoom(roomId);
}

// Opens a room picker that starts from the current context rooms, and returns null when the
// program gave no rooms port. One picker is current at a time, so an open one is dismissed first.
// The picker is a child of the host and is deleted after it reports closed.
VarnelRoomPickerState* AssistantHost::openContextPicker()
{
    if (!m_ports.rooms)
        return nullptr;
    if (m_contextPicker)
        m_contextPicker->dismiss();
    VarnelRoomPickerState::Ports ports = *m_ports.rooms;
    ports.texts = hostTexts();
    if (!ports.modelContext)
        ports.modelContext = m_ports.modelContext;
    VarnelRoomPickerState::Options options;
    options.initial = controller().reactions().contextRooms();
    options.showCounts = false;
    // Looked up once and captured by value, so the label needs neither the host nor the count it
    // is given.
    const QString add = t(QStringLiteral("common.add"));
    options.confirmLabel = [add](int) { return add; };
    QPointer<AssistantHost> self(this);
    auto* picker = new VarnelRoomPickerState(
        std::move(ports), std::move(options),
        [self](std::optional<std::vector<chat::ChatRoom>> chosen) {
            // nullopt leaves the context rooms as they were. An empty list is a choice of its own
            // and is passed on.
            if (self && chosen)
                self->controller().reactions().setContextRooms(*chosen);
        },
        this);
    connect(picker, &VarnelRoomPickerState::closed, this, [this, picker] {
        // The member is cleared only if it still names this picker, so a late closed signal from a
        // dismissed one cannot drop its successor. deleteLater is needed because the picker is
        // still inside its own signal at this point.
        if (m_contextPicker == picker) {
            m_contextPicker = nullptr;
            emit pickerChanged();
        }
        picker->deleteLater();
    });
    m_contextPicker = picker;
    emit pickerChanged();
    return picker;
}

void AssistantHost::fillDraft(const QString& prompt)
{
    auto& c = controller();
    c.setInputText(prompt);
    // Puts the cursor behind the text with nothing selected: a prompt of 12 characters gives the
    // selection 12 to 12.
    c.setInputSelection(int(prompt.size()), int(prompt.size()));
    emit draftChanged();
    rebuild();
}

// Without a mounted view nobody could answer, so the question counts as dismissed at once. Callers
// that ask while one is still open share its completer and receive the same answer; a new
// completer is made only when there is none or the last is settled.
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
    // Taken out of the member before changed and complete, so views see the question closed and a
    // continuation that asks again gets a fresh completer. A second answer finds no completer and
    // returns early.
    const auto consent = std::exchange(m_consent, nullptr);
    emit changed();
    if (!consent->isCompleted())
        consent->complete(agreed);
}

void AssistantHost::initialize()
{
    async::detach(controller().initialize(), "VARNEL: the assistant did not start");
}

void AssistantHost::pressedOn(const QString& surface)
{
    if (m_ports.setSurface)
        m_ports.setSurface(surface);
}

void AssistantHost::viewMounted(bool mounted)
{
    // Clamped at zero, so an unmount without a matching mount cannot make later mounts miscount: 0
    // minus 1 stays 0, and the next mount gives 1. askConsent and controller() rely on this count
    // to know whether a screen is showing.
    m_mountedViews = std::max(0, m_mountedViews + (mounted ? 1 : -1));
    // The last view is gone and nobody is left to answer, so an open consent ends as dismissed.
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
    // An empty context and a location that yields no page both take the other branch. There m_page
    // supplies the page that was set earlier and is emptied in the same step, so a repeated call
    // without a page clears nothing a second time.
    if (page) {
        m_page = page;
        runDetached(c.pageContext().setOpenPage(page), "AssistantHost: page failed:");
    } else if (m_page) {
        c.pageContext().clearOpenPage(*std::exchange(m_page, std::nullopt));
    }
}

// Registers a collection screen's state with the page context; an object of another type is
// ignored. The maps are keyed by the state object and not by collection, so two screens of one
// collection keep separate views, and detachCollectionView must be given the same object. Both
// maps are filled before showSearchOnArrival runs, because the new screen may be the one a search
// is waiting for.
void AssistantHost::attachCollectionView(const QString& collectionId, QObject* scopeState)
{
    auto* state = qobject_cast<collection::CollectionScopeState*>(scopeState);
    if (!state)
        return;
    auto view = std::make_shared<AssistantCollectionView>(state);
    m_views[scopeState] = view;
    m_viewCollections[scopeState] = collectionId;
    controller().pageContext().attachCollectionView(collectionId, view);
    showSearchOnArrival();
}

void AssistantHost::showSearchOnArrival()
{
    if (!m_searchOnArrival)
        return;
    // The page a pane left for shows the pane's search, once it is open (now, or when its
    // screen attaches).
    for (const auto& [scopeState, collectionId] : m_viewCollections) {
        if (collectionId != m_searchOnArrival->collection().uid())
            continue;
        // Taken out of the member before it is applied, so it is shown once and not again when
        // another screen of that collection attaches. If no attached screen matches, the search
        // stays waiting.
        const dorvik::RecordSearch search = *std::exchange(m_searchOnArrival, std::nullopt);
        runDetached(m_views.at(scopeState)->replaceFilters(search.filters(), search.textQuery().value_or(QString())),
                    "AssistantHost: the search could not be shown:");
        return;
    }
}

// Returns null unless the ports checked here are all set. The state is a child of the card, or of
// the host when there is none, and C++ ownership keeps the script engine's garbage collector from
// deleting it. The other make functions follow the same rule of parent and ownership.
ExtractionRunCardState* AssistantHost::makeRunCard(QObject* card)
{
    const ExtractionRunCardState::Ports& ports = m_ports.runCards;
    if (!ports.ensureRun || !ports.recordsForRun || !ports.runStatus || !ports.follow)
        return nullptr;
    auto* state = new ExtractionRunCardState(ports, card ? card : this);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    // Entries of destroyed cards are swept out whenever one is added, so the list does not grow
    // with each card ever shown.
    std::erase_if(m_runCards, [](const QPointer<ExtractionRunCardState>& held) { return held.isNull(); });
    m_runCards.emplace_back(state);
    return state;
}

CollectionReviewCardsState* AssistantHost::makeReviewCards(QObject* owner)
{
    if (!m_ports.reviewCards || !m_ports.collection)
        return nullptr;
    // Works on a copy, so the host's collection reader and texts replace whatever the given set
    // held without changing m_ports.
    CollectionReviewCardsState::Ports ports = *m_ports.reviewCards;
    ports.collection = m_ports.collection;
    ports.texts = hostTexts();
    auto* cards = new CollectionReviewCardsState(std::move(ports), owner ? owner : this);
    QQmlEngine::setObjectOwnership(cards, QQmlEngine::CppOwnership);
    return cards;
}

VarnelDraftsState* AssistantHost::makeDraftsView(QObject* owner)
{
    if (!m_ports.draftsView || !m_ports.collection)
        return nullptr;
    VarnelDraftsState::Ports ports = *m_ports.draftsView;
    ports.collection = m_ports.collection;
    // Looking through the chats while a fill of this conversation runs.
    ports.looking = [current = m_fillPorts ? m_fillPorts->current : nullptr](const QString& conversation) {
        const std::shared_ptr<extraction::ExtractionFill> fill = current ? current() : nullptr;
        return fill && !fill->finished() && fill->conversationId() == conversation;
    };
    ports.texts = hostTexts();
    auto* drafts = new VarnelDraftsState(std::move(ports), owner ? owner : this);
    QQmlEngine::setObjectOwnership(drafts, QQmlEngine::CppOwnership);
    return drafts;
}

VarnelFillPanelState* AssistantHost::makeFillPanel(QObject* owner)
{
    if (!m_fillPorts)
        return nullptr;
    auto* panel = new VarnelFillPanelState(*m_fillPorts, owner ? owner : this);
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    return panel;
}

VarnelFillDetailsState* AssistantHost::makeFillDetails(QObject* owner)
{
    if (!m_fillPorts)
        return nullptr;
    auto* details = new VarnelFillDetailsState(*m_fillPorts, owner ? owner : this);
    QQmlEngine::setObjectOwnership(details, QQmlEngine::CppOwnership);
    std::erase_if(m_fillDetails, [](const QPointer<VarnelFillDetailsState>& held) { return held.isNull(); });
    // Kept in the list because rebuild refreshes these details; a panel from makeFillPanel is not
    // tracked and gets no such call.
    m_fillDetails.emplace_back(details);
    return details;
}

VarnelFillFinishedState* AssistantHost::makeFillFinished(QObject* card)
{
    if (!m_ports.run || !m_ports.runCards.follow)
        return nullptr;
    auto* state = new VarnelFillFinishedState({m_ports.run, m_ports.runCards.follow, hostTexts()}, card ? card : this);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    std::erase_if(m_finishedCards, [](const QPointer<VarnelFillFinishedState>& held) { return held.isNull(); });
    // Listed so that the destructor can stop what the card follows.
    m_finishedCards.emplace_back(state);
    return state;
}

// Creates a screen's detail state, brings it up to date and registers it as the place where shown
// searches open. Without app links the two navigation ports stay unset.
VarnelDetailState* AssistantHost::makeDetails(QObject* screen)
{
    VarnelDetailState::Ports ports;
    ports.conversationId = [this]() -> std::optional<QString> {
        return m_conversationId.isEmpty() ? std::nullopt : std::optional<QString>(m_conversationId);
    };
    ports.resultOpened = m_ports.resultOpened;
    ports.environment = m_ports.environment;
    ports.drafts = m_ports.conversationDrafts;
    ports.pendingChanges = m_ports.conversationPendingChanges;
    if (const std::shared_ptr<const VarnelAppLinks> links = m_ports.appLinks) {
        ports.openingCollection = [links] { links->openingCollection(); };
        QPointer<AssistantHost> self(this);
        ports.openCollectionPage = [self, links](const QString& collectionId,
                                                 const std::optional<dorvik::RecordSearch>& search, bool hideFirst) {
            // Stored before navigating, because the target screen may attach during openCollection
            // and attachCollectionView then looks for a waiting search. Opening without a search
            // also discards one left over from before. The host is checked again after the
            // navigation, which may have ended it.
            if (self)
                self->m_searchOnArrival = search;
            links->openCollection(collectionId, QString(), hideFirst);
            // Already open there (the side panel beside that collection): shown at once.
            if (self)
                self->showSearchOnArrival();
        };
    }
    auto* details = new VarnelDetailState(std::move(ports), screen ? screen : this);
    // Owned by its screen, never by the script that asked for it.
    QQmlEngine::setObjectOwnership(details, QQmlEngine::CppOwnership);
    // Passed on now because rebuild reports these only on its next run; a screen opened in the
    // middle of a turn would otherwise start without knowing its conversation or that a run is
    // going.
    details->conversationChanged(m_conversationId);
    details->runningChanged(m_running);
    m_details.erase(std::remove(m_details.begin(), m_details.end(), nullptr), m_details.end());
    m_details.emplace_back(details);

    // While the screen lives, a search the model shows elsewhere opens through its panes.
    QPointer<VarnelDetailState> held(details);
    // The opener is a shared pointer so that it has an identity: when the screen is destroyed, the
    // same pointer tells the page context which opener is leaving, even if a newer screen has set
    // its own since. It holds the details weakly, so a call after their destruction does nothing.
    auto opener = std::make_shared<std::function<void(const dorvik::RecordSearch&)>>(
        [held](const dorvik::RecordSearch& search) {
            if (held)
                held->openShownSearch(search);
        });
    controller().pageContext().setSearchOpener(opener);
    QPointer<AssistantHost> self(this);
    connect(details, &QObject::destroyed, this, [self, opener] {
        if (self)
            self->controller().pageContext().detachSearchOpener(opener);
    });
    return details;
}

// Undoes attachCollectionView. The object serves only as a key and is neither cast nor called, and
// one that was never attached or is already detached is ignored.
void AssistantHost::detachCollectionView(const QString& collectionId, QObject* scopeState)
{
    const auto found = m_views.find(scopeState);
    if (found == m_views.end())
        return;
    controller().pageContext().detachCollectionView(collectionId, found->second);
    m_views.erase(found);
    m_viewCollections.erase(scopeState);
}

// Keeps the chips in step with the open page. Off a collection page, or without the port, the
// chips and the remembered page are both reset, so coming back to the same page reads it afresh.
void AssistantHost::refreshContextPage()
{
    using dorvik::varnel::VarnelPage;
    const std::optional<VarnelPage>& page = controller().pageContext().state().openPage;
    const bool onCollection = page && page->kind == VarnelPage::Kind::collection;
    if (!onCollection || !m_ports.contextPage) {
        m_chipsPage.reset();
        m_pageChips.reset();
        return;
    }
    // rebuild comes through here each time, and a finished read itself calls rebuild. Without this
    // check every answer would start the next read, without end.
    if (m_chipsPage == page)
        return;
    m_chipsPage = page;
    m_pageChips.reset();
    // Only the newest read lands: the page may change again before an older one answers.
    const int read = ++m_pageReads;
    Future<std::optional<VarnelContextPage>> reading = m_ports.contextPage(page->collectionId, page->recordId);
    QPointer<AssistantHost> self(this);
    reading.onComplete([self, reading, read] {
        if (!self || read != self->m_pageReads)
            return;
        // After a failure the chips stay empty. m_chipsPage still names the page, so the read is
        // not tried again until the page changes.
        if (reading.hasError()) {
            qWarning().noquote() << "VARNEL: the open page's chips could not be read:"
                                 << QString::fromStdString(errorText(reading.error()));
            return;
        }
        self->m_pageChips = reading.result();
        self->rebuild();
    });
}

// Recomputes what the views read and ends with a single changed signal. The order carries
// dependencies: the running flag and conversation id are set before the details and fill states
// that use them, the page's chips are checked before the context row is built, and the question is
// refreshed before its input hint is read.
void AssistantHost::rebuild()
{
    dorvik::varnel::VarnelController& c = controller();
    // The transcript first: the set-up steps change only the plans it shows.
    m_transcript->refresh();
    m_running = c.isRunning();
    m_empty = m_transcript->empty();
    m_sendError = c.sendError().value_or(QString());
    switch (c.status()) {
    case dorvik::varnel::VarnelStatus::initial: m_status = QStringLiteral("initial"); break;
    case dorvik::varnel::VarnelStatus::active: m_status = QStringLiteral("active"); break;
    case dorvik::varnel::VarnelStatus::error: m_status = QStringLiteral("error"); break;
    }
    // The start error passes through scrubSecrets before it reaches a view, and is emptied again
    // as soon as the status is no longer error.
    m_startError = c.status() == dorvik::varnel::VarnelStatus::error ? scrubSecrets(c.errorMessage().value_or(QString()))
                                                                    : QString();
    m_hasUserMessages = c.status() == dorvik::varnel::VarnelStatus::active && c.hasUserMessages();
    // Empty unless the controller is active and has a conversation; makeDetails turns the empty id
    // into nullopt for its screens.
    m_conversationId = c.status() == dorvik::varnel::VarnelStatus::active && c.conversation()
                           ? QString::fromStdString(c.conversation()->id)
                           : QString();
    // A different conversation closes the screens' panes; a turn's end opens its drafts.
    for (const QPointer<VarnelDetailState>& details : m_details)
        if (details) {
            details->conversationChanged(m_conversationId);
            details->runningChanged(m_running);
        }
    m_activity->refresh();
    if (m_fillProgress)
        m_fillProgress->rebuild();
    if (m_fillElsewhere)
        m_fillElsewhere->rebuild();
    for (const QPointer<VarnelFillDetailsState>& details : m_fillDetails)
        if (details)
            details->rebuild();
    if (m_recordSend)
        m_recordSend->refresh();

    // Attachments of the next message, and what it is about.
    const AssistantTexts texts = hostTexts();
    // Held for the rest of the method, because the card and context row functions receive only the
    // raw pointer.
    const std::shared_ptr<const chat::ChatModelContext> session = m_ports.modelContext ? m_ports.modelContext() : nullptr;
    // The latest attached first.
    m_attachedCards.clear();
    // Prepending reverses the order: events 1, 2, 3 give the cards 3, 2, 1. An event whose content
    // type has no card is skipped here but still counts as attached for the send button below.
    for (const chat::ChatEventPtr& event : c.reactions().attachedEvents())
        if (varnelStripHasCard(event->contentType()))
            m_attachedCards.prepend(varnelAttachedCardOf(*event, texts, session.get()));
    refreshContextPage();
    const auto& page = c.pageContext().state();
    // The open room is offered to the context row only while the open page is a chat; on other
    // pages it is withheld even if the state still names one.
    const bool onChat = page.openPage && page.openPage->kind == dorvik::varnel::VarnelPage::Kind::chat;
    m_contextRow = varnelContextRowOf(m_pageChips, onChat ? page.openRoom : std::nullopt, c.reactions().contextRooms(),
                                      texts, session.get());

    m_question->refresh();
    m_nextSteps->refresh();
    m_answerRating->refresh();
    m_inputHint = m_question->inputHint().value_or(t(QStringLiteral("varnel.input.hint")));

    // The send/stop button and the suggestions under the input.
    const bool active = c.status() == dorvik::varnel::VarnelStatus::active;
    const bool ready = c.status() != dorvik::varnel::VarnelStatus::error;
    const bool hasAttached = !c.reactions().attachedEvents().empty();
    const bool canSend = !c.inputText().trimmed().isEmpty() || hasAttached;
    // A run shows "stop", or "stopping" once it is marked as stopped. Otherwise the status decides
    // together with the content: "hi" gives "send" while the controller is active or still
    // initial, since a first send may start it, but "sendDisabled" after an error.
    if (active && m_running)
        m_sendButton = c.runState().run && c.runState().run->stopped ? QStringLiteral("stopping") : QStringLiteral("stop");
    else
        m_sendButton = ready && canSend ? QStringLiteral("send") : QStringLiteral("sendDisabled");
    // Suggestions show only before the first user message and with nothing typed, asked, running
    // or attached. The text is not trimmed here, unlike for canSend, so a single space hides the
    // suggestions while the button stays disabled.
    m_showSuggestions = !c.hasUserMessages() && c.inputText().isEmpty() && !c.conversationState().pendingQuestion &&
                        !m_running && !hasAttached;
    emit changed();
}

} // namespace pellum::assistant
