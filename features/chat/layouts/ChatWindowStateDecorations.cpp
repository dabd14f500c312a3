/*
 * Supplies the chat window's message decorations (seen line, reactions, retry, reply jumps,
 * assistant hand-over) from the current controller and the backend. The getters read the
 * controller on each call and give empty values while there is none. The actions that need a
 * message look its id up among the controller's window events, then start backend work whose
 * result arrives later. Reaction failures come back to the view as a signal, while retries and
 * jumps are detached.
 */
#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/controllers/ChatWindowController.h"
#include "features/chat/layouts/ChatWindowState.h"
#include "features/chat/message_views/MessageDecorations.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/presentation/ChatTexts.h"

#include <QtCore/QPointer>

namespace pellum::chatui {

namespace {

// Returns a copy, so the caller's event doesn't depend on the controller's list once the scan
// ends. An id outside the loaded window gives nullopt, which the callers treat as nothing to do.
std::optional<chat::ChatEvent> windowEventById(const ChatWindowController& controller, const QString& eventId)
{
    for (const auto& event : controller.windowEvents())
        if (event.id() == eventId)
            return event;
    return std::nullopt;
}

} // namespace

QString ChatWindowState::newestOwnEventId() const
{
    return m_controller ? m_controller->lastOwnEventId().value_or(QString()) : QString();
}

QString ChatWindowState::seenAtText() const
{
    if (!m_controller || !m_controller->seenReceipt().seenAt)
        return {};
    const QString time = formatSeenTime(*m_controller->seenReceipt().seenAt, QDateTime::currentDateTime(),
                                        texts().t(QStringLiteral("common.yesterday")));
    // The time is already formatted and takes the place of the braces: "Seen {}" with "3:05 PM"
    // would give "Seen 3:05 PM".
    return texts().t(QStringLiteral("chat.seen_at")).replace(QLatin1String("{}"), time);
}

QVariantList ChatWindowState::seenBy() const
{
    QVariantList readers;
    if (!m_controller)
        return readers;
    const auto context = m_backend->modelContext();
    // Empty entries are skipped, so the list can be shorter than the receipt's.
    for (const auto& member : m_controller->seenReceipt().seenBy)
        if (member)
            readers << MessageItem::memberView(member, *context);
    return readers;
}

void ChatWindowState::react(const QString& eventId, const QString& key)
{
    if (!m_controller || !m_controller->room())
        return;
    const auto event = windowEventById(*m_controller, eventId);
    if (!event)
        return;
    Future<void> sending = m_backend->sendReaction(*m_controller->room(), key, *event);
    QPointer<ChatWindowState> self(this);
    // The completion may run after this window is gone, hence the QPointer. The failure is logged
    // either way, but the signal needs a living window.
    sending.onComplete([self, sending] {
        if (!sending.hasError())
            return;
        qCCritical(lcChatScreens).noquote() << logging::text("MESSAGE HOVER: reaction failed", sending.error());
        if (self)
            emit self->reactionFailed();
    });
}

void ChatWindowState::removeReaction(const QString& reactionId)
{
    if (!m_controller || !m_controller->room() || reactionId.isEmpty())
        return;
    Future<void> removing = m_backend->redactEvent(reactionId, m_controller->room()->id());
    QPointer<ChatWindowState> self(this);
    removing.onComplete([self, removing] {
        if (!removing.hasError())
            return;
        qCCritical(lcChatScreens).noquote() << logging::text("REACTIONS: remove failed", removing.error());
        if (self)
            emit self->reactionFailed();
    });
}

void ChatWindowState::retrySend(const QString& eventId)
{
    if (!m_controller)
        return;
    if (const auto event = windowEventById(*m_controller, eventId))
        async::detach(m_backend->retrySend(*event), "retry send");
}

bool ChatWindowState::jumpToReply(const QString& eventId)
{
    // While messages are selected the tap does nothing here, and false tells the view so.
    if (!m_controller || !m_controller->selectedIds().isEmpty() || eventId.isEmpty())
        return false;
    m_backend->count(QStringLiteral("replyJump"));
    async::detach(m_controller->jumpToMessage(eventId), "reply jump");
    // True means the jump was started, not that the message was reached.
    return true;
}

void ChatWindowState::openMessageInfo(const QString& eventId)
{
    emit messageInfoRequested(eventId);
}

void ChatWindowState::askAssistant(const QStringList& eventIds)
{
    if (!m_controller)
        return;
    std::vector<chat::ChatEvent> events;
    // Keeps the order of the given ids and leaves out those the window doesn't hold.
    for (const auto& id : eventIds)
        if (auto event = windowEventById(*m_controller, id))
            events.push_back(std::move(*event));
    if (const auto& attach = environment().attachAssistantEvents; attach && !events.empty())
        attach(events);
    m_backend->count(QStringLiteral("askAiMessage"));
    emit askAssistantRequested(eventIds);
}

} // namespace pellum::chatui
