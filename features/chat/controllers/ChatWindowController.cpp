/*
 * Loads a room's first page, then keeps the window list, the live list and the published timeline
 * in step as the user scrolls, pages and jumps. Changes to the window end in publish(), which
 * rebuilds the timeline the view reads; scroll work is then put off to the next frame, when the
 * view has laid it out. onScroll() is the hub: it decides whether the list is at the bottom, trims
 * the window and asks for pages, and each non-empty page leads back to it through fillViewport().
 * Callbacks check gone() before touching the controller.
 */
#include "features/chat/controllers/ChatWindowController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/controllers/ChatTimelineLayout.h"
#include "features/chat/controllers/ChatWindowPorts.h"

#include <algorithm>

namespace pellum::chatui {

using chat::ChatEvent;
using chat::ChatSendStatus;

namespace {

void detachLogged(Future<void> work, const char* what)
{
    async::detach(std::move(work), what);
}

} // namespace

ChatWindowController::ChatWindowController(std::shared_ptr<ChatWindowBackend> backend, QString roomId,
                                           std::optional<chat::ChatRoom> room, std::optional<QString> initialEventId,
                                           QObject* parent)
    : QObject(parent)
    , lifecycle::Initializer("ChatWindowController")
    , m_backend(std::move(backend))
    , m_roomId(std::move(roomId))
    , m_initialEventId(std::move(initialEventId))
    , m_room(std::move(room))
{
}

ChatWindowController::~ChatWindowController()
{
    // Covers an owner that destroys the controller without calling dispose() first.
    dispose();
}

bool ChatWindowController::gone(const QPointer<ChatWindowController>& self)
{
    // The null test must come first: the pointer clears itself when the object is destroyed, and
    // only a living object can be asked for m_disposed.
    return !self || self->m_disposed;
}

std::string ChatWindowController::callbackKey() const
{
    // One key serves both the rooms and the contacts registration, so releasing them needs exactly
    // this string again.
    return "chatWindow:" + m_roomId.toStdString();
}

std::optional<QString> ChatWindowController::newestLiveId() const
{
    // The live list is newest first, so its front is the newest message. It has no front before
    // the first page arrives or in an empty room.
    if (m_liveEvents.empty())
        return std::nullopt;
    return m_liveEvents.front().id();
}

Future<void> ChatWindowController::onInitialize()
{
    const QPointer<ChatWindowController> self(this);
    // The callbacks are registered before the first wait, so changes that come in while the room
    // and page are being fetched reach the controller. Each captures a guarded pointer next to
    // this, because it may run after the controller is gone.
    m_visibilityWatch = m_backend->watchChatVisible([this, self] {
        if (!gone(self))
            onVisibility();
    });
    m_backend->setActiveChatRoom(m_roomId);
    m_backend->setActiveRoomEvent([this, self](const QString& eventId) {
        if (!gone(self))
            detachLogged(onSyncEvent(eventId), "sync update");
    });
    m_backend->setRoomsUpdatedCallback(callbackKey(), [this, self](const QStringList& ids) {
        if (!gone(self))
            detachLogged(onRoomsUpdated(ids), "room refresh");
    });
    m_backend->setContactsUpdatedCallback(callbackKey(), [this, self] {
        if (!gone(self))
            detachLogged(onContactsUpdated(), "contact refresh");
    });

    Future<std::optional<chat::ChatRoom>> reading = m_backend->fetchRoom(m_roomId);
    const std::optional<chat::ChatRoom> read = co_await guarded(this, reading);
    if (m_disposed)
        co_return;
    if (read)
        setRoom(read);
    // A room given to the constructor still counts as opened when the fetch finds none.
    if (m_room)
        m_backend->chatOpened(*m_room);

    Future<chat::TimelinePage> first = m_backend->fetchTimeline(m_roomId, kPageSize, chat::TimelineOptions{});
    chat::TimelinePage page = co_await guarded(this, first);
    if (m_disposed)
        co_return;
    // Copied here and moved on the next line; the other way round the live list would be left
    // empty.
    m_liveEvents = page.events;
    m_windowEvents = std::move(page.events);
    setHasOlder(page.hasMore);

    const auto user = m_backend->userId();
    // The unread divider needs a stored read position, a positive unread count and a newest
    // message that is not the user's own. With an unknown user the message counts as someone
    // else's. Both values must be set before publish(), which passes them to the timeline.
    if (read && read->fields().lastReadEventId && read->unreadCount() > 0 && !m_liveEvents.empty()
        && (!user || m_liveEvents.front().senderId() != *user)) {
        m_unreadAnchorId = read->fields().lastReadEventId;
        m_unreadCountAtOpen = read->unreadCount();
    }
    publish();
    m_loaded = true;
    emit loadedChanged();
    // The first page may be too short to fill the view, and then no scrolling would ask for the
    // next one.
    fillViewport();
    Future<void> receipt = refreshReceipt();
    co_await guarded(this, receipt);
    if (m_disposed)
        co_return;

    // A requested message wins over the unread position, and only it is highlighted. Only the last
    // case marks the newest message read here; after a jump that is left to onScroll(), once the
    // list is at the bottom.
    if (m_initialEventId)
        co_await jumpToMessage(*m_initialEventId, true);
    else if (m_unreadAnchorId)
        co_await jumpToMessage(*m_unreadAnchorId, false);
    else
        markRead(newestLiveId());
}

Future<void> ChatWindowController::onInitializeError(std::exception_ptr error)
{
    // Logged even after disposal, but the stored error and its signal are for a controller still
    // in use.
    qCCritical(lcChatScreens).noquote() << logging::text("CHAT WINDOW: load failed", error);
    if (!m_disposed) {
        m_loadError = error;
        emit loadErrorChanged();
    }
    return Future<void>::ready();
}

void ChatWindowController::publish()
{
    m_timeline = chat::toTimeline(m_windowEvents, m_unreadAnchorId, m_unreadCountAtOpen);
    std::optional<QString> own;
    const auto user = m_backend->userId();
    if (user) {
        // The window is newest first, so the first match is the user's newest message. With no
        // user or no match the id is cleared.
        auto it = std::find_if(m_windowEvents.begin(), m_windowEvents.end(),
                               [&](const ChatEvent& e) { return e.senderId() == *user; });
        if (it != m_windowEvents.end())
            own = it->id();
    }
    emit timelineChanged();
    if (own != m_lastOwnEventId) {
        m_lastOwnEventId = own;
        emit lastOwnEventIdChanged();
    }
}

bool ChatWindowController::upsert(std::vector<ChatEvent>& list, const ChatEvent& event)
{
    auto same = std::find_if(list.begin(), list.end(), [&](const ChatEvent& entry) {
        // A sent message can come back under a new id, and the transaction id then ties it to its
        // local entry. Empty transaction ids are left out, or unrelated messages carrying one
        // would replace each other.
        if (entry.id() == event.id())
            return true;
        return entry.transactionId() && !entry.transactionId()->isEmpty() && entry.transactionId() == event.transactionId();
    });
    // Decided before the erase, which invalidates the iterator.
    const bool isNew = same == list.end();
    if (!isNew)
        list.erase(same);
    // The place is searched afresh, so a replacement with another server time moves. On equal
    // times the new entry goes first: 20 inserted into 30, 20, 10 lands at position 1.
    auto place = std::find_if(list.begin(), list.end(),
                              [&](const ChatEvent& entry) { return entry.serverTs() <= event.serverTs(); });
    list.insert(place, event);
    return isNew;
}

void ChatWindowController::onScroll()
{
    if (m_disposed || !m_view || !m_view->hasExtents())
        return;
    // The end of a detached window is not the newest message, so being scrolled to it does not
    // count as the bottom.
    m_atBottom = !m_detached && m_view->offset() <= kBottomSlackPx;
    setShowJumpToLatest(!m_atBottom);
    if (m_atBottom) {
        setNewMessageCount(0);
        markRead(newestLiveId());
        // Drops the older pages once the user is back at the bottom: with 100 live events and two
        // pages of 100 above them, 300 shrink to 100.
        if (m_windowEvents.size() > m_liveEvents.size()) {
            m_windowEvents = m_liveEvents;
            // The trimmed window ends where the live list ends, so older history is there
            // to load again whenever the live list is full.
            setHasOlder(int(m_liveEvents.size()) >= kLiveCap);
            publish();
        }
    }
    // While a jump is animating, the positions it passes must not load pages. The bottom handling
    // above still runs, and scrollToEvent() calls this again after the jump.
    if (m_programmaticScroll)
        return;
    if (m_view->olderSpace() <= kLoadAheadPx)
        detachLogged(loadPage(Direction::older), "older page");
    // Only a detached window has a gap towards the newest messages.
    if (m_detached && m_view->newerSpace() <= kLoadAheadPx)
        detachLogged(loadPage(Direction::newer), "newer page");
}

Future<void> ChatWindowController::loadPage(Direction direction)
{
    const bool older = direction == Direction::older;
    // One page at a time in either direction. The flag is set before the wait below, so further
    // scroll changes during the fetch end here.
    if (m_loadingPage || m_windowEvents.empty() || !(older ? m_hasOlder : m_hasNewer))
        co_return;
    setLoading(true, m_fillsPending);
    // A copy, since the window list can change during the wait. Older pages start from the last
    // entry, newer ones from the first.
    const ChatEvent anchor = older ? m_windowEvents.back() : m_windowEvents.front();
    try {
        chat::TimelineOptions options;
        options.from = anchor.serverTs();
        options.older = older;
        Future<chat::TimelinePage> fetching = m_backend->fetchTimeline(m_roomId, kPageSize, options);
        chat::TimelinePage page = co_await guarded(this, fetching);
        if (m_disposed) {
            setLoading(false, m_fillsPending);
            co_return;
        }
        // Collected after the wait, so events that joined the window in the meantime are not
        // inserted twice.
        QSet<QString> known;
        for (const auto& e : m_windowEvents)
            known.insert(e.id());
        std::vector<ChatEvent> fresh;
        for (const auto& e : page.events)
            if (!known.contains(e.id()))
                fresh.push_back(e);
        // Judged by the page as fetched: one holding only known events is not empty.
        const bool empty = page.events.empty();
        if (older) {
            m_windowEvents.insert(m_windowEvents.end(), fresh.begin(), fresh.end());
            setHasOlder(page.hasMore);
            if (!empty) {
                // An empty page that still promises more means the history is not there yet; that
                // is counted once per controller, however often it happens.
                m_backend->count(QStringLiteral("olderHistoryLoad"));
            } else if (m_hasOlder && !m_historyWaitCounted) {
                m_historyWaitCounted = true;
                m_backend->count(QStringLiteral("historyWaitShown"));
            }
        } else {
            m_windowEvents.insert(m_windowEvents.begin(), fresh.begin(), fresh.end());
            m_hasNewer = page.hasMore;
            QSet<QString> live;
            for (const auto& e : m_liveEvents)
                live.insert(e.id());
            const bool reached = std::any_of(page.events.begin(), page.events.end(),
                                             [&](const ChatEvent& e) { return live.contains(e.id()); });
            // The page overlaps the live list, so the gap is closed. Merging in the remaining live
            // events completes the window up to the newest message, and it is attached again.
            if (reached) {
                for (const auto& e : m_liveEvents)
                    upsert(m_windowEvents, e);
                m_detached = false;
                m_hasNewer = false;
            }
        }
        publish();
        // Not after an empty page: with more still promised, each empty answer would at once ask
        // for the next. Called before the page flag is cleared, so loadingPage() stays true until
        // the list is measured.
        if (!empty)
            fillViewport();
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT WINDOW: page fetch failed", std::current_exception());
    }
    // Also reached after a failed fetch; otherwise the flag would block later pages.
    setLoading(false, m_fillsPending);
}

void ChatWindowController::fillViewport()
{
    if (!m_view)
        return;
    const QPointer<ChatWindowController> self(this);
    setLoading(m_loadingPage, m_fillsPending + 1);
    m_view->afterNextFrame([this, self] {
        // Only a destroyed controller returns here. A disposed one skips the scroll step but still
        // lowers the count, so each increment is matched.
        if (!self)
            return;
        // Runs before the count drops, so if it starts another page, loadingPage() does not turn
        // false in between.
        if (!gone(self) && m_view && m_view->hasExtents())
            onScroll();
        setLoading(m_loadingPage, m_fillsPending - 1);
    });
}

void ChatWindowController::setLoading(bool page, int fills)
{
    // Compares the combined state, not its parts: going from a fetch with no measures to one
    // measure without a fetch emits nothing.
    const bool was = loadingPage();
    m_loadingPage = page;
    m_fillsPending = fills;
    if (loadingPage() != was)
        emit loadingPageChanged();
}

Future<void> ChatWindowController::refreshReceipt()
{
    const auto user = m_backend->userId();
    auto own = m_windowEvents.end();
    if (user)
        own = std::find_if(m_windowEvents.begin(), m_windowEvents.end(),
                           [&](const ChatEvent& e) { return e.senderId() == *user; });
    // The end check comes first, as the iterator may only be read after it. Messages still
    // pending, bridging or failed show no receipt.
    if (own == m_windowEvents.end() || !m_room || own->sendStatus() == ChatSendStatus::pending
        || own->sendStatus() == ChatSendStatus::bridging || own->sendStatus() == ChatSendStatus::failed) {
        setSeenReceipt({});
        co_return;
    }
    // Copied before the wait below, after which the iterator may no longer be valid.
    const QDateTime sent = own->serverTs();
    if (m_room->type() == QStringLiteral("direct")) {
        const auto& readTs = m_room->fields().readTs;
        SeenReceipt receipt;
        // A message sent at 10:00 and read up to 10:05 shows 10:05; one sent at 10:06 shows
        // nothing yet.
        if (readTs && sent <= *readTs)
            receipt.seenAt = readTs;
        setSeenReceipt(receipt);
        co_return;
    }
    try {
        Future<chat::SeenByPreview> asking = m_backend->getSeenByPreview(m_roomId, sent);
        chat::SeenByPreview preview = co_await guarded(this, asking);
        if (m_disposed)
            co_return;
        setSeenReceipt({std::nullopt, preview.top});
    } catch (...) {
        // The receipt shown before is kept when the lookup fails.
        qCCritical(lcChatScreens).noquote()
            << logging::text("CHAT WINDOW: seen-by lookup failed", std::current_exception());
    }
}

Future<void> ChatWindowController::jumpToMessage(QString eventId, bool highlight)
{
    auto held = std::find_if(m_windowEvents.begin(), m_windowEvents.end(),
                             [&](const ChatEvent& e) { return e.id() == eventId; });
    // A message already in the window needs no fetch, so the loaded pages stay and the window does
    // not become detached.
    if (held != m_windowEvents.end()) {
        scrollToEvent(eventId, highlight);
        return Future<void>::ready();
    }
    return runJump(std::move(eventId), highlight);
}

Future<void> ChatWindowController::runJump(QString eventId, bool highlight)
{
    try {
        Future<std::optional<ChatEvent>> finding = m_backend->fetchEventById(m_roomId, eventId);
        const std::optional<ChatEvent> target = co_await guarded(this, finding);
        // An unknown message leaves the window as it is. The same holds for a failed fetch,
        // because the window is replaced only after both pages are in.
        if (m_disposed || !target)
            co_return;
        chat::TimelineOptions before;
        before.from = target->serverTs();
        Future<chat::TimelinePage> olderRead = m_backend->fetchTimeline(m_roomId, kPageSize, before);
        chat::TimelinePage olderPage = co_await guarded(this, olderRead);
        chat::TimelineOptions after;
        after.from = target->serverTs();
        after.older = false;
        Future<chat::TimelinePage> newerRead = m_backend->fetchTimeline(m_roomId, kPageSize, after);
        chat::TimelinePage newerPage = co_await guarded(this, newerRead);
        if (m_disposed)
            co_return;
        // Newest first: the newer page, the target, then the older page. The live list is not
        // touched, so jumpToLatest() can return to it without a fetch.
        std::vector<ChatEvent> window = std::move(newerPage.events);
        window.push_back(*target);
        window.insert(window.end(), olderPage.events.begin(), olderPage.events.end());
        m_windowEvents = std::move(window);
        m_detached = true;
        setHasOlder(olderPage.hasMore);
        m_hasNewer = newerPage.hasMore;
        // Must come before the scroll, which looks the message up in the published timeline.
        publish();
        scrollToEvent(eventId, highlight);
    } catch (...) {
        qCCritical(lcChatScreens).noquote() << logging::text("CHAT WINDOW: jump failed", std::current_exception());
    }
}

void ChatWindowController::scrollToEvent(QString eventId, bool highlight)
{
    if (!m_view)
        return;
    const QPointer<ChatWindowController> self(this);
    m_view->afterNextFrame([this, self, eventId, highlight] {
        if (gone(self) || !m_view || !m_view->isAttached())
            return;
        // Looked up when the frame has passed, not when the jump was asked for, since the timeline
        // may have changed and shifted the index.
        const auto index = chat::indexOfEvent(m_timeline, eventId);
        if (!index)
            return;
        m_programmaticScroll = true;
        const int duration = ChatTimelineLayout::jumpDurationMs(m_view->distanceTo(*index));
        const bool started = m_view->animateToIndex(*index, 0.5, duration);
        // The flag stays set for the length of the animation, for example 600 ms over a distance
        // of 900, or 300 ms when none started.
        m_view->after(started ? duration : 300, [this, self, eventId, highlight] {
            if (gone(self))
                return;
            m_programmaticScroll = false;
            // Makes up for the page checks skipped during the animation, and so needs the flag
            // cleared first. The highlight follows only once the message has been scrolled to.
            onScroll();
            if (highlight) {
                m_highlightedEventId = eventId;
                emit highlightedEventIdChanged();
            }
        });
    });
}

void ChatWindowController::jumpToLatest()
{
    m_windowEvents = m_liveEvents;
    m_detached = false;
    // Older pages were dropped with the old window. A live list of 100 may have history behind it,
    // while one of 40 is taken as the whole room.
    setHasOlder(int(m_liveEvents.size()) >= kLiveCap);
    m_hasNewer = false;
    setNewMessageCount(0);
    publish();
    scrollToBottom();
    markRead(newestLiveId());
}

void ChatWindowController::scrollToBottom()
{
    if (!m_view)
        return;
    const QPointer<ChatWindowController> self(this);
    // Waits a frame so that the bottom is that of the timeline just published.
    m_view->afterNextFrame([this, self] {
        if (!gone(self) && m_view && m_view->hasExtents())
            m_view->animateToBottom(300);
    });
}

void ChatWindowController::onHighlightShown()
{
    // A repeated call does nothing, so the signal is emitted once per highlight cleared.
    if (!m_highlightedEventId)
        return;
    m_highlightedEventId.reset();
    emit highlightedEventIdChanged();
}

} // namespace pellum::chatui
