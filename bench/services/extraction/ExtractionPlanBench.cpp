// Planning one background cycle at scale: 1,000 visible rooms (600 groups, 400 direct
// chats) of 40 messages each, 3 watches (all chats with a catch-up of 20 messages for each
// room, the groups from recorded starts, 150 picked chats without starts), done coverage
// over half the rooms for the first collection, and 50 rooms leased by another run on the
// backend stand-in. One plan is the planner's targets, the catch-up starts (kept nowhere,
// so every run computes them again), the rooms other runs lease, and the launch
// resolution of every room in plan-only form.
//
// The baseline runs the very chat-store and coverage statements one plan sent, replayed
// on a bare SQLite handle, and the one lease query as a bare select through the backend
// client.
#include "bench/services/chat/RawReplay.h"
#include "bench/services/extraction/BenchBackend.h"
#include "bench/support/BenchSupport.h"
#include "core/utils/IsoTime.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/Statement.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"

#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace plan_bench {

using namespace pellum;
using namespace pellum::extraction;

constexpr int kRooms = 1000;
// Room numbers below this are groups and the rest direct chats: 0 to 599 and 600 to 999. roomId()
// and the two room lists in Store both split at this number, so a room's id and the list it stands
// in agree.
constexpr int kGroups = 600;
constexpr int kPerRoom = 40;
// The picked rooms are every sixth one, up to 149 * 6 = 894, so the pick crosses the group
// boundary: 100 groups and 50 direct chats. With more than 167 picks, i * 6 would pass the last
// room, 999.
constexpr int kPicked = 150;
constexpr int kCatchUp = 20;
// Takes rooms 0, 20, 40 up to 980, which is 30 groups and 20 direct chats.
constexpr int kLeasedEvery = 20;
constexpr std::int64_t kStartMs = 1714550400000;
constexpr std::int64_t kStepMs = 60000;

QString roomId(int i)
{
    // The number runs on across both kinds: room 599 is "!g599" and room 600 is "!d600", so the
    // digits are the room's index everywhere in this bench.
    return (i < kGroups ? QStringLiteral("!g%1") : QStringLiteral("!d%1")).arg(i);
}

utils::Instant at(std::int64_t ms)
{
    return utils::Instant(std::chrono::milliseconds(ms));
}

//! The backend stand-in, once for the process, with rooms another run (of another
//! device) leases until far ahead.
bench::BenchBackend& backendOnce()
{
    static bench::BenchBackend made;
    // A function static is initialised once, so the leases go in on the first call and later calls
    // skip the lambda. It has to stand after "made", whose server and organisation it uses.
    static const bool seeded = [] {
        std::string leases = "INSERT INTO extraction_room_leases (room_id, organisation, run, device, lease_until) VALUES ";
        // The comma goes in front of each row except the first (r is 0), so the statement ends
        // without one.
        for (int r = 0; r < kRooms; r += kLeasedEvery)
            leases += std::string(r ? ", " : "") + "('" + roomId(r).toStdString() + "', '"
                      + made.organisation.toStdString() + "', 'run-elsewhere', 'OTHER', '2099-01-01T00:00:00.000000+00:00')";
        made.server->seed(leases);
        return true;
    }();
    (void)seeded;
    return made;
}

//! The local stores of one benchmark, gone with it (while the application still runs).
struct Store
{
    // The order of the members matters. The local store is built from this reference, and as
    // members die in reverse order, the data accesses below go before the database they read
    // through.
    bench::BenchBackend& backend = backendOnce();
    bench::BenchExtractionStore local{backend};
    QString org;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    std::unique_ptr<ExtractionCoverageDataAccess> coverage;
    std::vector<collection::Collection> collections;
    std::vector<QString> ordered;
    std::vector<QString> group;
    std::vector<QString> direct;
    std::unique_ptr<ExtractionAgent> agent;
    std::mutex seenLock;
    std::vector<database::Statement> seen;

    Store() : org(backend.organisation)
    {
        auto& c = local.service->database().connection();
        for (int k = 0; k < 3; ++k) {
            const QString uid = QStringLiteral("c%1").arg(k);
            // Rows are inserted here for c0 and c2 only, while all three uids get a collection
            // value below for the planner.
            if (uid != QStringLiteral("c1"))
                bench::waitOnLoop(c.execute("INSERT INTO collections (uid, organisation, prefix, name, description) "
                                            "VALUES (?, ?, 'B', ?, '')",
                                            {database::Value(uid), database::Value(org), database::Value(uid)}));
            collection::Collection::Make make;
            make.name = uid;
            make.uid = uid;
            make.organisation = org;
            collections.push_back(collection::Collection::make(std::move(make)));
        }
        std::vector<std::vector<database::Value>> rows;
        for (int r = 0; r < kRooms; ++r) {
            // Message m of room r is sent r + m * 1000 minutes after the start, so the rooms take
            // turns and no two messages share a time. Message 2 of room 5 comes at minute 2005,
            // and the last of all at minute 39,999.
            for (int m = 0; m < kPerRoom; ++m)
                rows.push_back({database::Value(roomId(r) + QStringLiteral("-%1").arg(m)), database::Value(roomId(r)),
                                database::Value(kStartMs + (r + m * kRooms) * kStepMs)});
        }
        bench::waitOnLoop(c.executeMany("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, "
                                        "server_ts, send_status, received_ts) VALUES (?, ?, '@ann:x.org', "
                                        "'an order of ten crates', 'text', ?, 'sent', 1714550400)",
                                        std::move(rows)));
        coverage = std::make_unique<ExtractionCoverageDataAccess>(local.service->appConnection());
        std::vector<ExtractionCoverage> segments;
        // Even rooms only, and only for c0; the odd rooms and the other two collections have no
        // coverage at all.
        for (int r = 0; r < kRooms; r += 2) {
            ExtractionCoverage::Make make;
            make.organisation = org;
            make.roomId = roomId(r);
            make.collection = QStringLiteral("c0");
            make.fromTs = at(kStartMs + r * kStepMs);
            make.fromEventId = roomId(r) + QStringLiteral("-0");
            // The segment runs from message 0 to message 20, both named by time and id, so 21
            // messages are done and 19 are left. Its times follow the same formula as the rows
            // above; if one changes, the other must too, or the ends no longer fall on real
            // messages.
            make.toTs = at(kStartMs + (r + (kPerRoom / 2) * kRooms) * kStepMs);
            make.toEventId = roomId(r) + QStringLiteral("-%1").arg(kPerRoom / 2);
            // Minute 400,000, far behind the last message and behind the one received time all
            // rows carry, so no covered message counts as having arrived after its segment was
            // processed.
            make.processedAt = at(kStartMs + 10LL * kRooms * kPerRoom * kStepMs);
            segments.emplace_back(std::move(make));
        }
        bench::waitOnLoop(coverage->insertMultiple(std::move(segments)));
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(c, [this] { return org; });
        // The lambda looks the member access up when it is called. It holds this, which stays
        // valid because the mutex member makes a Store impossible to copy or move.
        events = std::make_unique<chat::ChatEventDataAccess>(c, [this]() -> chat::ChatRoomMemberDataAccess& {
            return *members;
        });
        // Runs after all rows are in, so that SQLite chooses its indexes from statistics of the
        // full tables and not of empty ones.
        bench::waitOnLoop(c.execute("ANALYZE"));

        for (int r = 0; r < kRooms; ++r) {
            // Since 7 and 1000 share no factor, this visits every room exactly once in a mixed
            // order: 0, 7, 14, and from r = 143 on 1, 8 and so forth. Groups and direct chats are
            // thus interleaved for the planner.
            ordered.push_back(roomId((r * 7) % kRooms));
            (r < kGroups ? group : direct).push_back(roomId(r));
        }
        ExtractionWatch::Make all;
        all.collection = QStringLiteral("c0");
        all.rule = ExtractionWatchRule::all;
        all.catchUp = kCatchUp;
        for (const auto& id : group)
            all.seenRooms << id;
        for (const auto& id : direct)
            all.seenRooms << id;
        ExtractionWatch::Make groups;
        groups.collection = QStringLiteral("c1");
        groups.rule = ExtractionWatchRule::groups;
        for (const auto& id : group) {
            // No group's first message is earlier than this time, so the recorded start leaves a
            // group's whole history to read.
            groups.roomStarts[id] = at(kStartMs);
            groups.seenRooms << id;
        }
        ExtractionWatch::Make picked;
        picked.collection = QStringLiteral("c2");
        picked.rule = ExtractionWatchRule::selected;
        picked.catchUp = 5;
        for (int i = 0; i < kPicked; ++i)
            picked.roomIds << roomId(i * 6);
        ExtractionAgent::Make make;
        make.enabled = true;
        make.collections = {ExtractionWatch(std::move(all)), ExtractionWatch(std::move(groups)),
                            ExtractionWatch(std::move(picked))};
        agent = std::make_unique<ExtractionAgent>(org, QStringLiteral("me"), std::move(make),
                                                  [] { return at(kStartMs); });
        // Set last, so none of the statements that fill the store are recorded.
        c.setStatementObserver([this](const database::Statement& statement) {
            std::lock_guard lock(seenLock);
            seen.push_back(statement);
        });
    }

    // The observer writes to seen and seenLock, which are destroyed before the connection that
    // calls it. Without this reset, a statement sent during teardown would reach dead members.
    ~Store() { local.service->database().connection().setStatementObserver(nullptr); }

    ExtractionScopeStores stores()
    {
        return {[this] { return Future<ExtractionCoverageDataAccess*>::ready(coverage.get()); },
                [this] { return Future<chat::ChatEventDataAccess*>::ready(events.get()); }};
    }

    std::vector<database::Statement> take()
    {
        std::lock_guard lock(seenLock);
        std::vector<database::Statement> out = std::move(seen);
        // Leaves the moved-from vector in a definite empty state for the next recording.
        seen.clear();
        return out;
    }

    //! One cycle's plan, as the cycle and its launch make it.
    ExtractionPlan plan()
    {
        // The first step, because the catch-up, the lease query and the resolution all take their
        // rooms from these targets. Each later step is waited for before the next begins, so the
        // time of a plan is the sum of its steps.
        const ExtractionAgentTargets targets = ExtractionAgentPlanner::targets(ordered, *agent, collections, direct, group);
        const StartsByRoom caughtUp = bench::waitOnLoop(ExtractionScopeResolver::catchUpStarts(
            stores(), targets.catchUp, org,
            ExtractionStartStore::notKept([this] { return std::optional<ExtractionAgent>(*agent); })));
        StartsByRoom starts = targets.startsByRoom;
        // Lays the computed starts over the recorded ones, one collection at a time. A room
        // without an entry gets one, a start for the same room and collection is replaced, and
        // starts of other collections in that room stay.
        for (const auto& [room, byCollection] : caughtUp) {
            for (const auto& [collection, time] : byCollection)
                starts[room][collection] = time;
        }
        ExtractionScopeResolver::Request request;
        request.leasedByOthers = bench::waitOnLoop(local.repository().leasedRooms(
            QSet<QString>(targets.rooms.begin(), targets.rooms.end()), std::nullopt, org));
        request.collections = targets.collections;
        request.collectionsByRoom = targets.collectionsByRoom;
        request.organisation = org;
        request.roomIds = targets.rooms;
        // Minute 4,000,000, while the last message is at minute 39,999, so the boundary cuts off
        // nothing.
        request.scope.boundary = at(kStartMs + 100LL * kRooms * kPerRoom * kStepMs);
        request.starts = std::move(starts);
        request.directRooms = QSet<QString>(direct.begin(), direct.end());
        return bench::waitOnLoop(ExtractionScopeResolver::resolve(stores(), std::move(request)));
    }

    //! The lease query alone, as one bare select through the backend client.
    nlohmann::json leaseRows()
    {
        return bench::waitOnLoop(backend.client->publicSchema()
                                     .from("extraction_room_leases")
                                     .select("room_id")
                                     .eq("organisation", org.toStdString())
                                     .gt("lease_until", utils::isoTimeText(std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now())))
                                     .execute());
    }
};

void BM_PlanCycle1000Rooms(benchmark::State& state)
{
    // Filled before the timed loop, so seeding is not measured. The library may call this function
    // several times while it settles the number of iterations, and each call builds a new store.
    Store s;
    s.take();
    std::size_t windows = 0;
    std::size_t leased = 0;
    for (auto _ : state) {
        const ExtractionPlan plan = s.plan();
        windows = plan.windows.size();
        leased = static_cast<std::size_t>(std::count_if(plan.skips.begin(), plan.skips.end(), [](const ExtractionSkip& skip) {
            return skip.reason == ExtractionSkipReason::leased;
        }));
        benchmark::DoNotOptimize(plan);
    }
    // The observer has recorded every iteration since the take() above, so the total is divided by
    // the iterations. It listens on the SQLite connection; the lease request to the backend is not
    // among these.
    state.counters["statements"] = double(s.take().size()) / double(state.iterations());
    state.counters["windows"] = double(windows);
    state.counters["leased"] = double(leased);
}

void BM_PlanCycle1000Rooms_RawSqlite(benchmark::State& state)
{
    Store s;
    s.take();
    // One untimed plan, run just to record what it sends; the vector then moves into the replay.
    s.plan();
    std::vector<database::Statement> sent = s.take();
    state.counters["statements"] = double(sent.size());
    std::fprintf(stderr, "one plan: %zu store statements and 1 lease query\n", sent.size());
    sqlite3* db = nullptr;
    const QString file = s.local.service->database().connection().filePath();
    bench::check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    {
        // The inner block ends the replay before the handle is closed, as sqlite3_close refuses a
        // handle that still has prepared statements.
        bench::RawReplay replay(db, std::move(sent));
        for (auto _ : state) {
            auto rows = replay.run();
            benchmark::DoNotOptimize(rows);
            benchmark::DoNotOptimize(s.leaseRows());
        }
    }
    sqlite3_close(db);
}

// Wall time, because a plan spends part of its time waiting for answers, which the CPU time of the
// calling thread would leave out.
BENCHMARK(BM_PlanCycle1000Rooms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanCycle1000Rooms_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace plan_bench

// The benchmarks have registered themselves before main starts, so only the arguments and the exit
// code pass through here.
int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(argc, argv);
}
