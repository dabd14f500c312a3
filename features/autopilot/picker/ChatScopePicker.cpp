#include "features/autopilot/picker/ChatScopePicker.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogText.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAutopilot)

namespace pellum::autopilot {

ChatScopePicker::ChatScopePicker(ChatScopePickerPorts ports, QString title, std::vector<PickedRoom> initial,
                                 QObject* parent)
    : QAbstractListModel(parent), m_ports(std::move(ports)), m_title(std::move(title)), m_picked(std::move(initial))
{
    requirePorts("ChatScopePicker", {{"roomIds", bool(m_ports.roomIds)},
                                     {"fetchRooms", bool(m_ports.fetchRooms)},
                                     {"confirmLabel", bool(m_ports.confirmLabel)}});
}

ChatScopePicker::~ChatScopePicker()
{
    if (!m_answered)
        m_answer.complete(std::optional<std::vector<PickedRoom>>());
}

int ChatScopePicker::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rooms.size());
}

QVariant ChatScopePicker::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rooms.size()))
        return {};
    const PickedRoom& room = m_rooms[std::size_t(index.row())];
    switch (role) {
    case RoomIdRole:
        return room.id;
    case NameRole:
        return room.name;
    case AvatarUrlRole:
        return room.avatarUrl;
    case AvatarHeadersRole:
        return room.avatarHeaders;
    case PickedRole:
        return orderOf(room.id) > 0;
    case OrderRole:
        return orderOf(room.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatScopePicker::roleNames() const
{
    return {{RoomIdRole, "roomId"}, {NameRole, "name"}, {AvatarUrlRole, "avatarUrl"},
            {AvatarHeadersRole, "avatarHeaders"}, {PickedRole, "picked"}, {OrderRole, "order"}};
}

QString ChatScopePicker::confirmLabel() const
{
    return m_ports.confirmLabel(pickedCount());
}

int ChatScopePicker::orderOf(const QString& roomId) const
{
    const auto it = std::find_if(m_picked.begin(), m_picked.end(), [&](const PickedRoom& room) { return room.id == roomId; });
    return it == m_picked.end() ? 0 : int(it - m_picked.begin()) + 1;
}

void ChatScopePicker::start()
{
    if (!m_ids && !m_loading)
        async::detach(fetchIds(), "listing the chats to pick from");
}

void ChatScopePicker::retry()
{
    m_loadFailed = false;
    if (m_ids)
        loadMore();
    else
        start();
}

void ChatScopePicker::loadMore()
{
    if (m_ids && !m_loading && hasMore() && !m_loadFailed)
        async::detach(fetchPage(), "a page of the chats to pick from");
}

void ChatScopePicker::scrolled(double position, double maxExtent)
{
    if (position >= maxExtent - kLoadMoreDistance)
        loadMore();
}

Future<void> ChatScopePicker::fetchIds()
{
    m_loading = true;
    m_loadFailed = false;
    emit stateChanged();
    try {
        Future<std::vector<QString>> listing = m_ports.roomIds();
        m_ids = co_await async::guarded(this, listing);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        qCWarning(lcAutopilot).noquote() << logging::text("CHAT PICKER: listing the chats failed", std::current_exception());
        m_loading = false;
        m_loadFailed = true;
        emit stateChanged();
        co_return;
    }
    m_loading = false;
    co_await fetchPage();
}

Future<void> ChatScopePicker::fetchPage()
{
    if (m_loading || !m_ids)
        co_return;
    m_loading = true;
    emit stateChanged();
    const std::size_t from = std::size_t(m_offset);
    const std::size_t to = std::min(m_ids->size(), from + std::size_t(kPageSize));
    const std::vector<QString> page(m_ids->begin() + std::ptrdiff_t(from), m_ids->begin() + std::ptrdiff_t(to));
    std::map<QString, PickedRoom> found;
    try {
        Future<std::map<QString, PickedRoom>> fetching = m_ports.fetchRooms(QSet<QString>(page.begin(), page.end()));
        found = co_await async::guarded(this, fetching);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        qCWarning(lcAutopilot).noquote() << logging::text("CHAT PICKER: a page of chats failed", std::current_exception());
        m_loading = false;
        m_loadFailed = true;
        emit stateChanged();
        co_return;
    }
    std::vector<PickedRoom> added;
    for (const QString& id : page)
        if (const auto it = found.find(id); it != found.end())
            added.push_back(it->second);
    if (!added.empty()) {
        beginInsertRows({}, int(m_rooms.size()), int(m_rooms.size() + added.size()) - 1);
        m_rooms.insert(m_rooms.end(), added.begin(), added.end());
        endInsertRows();
    }
    m_offset = int(to);
    m_loading = false;
    emit stateChanged();
}

void ChatScopePicker::toggle(const QString& roomId)
{
    if (m_answered)
        return;
    const auto row = std::find_if(m_rooms.begin(), m_rooms.end(), [&](const PickedRoom& room) { return room.id == roomId; });
    if (row == m_rooms.end())
        return;
    const int order = orderOf(roomId);
    if (order > 0)
        m_picked.erase(m_picked.begin() + (order - 1));
    else
        m_picked.push_back(*row);
    // Every later tick moves up one when one is taken away.
    if (!m_rooms.empty())
        emit dataChanged(index(0), index(int(m_rooms.size()) - 1), {PickedRole, OrderRole});
    emit stateChanged();
}

void ChatScopePicker::confirm()
{
    if (!m_picked.empty())
        answer(m_picked);
}

void ChatScopePicker::dismiss()
{
    answer(std::nullopt);
}

void ChatScopePicker::answer(std::optional<std::vector<PickedRoom>> picked)
{
    if (m_answered)
        return;
    m_answered = true;
    m_answer.complete(std::move(picked));
    emit finished();
}

} // namespace pellum::autopilot
