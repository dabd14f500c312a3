/*
 * Answers the chat's read questions from the local store, turning rows into pages, windows, counts
 * and search hits. Message reads for timelines, ranges, anchors and single events end in
 * `populateEventRelations`, which attaches reactions and reply targets; the other reads mostly
 * pass straight through to one data access object. The repository is asked for anew through a
 * function at each call instead of being kept. Several coroutines use this object again after
 * their first await, so it must outlive the futures it hands out.
 */
#include "services/chat/service/ChatQueries.h"

#include "core/async/Async.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatGapInfoDataAccess.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/repository/QueryText.h"
#include "services/chat/data/tables/ChatRoomWriteDataAccess.h"
#include "services/chat/data/tables/RoomSearchDataAccess.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatReadResults.h"

#include <algorithm>

namespace pellum::chat {

namespace {

//! Messages read on each side of an anchor for its window.
constexpr int kAroundEachSide = 4;

// Oldest first, with the id breaking ties, so two messages of the same millisecond still get one
// fixed order.
bool earlierEvent(const ChatEvent& a, const ChatEvent& b)
{
    if (a.serverTs() != b.serverTs())
        return a.serverTs() < b.serverTs();
    return a.id() < b.id();
}

} // namespace

ChatQueries::ChatQueries(std::function<ChatRepository&()> repository) : m_repository(std::move(repository)) {}

// Reads the ids in slices, one query for each, and joins the parts. Ids that are not stored are
// simply absent, so the result can be shorter than the input and must not be matched to it by
// position.
Future<std::vector<ChatEvent>> ChatQueries::eventsByIds(QString roomId, std::vector<QString> ids)
{
    ChatEventDataAccess& events = m_repository().local().events();
    std::vector<Future<std::vector<ChatEvent>>> reads;
    for (const auto& slice : query::slices(ids))
        reads.push_back(events.getEventsByIds(roomId, QStringList(slice.begin(), slice.end())));
    Future<std::vector<std::vector<ChatEvent>>> all = async::whenAll(std::move(reads));
    auto parts = co_await all;
    // A single slice keeps the order its query gave, so the sort below is needed only when parts
    // are joined.
    if (parts.size() == 1)
        co_return std::move(parts.front());
    std::vector<ChatEvent> out;
    for (auto& part : parts)
        for (auto& event : part)
            out.push_back(std::move(event));
    // Each part holds only its own slice's messages, so joined parts can interleave in time: parts
    // with times 10, 30 and 20 come out as 10, 20, 30.
    std::stable_sort(out.begin(), out.end(), earlierEvent);
    co_return out;
}

// Returns the same events in the same order, with reactions and the replied-to message filled in
// where found. Callers rely on the count staying the same: `fetchTimeline` compares it with its
// limit, and `fetchEventById` takes the first element.
Future<std::vector<ChatEvent>> ChatQueries::populateEventRelations(QString roomId, std::vector<ChatEvent> events)
{
    if (events.empty())
        co_return events;
    QStringList ids;
    QSet<QString> listed;
    for (const auto& event : events) {
        ids.push_back(event.id());
        listed.insert(event.id());
    }
    Future<std::vector<ChatReaction>> reactionsRead = m_repository().local().reactions().getForTargets(roomId, ids);

    // Only reply targets outside the given events need a read, each once. With events A, B
    // replying to A, and C and D both replying to X, just X is fetched.
    std::vector<QString> missing;
    QSet<QString> seen;
    for (const auto& event : events) {
        const auto& target = event.replyToEventId();
        if (target && !listed.contains(*target) && !seen.contains(*target)) {
            seen.insert(*target);
            missing.push_back(*target);
        }
    }
    // Both reads are asked for before either is awaited. With no missing targets a ready empty
    // result stands in, so no query is made.
    Future<std::vector<ChatEvent>> targetsRead =
        missing.empty() ? Future<std::vector<ChatEvent>>::ready(std::vector<ChatEvent>{}) : eventsByIds(roomId, std::move(missing));
    const std::vector<ChatReaction> reactions = co_await reactionsRead;
    const std::vector<ChatEvent> targets = co_await targetsRead;

    // The copies are taken before the loop below changes any event. A reply target therefore
    // carries no relations added by this call, and a chain of replies is filled one level deep
    // instead of nesting further.
    QHash<QString, ChatEventPtr> byId;
    for (const auto& event : events)
        byId.insert(event.id(), std::make_shared<const ChatEvent>(event));
    for (const auto& event : targets)
        byId.insert(event.id(), std::make_shared<const ChatEvent>(event));
    QHash<QString, QList<ChatReaction>> reactionsOf;
    for (const auto& reaction : reactions)
        reactionsOf[reaction.targetEventId].push_back(reaction);

    for (auto& event : events) {
        const auto found = reactionsOf.constFind(event.id());
        ChatEventPtr target;
        if (event.replyToEventId())
            target = byId.value(*event.replyToEventId());
        // An event with no reactions and no stored target is left as it is, which saves a copy. A
        // reply whose target is not stored also lands here and keeps just its `replyToEventId`.
        if (found == reactionsOf.cend() && !target)
            continue;
        ChatEvent::Changes changes;
        if (found != reactionsOf.cend())
            changes.reactions = *found;
        if (target)
            changes.replyToEvent = target;
        // Only the fields set in `changes` were found; the others are left unset, not set to empty
        // values.
        event = event.copyWith(changes);
    }
    co_return events;
}

// Reads one page from the anchor, or without one when `options.from` is unset, and works out
// whether more can be loaded. The code takes pages as newest first in both directions: the last
// event is the oldest and the first is the newest.
Future<TimelinePage> ChatQueries::fetchTimeline(QString roomId, int limit, TimelineOptions options)
{
    LocalChatRepository& local = m_repository().local();
    std::optional<PageAnchor> anchor;
    if (options.from)
        anchor = PageAnchor{*options.from, options.fromEventId};
    Future<std::vector<ChatEvent>> read =
        local.events().getPage(roomId, anchor, limit, {options.contentTypes, options.older});
    std::vector<ChatEvent> page = co_await read;
    Future<std::vector<ChatEvent>> filled = populateEventRelations(roomId, std::move(page));
    TimelinePage out;
    // Kept out of a braced initialiser: g++ 12 destroys a co_await result there twice.
    out.events = co_await filled;
    // A full page is taken to mean more, without looking at the gaps. With a limit of 50, 50
    // events end here, while 49 leave the answer to the gap check. The test for a positive limit
    // keeps an empty page with limit 0 from counting as full.
    if (static_cast<int>(out.events.size()) == limit && limit > 0) {
        out.hasMore = true;
        co_return out;
    }
    // The gap check starts at the far edge of what was read: the oldest event going back, the
    // newest going forward. An empty page falls back to the anchor's time; with no anchor either
    // there is nowhere to look from, and `hasMore` keeps its initial value.
    std::optional<QDateTime> cursor = options.from;
    if (!out.events.empty())
        cursor = options.older ? out.events.back().serverTs() : out.events.front().serverTs();
    if (!cursor)
        co_return out;
    // A short page means the store ran out, but a recorded gap beyond the edge says there is
    // history still to fetch. The open end of the span lies in the reading direction.
    Future<bool> gap = options.older ? local.gapInfo().hasGapBetween(roomId, std::nullopt, *cursor)
                                     : local.gapInfo().hasGapBetween(roomId, *cursor, std::nullopt);
    out.hasMore = co_await gap;
    co_return out;
}

Future<std::vector<ChatEvent>> ChatQueries::fetchRange(QString roomId, QDateTime from, QDateTime to)
{
    Future<std::vector<ChatEvent>> read = m_repository().local().events().getRange(roomId, from, to);
    std::vector<ChatEvent> events = co_await read;
    Future<std::vector<ChatEvent>> filled = populateEventRelations(roomId, std::move(events));
    co_return co_await filled;
}

// Builds a time window around each stored anchor, joins windows that touch, and reads each joined
// window once. The result is one list per window, by ascending start, so close anchors share a
// list and no message is shown twice for them. Anchors that are not stored get no window.
Future<std::vector<std::vector<ChatEvent>>> ChatQueries::fetchAround(QString roomId, QSet<QString> eventIds)
{
    std::vector<QString> ids(eventIds.begin(), eventIds.end());
    // A QSet has no fixed order, so the sort makes the slices and reads the same from run to run.
    std::sort(ids.begin(), ids.end());
    Future<std::vector<ChatEvent>> anchorsRead = eventsByIds(roomId, std::move(ids));
    const std::vector<ChatEvent> anchors = co_await anchorsRead;

    ChatEventDataAccess& events = m_repository().local().events();
    struct Window
    {
        QDateTime start;
        QDateTime end;
    };
    std::vector<Window> windows;
    for (const auto& anchor : anchors) {
        const QDateTime t = anchor.serverTs();
        Future<std::vector<ChatEvent>> olderRead = events.getPage(roomId, PageAnchor{t, std::nullopt}, kAroundEachSide);
        Future<std::vector<ChatEvent>> newerRead =
            events.getPage(roomId, PageAnchor{t, std::nullopt}, kAroundEachSide, {std::nullopt, false});
        const auto older = co_await olderRead;
        const auto newer = co_await newerRead;
        // The window runs from the oldest message read before the anchor to the newest read after
        // it. A side with no messages ends at the anchor's own time.
        windows.push_back({older.empty() ? t : older.back().serverTs(), newer.empty() ? t : newer.front().serverTs()});
    }
    // The merge compares each window with the last merged one only, which works just because the
    // starts ascend.
    std::stable_sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) { return a.start < b.start; });
    std::vector<Window> merged;
    for (const auto& window : windows) {
        // A shared edge counts as touching: 10–20, 20–30 and 40–50 become 10–30 and 40–50. The end
        // only ever grows, so 20–30 inside 10–50 does not cut it short.
        if (!merged.empty() && !(window.start > merged.back().end)) {
            if (window.end > merged.back().end)
                merged.back().end = window.end;
        } else {
            merged.push_back(window);
        }
    }
    std::vector<std::vector<ChatEvent>> out;
    for (const auto& window : merged) {
        Future<std::vector<ChatEvent>> read = fetchRange(roomId, window.start, window.end);
        auto messages = co_await read;
        if (!messages.empty())
            out.push_back(std::move(messages));
    }
    co_return out;
}

Future<std::optional<ChatEvent>> ChatQueries::fetchEventById(QString roomId, QString eventId)
{
    Future<std::vector<ChatEvent>> read = m_repository().local().events().getEventsByIds(roomId, {eventId});
    std::vector<ChatEvent> found = co_await read;
    if (found.empty())
        co_return std::nullopt;
    Future<std::vector<ChatEvent>> filled = populateEventRelations(roomId, std::move(found));
    auto events = co_await filled;
    co_return std::optional<ChatEvent>(std::move(events.front()));
}

Future<std::optional<ChatRoom>> ChatQueries::fetchRoom(QString roomId)
{
    return m_repository().local().rooms().getChatRoom(std::move(roomId));
}

// Keyed by room id; a room the store does not return has no entry, so callers must look ids up
// rather than assume them.
Future<std::map<QString, ChatRoom>> ChatQueries::fetchRoomsByIds(QSet<QString> roomIds)
{
    Future<std::vector<ChatRoom>> read = m_repository().local().rooms().getRoomsByIds(std::move(roomIds));
    const auto rooms = co_await read;
    std::map<QString, ChatRoom> out;
    for (const auto& room : rooms)
        out.emplace(room.id(), room);
    co_return out;
}

Future<std::vector<QString>> ChatQueries::fetchVisibleRoomIds(std::optional<bool> direct, bool pinnedFirst)
{
    return m_repository().local().rooms().getVisibleRoomIds({direct, std::nullopt, pinnedFirst});
}

// Waits for the local store to be ready before counting, so this can be asked before the store is
// open.
Future<std::int64_t> ChatQueries::fetchTotalUnreadCount()
{
    ChatRepository& repository = m_repository();
    Future<void> ready = repository.ensureLocalReady();
    co_await ready;
    Future<std::int64_t> count = repository.local().rooms().getTotalUnreadCount();
    co_return co_await count;
}

// Counts from `from` on with no upper bound, keeping just the count of each span. A room without a
// span is absent from the result, not zero.
Future<QHash<QString, std::int64_t>> ChatQueries::fetchMessageCounts(QSet<QString> roomIds, std::optional<QDateTime> from)
{
    Future<QHash<QString, RoomSpan>> read =
        m_repository().local().events().getRoomSpans(std::move(roomIds), from, std::nullopt);
    const auto spans = co_await read;
    QHash<QString, std::int64_t> out;
    for (auto it = spans.cbegin(); it != spans.cend(); ++it)
        out.insert(it.key(), it.value().count);
    co_return out;
}

Future<QHash<QString, RoomFileCounts>> ChatQueries::fetchFileCounts(QSet<QString> roomIds)
{
    return m_repository().local().events().getFileCounts(std::move(roomIds));
}

// With no signed-in user there is no sender to count, so the answer is an empty hash without a
// query.
Future<QHash<QString, std::int64_t>> ChatQueries::fetchOwnMessageCounts(QSet<QString> roomIds)
{
    ChatRepository& repository = m_repository();
    const auto user = repository.userId();
    if (!user)
        return Future<QHash<QString, std::int64_t>>::ready(QHash<QString, std::int64_t>{});
    return repository.local().events().getSenderCounts(std::move(roomIds), *user);
}

Future<QHash<QString, QDateTime>> ChatQueries::fetchCatchUpStarts(QSet<QString> roomIds, int n)
{
    return m_repository().local().events().getNthNewestTimestamps(std::move(roomIds), n);
}

Future<std::vector<PhraseHit>> ChatQueries::fetchMessagesHolding(QString phrase, QString excludedRoomId)
{
    return m_repository().local().events().holding(std::move(phrase), std::move(excludedRoomId));
}

// A query of spaces alone gives no hits without touching the store; otherwise the trimmed text is
// searched.
Future<std::vector<MessageSearchHit>> ChatQueries::searchMessages(QString query, int limit,
                                                               std::optional<QSet<QString>> rooms)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return Future<std::vector<MessageSearchHit>>::ready(std::vector<MessageSearchHit>{});
    return m_repository().local().events().search(trimmed, limit, std::move(rooms));
}

// Gives at most one hit per visible room, in the order the search ranked them. The visible ids
// serve only as a filter here, so their pinned-first order has no effect.
Future<std::vector<RoomSearchHit>> ChatQueries::searchRooms(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return std::vector<RoomSearchHit>{};
    LocalChatRepository& local = m_repository().local();
    Future<std::vector<RoomSearchHit>> read = local.roomSearch().matching(trimmed, -1);
    const auto hits = co_await read;
    if (hits.empty())
        co_return std::vector<RoomSearchHit>{};
    QSet<QString> hitRooms;
    for (const auto& hit : hits)
        hitRooms.insert(hit.roomMxid);
    Future<std::vector<QString>> visibleRead = local.rooms().getVisibleRoomIds({std::nullopt, hitRooms, true});
    const auto visibleIds = co_await visibleRead;
    const QSet<QString> visible(visibleIds.begin(), visibleIds.end());
    std::vector<RoomSearchHit> out;
    QSet<QString> taken;
    for (const auto& hit : hits) {
        // The first hit of a room wins. Hits in rooms A, B, A, C with B hidden give A and C.
        if (!visible.contains(hit.roomMxid) || taken.contains(hit.roomMxid))
            continue;
        taken.insert(hit.roomMxid);
        out.push_back(hit);
    }
    co_return out;
}

// Unlike `searchRooms`, the order comes from the visible room list and not from the match. A blank
// query lists all visible rooms, so clearing a search field brings the full list back.
Future<std::vector<QString>> ChatQueries::searchRoomIds(QString query, bool pinnedFirst)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        Future<std::vector<QString>> all = fetchVisibleRoomIds(std::nullopt, pinnedFirst);
        co_return co_await all;
    }
    LocalChatRepository& local = m_repository().local();
    Future<std::vector<std::pair<QString, QStringList>>> read = local.roomSearch().matchingRoomIds(trimmed);
    const auto matches = co_await read;
    // No match ends here, so an empty id set is never handed on as a filter.
    if (matches.empty())
        co_return std::vector<QString>{};
    QSet<QString> ids;
    for (const auto& match : matches)
        ids.insert(match.first);
    Future<std::vector<QString>> ordered = local.rooms().getVisibleRoomIds({std::nullopt, ids, pinnedFirst});
    co_return co_await ordered;
}

Future<QHash<QString, std::shared_ptr<const ChatRoomMember>>> ChatQueries::fetchMembers(QString roomId,
                                                                                          QSet<QString> userIds)
{
    return m_repository().local().members().getByIds(std::move(roomId), std::move(userIds));
}

Future<MemberPage> ChatQueries::searchMembers(QString query, QString roomId, int offset)
{
    return m_repository().local().memberLists().searchMembers(offset, std::move(query), std::move(roomId));
}

// The signed-in user's id goes along with the query; without one the answer is a default preview
// and nothing is read.
Future<SeenByPreview> ChatQueries::getSeenByPreview(QString roomId, QDateTime since)
{
    ChatRepository& repository = m_repository();
    const auto user = repository.userId();
    if (!user)
        return Future<SeenByPreview>::ready(SeenByPreview{});
    return repository.local().memberLists().getSeenByPreview(std::move(roomId), *user, std::move(since));
}

Future<MemberPage> ChatQueries::getSeenByPage(QString roomId, int offset)
{
    ChatRepository& repository = m_repository();
    const auto user = repository.userId();
    if (!user)
        return Future<MemberPage>::ready(MemberPage{});
    return repository.local().memberLists().getSeenByPage(std::move(roomId), *user, offset);
}

Future<std::optional<ChatEvent>> ChatQueries::eventByTransactionId(QString transactionId)
{
    return m_repository().local().events().getByTransactionId(std::move(transactionId));
}

Future<std::vector<ChatEvent>> ChatQueries::pendingAndFailed()
{
    return m_repository().local().events().getPendingAndFailed();
}

Future<std::optional<ChatRoomRow>> ChatQueries::storedRoom(QString roomId)
{
    return m_repository().local().roomWrites().byId(std::move(roomId));
}

// Before the local store is ready this returns at once, without reaching for its member cache.
void ChatQueries::invalidateMembers(const QStringList& roomIds)
{
    ChatRepository& repository = m_repository();
    if (!repository.isLocalReady())
        return;
    for (const auto& id : roomIds)
        repository.local().members().invalidateRoom(id);
}

void ChatQueries::clearMemberCache()
{
    m_repository().local().members().clearCache();
}

} // namespace pellum::chat
