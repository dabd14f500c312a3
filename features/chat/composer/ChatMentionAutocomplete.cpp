/*
 * Offers the room's members as list rows for a mention and hands the chosen one to the composer
 * controller. A change of query or controller starts a search that replaces the rows; scrolling
 * near the end fetches further pages, which are appended. A generation number, raised by each
 * search, marks the answers of earlier ones as outdated. Highlight moves and confirmation can also
 * come from the controller, through callbacks registered in setController(). Without a controller
 * nothing is searched or picked.
 */
#include "features/chat/composer/ChatMentionAutocomplete.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/composer/ChatComposerController.h"
#include "features/chat/presentation/RoomTileFormat.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"

#include <algorithm>

namespace pellum::chatui {

ChatMentionAutocomplete::ChatMentionAutocomplete(QObject* parent) : QAbstractListModel(parent) {}

ChatMentionAutocomplete::ChatMentionAutocomplete(Ports ports, QObject* parent)
    : QAbstractListModel(parent)
    , m_ports(std::move(ports))
{
}

ChatMentionAutocomplete::~ChatMentionAutocomplete()
{
    unregister();
}

int ChatMentionAutocomplete::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ChatMentionAutocomplete::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const chat::ChatRoomMember& member = *m_members[std::size_t(index.row())];
    const auto name = member.displayName();
    switch (role) {
    case UserIdRole: return member.userId();
    case NameRole: return name.value_or(member.userId());
    case InitialsNameRole: {
        // The first letter upper-cased, as the avatar's letters show it.
        QString letters = name.value_or(member.userId());
        if (!letters.isEmpty())
            letters[0] = letters[0].toUpper();
        return letters;
    }
    case AvatarKeyRole: return name.value_or(member.userId());
    case AvatarUrlRole:
    case AvatarHeadersRole: {
        const Ports ports = effectivePorts();
        const auto download = member.avatarUri(chat::contextOrEmpty(ports.modelContext ? ports.modelContext() : nullptr));
        return role == AvatarUrlRole ? QVariant(chat::RoomTileFormat::avatarUrl(download))
                                     : QVariant(chat::RoomTileFormat::avatarHeaders(download));
    }
    // The clamp needs at least one row, which the index check above ensures. A highlight of 7 with
    // 3 rows marks row 2.
    case HighlightedRole: return index.row() == std::clamp(m_highlight, 0, count() - 1);
    default: return {};
    }
}

QHash<int, QByteArray> ChatMentionAutocomplete::roleNames() const
{
    return {{UserIdRole, "userId"},         {NameRole, "name"},           {InitialsNameRole, "initialsName"},
            {AvatarKeyRole, "avatarKey"},   {AvatarUrlRole, "avatarUrl"}, {AvatarHeadersRole, "avatarHeaders"},
            {HighlightedRole, "highlightedRow"}};
}

// Between classBegin() and componentComplete() the QML engine sets the initial properties. The
// setters hold back their searches during that time, and one search follows at the end.
void ChatMentionAutocomplete::classBegin()
{
    m_completed = false;
}

void ChatMentionAutocomplete::componentComplete()
{
    m_completed = true;
    search();
}

void ChatMentionAutocomplete::setController(ChatComposerController* controller)
{
    if (controller == m_controller)
        return;
    // Must come before m_controller is replaced, since unregister() works on the current
    // controller.
    unregister();
    m_controller = controller;
    if (m_controller) {
        QPointer<ChatMentionAutocomplete> self(this);
        // The controller keeps these callbacks, so they hold a QPointer and do nothing once the
        // list is gone.
        m_controller->registerMentionNav(
            [self] {
                if (self)
                    self->confirm();
            },
            [self](int step) {
                if (self)
                    self->move(step);
            });
    }
    emit controllerChanged();
    if (m_completed)
        search();
}

void ChatMentionAutocomplete::unregister()
{
    if (m_controller)
        m_controller->unregisterMentionNav();
}

void ChatMentionAutocomplete::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    if (m_completed)
        search();
}

// Ports that came with a search function win; otherwise they are built from the controller's
// service on each call. Their lambdas hold a bare pointer, good only as long as the service lives.
ChatMentionAutocomplete::Ports ChatMentionAutocomplete::effectivePorts() const
{
    if (m_ports.searchMembers || !m_controller)
        return m_ports;
    chat::ChatService* service = &m_controller->chatService();
    Ports ports;
    ports.searchMembers = [service](QString query, QString roomId, int offset) {
        return service->queries().searchMembers(std::move(query), std::move(roomId), offset);
    };
    ports.userId = [service] { return service->userId(); };
    ports.modelContext = [service] { return service->modelContext(); };
    return ports;
}

void ChatMentionAutocomplete::search()
{
    if (m_controller)
        async::detach(runSearch(), "mention search");
}

// Refused during a search, as m_fetched still belongs to the old rows, and during another page
// load, which would ask for the same offset twice.
void ChatMentionAutocomplete::loadMore()
{
    if (m_controller && !m_loading && !m_loadingMore && m_hasMore)
        async::detach(runLoadMore(), "mention page");
}

void ChatMentionAutocomplete::scrolled(double position, double maxExtent)
{
    if (maxExtent - position <= kLoadMoreDistance)
        loadMore();
}

// Drops null entries, service members, the user and ids already listed, in the rows or earlier in
// the same page, and keeps the page's order. It reads m_shownIds, so runSearch() must clear that
// first or the new result would lack members shown before.
std::vector<std::shared_ptr<const chat::ChatRoomMember>> ChatMentionAutocomplete::offered(
    const chat::MemberPage& page) const
{
    const Ports ports = effectivePorts();
    const std::optional<QString> me = ports.userId ? ports.userId() : std::nullopt;
    std::vector<std::shared_ptr<const chat::ChatRoomMember>> kept;
    QSet<QString> seen = m_shownIds;
    for (const auto& member : page.members) {
        if (!member || member->fields().serviceMember || (me && member->userId() == *me)
            || seen.contains(member->userId()))
            continue;
        seen.insert(member->userId());
        kept.push_back(member);
    }
    return kept;
}

Future<void> ChatMentionAutocomplete::runSearch()
{
    // Outdates searches and page loads still running. When they return they change nothing, as the
    // flags by then belong to the newer search.
    const int generation = ++m_generation;
    // The rows of the previous query stay until this answer comes.
    m_loading = true;
    emit stateChanged();
    const Ports ports = effectivePorts();
    const QString roomId = m_controller->roomId();
    chat::MemberPage page;
    try {
        Future<chat::MemberPage> searching = ports.searchMembers(m_query, roomId, 0);
        page = co_await guarded(this, searching);
    } catch (...) {
        if (generation != m_generation)
            co_return;
        qCCritical(lcChatScreens).noquote() << logging::text("MENTION: member search failed", std::current_exception());
        // A failed search shows as an empty result, not as the old rows.
        page = {};
    }
    if (generation != m_generation)
        co_return;
    beginResetModel();
    m_shownIds.clear();
    m_members = offered(page);
    for (const auto& member : m_members)
        m_shownIds.insert(member->userId());
    // Counts members received, not rows shown, since it is the offset of the next page: 20
    // received with 2 dropped make 18 rows and offset 20.
    m_fetched = int(page.members.size());
    m_hasMore = page.hasMore;
    m_highlight = 0;
    m_loading = false;
    // An outdated page load returns without clearing its flag, so the search does it; otherwise
    // loadMore() would stay blocked.
    m_loadingMore = false;
    endResetModel();
    emit stateChanged();
    emit highlightChanged();
}

Future<void> ChatMentionAutocomplete::runLoadMore()
{
    // Not raised here: paging continues the current search and is outdated by the next one.
    const int generation = m_generation;
    m_loadingMore = true;
    emit stateChanged();
    const Ports ports = effectivePorts();
    chat::MemberPage page;
    try {
        Future<chat::MemberPage> paging = ports.searchMembers(m_query, m_controller->roomId(), m_fetched);
        page = co_await guarded(this, paging);
    } catch (...) {
        if (generation != m_generation)
            co_return;
        // The progress row stays, so scrolling to it again tries once more.
        qCCritical(lcChatScreens).noquote() << logging::text("MENTION: member page failed", std::current_exception());
        m_loadingMore = false;
        emit stateChanged();
        co_return;
    }
    if (generation != m_generation)
        co_return;
    const auto added = offered(page);
    if (!added.empty()) {
        // The range is inclusive: 18 rows and 5 new ones give 18 to 22. With nothing added there
        // is no valid range, hence the check.
        beginInsertRows({}, count(), count() + int(added.size()) - 1);
        for (const auto& member : added) {
            m_shownIds.insert(member->userId());
            m_members.push_back(member);
        }
        endInsertRows();
    }
    m_fetched += int(page.members.size());
    // A page that brought no row at all cannot be followed: its offset would not move.
    m_hasMore = page.hasMore && !page.members.isEmpty();
    m_loadingMore = false;
    emit stateChanged();
}

void ChatMentionAutocomplete::setHighlight(int highlight)
{
    if (highlight == m_highlight)
        return;
    const int before = m_highlight;
    // Stored before the signals, because views answer dataChanged by reading HighlightedRole,
    // which uses it.
    m_highlight = highlight;
    for (const int row : {before, highlight})
        if (row >= 0 && row < count())
            emit dataChanged(index(row), index(row), {HighlightedRole});
    emit highlightChanged();
}

// Stops at both ends instead of wrapping: with 3 rows, a step of 1 from row 2 stays there and
// signals nothing.
void ChatMentionAutocomplete::move(int step)
{
    if (m_members.empty())
        return;
    setHighlight(std::clamp(m_highlight + step, 0, count() - 1));
}

// With an empty list the highlight of 0 is out of range, so nothing is picked.
void ChatMentionAutocomplete::confirm()
{
    if (m_highlight >= 0 && m_highlight < count())
        pick(m_highlight);
}

void ChatMentionAutocomplete::pick(int row)
{
    if (!m_controller || row < 0 || row >= count())
        return;
    // The controller ends the query, which may take this list away: pick from a copy.
    const auto member = m_members[std::size_t(row)];
    m_controller->applyMention(*member);
}

} // namespace pellum::chatui
