/*
 * Feeds a QML list of chat rooms from an ordered vector of ids, reading full rooms only around the
 * rows on screen. The first start waits for the local store, registers listeners, loads the ids
 * and hydrates the top rows, then leaves chat and contacts to a detached step. Scroll and height
 * reports lead to hydrate(), which fills the cache; the cache's change callback rebuilds a row's
 * preview and redraws it. Service updates are debounced into reload(), which refreshes cached
 * rooms and edits the row order in place. After a wait, m_disposed is checked before shared state
 * is touched.
 */
#include "features/chat/chat_list/ChatListController.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/lifecycle/Initializer.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/presentation/ChatNetworkCards.h"
#include "features/chat/presentation/ChatTexts.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtCore/QVariantMap>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace pellum::chat {

namespace {

// Registers the room listener in onInitialize() and clears it in dispose(), so both calls must use
// the same key.
const std::string kListenerKey = "chat_list";
//! Beyond this many single-row moves a new order is shown as a new list.
constexpr int kMaxMoves = 64;

// Run at construction when the ports are passed in, and inside the first start when they come from
// the QML engine.
void requireListPorts(const ChatListPorts& ports)
{
    requirePorts("ChatListController", {{"setRoomsUpdated", bool(ports.setRoomsUpdated)},
                                        {"fetchVisibleRoomIds", bool(ports.fetchVisibleRoomIds)},
                                        {"fetchRoomsByIds", bool(ports.fetchRoomsByIds)},
                                        {"texts", ports.texts != nullptr}});
}

// Lets callers await an optional port without a branch: an unset one gives an already completed
// future holding a default value, such as an empty id list or false.
template<typename T>
Future<T> orEmpty(const std::function<Future<T>()>& port)
{
    if (port)
        return port();
    // Future<void> has no value to construct, so it needs its own branch.
    if constexpr (std::is_void_v<T>)
        return Future<void>::ready();
    else
        return Future<T>::ready(T{});
}

} // namespace

//! The once-only start, apart from the list model so that a run still suspended when the
//! controller goes keeps its own state alive; it forwards to the controller only while it
//! lives.
class ChatListController::Start : public lifecycle::Initializer
{
public:
    explicit Start(ChatListController* owner) : Initializer("ChatListController"), m_owner(owner) {}

protected:
    Future<void> onInitialize() override
    {
        // A controller that has gone or was disposed makes the run finish quietly instead of
        // failing.
        if (!live())
            return Future<void>::ready();
        return m_owner->onInitialize();
    }
    Future<void> onInitializeError(std::exception_ptr error) override
    {
        if (live())
            m_owner->onInitializeError(error);
        return Future<void>::ready();
    }

private:
    // The pointer covers a destroyed controller; the flag covers one that was disposed but still
    // exists.
    bool live() const { return m_owner && !m_owner->m_disposed; }

    QPointer<ChatListController> m_owner;
};

// The engine is not known yet during QML construction, so the port check is put off to
// onInitialize() by clearing m_portsChecked.
ChatListController::ChatListController(QObject* parent)
    : QAbstractListModel(parent), m_portsFromEngine(true), m_portsChecked(false)
{
    m_start = std::make_shared<Start>(this);
    // The callback holds a bare this, which is why dispose() clears it before emptying the cache.
    m_cache.setOnChanged([this](const QString& id) { onRoomChanged(id); });
}

ChatListController::ChatListController(ChatListPorts ports, QObject* parent)
    : QAbstractListModel(parent), m_ports(std::move(ports))
{
    // Checks the member, because the parameter has already been moved from.
    requireListPorts(m_ports);
    m_start = std::make_shared<Start>(this);
    m_cache.setOnChanged([this](const QString& id) { onRoomChanged(id); });
}

ChatListController::~ChatListController()
{
    // Does nothing if QML or the owner has called dispose() before.
    dispose();
}

bool ChatListController::isInitialized() const
{
    return m_start->isInitialized();
}

int ChatListController::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : length();
}

std::optional<QString> ChatListController::idAt(int row) const
{
    if (row < 0 || row >= length())
        return std::nullopt;
    return m_roomIds[static_cast<std::size_t>(row)];
}

const ChatRoom* ChatListController::roomAt(int row) const
{
    const auto id = idAt(row);
    // access() changes the order of use in the cache even from a const method, so m_cache is
    // mutable.
    return id ? m_cache.access(*id) : nullptr;
}

QVariant ChatListController::data(const QModelIndex& index, int role) const
{
    // The role test relies on RoomIdRole being the first and UnreadTextRole the last in the enum;
    // a role added outside that range would get an invalid value here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role < RoomIdRole ||
        role > UnreadTextRole)
        return {};
    const QString& id = m_roomIds[static_cast<std::size_t>(index.row())];
    // The id and the loaded flag are answered without needing the room, so a placeholder row can
    // still identify itself.
    if (role == RoomIdRole)
        return id;
    const ChatRoom* room = m_cache.access(id);
    if (role == LoadedRole)
        return room != nullptr;
    if (!room) {
        // Typed empties, so that a placeholder row's delegate reads no undefined values.
        if (role == StatusMarkRole)
            return 0;
        return role == AvatarHeadersRole ? QVariant(QVariantMap()) : QVariant(QString());
    }
    // Previews are prepared by onRoomChanged(), so painting a row only looks them up; a missing
    // one reads as mark 0 and empty strings.
    const auto preview = m_previews.constFind(id);
    switch (role) {
    case TitleRole: return RoomTileFormat::title(*room, *m_ports.texts);
    case AvatarKeyRole: return RoomTileFormat::avatarColorKey(*room);
    case AvatarUrlRole:
    case AvatarHeadersRole: {
        // The address and its headers come from the same kind of lookup, so the two roles describe
        // one download.
        const auto download = room->displayAvatarUri(*modelContext());
        if (role == AvatarUrlRole)
            return RoomTileFormat::avatarUrl(download);
        return RoomTileFormat::avatarHeaders(download);
    }
    case TimeTextRole: {
        // A room without any activity shows no time; otherwise the stored time is made local
        // before it is set against the current local time.
        const auto& at = room->lastActivity();
        return at ? RoomTileFormat::timeText(at->toLocalTime(), QDateTime::currentDateTime()) : QString();
    }
    case StatusMarkRole:
        return preview == m_previews.cend() ? 0 : static_cast<int>(preview->mark);
    case PreviewLeadRole: return preview == m_previews.cend() ? QString() : preview->lead;
    case PreviewIconRole: return preview == m_previews.cend() ? QString() : preview->icon;
    case PreviewTextRole: return preview == m_previews.cend() ? QString() : preview->text;
    case PreviewTrailRole: return preview == m_previews.cend() ? QString() : preview->trail;
    case UnreadTextRole: return RoomTileFormat::unreadText(room->unreadCount());
    default: return {};
    }
}

QHash<int, QByteArray> ChatListController::roleNames() const
{
    return {
        {RoomIdRole, "roomId"},           {LoadedRole, "loaded"},
        {TitleRole, "title"},             {AvatarKeyRole, "avatarKey"},
        {AvatarUrlRole, "avatarUrl"},     {AvatarHeadersRole, "avatarHeaders"},
        {TimeTextRole, "timeText"},       {StatusMarkRole, "statusMark"},
        {PreviewLeadRole, "previewLead"}, {PreviewIconRole, "previewIcon"},
        {PreviewTextRole, "previewText"}, {PreviewTrailRole, "previewTrail"},
        {UnreadTextRole, "unreadText"},
    };
}

// Empty until checkBridgeState() has stored some accounts. An unset firstRoomsReceived port counts
// as not received.
QVariantList ChatListController::networkCards() const
{
    QVariantList out;
    if (!m_bridges)
        return out;
    const bool firstRooms = m_ports.firstRoomsReceived && m_ports.firstRoomsReceived();
    for (const auto& card : chat::networkCards(*m_bridges, m_ports.isImporting, firstRooms))
        out.append(QVariant::fromValue(card));
    return out;
}

QString ChatListController::emptyTextKey() const
{
    // With no import running and the first rooms received the result is "no messages yet"; any
    // other combination, including an unset firstRoomsReceived, says chats are on the way.
    const bool importing = m_ports.hasImports && m_ports.hasImports();
    const bool firstRooms = m_ports.firstRoomsReceived && m_ports.firstRoomsReceived();
    return importing || !firstRooms ? QStringLiteral("chat.chats_on_the_way") : QStringLiteral("chat.no_messages_yet");
}

void ChatListController::start()
{
    // One that QML made knows its engine by now.
    if (m_portsFromEngine) {
        // Cleared before the lookup, so a later retry keeps the ports already taken. If the engine
        // has none, m_ports stays empty and the check in onInitialize() fails the start.
        m_portsFromEngine = false;
        if (const ChatListPorts* given = ui::QmlProgramObjects::providedPorts<ChatListController>(qmlEngine(this)))
            m_ports = *given;
    }
    if (!m_disposed)
        async::detach(initialize(), "CHAT LIST: start");
}

Future<void> ChatListController::initialize()
{
    // A local share keeps the Start object alive across the wait, even if the controller is
    // destroyed meanwhile.
    auto start = m_start;
    Future<void> run = start->initialize();
    std::exception_ptr failure;
    try {
        co_await guarded(this, run);
    } catch (...) {
        // Held back rather than rethrown at once, so that initializedChanged is emitted after a
        // failed run as well as a good one.
        failure = std::current_exception();
    }
    if (!m_disposed)
        emit initializedChanged();
    if (failure)
        std::rethrow_exception(failure);
}

Future<void> ChatListController::onInitialize()
{
    // A retry begins by clearing the error of the attempt before it, so hasError does not stay
    // true while the new run is going.
    if (m_error) {
        m_error = nullptr;
        emit errorChanged();
    }
    if (!m_portsChecked) {
        requireListPorts(m_ports);
        m_portsChecked = true;
    }
    // The local store must be ready before the listeners below are set and the ids are read.
    Future<void> ready = orEmpty(m_ports.ensureLocalReady);
    co_await guarded(this, ready);
    if (m_disposed)
        co_return;
    // The ports may keep these callbacks longer than the controller lives, so they hold a guarded
    // pointer instead of this.
    QPointer<ChatListController> self(this);
    if (m_ports.setBridgesListener)
        m_ports.setBridgesListener([self] {
            if (self && !self->m_disposed)
                self->checkBridgeState();
        });
    if (m_ports.setRoomsUpdated)
        m_ports.setRoomsUpdated(kListenerKey, [self](const QStringList& ids) {
            if (self && !self->m_disposed)
                self->onRoomsUpdated(ids);
        });
    if (m_ports.watchCardInputs)
        m_ports.watchCardInputs([self] {
            if (self && !self->m_disposed)
                emit self->networkCardsChanged();
        });
    // Called after the listener is in place, so an account change between the two is not missed.
    checkBridgeState();

    Future<std::vector<QString>> visible = orEmpty(m_ports.fetchVisibleRoomIds);
    std::vector<QString> ids = co_await guarded(this, visible);
    if (m_disposed)
        co_return;
    // Must come before hydrate(), which takes its ids from m_roomIds and drops rooms that m_rows
    // does not know.
    applyRoomIds(std::move(ids));
    // With 7 rooms the window is rows 0 to 7, with 500 it is 0 to 20, the end being exclusive. It
    // also becomes m_lastWindow, the window later reloads fall back on.
    Future<bool> first = hydrate({0, std::min(length(), kFirstRows)});
    co_await guarded(this, first);
    if (m_disposed)
        co_return;
    notify();
    // Detached, so the start completes and the list shows local rooms without waiting for chat and
    // contacts.
    async::detach(backgroundStart(), "CHAT LIST: background start");
}

void ChatListController::onInitializeError(std::exception_ptr error)
{
    // Reached through Start when onInitialize() fails; the list is notified too, so that a view
    // can show the error.
    m_error = std::move(error);
    emit errorChanged();
    notify();
}

Future<void> ChatListController::backgroundStart()
{
    // Both ports are called before the first wait, so the two can proceed side by side.
    Future<void> chat = orEmpty(m_ports.initializeChat);
    Future<void> contacts = orEmpty(m_ports.initializeContacts);
    std::exception_ptr failure;
    try {
        co_await guarded(this, chat);
    } catch (...) {
        failure = std::current_exception();
    }
    // A separate try, so contacts are waited for even when chat failed. If both fail, the chat
    // error is the one kept.
    try {
        co_await guarded(this, contacts);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        qCCritical(lcChatScreens).noquote() << logging::text("CHAT LIST: background init failed", failure);
        if (!m_disposed) {
            m_error = failure;
            emit errorChanged();
            notify();
        }
        co_return;
    }
    // The accounts are read again because the chat start may have changed them since
    // onInitialize() looked.
    if (!m_disposed)
        checkBridgeState();
}

RowWindow ChatListController::resolvedWindow() const
{
    if (m_lastWindow)
        return *m_lastWindow;
    return {0, static_cast<int>(std::ceil(m_viewportHeight / kChatRowExtent))};
}

// Reads the missing rooms of a window plus its margins, and returns true only if the port
// delivered some, which tells callers whether to notify.
Future<bool> ChatListController::hydrate(RowWindow window)
{
    // Stored before any waiting, so a repeated report of this window is dropped by
    // onWindowChanged().
    m_lastWindow = window;
    const HydrationMargins margins = hydrationMargins(m_viewportHeight, m_velocity.rowsPerSecond());
    // Margins may reach past either end: start 5 with 8 rows before gives -3, which becomes 0. The
    // end is held to length() in the same way.
    const int from = std::clamp(window.start - margins.before, 0, length());
    const int to = std::clamp(window.end + margins.after, 0, length());
    QSet<QString> windowIds;
    QSet<QString> wanted;
    for (int row = from; row < to; ++row) {
        const QString& id = m_roomIds[static_cast<std::size_t>(row)];
        windowIds.insert(id);
        // Rooms another hydration is already reading are skipped, so overlapping windows do not
        // ask for them twice.
        if (!m_cache.containsKey(id) && !m_inFlight.contains(id))
            wanted.insert(id);
    }
    if (wanted.isEmpty())
        co_return false;

    // Marked before the wait, since other hydrations can run while this one is suspended.
    m_inFlight.unite(wanted);
    std::map<QString, ChatRoom> rooms;
    try {
        Future<std::map<QString, ChatRoom>> read = m_ports.fetchRoomsByIds
                                                       ? m_ports.fetchRoomsByIds(wanted)
                                                       : Future<std::map<QString, ChatRoom>>::ready({});
        rooms = co_await guarded(this, read);
    } catch (...) {
        // Unmarked on failure too; otherwise these rooms would count as in flight for good and
        // never be asked for again.
        if (!m_disposed)
            m_inFlight.subtract(wanted);
        throw;
    }
    if (m_disposed)
        co_return false;
    m_inFlight.subtract(wanted);
    for (auto& [id, room] : rooms) {
        // The list can change during the read, so a room that has left it is not cached.
        if (m_rows.contains(id))
            m_cache.put(id, std::move(room));
    }
    // Spares the whole window with its margins, including rooms that were cached before this read.
    m_cache.evictExcept(windowIds);
    // Moving the rooms out leaves the map's entries in place, so empty() still tells whether
    // something was read.
    co_return !rooms.empty();
}

Future<void> ChatListController::hydrateAndNotify(RowWindow window)
{
    Future<bool> read = hydrate(window);
    const bool any = co_await guarded(this, read);
    if (any && !m_disposed)
        notify();
}

void ChatListController::onWindowChanged(int start, int end)
{
    if (m_disposed)
        return;
    const RowWindow window{start, end};
    // Compares with the window last given to hydrate(), not with one still held back by the
    // throttle.
    if (m_lastWindow == window)
        return;
    // Sampled before the throttle check, so held windows count towards the speed that sizes the
    // margins.
    m_velocity.sample(start, async::Clock::now().count());
    // For new windows at 0, 40 and 90 ms, the first is hydrated at once, the second is held and
    // then replaced by the third, and the third runs when the timer fires at 150 ms.
    if (m_throttling) {
        m_pendingWindow = window;
        return;
    }
    async::detach(hydrateAndNotify(window), "CHAT LIST: window hydration");
    m_throttling = true;
    async::Clock::schedule(kThrottle, [self = QPointer<ChatListController>(this)] {
        if (self && !self->m_disposed)
            self->endThrottle();
    });
}

void ChatListController::endThrottle()
{
    // Lowered first, otherwise onWindowChanged() would put the held window straight back into
    // m_pendingWindow.
    m_throttling = false;
    const auto pending = std::exchange(m_pendingWindow, std::nullopt);
    if (pending)
        onWindowChanged(pending->start, pending->end);
}

void ChatListController::reportScroll(double offset, double height)
{
    const RowWindow window = visibleRows(offset, height);
    onWindowChanged(window.start, window.end);
}

Future<void> ChatListController::updateViewportHeight(double height)
{
    if (m_disposed)
        co_return;
    // Stored before hydrating, because both resolvedWindow() and the margins are computed from it.
    if (m_viewportHeight != height) {
        m_viewportHeight = height;
        emit viewportHeightChanged();
    }
    // Measured against the last hydrated height rather than the previous report, so small steps
    // add up: three growths of 0.4 row pass the limit of one row on the third. Zero means nothing
    // was hydrated for a height yet.
    if (m_lastHydratedHeight != 0 && std::abs(height - m_lastHydratedHeight) <= kChatRowExtent)
        co_return;
    m_lastHydratedHeight = height;
    Future<bool> read = hydrate(resolvedWindow());
    const bool any = co_await guarded(this, read);
    if (any && !m_disposed)
        notify();
}

void ChatListController::reportViewportHeight(double height)
{
    async::detach(updateViewportHeight(height), "CHAT LIST: viewport hydration");
}

void ChatListController::onRoomsUpdated(const QStringList& ids)
{
    if (m_disposed)
        return;
    for (const auto& id : ids)
        m_changedRoomIds.insert(id);
    // Each report takes a new ticket, which outdates the earlier timers. Reports at 0, 50 and 90
    // ms set timers for 80, 130 and 170 ms; only the last still matches, and it reloads the ids of
    // all three.
    const std::uint64_t ticket = ++m_debounceTicket;
    async::Clock::schedule(kDebounce, [this, self = QPointer<ChatListController>(this), ticket] {
        // The pointer is tested first, as m_disposed may not be read through this once the
        // controller is gone.
        if (!self || m_disposed || ticket != m_debounceTicket)
            return;
        QSet<QString> changed = std::exchange(m_changedRoomIds, {});
        Future<void> done = reload(std::move(changed));
        // A failed update is logged and leaves m_error alone, so the list already shown does not
        // turn into an error state.
        done.onComplete([done] {
            if (done.hasError())
                qCCritical(lcChatScreens).noquote() << logging::text("CHAT LIST: room update failed", done.error());
        });
    });
}

// Turns the current order into the new one with row signals, so views can keep their delegates and
// position. From A B C D to C A E D: B is removed, C moves from row 1 to row 0, then E is inserted
// at row 2.
void ChatListController::applyRoomIds(std::vector<QString> next)
{
    const int before = length();
    const QSet<QString> nextSet(next.begin(), next.end());
    std::vector<QString>& cur = m_roomIds;
    // A repeated id makes the set smaller than the list; the steps below find rooms by id and need
    // each to occur once.
    if (cur.empty() || static_cast<std::size_t>(nextSet.size()) != next.size()) {
        // A first list (or one that names a room twice) arrives whole.
        beginResetModel();
        cur = std::move(next);
        endResetModel();
    } else {
        // Rooms that left, as runs from the end.
        for (int i = static_cast<int>(cur.size()) - 1; i >= 0; --i) {
            if (nextSet.contains(cur[static_cast<std::size_t>(i)]))
                continue;
            const int last = i;
            // Widens the run downwards: if B and C leave A B C D, i goes from 2 to 1 and rows 1 to
            // 2 go in one removal. Working from the end keeps the lower row numbers valid.
            while (i > 0 && !nextSet.contains(cur[static_cast<std::size_t>(i - 1)]))
                --i;
            beginRemoveRows({}, i, last);
            cur.erase(cur.begin() + i, cur.begin() + last + 1);
            endRemoveRows();
        }
        // Then rooms that moved (one row at a time) and runs of new rooms, front to back.
        QSet<QString> present(cur.begin(), cur.end());
        int moves = 0;
        for (std::size_t i = 0; i < next.size(); ++i) {
            // At each step the rows before i already equal the new order, so only row i needs
            // settling.
            if (i < cur.size() && cur[i] == next[i])
                continue;
            if (present.contains(next[i])) {
                // The search can start after i and must succeed: ids are unique, the rows before i
                // are settled and row i holds another room.
                const auto from = std::find(cur.begin() + static_cast<std::ptrdiff_t>(i) + 1, cur.end(), next[i]);
                const int j = static_cast<int>(from - cur.begin());
                // The 65th move gives up on single steps and resets. The loop must end there, as
                // next has been moved from.
                if (++moves > kMaxMoves) {
                    beginResetModel();
                    cur = std::move(next);
                    endResetModel();
                    break;
                }
                // Moves go only towards the front, with j greater than i, as Qt refuses a move
                // onto a row's own place.
                beginMoveRows({}, j, j, {}, static_cast<int>(i));
                // Brings the room to row i and shifts those between down by one: A B C with C
                // wanted first becomes C A B.
                std::rotate(cur.begin() + static_cast<std::ptrdiff_t>(i), from, from + 1);
                endMoveRows();
                continue;
            }
            // Neighbouring new rooms are gathered so that they arrive in a single insertion.
            std::size_t end = i + 1;
            while (end < next.size() && !present.contains(next[end]))
                ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            cur.insert(cur.begin() + static_cast<std::ptrdiff_t>(i), next.begin() + static_cast<std::ptrdiff_t>(i),
                       next.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            // The loop's own increment then continues at end, the first row after the inserted
            // run.
            i = end - 1;
        }
    }
    // Nearly any edit shifts later rows, so the lookup is rebuilt whole. If an id occurs twice,
    // its last row wins.
    m_rows.clear();
    m_rows.reserve(static_cast<qsizetype>(m_roomIds.size()));
    for (std::size_t row = 0; row < m_roomIds.size(); ++row)
        m_rows.insert(m_roomIds[row], static_cast<int>(row));
    // Compares the totals, so a pure reorder or an equal number of leavers and newcomers emits
    // nothing.
    if (length() != before)
        emit lengthChanged();
}

// Refreshes the changed rooms that are cached, then reads the id order again, since a changed room
// may have moved, appeared or left.
Future<void> ChatListController::reload(QSet<QString> ids)
{
    QSet<QString> cached;
    for (const auto& id : ids) {
        // Rooms not in the cache are left out; hydrate() reads them once their rows come near the
        // screen.
        if (m_cache.containsKey(id))
            cached.insert(id);
    }
    if (!cached.isEmpty() && m_ports.fetchRoomsByIds) {
        Future<std::map<QString, ChatRoom>> read = m_ports.fetchRoomsByIds(cached);
        auto rooms = co_await guarded(this, read);
        if (m_disposed)
            co_return;
        for (auto& [id, room] : rooms)
            m_cache.update(id, std::move(room));
    }
    Future<std::vector<QString>> visible = orEmpty(m_ports.fetchVisibleRoomIds);
    std::vector<QString> next = co_await guarded(this, visible);
    if (m_disposed)
        co_return;
    if (next != m_roomIds) {
        applyRoomIds(std::move(next));
        // The same window may now cover other rooms, so its missing ones are read.
        Future<bool> read = hydrate(resolvedWindow());
        co_await guarded(this, read);
        if (m_disposed)
            co_return;
        // Drops cached rooms that are no longer in the list, as hydrate() may return early without
        // evicting.
        m_cache.removeWhere([this](const QString& id) { return !m_rows.contains(id); });
    }
    notify();
}

void ChatListController::checkBridgeState()
{
    if (m_disposed)
        return;
    m_bridges = m_ports.networkAccounts ? m_ports.networkAccounts() : std::nullopt;
    // Also the notify signal of emptyTextKey, so the empty list's text is evaluated again.
    emit networkCardsChanged();
    notify();
}

// Never returns null: an unset port or an empty answer gives a default context, so callers
// dereference it without a check.
std::shared_ptr<const ChatModelContext> ChatListController::modelContext() const
{
    if (m_ports.modelContext)
        if (auto context = m_ports.modelContext())
            return context;
    return std::make_shared<const ChatModelContext>();
}

void ChatListController::onRoomChanged(const QString& id)
{
    // No room means it has left the cache, so its preview goes as well and the redraw below shows
    // a placeholder row.
    if (const ChatRoom* room = m_cache.peek(id))
        m_previews.insert(id, RoomTileFormat::preview(*room, *modelContext(), *m_ports.texts));
    else
        m_previews.remove(id);
    const auto row = m_rows.constFind(id);
    // A cached room may have no row, for instance after it left the list; then there is nothing to
    // redraw.
    if (row == m_rows.cend())
        return;
    const QModelIndex at = index(*row);
    emit dataChanged(at, at);
}

void ChatListController::notify()
{
    if (!m_disposed)
        emit changed();
}

void ChatListController::openRoom(const QString& roomId)
{
    if (ChatUsage* usage = ChatUsage::of(this, m_ports.usage))
        usage->openingChat(QStringLiteral("list"));
    if (m_ports.openRoom)
        m_ports.openRoom(roomId);
}

void ChatListController::openContactPicker()
{
    if (m_ports.openContactPicker)
        async::detach(m_ports.openContactPicker(QStringLiteral("chat_list")), "CHAT LIST: contact picker");
}

void ChatListController::openNetworkOnboarding()
{
    async::detach(runOnboarding(), "CHAT LIST: network onboarding");
}

Future<void> ChatListController::runOnboarding()
{
    if (!m_ports.openNetworkOnboarding)
        co_return;
    Future<void> shown = m_ports.openNetworkOnboarding(QStringLiteral("network_card"));
    // If the set-up fails, the exception leaves here and no new start is made.
    co_await guarded(this, shown);
    // A start that failed before the set-up gets another try once the set-up closes.
    if (!m_disposed)
        start();
}

void ChatListController::openSearch(bool byPull)
{
    async::detach(runSearch(byPull), "CHAT LIST: search");
}

Future<void> ChatListController::runSearch(bool byPull)
{
    // Held across the wait: the program's counters may go before the list.
    const QPointer<ChatUsage> usage = ChatUsage::of(this, m_ports.usage);
    if (usage)
        usage->searchOpened(byPull);
    Future<void> shown = orEmpty(m_ports.openSearch);
    try {
        // Awaited without guarded(), so the closing is counted even if the list has gone; from
        // here on only locals are used.
        co_await shown;
    } catch (...) {
        // Keeps each counted opening paired with a closing when the search fails.
        if (usage)
            usage->searchClosed();
        throw;
    }
    if (usage)
        usage->searchClosed();
}

void ChatListController::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is released, so a callback arriving during the clean-up finds the
    // controller disposed and does nothing.
    m_disposed = true;
    if (m_ports.setRoomsUpdated)
        m_ports.setRoomsUpdated(kListenerKey, {});
    // The bridge list exists only once the local store is set up.
    if (m_ports.setBridgesListener && m_ports.isLocalReady && m_ports.isLocalReady())
        m_ports.setBridgesListener({});
    if (m_ports.watchCardInputs)
        m_ports.watchCardInputs({});
    // Detached before the cache is cleared, so that emptying it cannot rebuild previews or emit
    // row changes. The ids stay, so length() is unchanged and the rows read as placeholders.
    m_cache.setOnChanged({});
    m_cache.clear();
    m_previews.clear();
    m_bridges.reset();
}

} // namespace pellum::chat
