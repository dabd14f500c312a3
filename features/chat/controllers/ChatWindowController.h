#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/ChatTimeline.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::chatui {

class ChatListView;
class ChatWindowBackend;

//! What the footline under the user's newest message shows.
struct SeenReceipt
{
    std::optional<QDateTime> seenAt;
    QList<chat::ChatRoomMemberPtr> seenBy;
};

//! \brief The state of one open chat room: the loaded window of messages and its
//! timeline, paging both ways, jumps with a highlight, the read marker, the seen receipt,
//! live sync updates and the multi-select.
//!
//! Two lists, both newest first: the live list (the newest page plus every new message,
//! at most 100 after each update) and the window list the view shows. At the bottom the
//! window is the live list plus older pages; after a jump to a message outside them it is
//! a detached window around that message until a newer page reaches the live messages.
//! Every step after a wait stops once dispose() ran or the controller is gone.
class ChatWindowController : public QObject, public lifecycle::Initializer
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
    static constexpr int kLiveCap = 100;
    static constexpr double kLoadAheadPx = 1200;
    static constexpr double kBottomSlackPx = 50;

    ChatWindowController(std::shared_ptr<ChatWindowBackend> backend, QString roomId,
                         std::optional<chat::ChatRoom> room = std::nullopt,
                         std::optional<QString> initialEventId = std::nullopt, QObject* parent = nullptr);
    ~ChatWindowController() override;

    //! The list the controller scrolls; set before initialize(), cleared by the view when
    //! it goes (none: scroll steps do nothing).
    void setView(ChatListView* view) { m_view = view; }

    const QString& roomId() const { return m_roomId; }
    const std::optional<chat::ChatRoom>& room() const { return m_room; }
    const chat::ChatTimeline& timeline() const { return m_timeline; }
    const SeenReceipt& seenReceipt() const { return m_seenReceipt; }
    const std::optional<QString>& lastOwnEventId() const { return m_lastOwnEventId; }
    const std::optional<QString>& highlightedEventId() const { return m_highlightedEventId; }
    int newMessageCount() const { return m_newMessageCount; }
    bool showJumpToLatest() const { return m_showJumpToLatest; }
    const QSet<QString>& selectedIds() const { return m_selectedIds; }
    bool hasLoadError() const { return m_loadError != nullptr; }
    std::exception_ptr loadError() const { return m_loadError; }
    bool loaded() const { return m_loaded; }
    bool hasOlder() const { return m_hasOlder; }
    //! A page is being fetched, or the list has yet to be measured after one came in (it may
    //! ask for the next then); false once the window holds what the list's position asks for.
    bool loadingPage() const { return m_loadingPage || m_fillsPending > 0; }
    bool detached() const { return m_detached; }
    bool atBottom() const { return m_atBottom; }
    bool isDisposed() const { return m_disposed; }
    const std::vector<chat::ChatEvent>& windowEvents() const { return m_windowEvents; }
    const std::vector<chat::ChatEvent>& liveEvents() const { return m_liveEvents; }

    //! Completes once the jump has started (or found nothing to jump to).
    Future<void> jumpToMessage(QString eventId, bool highlight = true);
    void jumpToLatest();
    void onHighlightShown();
    //! Runs the scroll step: the view calls it on every scroll change.
    void onScroll();
    void toggleSelection(const std::vector<chat::ChatEvent>& events);
    void clearSelection();
    //! The window's events whose ids are selected, oldest first.
    std::vector<chat::ChatEvent> selectedEvents() const;
    //! The clipboard texts of the selection, oldest first, joined by a blank line; nothing
    //! is written (or counted) when all are empty. Fails when the clipboard write fails.
    Future<void> copySelectedMessages();
    //! Up to 10 text messages of the window, newest first.
    std::vector<chat::ChatEvent> getLastTextMessages() const;
    //! Final: releases the registrations, and the active room while this window holds it.
    void dispose();

    //! Inserts \a event by server time, newest first, replacing the entry with its id or
    //! its transaction id; true when nothing was replaced.
    static bool upsert(std::vector<chat::ChatEvent>& list, const chat::ChatEvent& event);

signals:
    void roomChanged();
    void timelineChanged();
    void seenReceiptChanged();
    void lastOwnEventIdChanged();
    void highlightedEventIdChanged();
    void newMessageCountChanged();
    void showJumpToLatestChanged();
    void selectedIdsChanged();
    void loadErrorChanged();
    void loadedChanged();
    void hasOlderChanged();
    void loadingPageChanged();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;

private:
    enum class Direction { older, newer };

    void publish();
    void markRead(std::optional<QString> eventId);
    Future<void> refreshReceipt();
    Future<void> loadPage(Direction direction);
    void fillViewport();
    void scrollToEvent(QString eventId, bool highlight);
    void scrollToBottom();
    Future<void> onSyncEvent(QString eventId);
    Future<void> onRoomsUpdated(QStringList roomIds);
    Future<void> onContactsUpdated();
    void onVisibility();
    Future<void> runJump(QString eventId, bool highlight);
    std::optional<QString> newestLiveId() const;
    std::string callbackKey() const;
    //! True when the controller is destroyed or disposed.
    static bool gone(const QPointer<ChatWindowController>& self);

    void setRoom(std::optional<chat::ChatRoom> room);
    void setHasOlder(bool value);
    //! Sets what loadingPage() reads from (a page fetch, the measures still to run) and
    //! tells of a change.
    void setLoading(bool page, int fills);
    void setNewMessageCount(int value);
    void setShowJumpToLatest(bool value);
    void setSeenReceipt(SeenReceipt receipt);

    std::shared_ptr<ChatWindowBackend> m_backend;
    ChatListView* m_view = nullptr;
    QString m_roomId;
    std::optional<QString> m_initialEventId;

    std::optional<chat::ChatRoom> m_room;
    chat::ChatTimeline m_timeline;
    SeenReceipt m_seenReceipt;
    std::optional<QString> m_lastOwnEventId;
    std::optional<QString> m_highlightedEventId;
    int m_newMessageCount = 0;
    bool m_showJumpToLatest = false;
    QSet<QString> m_selectedIds;
    std::exception_ptr m_loadError;
    bool m_loaded = false;

    std::vector<chat::ChatEvent> m_liveEvents;
    std::vector<chat::ChatEvent> m_windowEvents;
    bool m_detached = false;
    bool m_hasOlder = false;
    bool m_hasNewer = false;
    bool m_loadingPage = false;
    int m_fillsPending = 0;
    bool m_historyWaitCounted = false;
    bool m_atBottom = true;
    bool m_disposed = false;
    bool m_programmaticScroll = false;
    std::optional<QString> m_unreadAnchorId;
    std::int64_t m_unreadCountAtOpen = 0;
    std::optional<QString> m_lastMarkedReadId;
    int m_visibilityWatch = -1;
};

} // namespace pellum::chatui
