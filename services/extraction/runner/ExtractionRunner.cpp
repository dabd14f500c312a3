// The extraction runner's way into a chunk: leases, re-resolution, loading the planned
// windows, and the results of a chunk that is never read.
#include "services/extraction/runner/ExtractionRunner.h"

#include "core/async/ConcurrencyGate.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/models/CollectionNames.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

namespace pellum::extraction {

using collection::Collection;
using collection::MediaPolicy;

namespace extraction_runner_local {

// The cast drops whatever is finer than a millisecond, so 1500.9 ms becomes 1500. The result is
// fixed to UTC, so the span asked for does not depend on the machine's time zone.
QDateTime timeOf(utils::Instant instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// One planned window is enough. runOverChunk asks this to decide on re-resolution, and readChunk
// asks it so that a chunk already loaded is handed back as it came.
bool anyNeedsReading(const ExtractionChunk& chunk)
{
    for (const ExtractionWindow& window : chunk.windows()) {
        if (window.needsReading())
            return true;
    }
    return false;
}

} // namespace extraction_runner_local


std::vector<collection::Record> ExtractionRefill::targetsIn(const std::vector<collection::Record>& records,
                                                            const collection::CollectionEnvironment& environment) const
{
    std::vector<collection::Record> needed;
    for (const collection::Record& record : records) {
        // Without a target no record qualifies. The empty list then makes run() end the refill
        // before it reads media or calls the model.
        if (target && target->needs(record, environment))
            needed.push_back(record);
    }
    return needed;
}

MediaPolicy ExtractionRunner::mediaPolicyFor(const std::vector<Collection>& collections)
{
    // This case has to come first: the union below starts from a policy that reads nothing, and
    // with no collections it would stay that way.
    if (collections.empty())
        return MediaPolicy{true, true, true};
    // Starting from all false means a kind of media is read if at least one collection asks for
    // it: {true, false, false} united with {false, false, true} gives {true, false, true}.
    MediaPolicy policy{false, false, false};
    for (const Collection& collection : collections)
        policy = policy.unite(collection.media());
    return policy;
}

// The common base of the runner's results: unreachable(), the all-rooms-busy answer and the final
// result of run() fill in their own fields on top of it.
ExtractionRunResult ExtractionRunner::empty(const QString& run, const std::vector<Collection>& collections)
{
    using namespace extraction_runner_local;
    ExtractionRunResult result;
    result.run = run;
    result.collections = collection::namesOf(collections);
    return result;
}

ExtractionRunResult ExtractionRunner::unreachable(const QString& run, const std::vector<Collection>& collections)
{
    ExtractionRunResult result = empty(run, collections);
    result.error = QStringLiteral("the server could not be reached");
    result.unreachable = true;
    return result;
}

bool ExtractionRunner::isLeaseLost(const std::exception_ptr& error)
{
    // The type of a stored exception can only be tested by throwing it again. A null pointer skips
    // the throw and reaches the last return, so "no error" counts as "not lost".
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const supabase::PostgrestException& backend) {
        return backend.hint() == "extraction_lease_lost";
    } catch (...) {
        return false;
    }
    return false;
}

// Windows keep their order, and those already loaded pass through unchanged. A failing fetch is
// not caught here or in runOverChunk, so it ends the whole chunk with that exception.
Future<ExtractionChunk> ExtractionRunner::readChunk(ExtractionChunk chunk, ExtractionRunnerPorts ports)
{
    using namespace extraction_runner_local;
    if (!anyNeedsReading(chunk))
        co_return chunk;
    std::vector<ExtractionWindow> windows;
    for (const ExtractionWindow& window : chunk.windows()) {
        if (!window.needsReading()) {
            windows.push_back(window);
            continue;
        }
        // The fetch needs both ends of the span. Skipping the window instead of failing lets the
        // chunk's other windows go on.
        if (!window.from() || !window.to()) {
            qCInfo(lcExtractionRunner).noquote() << logging::text("a planned window of " + window.roomId()->toStdString()
                                                                  + " has no span and was left out");
            continue;
        }
        std::vector<chat::ChatEvent> events
            = co_await ports.fetchRange(*window.roomId(), timeOf(*window.from()), timeOf(*window.to()));
        if (events.empty())
            continue;
        windows.emplace_back(window.roomId(), window.collections(), std::move(events), window.isGroup());
    }
    co_return ExtractionChunk(std::move(windows));
}

Future<ExtractionRunResult> ExtractionRunner::runOverChunk(ExtractionRunContext context, ExtractionRunnerPorts ports)
{
    using namespace extraction_runner_local;
    ExtractionChunk chunk = context.chunk;
    std::vector<Collection> collections = chunk.collections();
    MediaPolicy policy = mediaPolicyFor(collections);
    auto gate = std::make_shared<async::ConcurrencyGate>(kMediaReads);

    const std::set<QString> rooms = chunk.roomIds();
    // A null holder, whether the run has no leases or the chunk no rooms, switches off the lease
    // steps below: the claim, the check in isCancelled and markLost.
    ExtractionLeaseHolder* holder = rooms.empty() ? nullptr : context.leaseHolder;
    QSet<QString> stepRooms(rooms.begin(), rooms.end());
    QStringList busy;
    if (holder) {
        const QSet<QString> granted = co_await holder->claim(stepRooms);
        // An empty grant has two meanings. If the claim itself failed, the server is to blame;
        // otherwise other holders have all the rooms, which is answered further down with the busy
        // list.
        if (granted.isEmpty() && holder->claimFailed())
            co_return unreachable(context.runUid, collections);
        std::set<QString> busySet;
        for (const QString& room : rooms) {
            if (!granted.contains(room)) {
                busy << room;
                busySet.insert(room);
            }
        }
        if (granted.isEmpty()) {
            ExtractionRunResult result = empty(context.runUid, collections);
            result.busyRooms = busy;
            co_return result;
        }
        if (!busy.isEmpty()) {
            // With rooms A, B and C and a grant of A and C, busy is [B], the chunk loses B and
            // stepRooms becomes {A, C}. Collections and policy are worked out again because a
            // collection may have been there for B alone.
            chunk = chunk.without(busySet);
            stepRooms.clear();
            for (const QString& room : rooms) {
                if (granted.contains(room))
                    stepRooms.insert(room);
            }
            collections = chunk.collections();
            policy = mediaPolicyFor(collections);
        }
    }
    // Made after stepRooms is narrowed, because the set is copied in here and must not hold rooms
    // that were refused. The stop callback is copied too, since the context is moved into run()
    // below. The holder is a plain pointer and has to outlive the step.
    std::function<bool()> isCancelled = [stopped = context.stopped, holder, stepRooms] {
        if (stopped && stopped())
            return true;
        return holder && (holder->lostAny(stepRooms) || holder->lapsed());
    };

    // Comes after the claim, so that the coverage is refreshed while the rooms are held. A chunk
    // with no planned windows skips this and runs as it was packed.
    if (anyNeedsReading(chunk) && context.resolver) {
        try {
            chunk = co_await context.resolver(chunk);
        } catch (...) {
            qCInfo(lcExtractionRunner).noquote() << logging::text("resolving the chunk of run " + context.runUid.toStdString()
                                                                  + " again failed: " + errorText(std::current_exception()));
            co_return unreachable(context.runUid, collections);
        }
        // The resolver may answer with a different chunk, so what was derived from the old one is
        // replaced.
        collections = chunk.collections();
        policy = mediaPolicyFor(collections);
    }
    chunk = co_await readChunk(chunk, ports);

    const QString runUid = context.runUid;
    ExtractionRunResult result = co_await run(chunk, std::move(context), ports, gate, isCancelled, policy);
    // Here the commit was what found the leases gone, so the holder is told about the rooms of
    // this step.
    if (result.leaseLost && holder)
        holder->markLost(stepRooms);
    // run() sees the chunk without the refused rooms, so they are added to its result here.
    if (!busy.isEmpty())
        result = result.withBusyRooms(busy);
    co_return result;
}

} // namespace pellum::extraction
