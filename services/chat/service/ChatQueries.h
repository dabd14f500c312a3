#pragma once

#include "core/async/Future.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {

class ChatEvent;
class ChatRepository;
class ChatRoom;
class ChatRoomMember;
struct ChatRoomRow;
struct MemberPage;
struct MessageSearchHit;
struct PhraseHit;
struct RoomFileCounts;
struct RoomSearchHit;
struct SeenByPreview;
struct TimelineOptions;
struct TimelinePage;

//! \brief The reads of the local chat store that the chat services and screens share:
//! messages with their reactions and reply targets filled in, rooms, members, counts and
//! searches.
//!
//! Each read forwards to one query of the store's data-access objects and adds what the
//! query alone does not do; database errors reach the caller unchanged. It holds no state
//! beyond the repository it reads, so any number of callers may share one.
class ChatQueries
{
public:
    explicit ChatQueries(std::function<ChatRepository&()> repository);

    Future<TimelinePage> fetchTimeline(QString roomId, int limit, TimelineOptions options);
    Future<std::vector<ChatEvent>> fetchRange(QString roomId, QDateTime from, QDateTime to);
    //! The messages around each of \a eventIds (four each side), overlapping windows merged,
    //! in time order; empty windows left out.
    Future<std::vector<std::vector<ChatEvent>>> fetchAround(QString roomId, QSet<QString> eventIds);
    Future<std::optional<ChatEvent>> fetchEventById(QString roomId, QString eventId);
    Future<std::optional<ChatRoom>> fetchRoom(QString roomId);
    Future<std::map<QString, ChatRoom>> fetchRoomsByIds(QSet<QString> roomIds);
    Future<std::vector<QString>> fetchVisibleRoomIds(std::optional<bool> direct = std::nullopt, bool pinnedFirst = true);
    //! Waits for the local store first: the badge asks before the chat has started.
    Future<std::int64_t> fetchTotalUnreadCount();
    Future<QHash<QString, std::int64_t>> fetchMessageCounts(QSet<QString> roomIds,
                                                            std::optional<QDateTime> from = std::nullopt);
    Future<QHash<QString, RoomFileCounts>> fetchFileCounts(QSet<QString> roomIds);
    //! Empty without a signed-in chat user.
    Future<QHash<QString, std::int64_t>> fetchOwnMessageCounts(QSet<QString> roomIds);
    Future<QHash<QString, QDateTime>> fetchCatchUpStarts(QSet<QString> roomIds, int n);
    Future<std::vector<PhraseHit>> fetchMessagesHolding(QString phrase, QString excludedRoomId);
    //! Typed text is data: it reaches the store only as bound FTS phrases. With \a rooms,
    //! only those rooms' messages are searched, so the limit counts within them.
    Future<std::vector<MessageSearchHit>> searchMessages(QString query, int limit,
                                                         std::optional<QSet<QString>> rooms = std::nullopt);
    //! The best hit of each visible room, best first.
    Future<std::vector<RoomSearchHit>> searchRooms(QString query);
    //! The visible rooms matching \a query in the visible-room order (not by rank).
    Future<std::vector<QString>> searchRoomIds(QString query, bool pinnedFirst = true);
    Future<QHash<QString, std::shared_ptr<const ChatRoomMember>>> fetchMembers(QString roomId, QSet<QString> userIds);
    Future<MemberPage> searchMembers(QString query, QString roomId, int offset = 0);
    //! Empty without a signed-in chat user, as is the page below.
    Future<SeenByPreview> getSeenByPreview(QString roomId, QDateTime since);
    Future<MemberPage> getSeenByPage(QString roomId, int offset);

    // Reads the send side needs (no relations filled in).
    //! The events of \a ids in time order, read in slices the store's bound limit allows.
    Future<std::vector<ChatEvent>> eventsByIds(QString roomId, std::vector<QString> ids);
    Future<std::optional<ChatEvent>> eventByTransactionId(QString transactionId);
    //! Own messages left pending or failed, room by room.
    Future<std::vector<ChatEvent>> pendingAndFailed();
    //! The stored row of \a roomId (whether it is encrypted); none when not stored.
    Future<std::optional<ChatRoomRow>> storedRoom(QString roomId);

    //! Forgets the cached members of \a roomIds (a sync changed them).
    void invalidateMembers(const QStringList& roomIds);
    //! Forgets every cached member (the contact book changed their names).
    void clearMemberCache();

private:
    Future<std::vector<ChatEvent>> populateEventRelations(QString roomId, std::vector<ChatEvent> events);

    std::function<ChatRepository&()> m_repository;
};

} // namespace pellum::chat
