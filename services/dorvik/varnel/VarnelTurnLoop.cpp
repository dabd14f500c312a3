#include "services/dorvik/varnel/VarnelTurnLoop.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/errors/SecretScrub.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/dorvik/varnel/VarnelCompaction.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/VarnelPrompt.h"

#include <QtCore/QPointer>

#include <stdexcept>

namespace pellum::dorvik::varnel {
namespace varnel_turn_loop_local {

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

} // namespace varnel_turn_loop_local

VarnelTurnLoop::VarnelTurnLoop(VarnelTurnLoopPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelTurnLoop", {{"conversation", bool(m_ports.conversation)},
                                    {"completeConversation", bool(m_ports.completeConversation)},
                                    {"loadAsset", bool(m_ports.loadAsset)},
                                    {"collectionEnvironment", m_ports.collectionEnvironment != nullptr},
                                    {"notify", bool(m_ports.notify)},
                                    {"notifyStreamed", bool(m_ports.notifyStreamed)},
                                    {"beginCompletion", bool(m_ports.beginCompletion)},
                                    {"endCompletion", bool(m_ports.endCompletion)},
                                    {"userMessageAdded", bool(m_ports.userMessageAdded)},
                                    {"announcePage", bool(m_ports.announcePage)},
                                    {"attachedEvents", bool(m_ports.attachedEvents)},
                                    {"clearAttachedEvents", bool(m_ports.clearAttachedEvents)},
                                    {"takeContextRooms", bool(m_ports.takeContextRooms)},
                                    {"offered", bool(m_ports.offered)},
                                    {"hasOpenRoom", bool(m_ports.hasOpenRoom)}});
    m_compaction = new VarnelCompaction({.conversation = m_ports.conversation,
                                         .completeConversation = m_ports.completeConversation,
                                         .loadAsset = m_ports.loadAsset,
                                         .collectionEnvironment = m_ports.collectionEnvironment,
                                         .notify = m_ports.notify},
                                        this);
}

VarnelTurnLoop::~VarnelTurnLoop() = default;

bool VarnelTurnLoop::isCurrent(const ConversationPtr& conversation) const
{
    return m_ports.conversation() == conversation;
}

Future<bool> VarnelTurnLoop::prepare(ConversationPtr conversation)
{
    Future<void> compacting = m_compaction->maybeCompact();
    co_await guarded(this, compacting);
    if (!isCurrent(conversation))
        co_return false;
    Future<void> announcing = m_ports.announcePage();
    co_await guarded(this, announcing);
    if (!isCurrent(conversation))
        co_return false;
    if (m_ports.announceWorkspace) {
        Future<void> refreshing = m_ports.announceWorkspace();
        co_await guarded(this, refreshing);
        if (!isCurrent(conversation))
            co_return false;
    }
    co_return true;
}

Future<void> VarnelTurnLoop::typedTurn(VarnelRunPtr run, QString text)
{
    Future<bool> preparing = prepare(run->conversation);
    if (!co_await guarded(this, preparing))
        co_return;
    Future<std::optional<std::pair<int, int>>> adding = addComposerContext(run->conversation);
    const auto context = co_await guarded(this, adding);
    if (!context)
        co_return;
    if (!text.isEmpty()) {
        const QDateTime now = m_ports.now ? m_ports.now() : QDateTime::currentDateTime();
        run->conversation->addMessage(DorvikLlmMessage::user(varnelUserMessageText(text.toStdString(), now)));
        m_ports.userMessageAdded();
    }
    if (text.isEmpty() && context->second == 0)
        co_return;
    Json details = Json::object();
    details["message_length"] = text.size();
    details["attached_message_count"] = context->second;
    details["context_chat_count"] = context->first;
    details["has_open_room"] = m_ports.hasOpenRoom();
    Future<void> completing = completion(run, "typed", std::move(details));
    co_await guarded(this, completing);
}

Future<void> VarnelTurnLoop::answeredTurn(VarnelRunPtr run, bool inWords)
{
    Future<bool> preparing = prepare(run->conversation);
    if (!co_await guarded(this, preparing))
        co_return;
    if (inWords) {
        Future<std::optional<std::pair<int, int>>> adding = addComposerContext(run->conversation);
        const auto context = co_await guarded(this, adding);
        if (!context)
            co_return;
    }
    Future<void> completing = completion(run, inWords ? "typed_answer" : "answer");
    co_await guarded(this, completing);
}

Future<std::optional<std::pair<int, int>>> VarnelTurnLoop::addComposerContext(ConversationPtr conversation)
{
    const std::vector<chat::ChatEventPtr> attached = m_ports.attachedEvents();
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
        if (!isCurrent(conversation))
            co_return std::nullopt;
        m_ports.clearAttachedEvents();
        for (const MessagePtr& message : rendered)
            conversation->addMessage(message);
    }
    const std::vector<chat::ChatRoom> rooms = m_ports.takeContextRooms();
    if (!rooms.empty())
        conversation->addMessage(std::make_shared<VarnelContextRoomsMessage>(rooms, m_ports.offered()));
    co_return std::pair<int, int>(static_cast<int>(rooms.size()), static_cast<int>(attached.size()));
}

Future<void> VarnelTurnLoop::completion(VarnelRunPtr run, std::string trigger, Json details)
{
    const std::string conversationId = run->conversation->id;
    const VarnelTurnStart start = m_ports.beginCompletion(run->conversation);
    auto turn = std::make_shared<VarnelTurn>();
    turn->conversation = run->conversation;
    turn->trigger = std::move(trigger);
    turn->turnIndex = start.turnIndex;
    turn->afterError = start.afterError;
    turn->details = std::move(details);
    turn->startIndex = run->conversation->messages.size();
    turn->startedAt = async::Clock::now();
    const int closedBefore = m_ports.surfaceClosedCount ? m_ports.surfaceClosedCount() : 0;

    QPointer<VarnelTurnLoop> self(this);
    std::function<void()> onStep = [self, turn] {
        turn->output();
        if (self)
            self->m_ports.notifyStreamed();
    };
    std::optional<AgentRunResult> result;
    std::exception_ptr failure;
    try {
        Future<AgentRunResult> completing = m_ports.completeConversation(run->conversation, onStep);
        result = co_await guarded(this, completing);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }

    const ConversationPtr now = m_ports.conversation();
    const bool current = now && now->id == conversationId;
    VarnelTurnEnd end;
    std::exception_ptr reported;
    if (!failure) {
        if (!current) {
            end.outcome = "abandoned";
        } else {
            end.conversation = result->conversation;
            if (end.conversation->stopReason == std::optional<std::string>("max_steps"))
                end.sendError = QStringLiteral("EndedEarly: max_steps");
            m_compaction->completionEnded(result->usage.empty() ? std::nullopt
                                                                : std::optional<long long>(result->usage.back().inputTokens));
            end.outcome = run->stopped ? "stopped" : "answered";
        }
    } else {
        using namespace varnel_turn_loop_local;
        // The failure's own text goes to the log and the report with its keys, tokens and
        // query values scrubbed; the screen shows fixed texts only.
        const QString scrubbed = scrubSecrets(QString::fromStdString(errorText(failure)));
        qCWarning(lcVarnel).noquote() << "VARNEL: Conversation completion failed:"
                                      << QString::fromStdString(errorTypeName(failure)) + QStringLiteral(": ") + scrubbed;
        if (m_ports.reportError)
            m_ports.reportError(
                std::make_exception_ptr(ScrubbedFailure(errorTypeName(failure) + ": " + scrubbed.toStdString())));
        if (!run->stopped && current)
            end.sendError = QString::fromStdString(errorTypeName(failure) + ": " + errorText(failure));
        end.outcome = !current ? "abandoned" : run->stopped ? "stopped" : "failed";
        if (end.outcome != "stopped")
            reported = failure;
    }
    const bool closedWhileRunning = m_ports.surfaceClosedCount && m_ports.surfaceClosedCount() != closedBefore;
    turn->ended(m_ports.analytics.get(), closedWhileRunning, reported, end.outcome,
                m_ports.inBackground && m_ports.inBackground(), QDateTime::currentDateTimeUtc());
    m_ports.endCompletion(run, std::move(end));
}

} // namespace pellum::dorvik::varnel
