#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionWatch.h"
#include "services/extraction/runner/ExtractionPlan.h"
#include "services/extraction/runner/ExtractionScope.h"
#include "services/extraction/runner/ExtractionStartStore.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace pellum::chat {
class ChatEventDataAccess;
class ChatRepository;
class ChatService;
} // namespace pellum::chat

namespace pellum::extraction {

class ExtractionCoverageDataAccess;

//! The first message time at or after \a instant: message times carry milliseconds.
QDateTime firstMillisFrom(utils::Instant instant);
//! The last message time at or before \a instant.
QDateTime lastMillisUntil(utils::Instant instant);

//! Per room uid, the instant from which each collection (by uid) wants to read the room.
using StartsByRoom = std::map<QString, std::map<QString, utils::Instant>>;

//! \brief Where scope resolution reads: the coverage of the local extraction store and
//! the messages of the local chat store. Each port makes sure its store is ready first.
struct ExtractionScopeStores
{
    std::function<Future<ExtractionCoverageDataAccess*>()> coverage;
    std::function<Future<chat::ChatEventDataAccess*>()> events;

    //! The message port over the chat service: started once (later callers wait for the
    //! first start), its local store set up, then the repository's message access.
    static std::function<Future<chat::ChatEventDataAccess*>()> chatEvents(
        std::function<chat::ChatService&()> service, std::function<chat::ChatRepository&()> repository);
    //! The same port over its three steps, in this order: \a startService, \a localReady,
    //! then \a events. A failing step fails the port's future with its error.
    static std::function<Future<chat::ChatEventDataAccess*>()> chatEvents(
        std::function<Future<void>()> startService, std::function<Future<void>()> localReady,
        std::function<chat::ChatEventDataAccess&()> events);
};

//! \brief Turns a request to read rooms for collections into windows of messages that
//! coverage does not hold yet.
//!
//! For each room and collection it subtracts the stretches already read from the stretch
//! wanted, reads again whole any read stretch into which a message arrived after it was
//! read, and turns what remains into windows: loaded ones that hold their messages, cut to
//! the chunk budget, or planned ones that hold a count, a span and an estimate.
//!
//! Stateless; nothing is caught: a failing coverage or message query fails the whole
//! resolution with its error (the runner then reports the chunk as unreachable).
struct ExtractionScopeResolver
{
    //! A launch's request: these rooms, for these collections, from these starts.
    struct Request
    {
        //! The launch's collections; a room listed without collections reads all of them.
        std::vector<collection::Collection> collections;
        std::map<QString, std::vector<collection::Collection>> collectionsByRoom;
        //! Rooms whose lease another run holds: skipped as leased, no span read.
        QSet<QString> leasedByOthers;
        QString organisation;
        //! The run carried on, if any.
        std::optional<QString> resumeRun;
        //! In order; the order of the windows.
        std::vector<QString> roomIds;
        ExtractionScope scope;
        std::optional<StartsByRoom> starts;
        //! The visible direct rooms; every other room counts as a group.
        QSet<QString> directRooms;
    };

    //! Catch-up requests: room id to (collection uid to request).
    using CatchUpRequests = std::map<QString, std::map<QString, ExtractionCatchUpRequest>>;

    //! The planned windows of every room of \a request that is neither leased by another
    //! run nor empty within its span (not before the earliest start, not after the scope's
    //! boundary), room after room, and the skipped rooms. Coverage and message queries
    //! fail it with their errors.
    static Future<ExtractionPlan> resolve(ExtractionScopeStores stores, Request request);
    //! The earliest start over all rooms and collections; none without any.
    static std::optional<utils::Instant> earliestStart(const StartsByRoom& starts);
    //! The start of every requested room and collection: a catch-up of N messages starts at
    //! the room's N-th newest message, never later than the start the watch had before
    //! (\a store's prior starts), and never behind what coverage already read when there is
    //! no prior start; a catch-up of 0 starts at the prior start, else the earliest
    //! coverage, else the watch's start. A pair with no time gets no entry. The result is
    //! saved through \a store. Reading or saving the store's starts never fails it (both
    //! are logged); coverage and message queries do.
    static Future<StartsByRoom> catchUpStarts(ExtractionScopeStores stores, CatchUpRequests requests,
                                              QString organisation, ExtractionStartStore store);

    //! One room to resolve.
    struct RoomRequest
    {
        //! In order; the order of the windows' collections.
        std::vector<collection::Collection> collections;
        //! The caller gives starts: a room whose every collection starts after its range
        //! is skipped as empty.
        bool startsGiven = false;
        bool isGroup = false;
        QString organisation;
        collection::MediaPolicy media;
        //! Read again what coverage holds.
        bool reprocess = false;
        ExtractionRange range;
        QString roomId;
        //! Planned windows (counts and estimates) instead of loaded ones.
        bool planOnly = false;
        //! Collection uid to the instant it reads from.
        std::optional<std::map<QString, utils::Instant>> starts;
        //! The run being resumed: its own failed stretches count as read, and nothing
        //! from the first of them on is planned again.
        std::optional<QString> resumeRun;
    };

    //! Either a skip and no windows, or no skip and at least one window.
    struct RoomResolution
    {
        std::optional<ExtractionSkip> skip;
        std::vector<ExtractionWindow> windows;
    };

    //! The planned windows of \a chunk resolved again against the current coverage, as
    //! loaded windows. Windows without a room or without messages are left out; a window
    //! that says it holds messages but has no span fails the resolution (StateError).
    static Future<ExtractionPlan> resolveChunk(ExtractionScopeStores stores, ExtractionChunk chunk,
                                               QString organisation, bool reprocess,
                                               std::optional<StartsByRoom> startsByRoom);

    static Future<RoomResolution> resolveRoom(ExtractionCoverageDataAccess& coverage,
                                              chat::ChatEventDataAccess& events, RoomRequest request);

    //! \a range less what the segments cover: a done segment covers unless it had a late
    //! arrival, a failed segment of the resumed run covers. With \a reprocess the whole range.
    static std::vector<ExtractionRange> uncovered(const std::set<QString>& failedUids,
                                                  const std::set<QString>& lateUids, bool reprocess,
                                                  const ExtractionRange& range,
                                                  const std::vector<ExtractionCoverage>& segments);
    //! Without failed segments \a ranges; otherwise those (whole) that begin strictly before
    //! the earliest failed segment.
    static std::vector<ExtractionRange> beforeFirstFailedChunk(const std::vector<ExtractionRange>& ranges,
                                                               const std::vector<ExtractionCoverage>& failed);
    //! The collections, in order, with an uncovered range that meets \a range.
    static std::vector<collection::Collection> collectionsNeeding(
        const ExtractionRange& range, const std::map<QString, std::vector<ExtractionRange>>& uncoveredByCollection,
        const std::vector<collection::Collection>& collections);
    //! The planned size of a stretch: 120 per message, its text length, and 1,000 per
    //! image, 600 per audio message and 6,000 per PDF file for the media \a policy reads.
    static std::int64_t plannedEstimate(std::int64_t count, std::int64_t chars, std::int64_t images,
                                        std::int64_t audio, std::int64_t pdfs, const collection::MediaPolicy& policy);
};

//! Each flag on when it is on for any of \a collections; all on for none.
collection::MediaPolicy mediaPolicyFor(const std::vector<collection::Collection>& collections);

} // namespace pellum::extraction
