/*
 * Lists chats in two stages: runSearch() fetches the ids that match the text, and runLoadMore()
 * turns them into rows one page at a time. m_ids holds the result of the current search and
 * m_offset how many of those ids have been handled. m_generation goes up with each search, and a
 * coroutine that resumes under another number drops its answer. Scrolling and retrying continue
 * through runLoadMore(), whose m_loadingMore flag admits one fetch at a time.
 */
#include "features/chat/forward/ForwardRoomPicker.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::chatui {

ForwardRoomPicker::ForwardRoomPicker(ForwardRoomPorts ports, QObject* parent)
    : QAbstractListModel(parent)
    , m_ports(std::move(ports))
{
}

ForwardRoomPicker::~ForwardRoomPicker() = default;

int ForwardRoomPicker::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rooms.size());
}

QVariant ForwardRoomPicker::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rooms.size()))
        return {};
    const chat::ChatRoom& room = m_rooms[std::size_t(index.row())];
    switch (role) {
    case RoomIdRole:
        return room.id();
    case NameRole:
        // Blank names are the view's to replace with its "new chat" text.
        return room.displayName().trimmed().isEmpty() ? QString() : room.displayName();
    case ColourSeedRole:
        return room.displayName().isEmpty() ? room.id() : room.displayName();
    case SelectedRole:
        return m_selected && *m_selected == room.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> ForwardRoomPicker::roleNames() const
{
    return {{RoomIdRole, "roomId"}, {NameRole, "name"}, {ColourSeedRole, "colourSeed"}, {SelectedRole, "selected"}};
}

void ForwardRoomPicker::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    // Stored before search(), since runSearch() reads the text from this member.
    m_searchText = text;
    emit searchTextChanged();
    search();
}

// Looks the selected id up among the loaded rows and returns a copy of that chat, or nothing when
// there is no selection.
std::optional<chat::ChatRoom> ForwardRoomPicker::selectedRoom() const
{
    if (!m_selected)
        return std::nullopt;
    for (const auto& room : m_rooms)
        if (room.id() == *m_selected)
            return room;
    return std::nullopt;
}

void ForwardRoomPicker::changed()
{
    emit stateChanged();
}

void ForwardRoomPicker::search()
{
    async::detach(runSearch(), "forward room search");
}

void ForwardRoomPicker::loadMore()
{
    async::detach(runLoadMore(), "forward room page");
}

void ForwardRoomPicker::retry()
{
    m_loadFailed = false;
    // With neither ids nor rows there is no page to continue from, so the search itself runs
    // again.
    if (m_ids.empty() && m_rooms.empty())
        search();
    else
        loadMore();
}

Future<void> ForwardRoomPicker::runSearch()
{
    // If search 2 starts while search 1 is waiting, search 1 resumes with 1 against 2 and returns,
    // even when it failed.
    const int generation = ++m_generation;
    m_initialLoading = true;
    m_loadFailed = false;
    if (m_selected) {
        m_selected.reset();
        // An empty list has no last row to name in dataChanged.
        if (!m_rooms.empty())
            emit dataChanged(index(0), index(int(m_rooms.size()) - 1), {SelectedRole});
    }
    changed();
    std::vector<QString> ids;
    try {
        Future<std::vector<QString>> searching = m_ports.searchRoomIds(m_searchText);
        ids = co_await guarded(this, searching);
    } catch (...) {
        if (generation != m_generation)
            co_return;
        qCCritical(lcChatScreens).noquote() << logging::text("FORWARD: room search failed", std::current_exception());
        m_initialLoading = false;
        m_loadFailed = true;
        changed();
        co_return;
    }
    if (generation != m_generation)
        co_return;
    // The rows of the previous search stay until the first page of this one arrives.
    m_ids = std::move(ids);
    m_offset = 0;
    // A page fetch of the previous search may still hold this flag, and runLoadMore() would then
    // return without loading. That older fetch leaves the flag alone when it resumes, as its
    // generation no longer matches.
    m_loadingMore = false;
    co_await runLoadMore();
}

Future<void> ForwardRoomPicker::runLoadMore()
{
    if (m_loadingMore)
        co_return;
    const int generation = m_generation;
    if (m_offset >= int(m_ids.size())) {
        if (m_initialLoading) {
            // Nothing matched: the no-results text rather than a spinner.
            beginResetModel();
            m_rooms.clear();
            endResetModel();
            m_initialLoading = false;
            changed();
        }
        co_return;
    }
    m_loadingMore = true;
    m_loadFailed = false;
    const std::size_t from = std::size_t(m_offset);
    // The last page may be short: with 45 ids and an offset of 40, this gives 45 and a page of 5.
    const std::size_t to = std::min(m_ids.size(), from + std::size_t(kPageSize));
    const std::vector<QString> page(m_ids.begin() + std::ptrdiff_t(from), m_ids.begin() + std::ptrdiff_t(to));
    QSet<QString> wanted(page.begin(), page.end());
    std::map<QString, chat::ChatRoom> found;
    try {
        Future<std::map<QString, chat::ChatRoom>> fetching = m_ports.fetchRoomsByIds(wanted);
        found = co_await guarded(this, fetching);
    } catch (...) {
        if (generation != m_generation)
            co_return;
        qCCritical(lcChatScreens).noquote() << logging::text("FORWARD: room page failed", std::current_exception());
        m_loadingMore = false;
        m_initialLoading = false;
        m_loadFailed = true;
        changed();
        co_return;
    }
    if (generation != m_generation)
        co_return;
    std::vector<chat::ChatRoom> added;
    // The map is sorted by id, so walking the page restores the order of the search. Ids without a
    // chat in the answer are skipped.
    for (const QString& id : page)
        if (const auto it = found.find(id); it != found.end())
            added.push_back(it->second);
    if (from == 0) {
        // The first page of a search replaces what the previous search showed.
        beginResetModel();
        m_rooms = std::move(added);
        endResetModel();
    } else if (!added.empty()) {
        // The last row is inclusive: 18 chats added to 20 rows announce 20 to 37. An empty
        // addition is skipped above, as its range would end before it starts.
        beginInsertRows({}, int(m_rooms.size()), int(m_rooms.size() + added.size()) - 1);
        m_rooms.insert(m_rooms.end(), added.begin(), added.end());
        endInsertRows();
    }
    // Counts the ids asked for, not the chats found; otherwise missing chats would shift the next
    // page back onto ids already handled.
    m_offset += int(page.size());
    m_initialLoading = false;
    m_loadingMore = false;
    changed();
}

void ForwardRoomPicker::scrolled(double position, double maxExtent)
{
    // With an extent of 1000 the next page loads from position 944 on. A list too short to scroll,
    // with extent 0, qualifies at position 0.
    if (position >= maxExtent - kLoadMoreDistance)
        loadMore();
}

void ForwardRoomPicker::toggle(const QString& roomId)
{
    const auto rowOf = [this](const QString& id) {
        for (std::size_t i = 0; i < m_rooms.size(); ++i)
            if (m_rooms[i].id() == id)
                return int(i);
        return -1;
    };
    // Looked up before the selection changes, so that the row losing its mark can be announced
    // below.
    const int previous = m_selected ? rowOf(*m_selected) : -1;
    // The selected chat is cleared, another loaded chat replaces the selection, and an id that is
    // not in the list changes nothing and emits no signal.
    if (m_selected && *m_selected == roomId)
        m_selected.reset();
    else if (rowOf(roomId) >= 0)
        m_selected = roomId;
    else
        return;
    for (const int row : {previous, rowOf(roomId)})
        if (row >= 0)
            emit dataChanged(index(row), index(row), {SelectedRole});
    changed();
}

} // namespace pellum::chatui
