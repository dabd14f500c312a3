/*
 * Drives one rewrite of a draft from start() to a single final outcome. start() either waits for a
 * typed instruction or queues launch(), which builds the prompt and hands it to the coroutine
 * draftAndShow(); the answer moves the row to review, where accept() or cancel() ends it. m_phase
 * decides which calls have an effect, m_closed stops everything after the end, and m_reported
 * keeps the analytics to one event. Action and draft have to be set before start(), since later
 * changes are ignored.
 */
#include "features/chat/composer/ComposerAiRewrite.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/ProvidedPorts.h"
#include "features/chat/composer/ComposerContextSource.h"
#include "features/chat/composer/AiComposerDrafting.h"

#include <QtCore/QMetaObject>
#include <QtQml/QQmlEngine>

#include <array>
#include <utility>

namespace pellum::chatui {

namespace {

// Indexed by the numeric value of ComposerAiAction, so the order must match the enum: index 2 is
// "friendly" in both. setActionName() relies on the same order in reverse.
constexpr std::array kAiActionNames{"compose", "proofread", "friendly", "professional", "shorten"};

} // namespace

ComposerAiRewrite::Ports ComposerAiRewrite::Ports::program(std::function<dorvik::DorvikService*()> service,
                                                          Track track)
{
    Ports ports;
    // Created once and captured by the lambda, so every row given these ports shares one drafting
    // object, which lives as long as any copy of the lambda.
    auto drafting = std::make_shared<AiComposerDrafting>(std::move(service));
    ports.drafting = [drafting]() -> std::shared_ptr<ComposerDrafting> { return drafting; };
    ports.track = std::move(track);
    return ports;
}

ComposerAiRewrite::ComposerAiRewrite(QObject* parent) : QObject(parent), m_portsFromEngine(true) {}

ComposerAiRewrite::ComposerAiRewrite(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {}

void ComposerAiRewrite::classBegin()
{
    if (!m_portsFromEngine)
        return;
    // Cleared first, so the ports are taken at most once; a row constructed with explicit ports
    // never has the flag set and keeps its own.
    m_portsFromEngine = false;
    ui::takeProvidedPorts(*this, m_ports);
}

ComposerAiRewrite::~ComposerAiRewrite()
{
    // Runs in the destructor body, while m_ports and m_stop still exist, because members are
    // destroyed only afterwards.
    reportLeaving();
}

QString ComposerAiRewrite::nameOf(ComposerAiAction action)
{
    return QString::fromLatin1(kAiActionNames[std::size_t(action)]);
}

QStringList ComposerAiRewrite::actionNames()
{
    QStringList names;
    for (const char* name : kAiActionNames)
        names << QString::fromLatin1(name);
    return names;
}

QString ComposerAiRewrite::instructionOf(ComposerAiAction action)
{
    switch (action) {
    case ComposerAiAction::compose:
        return {};
    case ComposerAiAction::proofread:
        return QStringLiteral("Act as a professional proofreader. Fix all grammar, spelling, and punctuation. Do not "
                              "change the writing style or vocabulary\u2014only fix the errors to make it technically "
                              "perfect.");
    case ComposerAiAction::friendly:
        return QStringLiteral("Rewrite the same message in a friendly, warm, and conversational tone. Keep it in the "
                              "first person and do not add reactions, commentary, or responses.");
    case ComposerAiAction::professional:
        return QStringLiteral("Refine this text for a professional business context. Make it sound polished, "
                              "respectful, and authoritative. Ensure the language is formal and the intent is clear.");
    case ComposerAiAction::shorten:
        return QStringLiteral("Condense this text. Remove any wordiness, fluff, or repetitive phrases. Make it as brief "
                              "as possible while ensuring no key information or essential context is lost.");
    }
    return {};
}

QString ComposerAiRewrite::promptFor(const QString& instruction, const QString& draft)
{
    return instruction.isEmpty() ? draft : instruction + QStringLiteral("\n\n") + draft;
}

void ComposerAiRewrite::setAction(ComposerAiAction action)
{
    if (m_started || action == m_action)
        return;
    m_action = action;
    emit actionChanged();
}

void ComposerAiRewrite::setActionName(const QString& name)
{
    // An unknown name gives -1 and leaves the current action in place.
    const int index = actionNames().indexOf(name);
    if (index >= 0)
        setAction(ComposerAiAction(index));
}

void ComposerAiRewrite::setDraft(const QString& draft)
{
    if (m_started || draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void ComposerAiRewrite::setContextSource(QObject* source)
{
    // Unlike action and draft, the source may still change after start(); it is read when the run
    // begins.
    if (source == m_contextSource)
        return;
    m_contextSource = source;
    emit contextSourceChanged();
}

QString ComposerAiRewrite::phaseName() const
{
    switch (m_phase) {
    case AiPhase::instructing:
        return QStringLiteral("instructing");
    case AiPhase::loading:
        return QStringLiteral("loading");
    case AiPhase::reviewing:
        return QStringLiteral("reviewing");
    }
    return {};
}

void ComposerAiRewrite::setPhase(AiPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void ComposerAiRewrite::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    if (m_action == ComposerAiAction::compose) {
        // A new row already has the phase loading, so only the compose path emits phaseChanged
        // here. The phase also has to be instructing before updateField(), run() or handleKey()
        // accept anything.
        setPhase(AiPhase::instructing);
        m_text.clear();
        m_caret = 0;
        emit fieldReplaced();
        emit focusRequested();
        return;
    }
    // The draft shimmers in the preview while its rewrite is made.
    setPhase(AiPhase::loading);
    m_text = m_draft;
    m_caret = int(m_draft.size());
    emit fieldReplaced();
    // After the row's first frame; a row gone by then starts nothing.
    QMetaObject::invokeMethod(
        this, [this] { launch(QString()); }, Qt::QueuedConnection);
}

void ComposerAiRewrite::run(const QString& instruction)
{
    if (m_phase == AiPhase::instructing)
        launch(instruction);
}

void ComposerAiRewrite::launch(const QString& typed)
{
    // The queued call from start() may arrive after the row was closed, and a second request may
    // come while a run is active; both end here. A row in review cannot run again.
    if (!m_started || m_closed || m_running || m_phase == AiPhase::reviewing)
        return;
    m_running = true;
    setPhase(AiPhase::loading);
    m_runStart = async::Clock::now();
    // For compose, a typed "Make it shorter" becomes that text, a blank line and the draft; a
    // fixed action ignores what was typed.
    const QString instruction = m_action == ComposerAiAction::compose ? typed : instructionOf(m_action);
    // The run ends on its own; a closed row only stops waiting for it.
    async::detach(draftAndShow(promptFor(instruction, m_draft)), "composer rewrite");
}

async::Future<void> ComposerAiRewrite::draftAndShow(QString prompt)
{
    // Held in the coroutine's frame, so the drafting object stays alive across the wait even if
    // the port lets go of it.
    std::shared_ptr<ComposerDrafting> drafting = m_ports.drafting ? m_ports.drafting() : nullptr;
    std::vector<chat::ChatEvent> context;
    // The source is stored as a plain QObject, so the interface is found by a cross-cast. A
    // destroyed source or one of another type gives null, and the context stays empty.
    if (auto* source = dynamic_cast<ComposerContextSource*>(m_contextSource.data()))
        context = source->lastTextMessages();
    try {
        if (!drafting)
            throw StateError("No drafting is installed");
        Future<QString> drafted = drafting->draftMessage(std::move(context), std::move(prompt), m_stop.get_token());
        const QString result = co_await guarded(this, drafted);
        m_running = false;
        m_waitMs = elapsedMs();
        // An error reply is still shown for review like any draft; the flag only marks it in the
        // later report.
        m_errorDraft = ComposerDrafting::isErrorReply(result);
        if (m_closed)
            co_return;
        // Text and caret are in place before the phase changes, so accept(), which needs
        // reviewing, hands on the result and not the old text.
        m_text = result;
        m_caret = int(result.size());
        emit fieldReplaced();
        setPhase(AiPhase::reviewing);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A row closed meanwhile no longer waits for the draft: its end is dropped.
        if (m_closed) {
            m_running = false;
            co_return;
        }
        qCCritical(lcChatScreens).noquote() << logging::text("COMPOSER: AI action failed", error);
        m_running = false;
        m_waitMs = elapsedMs();
        // A missing drafting port ends here too, as its StateError is thrown inside the try. The
        // track callback may close the row, hence the second look at m_closed before closed() is
        // emitted.
        report("failed", ComposerDrafting::errorType(error));
        if (!m_closed) {
            m_closed = true;
            emit closed();
        }
    }
}

void ComposerAiRewrite::accept()
{
    if (m_closed || m_phase != AiPhase::reviewing)
        return;
    report("accepted");
    m_closed = true;
    emit accepted(m_text);
}

void ComposerAiRewrite::cancel()
{
    if (m_closed)
        return;
    reportLeaving();
    emit closed();
}

void ComposerAiRewrite::leave()
{
    reportLeaving();
}

void ComposerAiRewrite::reportLeaving()
{
    // Requested even when the row is already closed, so a drafting that watches the token can stop
    // in every case.
    m_stop.request_stop();
    if (m_closed)
        return;
    m_closed = true;
    // The phase is still the one the user left: reviewing gives "dismissed", instructing or
    // loading gives "cancelled".
    report(m_phase == AiPhase::reviewing ? "dismissed" : "cancelled");
}

void ComposerAiRewrite::report(const char* result, const std::string& errorType)
{
    if (m_reported)
        return;
    // Set before the callback runs, so a call that comes back in from it cannot send a second
    // event.
    m_reported = true;
    Properties properties{{"rewrite", actionName()}, {"result", result}};
    // Compared as a string_view because == on two char pointers would compare addresses.
    // Cancelling while typing sends step "instructing" and no wait_ms, since no run has finished.
    if (std::string_view(result) == "cancelled")
        properties.set("step", m_phase == AiPhase::instructing ? "instructing" : "waiting");
    if (m_waitMs)
        properties.set("wait_ms", static_cast<long long>(*m_waitMs));
    properties.set("is_error_draft", m_errorDraft);
    if (!errorType.empty())
        properties.set("error_type", errorType);
    if (m_ports.track)
        m_ports.track(analytics::AnalyticsEvent::chatDraftRewritten, properties);
}

bool ComposerAiRewrite::handleKey(int key, int modifiers)
{
    // False leaves the key to the caller, so Shift+Enter and blank text are not consumed. Only
    // Shift is checked; Enter with Ctrl also launches.
    if (m_phase != AiPhase::instructing || (key != Qt::Key_Return && key != Qt::Key_Enter)
        || (modifiers & Qt::ShiftModifier) != 0 || m_text.trimmed().isEmpty())
        return false;
    launch(m_text);
    return true;
}

void ComposerAiRewrite::updateField(const QString& text, int selectionStart, int selectionEnd)
{
    Q_UNUSED(selectionStart);
    // Edits arriving after launch are dropped, so they cannot overwrite the awaited or finished
    // text.
    if (m_phase != AiPhase::instructing)
        return;
    m_text = text;
    m_caret = selectionEnd;
}

qint64 ComposerAiRewrite::elapsedMs() const
{
    return (async::Clock::now() - m_runStart).count();
}

} // namespace pellum::chatui
