/*
 * Works out which stretches of a room its collections have not read yet and turns them into
 * windows. resolveRoom is the centre: it narrows each collection's range by its start, subtracts
 * the done stretches that had no late arrivals, unites what is left over all collections and
 * measures it in the chat store. resolveChunk feeds it the rooms of a planned chunk and gets
 * loaded windows, while resolve calls it with planOnly set and gets counts and estimates. No state
 * is kept between calls, so each call sees coverage as it stands at that moment.
 */
#include "services/extraction/runner/ExtractionScopeResolver.h"

#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ChunkBuilder.h"

#include <algorithm>
#include <unordered_map>

namespace pellum::extraction {

// Used for the lower end of every message query here. Rounding down instead would let in a message
// up to a millisecond before the stretch.
QDateTime firstMillisFrom(utils::Instant instant)
{
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(ceil<milliseconds>(instant.time_since_epoch()).count(), Qt::UTC);
}

// Used for upper ends and for reading times. Rounding a reading time down can only move the
// threshold for late messages earlier, never past the reading itself.
QDateTime lastMillisUntil(utils::Instant instant)
{
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(floor<milliseconds>(instant.time_since_epoch()).count(), Qt::UTC);
}

namespace scope_resolver_local {

using extraction::firstMillisFrom;
using extraction::lastMillisUntil;
using DoneStretch = ExtractionCoverageDataAccess::DoneStretch;

ExtractionRange stretchOf(const ExtractionCoverage& segment)
{
    return {segment.fromTs(), segment.toTs()};
}

ExtractionRange stretchOf(const DoneStretch& segment)
{
    return {segment.fromTs, segment.toTs};
}

//! Which of \a done, at the positions \a asked, a message arrived in after it was read.
//! One look over the span of them all first, from the earliest reading of them: a room read
//! since its last messages came, as most are, is answered by it. Only when it finds a
//! message are the stretches' first and last messages read and all of them asked about in
//! one question. A segment removed or replaced since \a done was read counts as late, so
//! that its stretch is read again. \a done must outlive the answer.
Future<std::vector<bool>> lateDoneStretches(ExtractionCoverageDataAccess& coverage, chat::ChatEventDataAccess& events,
                                            QString roomId, const std::vector<DoneStretch>& done,
                                            std::vector<std::size_t> asked)
{
    // Indexed like \a done, not like \a asked; positions that were not asked about stay false.
    std::vector<bool> late(done.size(), false);
    if (asked.empty())
        co_return late;
    // Seeded from the first asked stretch, which is why the empty case has to return before this.
    utils::Instant spanFrom = done[asked.front()].fromTs;
    utils::Instant spanTo = done[asked.front()].toTs;
    utils::Instant earliestReading = done[asked.front()].processedAt;
    for (const std::size_t i : asked) {
        spanFrom = std::min(spanFrom, done[i].fromTs);
        spanTo = std::max(spanTo, done[i].toTs);
        // The earliest reading makes this look too wide rather than too narrow. With stretch 1–5
        // read on day 10 and 6–9 read on day 20, a message at 7 stored on day 12 is found here,
        // although it was there when its stretch was read. The per-stretch question below sorts
        // that out.
        earliestReading = std::min(earliestReading, done[i].processedAt);
    }
    Future<bool> looked = events.storedAfterWithin(roomId, firstMillisFrom(spanFrom), lastMillisUntil(spanTo),
                                                   lastMillisUntil(earliestReading));
    if (!co_await std::move(looked))
        co_return late;

    std::vector<std::int64_t> rows;
    rows.reserve(asked.size());
    for (const std::size_t i : asked)
        rows.push_back(done[i].row);
    Future<std::vector<ExtractionCoverageDataAccess::StretchEnds>> readEnds = coverage.stretchEnds(std::move(rows));
    const std::vector<ExtractionCoverageDataAccess::StretchEnds> ends = co_await std::move(readEnds);
    // Points into `ends`, which must stay unchanged and alive as long as the map is used.
    std::unordered_map<std::int64_t, const ExtractionCoverageDataAccess::StretchEnds*> endsByRow;
    for (const auto& e : ends)
        endsByRow.emplace(e.row, &e);
    std::vector<chat::ChatEventDataAccess::ReadStretch> stretches;
    // Leads from a position in `stretches` back to one in `done`. If positions 0, 2 and 5 are
    // asked and 2 was replaced, this holds {0, 5}, and an answer of 1 marks late[5]. Both vectors
    // must grow together.
    std::vector<std::size_t> stretchOfDone;
    for (const std::size_t i : asked) {
        const DoneStretch& s = done[i];
        const auto found = endsByRow.find(s.row);
        // Coverage can change between the reading of `done` and this query, so the row must still
        // exist with the same ends before its event ids are used.
        if (found == endsByRow.end() || found->second->fromTs != s.fromTs || found->second->toTs != s.toTs) {
            late[i] = true;
            continue;
        }
        stretches.push_back({firstMillisFrom(s.fromTs), lastMillisUntil(s.processedAt), lastMillisUntil(s.toTs),
                             found->second->fromEventId, found->second->toEventId});
        stretchOfDone.push_back(i);
    }
    Future<std::vector<std::size_t>> asking = events.lateAmongStretches(std::move(roomId), std::move(stretches));
    for (const std::size_t at : co_await std::move(asking))
        if (at < stretchOfDone.size())
            late[stretchOfDone[at]] = true;
    co_return late;
}

} // namespace scope_resolver_local

// The fold starts with every flag off because unite can only add to it. For no collections that
// would give all off, hence the separate return above it.
collection::MediaPolicy mediaPolicyFor(const std::vector<collection::Collection>& collections)
{
    if (collections.empty())
        return {};
    collection::MediaPolicy policy{false, false, false};
    for (const auto& c : collections)
        policy = policy.unite(c.media());
    return policy;
}

// Media that the policy leaves out cost nothing, though their messages still count. Example with
// images on and audio off: 10 messages, 2,000 characters, 3 images and 1 audio message give 1,200
// + 2,000 + 3,000 = 6,200.
std::int64_t ExtractionScopeResolver::plannedEstimate(std::int64_t count, std::int64_t chars, std::int64_t images,
                                                      std::int64_t audio, std::int64_t pdfs,
                                                      const collection::MediaPolicy& policy)
{
    return ChunkBudget::kPerMessage * count + chars + (policy.image ? ChunkBudget::kImage * images : 0)
           + (policy.audio ? ChunkBudget::kAudio * audio : 0) + (policy.pdf ? ChunkBudget::kPdf * pdfs : 0);
}

// Applies the rule of resolveRoom to full coverage segments, with the late and failed ones named
// by uid.
std::vector<ExtractionRange> ExtractionScopeResolver::uncovered(const std::set<QString>& failedUids,
                                                                const std::set<QString>& lateUids, bool reprocess,
                                                                const ExtractionRange& range,
                                                                const std::vector<ExtractionCoverage>& segments)
{
    if (reprocess)
        return {range};
    std::vector<ExtractionRange> covers;
    covers.reserve(segments.size());
    for (const ExtractionCoverage& s : segments) {
        // Being failed is not enough to cover: a segment that isn't done counts only if its uid is
        // in failedUids. A uid in failedUids covers even when it is in lateUids too.
        const bool doneAndCurrent = s.status() == ExtractionCoverageStatus::done && !lateUids.contains(s.uid());
        if (doneAndCurrent || failedUids.contains(s.uid()))
            covers.push_back(scope_resolver_local::stretchOf(s));
    }
    return range.subtract(covers);
}

// Only the beginning of a range is compared. With the earliest failure at 20, a range 5–40 is kept
// whole, while 20–30 and 35–50 are dropped.
std::vector<ExtractionRange> ExtractionScopeResolver::beforeFirstFailedChunk(
    const std::vector<ExtractionRange>& ranges, const std::vector<ExtractionCoverage>& failed)
{
    if (failed.empty())
        return ranges;
    // Dereferencing the result needs a non-empty list, which the return above ensures.
    const auto first = std::min_element(failed.begin(), failed.end(), [](const auto& a, const auto& b) {
                           return a.fromTs() < b.fromTs();
                       })->fromTs();
    std::vector<ExtractionRange> out;
    std::copy_if(ranges.begin(), ranges.end(), std::back_inserter(out),
                 [first](const ExtractionRange& r) { return r.from < first; });
    return out;
}

// Meeting the range in part is enough: for a range of 1–9, a collection that lacks only 4–5 is
// listed, and the window then names it for all of 1–9. Results keep the order of \a collections,
// not that of the map.
std::vector<collection::Collection> ExtractionScopeResolver::collectionsNeeding(
    const ExtractionRange& range, const std::map<QString, std::vector<ExtractionRange>>& uncoveredByCollection,
    const std::vector<collection::Collection>& collections)
{
    std::vector<collection::Collection> out;
    for (const auto& c : collections) {
        const auto it = uncoveredByCollection.find(c.uid());
        if (it != uncoveredByCollection.end()
            && std::any_of(it->second.begin(), it->second.end(),
                           [&](const ExtractionRange& r) { return r.meets(range); }))
            out.push_back(c);
    }
    return out;
}

// Gathers first and asks afterwards, so that done stretches, late arrivals and range sizes each
// take one question per room instead of one per collection or range. Only the failed segments of a
// resumed run are read collection by collection. \a request is taken by value and lives in the
// coroutine, so references into it hold across the awaits.
Future<ExtractionScopeResolver::RoomResolution> ExtractionScopeResolver::resolveRoom(
    ExtractionCoverageDataAccess& coverage, chat::ChatEventDataAccess& events, RoomRequest request)
{
    using namespace scope_resolver_local;
    const QString& room = request.roomId;
    std::map<QString, std::vector<ExtractionRange>> uncoveredByCollection;
    std::vector<ExtractionCoverage> failed;
    // Each collection's wanted range and done segments first, so that one question to the
    // chat store finds the late arrivals of every collection's segments in the room.
    struct Wanted
    {
        // Points into request.collections, which must not be changed while `wanted` is in use.
        const collection::Collection* collection;
        ExtractionRange range;
        //! Positions in `done`.
        std::vector<std::size_t> segments;
    };
    std::vector<Wanted> wanted;
    std::vector<QString> wantedUids;
    for (const auto& c : request.collections) {
        ExtractionRange range = request.range;
        if (request.starts) {
            const auto start = request.starts->find(c.uid());
            // A start can only shorten the range. For a range of 10–20, a start of 5 changes
            // nothing, 15 gives 15–20, 20 leaves the single instant 20, and 25 drops the
            // collection.
            if (start != request.starts->end() && start->second > range.from) {
                if (start->second > range.to)
                    continue;
                range.from = start->second;
            }
        }
        wanted.push_back({&c, range, {}});
        wantedUids.push_back(c.uid());
    }
    // The done segments of every wanted collection in one read.
    std::vector<DoneStretch> done;
    std::vector<std::size_t> overlapping;
    if (!wanted.empty()) {
        Future<std::vector<DoneStretch>> readDone =
            coverage.doneStretches(std::move(wantedUids), request.organisation, room);
        done = co_await std::move(readDone);
        for (std::size_t i = 0; i < done.size(); ++i) {
            for (Wanted& w : wanted) {
                if (w.collection->uid() != done[i].collection)
                    continue;
                // Only stretches that touch the wanted range are worth the question about late
                // arrivals. With reprocess the answer would not matter, as the whole range is read
                // anyway.
                if (!request.reprocess && stretchOf(done[i]).meets(w.range))
                    overlapping.push_back(i);
                w.segments.push_back(i);
            }
        }
    }
    // Stays all false when nothing overlaps, so that the loop below can index it by position in
    // either case.
    std::vector<bool> late(done.size(), false);
    if (!overlapping.empty()) {
        Future<std::vector<bool>> checked = lateDoneStretches(coverage, events, room, done, std::move(overlapping));
        late = co_await std::move(checked);
    }
    // A done segment covers its stretch unless a message came late into it; a failed
    // segment of the resumed run covers its own.
    for (Wanted& w : wanted) {
        std::vector<ExtractionRange> covers;
        covers.reserve(w.segments.size());
        // A late stretch is left out of the covers as a whole, so all of its messages are read
        // again and not just the late one.
        for (const std::size_t i : w.segments)
            if (!late[i])
                covers.push_back(stretchOf(done[i]));
        if (request.resumeRun) {
            Future<std::vector<ExtractionCoverage>> readFailed =
                coverage.failedSegmentsOfRun(w.collection->uid(), room, *request.resumeRun);
            for (ExtractionCoverage& s : co_await std::move(readFailed)) {
                // The stretch must be taken before the segment is moved into `failed`. The segment
                // serves twice: it covers its own stretch here, and its beginning limits the plan
                // in beforeFirstFailedChunk. That limit holds with reprocess too, although the
                // covers are then ignored.
                covers.push_back(stretchOf(s));
                failed.push_back(std::move(s));
            }
        }
        // Writes an entry even when nothing is left uncovered. An empty list means wanted but
        // already read; a missing entry means that the collection starts after the range. The
        // check after this loop relies on the difference.
        uncoveredByCollection[w.collection->uid()] =
            request.reprocess ? std::vector<ExtractionRange>{w.range} : w.range.subtract(covers);
    }
    if (uncoveredByCollection.empty() && request.startsGiven)
        co_return RoomResolution{ExtractionSkip{room, ExtractionSkipReason::empty}, {}};

    std::vector<ExtractionRange> all;
    for (const auto& [uid, ranges] : uncoveredByCollection)
        all.insert(all.end(), ranges.begin(), ranges.end());
    const std::vector<ExtractionRange> ranges = beforeFirstFailedChunk(ExtractionRange::unite(std::move(all)), failed);
    // On a resumed run this is also the outcome when every remaining range begins at or after the
    // first failure.
    if (ranges.empty())
        co_return RoomResolution{ExtractionSkip{room, ExtractionSkipReason::covered}, {}};

    RoomResolution resolution;
    // Every range is measured in one question to the chat store: a plan is made of the
    // sizes, and only the ranges that hold messages are read (the stretches between read
    // segments mostly hold none).
    std::vector<std::pair<QDateTime, QDateTime>> bounds;
    bounds.reserve(ranges.size());
    // One pair per range in the same order, because the sizes are matched to the ranges by
    // position below.
    for (const auto& range : ranges)
        bounds.emplace_back(firstMillisFrom(range.from), lastMillisUntil(range.to));
    Future<std::vector<chat::RangeSize>> measured = events.getRangeSizes(room, std::move(bounds));
    const std::vector<chat::RangeSize> sizes = co_await measured;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const ExtractionRange& range = ranges[i];
        // at() throws if the answer holds fewer sizes than ranges, which fails the resolution
        // instead of pairing a range with a wrong size.
        const chat::RangeSize size = sizes.at(i);
        if (size.count == 0)
            continue;
        if (request.planOnly) {
            // The window keeps the exact ends of the range, not the rounded bounds. No message has
            // been loaded, so there are no event ids to give.
            resolution.windows.push_back(ExtractionWindow::planned({
                .roomId = room,
                .collections = collectionsNeeding(range, uncoveredByCollection, request.collections),
                .isGroup = request.isGroup,
                .messageCount = size.count,
                .from = range.from,
                .to = range.to,
                .fromEventId = std::nullopt,
                .toEventId = std::nullopt,
                .estimate = plannedEstimate(size.count, size.chars, size.images, size.audio, size.pdfs, request.media),
            }));
        } else {
            std::vector<collection::Collection> needing =
                collectionsNeeding(range, uncoveredByCollection, request.collections);
            Future<std::vector<chat::ChatEvent>> read =
                events.getRange(room, firstMillisFrom(range.from), lastMillisUntil(range.to));
            std::vector<chat::ChatEvent> messages = co_await read;
            // Measuring and reading are separate queries, so a range that had messages a moment
            // ago can come back empty.
            if (messages.empty())
                continue;
            // One range can yield several windows. The cut uses the media policy of the whole
            // request, the same one the planned estimate is based on.
            auto pieces = ChunkBuilder::cut(ExtractionWindow(room, std::move(needing), std::move(messages), request.isGroup),
                                            request.media);
            std::move(pieces.begin(), pieces.end(), std::back_inserter(resolution.windows));
        }
    }
    // Keeps the promise of RoomResolution that there is either a skip or at least one window.
    // Unread ranges without any messages end here as empty, whereas covered means that no range
    // was left.
    if (resolution.windows.empty())
        resolution.skip = ExtractionSkip{room, ExtractionSkipReason::empty};
    co_return resolution;
}

// First gathers the chunk's windows by room, then resolves each room once. Planned windows may be
// out of date by the time their chunk runs; going through coverage again leaves out what has been
// read since. No resumeRun is passed, so failed stretches don't cover here and are read.
Future<ExtractionPlan> ExtractionScopeResolver::resolveChunk(ExtractionScopeStores stores, ExtractionChunk chunk,
                                                             QString organisation, bool reprocess,
                                                             std::optional<StartsByRoom> startsByRoom)
{
    Future<ExtractionCoverageDataAccess*> coverageReady = stores.coverage();
    ExtractionCoverageDataAccess* coverage = co_await coverageReady;
    Future<chat::ChatEventDataAccess*> eventsReady = stores.events();
    chat::ChatEventDataAccess* events = co_await eventsReady;

    struct Room
    {
        QString id;
        std::vector<collection::Collection> collections;
        ExtractionRange range;
        bool isGroup = false;
    };
    std::vector<Room> rooms;
    std::map<QString, std::size_t> position;
    for (const auto& w : chunk.windows()) {
        if (!w.roomId() || w.messageCount() == 0)
            continue;
        // Thrown while the windows are still being gathered, before any room is resolved.
        if (!w.from() || !w.to())
            throw StateError("The window " + w.toString().toStdString() + " holds messages but no span to read");
        // Holds an index and not a pointer, since `rooms` may reallocate as it grows. For windows
        // of rooms A, B and A, the third finds position 0 and widens the first entry.
        const auto [it, fresh] = position.emplace(*w.roomId(), rooms.size());
        if (fresh) {
            rooms.push_back(Room{*w.roomId(), {}, {*w.from(), *w.to()}, w.isGroup()});
        } else {
            Room& r = rooms[it->second];
            // The result spans the gaps between windows: 1–5 and 10–15 become 1–15. Messages from
            // 6 to 9 are then loaded too, unless coverage holds them or a collection's start
            // leaves them out.
            r.range.from = std::min(r.range.from, *w.from());
            r.range.to = std::max(r.range.to, *w.to());
        }
        auto& collections = rooms[it->second].collections;
        // A collection named by several windows of the room is appended once for each, so the list
        // goes through distinctCollections before it is used.
        collections.insert(collections.end(), w.collections().begin(), w.collections().end());
    }

    ExtractionPlan plan;
    for (auto& room : rooms) {
        ExtractionScopeResolver::RoomRequest request;
        request.collections = distinctCollections(room.collections);
        request.media = mediaPolicyFor(request.collections);
        request.startsGiven = startsByRoom.has_value();
        if (startsByRoom) {
            const auto it = startsByRoom->find(room.id);
            if (it != startsByRoom->end())
                request.starts = it->second;
        }
        request.isGroup = room.isGroup;
        request.organisation = organisation;
        request.reprocess = reprocess;
        request.range = room.range;
        request.roomId = room.id;
        // Loaded windows are wanted here, so resolveRoom reads the messages and cuts them to the
        // chunk budget.
        request.planOnly = false;
        Future<RoomResolution> resolving = resolveRoom(*coverage, *events, std::move(request));
        RoomResolution resolution = co_await resolving;
        if (resolution.skip)
            plan.skips.push_back(std::move(*resolution.skip));
        std::move(resolution.windows.begin(), resolution.windows.end(), std::back_inserter(plan.windows));
    }
    co_return plan;
}

} // namespace pellum::extraction
