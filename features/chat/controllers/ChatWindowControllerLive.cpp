// The chat window's live side: sync updates, room and contact changes, the read marker,
// the selection and closing.
#include "features/chat/controllers/ChatWindowController.h"

#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/controllers/ChatWindowPorts.h"

#include <algorithm>

namespace pellum::chatui {

using chat::ChatEvent;

// Asks the store for the reported event and lets the answer decide. Nothing found means the event
// is gone and its copies are dropped, a reaction ends the work, and anything else is merged into
// the loaded lists. Both lists run newest first, so front() is the newest message and back() the
// oldest.
Future<void> ChatWindowController::onSyncEvent(QString eventId)
{
    try {
        Future<std::optional<ChatEvent>> finding = m_backend->fetchEventById(m_roomId, eventId);
        const std::optional<ChatEvent> found = co_await guarded(this, finding);
        // dispose() may have run during the wait, so this test follows the waits here before any
        // state is touched.
        if (m_disposed)
            co_return;
        if (!found) {
            // A redacted reaction is reported by its own id: the message it was on changes.
            const auto carries = [&](const ChatEvent& e) {
                return e.reactions() && std::any_of(e.reactions()->begin(), e.reactions()->end(),
                                                    [&](const chat::ChatReaction& r) { return r.id == eventId; });
            };
            const auto carrier = std::find_if(m_windowEvents.begin(), m_windowEvents.end(), carries);
            if (carrier != m_windowEvents.end()) {
                // The carrying message is read again under its own id, so its reactions come from
                // the store and are not edited here.
                co_await onSyncEvent(carrier->id());
                co_return;
            }
            auto removed = [&](const ChatEvent& e) { return e.id() == eventId; };
            std::erase_if(m_liveEvents, removed);
            std::erase_if(m_windowEvents, removed);
            publish();
            co_return;
        }
        if (found->contentType() == chat::ChatContentType::reaction)
            co_return;
        // An event older than the oldest loaded one is dropped, because inserting it would hide
        // the unloaded messages between them. With the oldest at time 1000, an event at 900 is
        // skipped and one at 1000 is taken. With both lists empty, no event is too old.
        const auto& oldestList = m_windowEvents.empty() ? m_liveEvents : m_windowEvents;
        if (!oldestList.empty() && found->serverTs() < oldestList.back().serverTs())
            co_return;
        const bool isNew = upsert(m_liveEvents, *found);
        // The size is above the cap here, so resize() only cuts the oldest entries off the back.
        // The second argument is the fill value for growth and is not used.
        if (int(m_liveEvents.size()) > kLiveCap)
            m_liveEvents.resize(std::size_t(kLiveCap), m_liveEvents.front());
        // While detached, the window list stays as it is and only the live list takes the event.
        if (!m_detached)
            upsert(m_windowEvents, *found);
        publish();
        Future<void> receipt = refreshReceipt();
        co_await guarded(this, receipt);
        if (m_disposed)
            co_return;
        // Only a first-seen event that is still the newest live one goes further. A change to a
        // known message, or one sorted in below the top, moves neither the scroll position nor the
        // counter.
        if (!isNew || m_liveEvents.empty() || m_liveEvents.front().id() != found->id())
            co_return;
        const auto user = m_backend->userId();
        // The user's own message brings the list to the latest from wherever it stands. Somebody
        // else's is followed and marked read only at the bottom, and otherwise raises the counter.
        if (user && found->senderId() == *user) {
            jumpToLatest();
        } else if (m_atBottom) {
            scrollToBottom();
            markRead(found->id());
        } else {
            setNewMessageCount(m_newMessageCount + 1);
        }
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT WINDOW: sync update failed", std::current_exception());
    }
}

// A room that can't be read leaves the shown one in place.
Future<void> ChatWindowController::onRoomsUpdated(QStringList roomIds)
{
    if (!roomIds.contains(m_roomId))
        co_return;
    try {
        Future<std::optional<chat::ChatRoom>> reading = m_backend->fetchRoom(m_roomId);
        std::optional<chat::ChatRoom> read = co_await guarded(this, reading);
        if (m_disposed || !read)
            co_return;
        setRoom(std::move(read));
        co_await refreshReceipt();
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT WINDOW: room refresh failed", std::current_exception());
    }
}

// Loaded events carry their sender's member data with them, so a contact change has to be written
// into both lists as well as into the room.
Future<void> ChatWindowController::onContactsUpdated()
{
    try {
        Future<std::optional<chat::ChatRoom>> reading = m_backend->fetchRoom(m_roomId);
        std::optional<chat::ChatRoom> read = co_await guarded(this, reading);
        if (m_disposed)
            co_return;
        // A missing room doesn't end the work here, unlike in onRoomsUpdated(): the senders are
        // still renewed.
        if (read)
            setRoom(std::move(read));
        // The set asks for each sender once across both lists, so 50 messages from 3 people ask
        // for 3 members.
        QSet<QString> senders;
        for (const auto* list : {&m_liveEvents, &m_windowEvents})
            for (const auto& e : *list)
                senders.insert(e.senderId());
        if (senders.isEmpty())
            co_return;
        Future<QHash<QString, chat::ChatRoomMemberPtr>> asking = m_backend->fetchMembers(m_roomId, senders);
        const QHash<QString, chat::ChatRoomMemberPtr> members = co_await guarded(this, asking);
        if (m_disposed)
            co_return;
        auto refreshed = [&](std::vector<ChatEvent>& list) {
            for (auto& e : list) {
                const auto member = members.value(e.senderId());
                // value() gives a null pointer for a sender missing from the answer, and that
                // event keeps the member it has.
                if (member)
                    e = e.copyWith({.senderMember = member});
            }
        };
        refreshed(m_liveEvents);
        refreshed(m_windowEvents);
        publish();
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT WINDOW: contact refresh failed", std::current_exception());
    }
}

// markRead() refuses while the chat is hidden, so messages that came in meanwhile are caught up
// here once it is in front again.
void ChatWindowController::onVisibility()
{
    if (!m_disposed && m_backend->chatVisible() && m_atBottom)
        markRead(newestLiveId());
}

// Sends the read marker at most once in a row for the same event. Only ids that start with '$', as
// Matrix event ids do, go to the server, so a message still under a local id is passed over.
void ChatWindowController::markRead(std::optional<QString> eventId)
{
    if (!eventId || !m_room || eventId == m_lastMarkedReadId || !m_backend->chatVisible()
        || !eventId->startsWith(QLatin1Char('$')))
        return;
    // Remembered before the answer comes, so repeated calls during the request don't send it
    // again.
    m_lastMarkedReadId = eventId;
    Future<void> sent = m_backend->setReadMarker(*m_room, *eventId);
    // The callback holds its own copy of the future and doesn't use the controller, so it may run
    // after the window is gone.
    sent.onComplete([sent] {
        if (sent.hasError())
            qCCritical(lcChatScreens).noquote() << logging::text("CHAT WINDOW: mark as read failed", sent.error());
    });
}

// Flips each given event: with a and b selected, passing b and c leaves a and c. An event passed
// twice ends as it began.
void ChatWindowController::toggleSelection(const std::vector<ChatEvent>& events)
{
    if (events.empty())
        return;
    // Counted only when a selection starts, not for each message added to it.
    if (m_selectedIds.isEmpty())
        m_backend->count(QStringLiteral("select"));
    QSet<QString> next = m_selectedIds;
    for (const auto& e : events) {
        if (next.contains(e.id()))
            next.remove(e.id());
        else
            next.insert(e.id());
    }
    m_selectedIds = std::move(next);
    emit selectedIdsChanged();
}

void ChatWindowController::clearSelection()
{
    if (m_selectedIds.isEmpty())
        return;
    m_selectedIds.clear();
    emit selectedIdsChanged();
}

// Walks the newest-first list backwards, so the result reads oldest first. Selected ids that are
// no longer in the window list are left out.
std::vector<ChatEvent> ChatWindowController::selectedEvents() const
{
    std::vector<ChatEvent> out;
    for (auto it = m_windowEvents.rbegin(); it != m_windowEvents.rend(); ++it)
        if (m_selectedIds.contains(it->id()))
            out.push_back(*it);
    return out;
}

// Joins the texts oldest first with a blank line between them. Messages without text are skipped,
// and if none is left the clipboard keeps its content. A failed write leaves through the wait,
// before the copy is counted.
Future<void> ChatWindowController::copySelectedMessages()
{
    QStringList texts;
    for (const auto& e : selectedEvents()) {
        const QString text = e.clipboardText();
        if (!text.isEmpty())
            texts.push_back(text);
    }
    const QString joined = texts.join(QStringLiteral("\n\n"));
    if (joined.isEmpty())
        co_return;
    Future<void> writing = m_backend->writeClipboard(joined);
    co_await guarded(this, writing);
    m_backend->count(QStringLiteral("copy"));
}

// Collects from the newest end, so the result holds up to ten text messages, newest first.
std::vector<ChatEvent> ChatWindowController::getLastTextMessages() const
{
    std::vector<ChatEvent> out;
    for (const auto& e : m_windowEvents) {
        if (e.contentType() != chat::ChatContentType::text)
            continue;
        out.push_back(e);
        if (out.size() == 10)
            break;
    }
    return out;
}

void ChatWindowController::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is released, so coroutines that resume later stop at their test.
    m_disposed = true;
    m_backend->chatClosed(m_roomId);
    m_backend->disposeRoomsUpdatedCallback(callbackKey());
    m_backend->disposeContactsUpdatedCallback(callbackKey());
    // The service has a single active-room slot, which another window may have taken by now. It is
    // cleared only while it still names this room.
    if (m_backend->activeRoomId() == m_roomId) {
        m_backend->setActiveRoomEvent([](const QString&) {});
        m_backend->setActiveChatRoom(std::nullopt);
    }
    // A negative id means that no watch is registered.
    if (m_visibilityWatch >= 0)
        m_backend->unwatchChatVisible(m_visibilityWatch);
    m_visibilityWatch = -1;
    m_view = nullptr;
}

// Emits on each call without comparing, unlike the setters for plain values below.
void ChatWindowController::setRoom(std::optional<chat::ChatRoom> room)
{
    m_room = std::move(room);
    emit roomChanged();
}

void ChatWindowController::setHasOlder(bool value)
{
    if (m_hasOlder == value)
        return;
    m_hasOlder = value;
    emit hasOlderChanged();
}

void ChatWindowController::setNewMessageCount(int value)
{
    if (m_newMessageCount == value)
        return;
    m_newMessageCount = value;
    emit newMessageCountChanged();
}

void ChatWindowController::setShowJumpToLatest(bool value)
{
    if (m_showJumpToLatest == value)
        return;
    m_showJumpToLatest = value;
    emit showJumpToLatestChanged();
}

void ChatWindowController::setSeenReceipt(SeenReceipt receipt)
{
    m_seenReceipt = std::move(receipt);
    emit seenReceiptChanged();
}

} // namespace pellum::chatui
