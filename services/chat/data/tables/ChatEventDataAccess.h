#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/chat/data/tables/ChatEventRow.h"
#include "services/chat/models/ChatEvent.h"
#include "services/database/Connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::chat {

//! Where a page starts: the boundary event's time and, when known, its id. With the id,
//! events that share the boundary's millisecond but come after it in (time, id) order
//! are on the page; with the time alone, the whole millisecond is left out.
struct PageAnchor
{
    QDateTime serverTs;
    std::optional<QString> eventId;
};

struct RoomSpan
{
    std::int64_t count = 0;
    QDateTime first;
    QDateTime last;
    bool operator==(const RoomSpan&) const = default;
};

struct RangeSize
{
    std::int64_t audio = 0;
    std::int64_t chars = 0;
    std::int64_t count = 0;
    std::int64_t images = 0;
    std::int64_t pdfs = 0;
    bool operator==(const RangeSize&) const = default;
};

struct RoomFileCounts
{
    std::int64_t contacts = 0;
    std::int64_t documents = 0;
    std::int64_t locations = 0;
    std::int64_t photos = 0;
    std::int64_t videos = 0;
    std::int64_t voiceNotes = 0;
    bool operator==(const RoomFileCounts&) const = default;
};

struct MessageSearchHit
{
    QString body;
    QString eventId;
    QString roomId;
    QString sender;
    double score = 0.0;
};

struct PhraseHit
{
    QString content;
    QString eventId;
    QString roomId;
};

//! \brief Reads whole events of chat_events, with their senders resolved in one member
//! query per read, and answers the per-room statistics and the message searches.
//!
//! Reading and counting messages leaves out notices; reads by id, by transaction id and
//! of pending sends do not. Database errors reach the caller unchanged. UI thread only.
class ChatEventDataAccess
{
public:
    using Events = std::vector<ChatEvent>;
    using MemberAccess = std::function<ChatRoomMemberDataAccess&()>;

    ChatEventDataAccess(database::Connection& app, MemberAccess members);

    struct PageOptions
    {
        //! Only these content types; none or empty filters nothing.
        std::optional<QList<ChatContentType>> contentTypes;
        bool older = true;
    };
    //! One page of a room's timeline, newest first: the \a pageSize events just before
    //! (older) or just after (newer) \a anchor, in (server time, id) order; without an
    //! anchor the newest (older) or the oldest (newer) events.
    Future<Events> getPage(QString roomId, std::optional<PageAnchor> anchor, int pageSize, PageOptions options);
    Future<Events> getPage(QString roomId, std::optional<PageAnchor> anchor, int pageSize)
    {
        return getPage(std::move(roomId), std::move(anchor), pageSize, PageOptions{});
    }
    //! The events of the room between both (inclusive) ends, oldest first; ties by id.
    Future<Events> getRange(QString roomId, std::optional<QDateTime> start, std::optional<QDateTime> end,
                            std::optional<int> limit = std::nullopt);
    //! The room's events with those ids, oldest first.
    Future<Events> getEventsByIds(QString roomId, QStringList eventIds);
    //! The events with those ids in any room, newest first.
    Future<Events> getEventsByIdsAcrossRooms(QSet<QString> eventIds);
    //! The event carrying \a transactionId; several such events fail the read.
    Future<std::optional<ChatEvent>> getByTransactionId(QString transactionId);
    //! Every send still pending or failed, by room then time.
    Future<Events> getPendingAndFailed();

    //! The change set that stores a new event (stamps received_ts with now).
    static ChatEventsCompanion toInsertCompanion(const ChatEvent& event);
    //! The change set that writes an event's fields back; received_ts stays.
    static ChatEventsCompanion toUpdateCompanion(const ChatEvent& event);

    // Statistics. Room sets run in slices of 500 rooms, one statement each.
    Future<QHash<QString, RoomSpan>> getRoomSpans(QSet<QString> roomIds, std::optional<QDateTime> start,
                                                   std::optional<QDateTime> end);
    //! The time of each room's Nth newest message (its oldest when it holds fewer).
    Future<QHash<QString, QDateTime>> getNthNewestTimestamps(QSet<QString> roomIds, int n);
    Future<RangeSize> getRangeSize(QString roomId, QDateTime start, QDateTime end);
    //! The size of each of \a ranges ([start, end] by server time), in their order: one statement.
    Future<std::vector<RangeSize>> getRangeSizes(QString roomId, std::vector<std::pair<QDateTime, QDateTime>> ranges);
    Future<QHash<QString, RoomFileCounts>> getFileCounts(QSet<QString> roomIds);
    Future<QHash<QString, std::int64_t>> getSenderCounts(QSet<QString> roomIds, QString senderId);
    //! Whether a message of the range may have arrived after \a processedAt. Arrival times
    //! are stored in whole seconds; a message stored under the second of \a processedAt
    //! counts, since it may have come in after that instant.
    Future<bool> hasLateArrivals(QString roomId, QDateTime rangeStart, QDateTime processedAt, QDateTime rangeEnd);
    //! A stretch of a room's messages by server time, read at `processedAt`, from the
    //! message `fromEventId` to the message `toEventId` (empty when not known).
    struct ReadStretch
    {
        QDateTime from;
        QDateTime processedAt;
        QDateTime to;
        QString fromEventId{};
        QString toEventId{};
    };
    //! The positions in \a stretches of those a message may have arrived in after it was read,
    //! in ascending order: one statement over the span of them all, and only when that finds
    //! a message stored after the earliest of their readings, one more for all of them. A
    //! message stored in a second after that of `processedAt` arrived late. One stored in that
    //! very second did only when it was stored after the stretch's first and last messages:
    //! every message the stretch was read with was stored before them or between, so the
    //! stretch's own messages, read in the second they came, are not taken for late ones.
    //! Without those two messages each stretch is judged as `hasLateArrivals` judges it.
    Future<std::vector<std::size_t>> stretchesWithLateArrivals(QString roomId, std::vector<ReadStretch> stretches);
    //! Whether a message of the room between \a from and \a to by server time, not a notice,
    //! may have been stored after \a readAt (as hasLateArrivals judges the second of it):
    //! the first question stretchesWithLateArrivals asks, over the span of its stretches.
    Future<bool> storedAfterWithin(QString roomId, QDateTime from, QDateTime to, QDateTime readAt);
    //! The second: the positions in \a stretches of those a message may have arrived in
    //! after it was read, each judged as stretchesWithLateArrivals judges it, without the
    //! look over their span first.
    Future<std::vector<std::size_t>> lateAmongStretches(QString roomId, std::vector<ReadStretch> stretches);

    // Message search over message_search.
    //! Best first: bm25 with a term of three or more characters, else newest first. With
    //! \a rooms, only messages of those rooms are searched (none for an empty set).
    Future<std::vector<MessageSearchHit>> search(QString query, int limit,
                                                 std::optional<QSet<QString>> rooms = std::nullopt);
    //! At most 50 messages of other rooms holding \a phrase, newest first.
    Future<std::vector<PhraseHit>> holding(QString phrase, QString excludedRoomId);

private:
    Future<Events> buildEvents(database::Rows rows);
    Future<Events> selectEvents(std::string where, std::vector<database::Value> args, std::string tail);

    database::Connection& m_app;
    MemberAccess m_members;
};

} // namespace pellum::chat
