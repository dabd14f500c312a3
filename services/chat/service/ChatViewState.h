#pragma once

#include "core/async/Future.h"
#include "services/chat/service/ChatDraft.h"
#include "services/chat/service/ChatServiceNotifiers.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>

namespace pellum::corelink {
class NativeCoreApi;
} // namespace pellum::corelink

namespace pellum::chat {

class ChatRoom;

//! \brief What the user has open and what they left typed: the room shown, whether the
//! chat screen is in front, the composers' drafts, and the read marker told to the core.
//!
//! Kept in memory only; a wipe clears it.
class ChatViewState : public QObject
{
    Q_OBJECT
public:
    explicit ChatViewState(std::function<corelink::NativeCoreApi&()> core);

    std::optional<QString> activeRoomId;
    //! Told of every synced or locally written event of the active room.
    std::function<void(const QString& eventId)> onActiveRoomEvent;

    //! Tells the core without waiting; the core's answer is only logged.
    void setActiveChatRoom(std::optional<QString> roomId);
    //! The chat screen is shown, the application is in front and \a roomId is open.
    bool isViewingRoom(const QString& roomId) const;
    BoolNotifier& chatVisible() { return m_chatVisible; }
    bool isChatVisible() const { return m_chatVisible.value(); }
    void setChatVisible(bool visible) { m_chatVisible.setValue(visible); }
    //! Calls onActiveRoomEvent when \a roomId is the active room.
    void notifyActiveRoomEvent(const QString& roomId, const QString& eventId);

    //! Tells the core how far the user read \a room; public only where the room's spec
    //! shares read receipts.
    Future<void> setReadMarker(const ChatRoom& room, QString eventId);

    //! The room's kept draft, else an empty one (which is not kept).
    ChatDraft readDraft(const QString& roomId) const;
    //! Keeps \a draft when it is worth keeping, else forgets the room's draft.
    void writeDraft(const QString& roomId, ChatDraft draft);

    //! After a wipe: no room open, no drafts.
    void clear();

signals:
    void activeRoomIdChanged();

private:
    std::function<corelink::NativeCoreApi&()> m_core;
    BoolNotifier m_chatVisible{true};
    std::map<QString, ChatDraft> m_drafts;
};

} // namespace pellum::chat
