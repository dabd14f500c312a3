/*
 * Holds the open room and the drafts in memory, and forwards the active room and the read markers
 * to the core, which is looked up through `m_core` on each call.
 */
#include "services/chat/service/ChatViewState.h"

#include "corelink/NativeCoreApi.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/models/ChatRoom.h"

namespace pellum::chat {

ChatViewState::ChatViewState(std::function<corelink::NativeCoreApi&()> core) : m_core(std::move(core)) {}

Future<void> ChatViewState::setReadMarker(const ChatRoom& room, QString eventId)
{
    return m_core().setReadMarker(room.id().toStdString(), eventId.toStdString(), room.roomSpec().readReceipts());
}

void ChatViewState::setActiveChatRoom(std::optional<QString> roomId)
{
    // Compared before the assignment overwrites the old value. Setting the same room again emits
    // no signal, yet the core is still told.
    const bool changed = activeRoomId != roomId;
    activeRoomId = roomId;
    if (changed)
        emit activeRoomIdChanged();
    std::optional<std::string> told;
    // With no room open `told` stays empty, and that empty value is what the core receives.
    if (roomId)
        told = roomId->toStdString();
    Future<void> sent = m_core().setActiveRoom(told);
    // The handler captures its own copy of the future so that it can read the error once this
    // method has returned.
    sent.onComplete([sent] {
        if (sent.hasError())
            qCCritical(lcChatService).noquote()
                << logging::text("CHAT SERVICE: Could not tell the core the active room", sent.error());
    });
}

bool ChatViewState::isViewingRoom(const QString& roomId) const
{
    return m_chatVisible.value() && activeRoomId && *activeRoomId == roomId;
}

void ChatViewState::notifyActiveRoomEvent(const QString& roomId, const QString& eventId)
{
    // Unlike `isViewingRoom`, this ignores whether the chat screen is shown.
    if (activeRoomId && *activeRoomId == roomId && onActiveRoomEvent)
        onActiveRoomEvent(eventId);
}

ChatDraft ChatViewState::readDraft(const QString& roomId) const
{
    const auto it = m_drafts.find(roomId);
    return it == m_drafts.end() ? ChatDraft{} : it->second;
}

void ChatViewState::writeDraft(const QString& roomId, ChatDraft draft)
{
    if (draft.isWorthKeeping())
        m_drafts.insert_or_assign(roomId, std::move(draft));
    else
        m_drafts.erase(roomId);
}

void ChatViewState::clear()
{
    activeRoomId.reset();
    m_drafts.clear();
}

} // namespace pellum::chat
