// Planning one background cycle at scale: 1,000 visible rooms (600 groups, 400 direct
// chats) of 40 messages each, 3 watches (all chats with a catch-up of 20 messages for each
// room, the groups from recorded starts, 150 picked chats without starts), and done
// coverage over half the rooms for the first collection. One plan is the planner's
// targets, the catch-up starts (kept nowhere, so every run computes them again) and the
// launch resolution of every room in plan-only form.
//
// The baseline runs the bare chat-store and coverage queries that plan issues, through
// the same data access: the room spans, the earliest coverage per collection, the N-th
// newest message times, and each room's done segments and range size. The backend's lease
// query is left out of both (it goes to the backend, not the local store).
#include "bench/support/BenchSupport.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/Statement.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace plan_bench {

using namespace pellum;
using namespace pellum::extraction;

constexpr int kRooms = 1000;
constexpr int kGroups = 600;
constexpr int kPerRoom = 40;
constexpr int kPicked = 150;
constexpr int kCatchUp = 20;
constexpr std::int64_t kStartMs = 1714550400000;
constexpr std::int64_t kStepMs = 60000;

QString roomId(int i)
{
    return (i < kGroups ? QStringLiteral("!g%1") : QStringLiteral("!d%1")).arg(i);
}

utils::Instant at(std::int64_t ms)
{
    return utils::Instant(std::chrono::milliseconds(ms));
}

struct Store
{
    QTemporaryDir dir;
    bench::ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    std::unique_ptr<ExtractionCoverageDataAccess> coverage;
    std::vector<collection::Collection> collections;
    std::vector<QString> ordered;
    std::vector<QString> group;
    std::vector<QString> direct;
    std::unique_ptr<ExtractionAgent> agent;
    int statements = 0;

    Store()
    {
        database::WriteQueue::setCore(&core);
        const QString path = dir.path();
        service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        bench::waitOnLoop(service->initialize());
        auto& c = service->database().connection();
        bench::waitOnLoop(c.execute(
            "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org-1', 'W', 'KE', 'u1')"));
        for (int k = 0; k < 3; ++k) {
            const QString uid = QStringLiteral("c%1").arg(k);
            bench::waitOnLoop(c.execute("INSERT INTO collections (uid, organisation, prefix, name, description) "
                                        "VALUES (?, 'org-1', 'B', ?, '')",
                                        {database::Value(uid), database::Value(uid)}));
            collection::Collection::Make make;
            make.name = uid;
            make.uid = uid;
            make.organisation = QStringLiteral("org-1");
            collections.push_back(collection::Collection::make(std::move(make)));
        }
        std::vector<std::vector<database::Value>> rows;
        for (int r = 0; r < kRooms; ++r) {
            for (int m = 0; m < kPerRoom; ++m)
                rows.push_back({database::Value(roomId(r) + QStringLiteral("-%1").arg(m)), database::Value(roomId(r)),
                                database::Value(kStartMs + (r + m * kRooms) * kStepMs)});
        }
        bench::waitOnLoop(c.executeMany("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, "
                                        "server_ts, send_status, received_ts) VALUES (?, ?, '@ann:x.org', "
                                        "'an order of ten crates', 'text', ?, 'sent', 1714550400)",
                                        std::move(rows)));
        coverage = std::make_unique<ExtractionCoverageDataAccess>(service->appConnection());
        std::vector<ExtractionCoverage> segments;
        for (int r = 0; r < kRooms; r += 2) {
            ExtractionCoverage::Make make;
            make.organisation = QStringLiteral("org-1");
            make.roomId = roomId(r);
            make.collection = QStringLiteral("c0");
            make.fromTs = at(kStartMs + r * kStepMs);
            make.fromEventId = roomId(r) + QStringLiteral("-0");
            make.toTs = at(kStartMs + (r + (kPerRoom / 2) * kRooms) * kStepMs);
            make.toEventId = roomId(r) + QStringLiteral("-%1").arg(kPerRoom / 2);
            make.processedAt = at(kStartMs + 10LL * kRooms * kPerRoom * kStepMs);
            segments.emplace_back(std::move(make));
        }
        bench::waitOnLoop(coverage->insertMultiple(std::move(segments)));
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(c, [] { return QStringLiteral("org-1"); });
        events = std::make_unique<chat::ChatEventDataAccess>(c, [this]() -> chat::ChatRoomMemberDataAccess& {
            return *members;
        });
        bench::waitOnLoop(c.execute("ANALYZE"));
        c.setStatementObserver([this](const database::Statement&) { ++statements; });

        for (int r = 0; r < kRooms; ++r) {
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
        agent = std::make_unique<ExtractionAgent>(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make),
                                                  [] { return at(kStartMs); });
    }

    ExtractionScopeStores stores()
    {
        return {[this] { return Future<ExtractionCoverageDataAccess*>::ready(coverage.get()); },
                [this] { return Future<chat::ChatEventDataAccess*>::ready(events.get()); }};
    }
};

Store& store()
{
    static Store s;
    return s;
}

void BM_PlanCycle1000Rooms(benchmark::State& state)
{
    Store& s = store();
    std::size_t windows = 0;
    s.statements = 0;
    for (auto _ : state) {
        const ExtractionAgentTargets targets =
            ExtractionAgentPlanner::targets(s.ordered, *s.agent, s.collections, s.direct, s.group);
        const StartsByRoom caughtUp = bench::waitOnLoop(ExtractionScopeResolver::catchUpStarts(
            s.stores(), targets.catchUp, QStringLiteral("org-1"),
            ExtractionStartStore::notKept([&s] { return std::optional<ExtractionAgent>(*s.agent); })));
        StartsByRoom starts = targets.startsByRoom;
        for (const auto& [room, byCollection] : caughtUp) {
            for (const auto& [collection, time] : byCollection)
                starts[room][collection] = time;
        }
        ExtractionScopeResolver::Request request;
        request.collections = targets.collections;
        request.collectionsByRoom = targets.collectionsByRoom;
        request.organisation = QStringLiteral("org-1");
        request.roomIds = targets.rooms;
        request.scope.boundary = at(kStartMs + 100LL * kRooms * kPerRoom * kStepMs);
        request.starts = std::move(starts);
        request.directRooms = QSet<QString>(s.direct.begin(), s.direct.end());
        const ExtractionPlan plan = bench::waitOnLoop(ExtractionScopeResolver::resolve(s.stores(), std::move(request)));
        windows = plan.windows.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["statements"] = double(s.statements) / double(state.iterations());
    state.counters["windows"] = double(windows);
}

void BM_PlanCycle1000Rooms_RawSqlite(benchmark::State& state)
{
    Store& s = store();
    const QSet<QString> all(s.ordered.begin(), s.ordered.end());
    std::vector<QString> rooms(s.ordered.begin(), s.ordered.end());
    s.statements = 0;
    for (auto _ : state) {
        auto spans = bench::waitOnLoop(s.events->getRoomSpans(all, std::nullopt, std::nullopt));
        for (const auto& c : s.collections)
            benchmark::DoNotOptimize(bench::waitOnLoop(s.coverage->earliestFromByRoom(c.uid(), QStringLiteral("org-1"), rooms)));
        benchmark::DoNotOptimize(bench::waitOnLoop(s.events->getNthNewestTimestamps(all, kCatchUp)));
        for (const auto& room : rooms) {
            const auto& span = spans[room];
            benchmark::DoNotOptimize(bench::waitOnLoop(s.coverage->doneSegments(QStringLiteral("c0"), QStringLiteral("org-1"), room)));
            benchmark::DoNotOptimize(bench::waitOnLoop(s.events->getRangeSize(room, span.first, span.last)));
        }
    }
    state.counters["statements"] = double(s.statements) / double(state.iterations());
}

BENCHMARK(BM_PlanCycle1000Rooms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanCycle1000Rooms_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace plan_bench

int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(argc, argv);
}
