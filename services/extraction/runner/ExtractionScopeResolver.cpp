#include "services/extraction/runner/ExtractionScopeResolver.h"

#include "core/errors/Errors.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ChunkBuilder.h"

#include <algorithm>

namespace pellum::extraction {

QDateTime firstMillisFrom(utils::Instant instant)
{
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(ceil<milliseconds>(instant.time_since_epoch()).count(), Qt::UTC);
}

QDateTime lastMillisUntil(utils::Instant instant)
{
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(floor<milliseconds>(instant.time_since_epoch()).count(), Qt::UTC);
}

namespace scope_resolver_local {

using extraction::firstMillisFrom;
using extraction::lastMillisUntil;

ExtractionRange stretchOf(const ExtractionCoverage& segment)
{
    return {segment.fromTs(), segment.toTs()};
}

//! ExtractionScopeResolver::uncovered over segments held elsewhere.
std::vector<ExtractionRange> uncoveredBy(const std::set<QString>& failedUids, const std::set<QString>& lateUids,
                                         bool reprocess, const ExtractionRange& range,
                                         const std::vector<const ExtractionCoverage*>& segments)
{
    if (reprocess)
        return {range};
    std::vector<ExtractionRange> covers;
    covers.reserve(segments.size());
    for (const ExtractionCoverage* s : segments) {
        const bool doneAndCurrent = s->status() == ExtractionCoverageStatus::done && !lateUids.contains(s->uid());
        if (doneAndCurrent || failedUids.contains(s->uid()))
            covers.push_back(stretchOf(*s));
    }
    return range.subtract(covers);
}

} // namespace scope_resolver_local

collection::MediaPolicy mediaPolicyFor(const std::vector<collection::Collection>& collections)
{
    if (collections.empty())
        return {};
    collection::MediaPolicy policy{false, false, false};
    for (const auto& c : collections)
        policy = policy.unite(c.media());
    return policy;
}

std::int64_t ExtractionScopeResolver::plannedEstimate(std::int64_t count, std::int64_t chars, std::int64_t images,
                                                      std::int64_t audio, std::int64_t pdfs,
                                                      const collection::MediaPolicy& policy)
{
    return ChunkBudget::kPerMessage * count + chars + (policy.image ? ChunkBudget::kImage * images : 0)
           + (policy.audio ? ChunkBudget::kAudio * audio : 0) + (policy.pdf ? ChunkBudget::kPdf * pdfs : 0);
}

std::vector<ExtractionRange> ExtractionScopeResolver::uncovered(const std::set<QString>& failedUids,
                                                                const std::set<QString>& lateUids, bool reprocess,
                                                                const ExtractionRange& range,
                                                                const std::vector<ExtractionCoverage>& segments)
{
    std::vector<const ExtractionCoverage*> held;
    held.reserve(segments.size());
    for (const auto& s : segments)
        held.push_back(&s);
    return scope_resolver_local::uncoveredBy(failedUids, lateUids, reprocess, range, held);
}

std::vector<ExtractionRange> ExtractionScopeResolver::beforeFirstFailedChunk(
    const std::vector<ExtractionRange>& ranges, const std::vector<ExtractionCoverage>& failed)
{
    if (failed.empty())
        return ranges;
    const auto first = std::min_element(failed.begin(), failed.end(), [](const auto& a, const auto& b) {
                           return a.fromTs() < b.fromTs();
                       })->fromTs();
    std::vector<ExtractionRange> out;
    std::copy_if(ranges.begin(), ranges.end(), std::back_inserter(out),
                 [first](const ExtractionRange& r) { return r.from < first; });
    return out;
}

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

Future<std::set<QString>> ExtractionScopeResolver::segmentsWithLateArrivals(chat::ChatEventDataAccess& events,
                                                                             QString roomId,
                                                                             std::vector<const ExtractionCoverage*> segments)
{
    std::vector<chat::ChatEventDataAccess::ReadStretch> stretches;
    stretches.reserve(segments.size());
    for (const ExtractionCoverage* s : segments)
        stretches.push_back({scope_resolver_local::firstMillisFrom(s->fromTs()),
                             scope_resolver_local::lastMillisUntil(s->processedAt()),
                             scope_resolver_local::lastMillisUntil(s->toTs()), s->fromEventId(), s->toEventId()});
    Future<std::vector<std::size_t>> asked = events.stretchesWithLateArrivals(roomId, std::move(stretches));
    const std::vector<std::size_t> positions = co_await asked;
    std::set<QString> late;
    for (std::size_t at : positions)
        if (at < segments.size())
            late.insert(segments[at]->uid());
    co_return late;
}

Future<ExtractionScopeResolver::RoomResolution> ExtractionScopeResolver::resolveRoom(
    ExtractionCoverageDataAccess& coverage, chat::ChatEventDataAccess& events, RoomRequest request)
{
    using namespace scope_resolver_local;
    const QString& room = request.roomId;
    std::map<QString, std::vector<ExtractionRange>> uncoveredByCollection;
    std::vector<ExtractionCoverage> failed;
    std::set<QString> failedUids;
    // Each collection's wanted range and done segments first, so that one question to the
    // chat store finds the late arrivals of every collection's segments in the room.
    // A collection's segments are held by `done` and `ofRuns`, not copied.
    struct Wanted
    {
        const collection::Collection* collection;
        ExtractionRange range;
        std::vector<const ExtractionCoverage*> segments;
    };
    std::vector<Wanted> wanted;
    std::vector<QString> wantedUids;
    for (const auto& c : request.collections) {
        ExtractionRange range = request.range;
        if (request.starts) {
            const auto start = request.starts->find(c.uid());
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
    std::vector<ExtractionCoverage> done;
    std::vector<const ExtractionCoverage*> overlapping;
    if (!wanted.empty()) {
        Future<std::vector<ExtractionCoverage>> readDone =
            coverage.doneStretches(std::move(wantedUids), request.organisation, room);
        done = co_await std::move(readDone);
        for (const ExtractionCoverage& s : done) {
            for (Wanted& w : wanted) {
                if (w.collection->uid() != s.collection())
                    continue;
                if (!request.reprocess && stretchOf(s).meets(w.range))
                    overlapping.push_back(&s);
                w.segments.push_back(&s);
            }
        }
    }
    std::set<QString> late;
    if (!overlapping.empty()) {
        Future<std::set<QString>> checked = segmentsWithLateArrivals(events, room, std::move(overlapping));
        late = co_await checked;
    }
    // Each collection's failed segments of the resumed run, in a list of their own whose
    // elements stay where they are as more lists come.
    std::vector<std::vector<ExtractionCoverage>> ofRuns;
    for (Wanted& w : wanted) {
        if (request.resumeRun) {
            Future<std::vector<ExtractionCoverage>> readFailed =
                coverage.failedSegmentsOfRun(w.collection->uid(), room, *request.resumeRun);
            ofRuns.push_back(co_await readFailed);
            for (const auto& s : ofRuns.back()) {
                failedUids.insert(s.uid());
                failed.push_back(s);
                w.segments.push_back(&s);
            }
        }
        uncoveredByCollection[w.collection->uid()] =
            uncoveredBy(failedUids, late, request.reprocess, w.range, w.segments);
    }
    if (uncoveredByCollection.empty() && request.startsGiven)
        co_return RoomResolution{ExtractionSkip{room, ExtractionSkipReason::empty}, {}};

    std::vector<ExtractionRange> all;
    for (const auto& [uid, ranges] : uncoveredByCollection)
        all.insert(all.end(), ranges.begin(), ranges.end());
    const std::vector<ExtractionRange> ranges = beforeFirstFailedChunk(ExtractionRange::unite(std::move(all)), failed);
    if (ranges.empty())
        co_return RoomResolution{ExtractionSkip{room, ExtractionSkipReason::covered}, {}};

    RoomResolution resolution;
    // Every range is measured in one question to the chat store: a plan is made of the
    // sizes, and only the ranges that hold messages are read (the stretches between read
    // segments mostly hold none).
    std::vector<std::pair<QDateTime, QDateTime>> bounds;
    bounds.reserve(ranges.size());
    for (const auto& range : ranges)
        bounds.emplace_back(firstMillisFrom(range.from), lastMillisUntil(range.to));
    Future<std::vector<chat::RangeSize>> measured = events.getRangeSizes(room, std::move(bounds));
    const std::vector<chat::RangeSize> sizes = co_await measured;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const ExtractionRange& range = ranges[i];
        const chat::RangeSize size = sizes.at(i);
        if (size.count == 0)
            continue;
        if (request.planOnly) {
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
            if (messages.empty())
                continue;
            auto pieces = ChunkBuilder::cut(ExtractionWindow(room, std::move(needing), std::move(messages), request.isGroup),
                                            request.media);
            std::move(pieces.begin(), pieces.end(), std::back_inserter(resolution.windows));
        }
    }
    if (resolution.windows.empty())
        resolution.skip = ExtractionSkip{room, ExtractionSkipReason::empty};
    co_return resolution;
}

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
        if (!w.from() || !w.to())
            throw StateError("The window " + w.toString().toStdString() + " holds messages but no span to read");
        const auto [it, fresh] = position.emplace(*w.roomId(), rooms.size());
        if (fresh) {
            rooms.push_back(Room{*w.roomId(), {}, {*w.from(), *w.to()}, w.isGroup()});
        } else {
            Room& r = rooms[it->second];
            r.range.from = std::min(r.range.from, *w.from());
            r.range.to = std::max(r.range.to, *w.to());
        }
        auto& collections = rooms[it->second].collections;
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
