// What a launch reads: the rooms of a request resolved one by one, and the starts of
// catch-up requests.
#include "services/extraction/runner/ExtractionScopeResolver.h"

#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"

#include <algorithm>

namespace pellum::extraction {

namespace scope_resolve_local {

// Rounds up to a whole millisecond, for use as a lower bound. An instant of 10.0004 s becomes
// 10.001 s, so a message stamped 10.000 s, which lies before the instant, stays out.
QDateTime ceilMillis(utils::Instant instant)
{
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(ceil<milliseconds>(instant.time_since_epoch()).count(), Qt::UTC);
}

// The counterpart for upper bounds: 10.0009 s becomes 10.000 s. std::chrono::floor goes towards
// the earlier time before 1970 as well, where a plain duration_cast would round the other way.
QDateTime floorMillis(utils::Instant instant)
{
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(floor<milliseconds>(instant.time_since_epoch()).count(), Qt::UTC);
}

// A room and collection whose start can't be told until the N-th newest message of the room is
// known; catchUpStarts keeps these grouped by N.
struct PendingPair
{
    QString collection;
    QString room;
    std::optional<utils::Instant> prior;
};

} // namespace scope_resolve_local

// Scans every pair. A room whose inner map is empty adds nothing, so a non-empty \a starts can
// still give none.
std::optional<utils::Instant> ExtractionScopeResolver::earliestStart(const StartsByRoom& starts)
{
    std::optional<utils::Instant> earliest;
    for (const auto& [room, byCollection] : starts) {
        for (const auto& [collection, time] : byCollection) {
            if (!earliest || time < *earliest)
                earliest = time;
        }
    }
    return earliest;
}

// Works in two passes: one span query over all rooms that aren't leased, then resolveRoom for each
// room that has messages, awaited one after another so that the windows follow the order of
// roomIds.
Future<ExtractionPlan> ExtractionScopeResolver::resolve(ExtractionScopeStores stores, Request request)
{
    using namespace scope_resolve_local;
    Future<ExtractionCoverageDataAccess*> coverageReady = stores.coverage();
    ExtractionCoverageDataAccess* coverage = co_await coverageReady;
    Future<chat::ChatEventDataAccess*> eventsReady = stores.events();
    chat::ChatEventDataAccess* events = co_await eventsReady;

    ExtractionPlan plan;
    std::vector<QString> kept;
    // Leased rooms are reported ahead of all other skips, so the order of plan.skips is not that
    // of the request.
    for (const auto& room : request.roomIds) {
        if (request.leasedByOthers.contains(room))
            plan.skips.push_back(ExtractionSkip{room, ExtractionSkipReason::leased});
        else
            kept.push_back(room);
    }
    if (kept.empty())
        co_return plan;

    // One lower bound serves all rooms, so it has to be the earliest start of any of them. Rooms
    // and collections that start later are narrowed in resolveRoom.
    const std::optional<utils::Instant> earliest =
        request.starts ? earliestStart(*request.starts) : std::optional<utils::Instant>{};
    std::optional<QDateTime> from;
    if (earliest)
        from = ceilMillis(*earliest);
    std::optional<QDateTime> to;
    if (request.scope.boundary)
        to = floorMillis(*request.scope.boundary);
    Future<QHash<QString, chat::RoomSpan>> spansRead =
        events->getRoomSpans(QSet<QString>(kept.begin(), kept.end()), from, to);
    const QHash<QString, chat::RoomSpan> spans = co_await spansRead;

    for (const auto& room : kept) {
        const auto span = spans.constFind(room);
        // A room missing from the answer and a room with a count of 0 are both empty; first and
        // last are read only past this check.
        if (span == spans.constEnd() || span->count == 0) {
            plan.skips.push_back(ExtractionSkip{room, ExtractionSkipReason::empty});
            continue;
        }
        RoomRequest one;
        const auto listed = request.collectionsByRoom.find(room);
        // An entry with an empty list means the same as no entry: the room reads the launch's
        // collections.
        one.collections = listed != request.collectionsByRoom.end() && !listed->second.empty() ? listed->second
                                                                                                : request.collections;
        one.media = mediaPolicyFor(one.collections);
        // Kept apart from one.starts: when the launch gives starts but none for this room,
        // startsGiven is true while starts stays empty, and each collection reads the whole span.
        one.startsGiven = request.starts.has_value();
        if (request.starts) {
            const auto it = request.starts->find(room);
            if (it != request.starts->end())
                one.starts = it->second;
        }
        one.isGroup = !request.directRooms.contains(room);
        one.organisation = request.organisation;
        one.reprocess = request.scope.reprocess;
        // The span runs from the first to the last message found within the bounds. This is how
        // the scope's boundary reaches resolveRoom, which gets no boundary of its own.
        one.range = ExtractionRange{instantOf(span->first), instantOf(span->last)};
        one.roomId = room;
        one.planOnly = true;
        one.resumeRun = request.resumeRun;
        Future<RoomResolution> resolving = resolveRoom(*coverage, *events, std::move(one));
        RoomResolution resolution = co_await resolving;
        if (resolution.skip)
            plan.skips.push_back(std::move(*resolution.skip));
        std::move(resolution.windows.begin(), resolution.windows.end(), std::back_inserter(plan.windows));
    }
    co_return plan;
}

// Decides each start from up to three sources: the store's prior starts, the earliest coverage and
// the N-th newest message. Pairs that need no message count are settled in the first loop, the
// others wait for one query per distinct N.
Future<StartsByRoom> ExtractionScopeResolver::catchUpStarts(ExtractionScopeStores stores, CatchUpRequests requests,
                                                            QString organisation, ExtractionStartStore store)
{
    using namespace scope_resolve_local;
    if (requests.empty())
        co_return StartsByRoom{};
    Future<ExtractionCoverageDataAccess*> coverageReady = stores.coverage();
    ExtractionCoverageDataAccess* coverage = co_await coverageReady;
    Future<chat::ChatEventDataAccess*> eventsReady = stores.events();
    chat::ChatEventDataAccess* events = co_await eventsReady;

    StartsByCollection prior;
    // A failed read leaves prior empty, and every pair is then handled as one that never had a
    // start.
    try {
        Future<StartsByCollection> read = store.priorStarts();
        prior = co_await read;
    } catch (...) {
        qCCritical(lcExtractionRunner).noquote() << logging::text("reading the starts a raised catch-up keeps failed",
                                                                  std::current_exception());
    }

    // Collection uid -> room id -> request.
    std::map<QString, std::map<QString, ExtractionCatchUpRequest>> byCollection;
    // Turned round to collection first because the coverage query takes one collection with a list
    // of rooms: 2 collections over 50 rooms cost 2 queries, not 100.
    for (const auto& [room, wanted] : requests) {
        for (const auto& [collection, req] : wanted)
            byCollection[collection][room] = req;
    }

    StartsByCollection result;
    std::map<int, std::vector<PendingPair>> waiting;
    for (const auto& [collection, rooms] : byCollection) {
        std::vector<QString> roomList;
        for (const auto& [room, req] : rooms)
            roomList.push_back(room);
        Future<std::map<QString, utils::Instant>> earliestRead =
            coverage->earliestFromByRoom(collection, organisation, roomList);
        const std::map<QString, utils::Instant> earliestCovered = co_await earliestRead;
        const auto priorOfCollection = prior.find(collection);
        for (const auto& [room, req] : rooms) {
            std::optional<utils::Instant> priorStart;
            if (priorOfCollection != prior.end()) {
                const auto it = priorOfCollection->second.find(room);
                if (it != priorOfCollection->second.end())
                    priorStart = it->second;
            }
            const auto covered = earliestCovered.find(room);
            if (req.messages < 1) {
                result[collection][room] = priorStart                              ? *priorStart
                                           : covered != earliestCovered.end() ? covered->second
                                                                                  : req.since;
            } else if (!priorStart && covered != earliestCovered.end()) {
                // A catch-up never reaches behind what was already read.
                result[collection][room] = covered->second;
            } else {
                // Reached with a prior start, or with neither a prior start nor coverage. Coverage
                // plays no part from here on.
                waiting[req.messages].push_back(PendingPair{collection, room, priorStart});
            }
        }
    }
    for (const auto& [n, pairs] : waiting) {
        // A set, since several collections can wait for the same room with the same N.
        QSet<QString> rooms;
        for (const auto& p : pairs)
            rooms.insert(p.room);
        Future<QHash<QString, QDateTime>> nthRead = events->getNthNewestTimestamps(rooms, n);
        const QHash<QString, QDateTime> nth = co_await nthRead;
        for (const auto& p : pairs) {
            const auto found = nth.constFind(p.room);
            std::optional<utils::Instant> start;
            if (found != nth.constEnd() && found->isValid())
                start = instantOf(*found);
            // The earlier of the two wins. With a prior start of 5 March, an N-th newest message
            // of 1 March moves the start back to 1 March, while one of 9 March leaves it at 5
            // March. Without such a message the prior start stands.
            if (p.prior && (!start || *p.prior < *start))
                start = p.prior;
            if (start)
                result[p.collection][p.room] = *start;
        }
    }

    if (!result.empty()) {
        // The starts are returned even when saving them fails; the caller can't tell the
        // difference except from the log.
        try {
            Future<void> saved = store.save(result);
            co_await saved;
        } catch (...) {
            qCCritical(lcExtractionRunner).noquote() << logging::text("saving the starts of " + std::to_string(result.size())
                                         + " collection(s) failed",
                                                                      std::current_exception());
        }
    }
    // Back to room first, the shape that Request::starts and resolveChunk take.
    StartsByRoom byRoom;
    for (const auto& [collection, rooms] : result) {
        for (const auto& [room, time] : rooms)
            byRoom[room][collection] = time;
    }
    co_return byRoom;
}

} // namespace pellum::extraction
