// Fills that go back to existing records, at scale.
//
// A read from records: a source collection of 10,000 stored records, each made from one
// message of one of 200 rooms (50 records a room), read into a collection split out of
// it. One launch counts and loads the records through the record store, groups their chat
// links by room, takes the messages around them and packs the windows into chunks; the
// session start is a port that only takes the chunks. The messages around each record
// come from memory (the four before and after it), so the figure is the launch's own work
// over the record store. Its baseline is the bare load of the same records through the
// same data access.
//
// The from-when estimate: counting what "the last 7 days" of 1,000 visible rooms would
// read, beside the bare per-room count of the chat store over the same rooms and span.
#include "bench/support/BenchSupport.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/database/service/DatabaseService.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"
#include "services/extraction/fill/ExtractionRefillPlan.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

using namespace pellum;
using namespace pellum::extraction;

namespace refill_launch_bench {

// At 10,000 records over 200 rooms each room gets 50, which stays below its 60 messages, so no two
// records are made from the same message. Above 12,000 records the modulo in the record loop would
// wrap and messages would be used twice.
constexpr int kRecords = 10000;
// Has to stay at or below kScopeRooms: the in-memory messages are filled inside the loop over the
// scope rooms, and around() throws for a room that has none.
constexpr int kRecordRooms = 200;
constexpr int kScopeRooms = 1000;
constexpr int kMessagesPerRoom = 60;
constexpr int kAround = 4;
constexpr std::int64_t kStart = 1700000000000LL;

using bench::ImmediateCore;
using bench::waitOnLoop;

QString roomId(int i)
{
    return QStringLiteral("!room%1:pellum.test").arg(i);
}

// The row insert, the in-memory events and the records' chat links all take their ids from here
// and match by text alone. The "e" keeps pairs apart: room 1, message 23 gives $r1e23, while room
// 12, message 3 gives $r12e3.
QString eventId(int room, int n)
{
    return QStringLiteral("$r%1e%2").arg(room).arg(n);
}

collection::Collection collectionOf(const QString& uid, const QString& name)
{
    collection::Collection::Make make;
    make.uid = uid;
    make.name = name;
    make.prefix = QStringLiteral("C");
    make.organisation = QStringLiteral("org-1");
    return collection::Collection::make(std::move(make));
}

// Member order matters. The data accesses are built on the service's connections and on one
// another, and members are destroyed in reverse, so the temporary directory is removed only after
// the database service is gone. Callbacks capture this, so a Store has to stay where it was
// constructed.
struct Store
{
    QTemporaryDir dir;
    ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    //! What the stores are written and read with; the values are texts.
    std::shared_ptr<const collection::CollectionEnvironment> environment =
        std::make_shared<const collection::CollectionEnvironment>();
    std::unique_ptr<collection::CollectionRecordFieldValueDataAccess> values;
    std::unique_ptr<collection::CollectionRecordDataAccess> records;
    collection::Collection source = collectionOf(QStringLiteral("leads"), QStringLiteral("Leads"));
    collection::Collection target = collectionOf(QStringLiteral("orders"), QStringLiteral("Orders"));
    // Holds the first 200 rooms only, each list oldest first; around() treats positions in the
    // list as neighbours in time.
    std::map<QString, std::vector<chat::ChatEvent>> messages;
    std::vector<QString> rooms;
    // A fixed clock, 20 days after kStart and about 8 hours after the newest message (59 * 8 h =
    // 19 days 16 h). With the real time, the "last 7 days" would move away from the stored
    // messages.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(kStart + 20LL * 24 * 3600 * 1000, Qt::UTC);

    Store()
    {
        const QString path = dir.path();
        service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        // The directory is new and empty, so this has to finish before the inserts below have
        // tables to write to.
        waitOnLoop(service->initialize());
        auto& connection = service->database().connection();
        waitOnLoop(connection.execute(
            "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org-1', 'W', 'KE', 'u1')"));
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(connection, [] { return QStringLiteral("org-1"); });
        events = std::make_unique<chat::ChatEventDataAccess>(
            connection, [this]() -> chat::ChatRoomMemberDataAccess& { return *members; });
        // The field lookup answers with a null pointer for every uid; the records made below carry
        // no field values.
        values = std::make_unique<collection::CollectionRecordFieldValueDataAccess>(
            service->appConnection(), [](const QString&) { return collection::SchemaFieldPtr(); }, *environment);
        records = std::make_unique<collection::CollectionRecordDataAccess>(service->appConnection(), *values);
        for (const collection::Collection& c : {source, target})
            waitOnLoop(connection.execute(
                "INSERT INTO collections (uid, organisation, prefix, name, description) VALUES (?, 'org-1', 'C', ?, '')",
                {database::Value(c.uid()), database::Value(c.name())}));

        // 1,000 rooms of 60 messages, one every 8 hours over 20 days.
        std::vector<std::vector<database::Value>> rows;
        for (int r = 0; r < kScopeRooms; ++r) {
            rooms.push_back(roomId(r));
            for (int n = 0; n < kMessagesPerRoom; ++n) {
                // The room number is added as milliseconds, so no two messages share a timestamp,
                // even across rooms. Room 3, message 2 gets kStart + 57,600,000 + 3 =
                // 1700057600003.
                const std::int64_t ts = kStart + std::int64_t(n) * 8 * 3600 * 1000 + r;
                rows.push_back({database::Value(eventId(r, n)), database::Value(roomId(r)),
                                database::Value(QStringLiteral("Order %1 for Friday").arg(n)), database::Value(ts)});
                // Rooms that records link to are also kept in memory, with the same ids, texts and
                // times as their rows: 12,000 of the 60,000 messages. The other 800 rooms exist
                // only in the database, for the estimate.
                if (r < kRecordRooms) {
                    chat::ChatEvent::Fields f;
                    f.id = eventId(r, n);
                    f.roomId = roomId(r);
                    f.senderId = QStringLiteral("@p:pellum.test");
                    f.content = QStringLiteral("Order %1 for Friday").arg(n);
                    f.contentType = chat::ChatContentType::text;
                    f.serverTs = QDateTime::fromMSecsSinceEpoch(ts, Qt::UTC);
                    f.sendStatus = chat::ChatSendStatus::sent;
                    messages[roomId(r)].push_back(chat::ChatEvent(std::move(f)));
                }
            }
        }
        waitOnLoop(connection.executeMany(
            "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
            "received_ts) VALUES (?, ?, '@p:pellum.test', ?, 'text', ?, 'sent', 1700000000)",
            std::move(rows)));

        // 10,000 source records, 50 a room, each made from one of its messages.
        std::vector<collection::Record> made;
        // Records go round the rooms first and move on one message per full round. Record 4321
        // lands in room 4321 % 200 = 121 on message 4321 / 200 = 21. Each room's messages 0 to 49
        // are used once, and 50 to 59 never.
        for (int i = 0; i < kRecords; ++i) {
            const int room = i % kRecordRooms;
            const int n = (i / kRecordRooms) % kMessagesPerRoom;
            collection::Record::Make make;
            make.uid = QStringLiteral("rec-%1").arg(i);
            make.collection = source.uid();
            make.organisationId = QStringLiteral("org-1");
            make.seqNo = i + 1;
            make.createdByUid = QStringLiteral("u1");
            make.createdAt = utils::Instant(std::chrono::milliseconds(kStart + std::int64_t(i) * 1000));
            // The link reuses the record's creation time, so createdAt has to be set before this
            // line.
            make.chats.push_back(
                collection::RecordChat{roomId(room), eventId(room, n), QStringLiteral("u1"), *make.createdAt, std::nullopt});
            made.push_back(collection::Record::make(std::move(make)));
        }
        waitOnLoop(records->insertMultiple(std::move(made)));
        // Gathers SQLite's planner statistics, which only describe the loaded tables if this runs
        // after the inserts.
        waitOnLoop(connection.execute("ANALYZE"));
    }

    // The filter shared by the planner's ports and the baseline, so both count and load the same
    // records. It sets no sort or limit; callers that load add them.
    collection::EntityQuery sourceQuery() const
    {
        collection::EntityQuery query;
        query.organisation = QStringLiteral("org-1");
        query.entityTypeUids = QStringList{source.uid()};
        return query;
    }

    //! The stretches of \a room's messages around \a ids, overlapping ones merged.
    std::vector<std::vector<chat::ChatEvent>> around(const QString& room, const QSet<QString>& ids) const
    {
        // Throws std::out_of_range for a room outside the first 200. Ids that match no message are
        // simply passed over.
        const std::vector<chat::ChatEvent>& all = messages.at(room);
        std::vector<std::vector<chat::ChatEvent>> out;
        // Index of the last message already copied; -1 means none yet.
        int end = -1;
        for (int i = 0; i < int(all.size()); ++i) {
            if (!ids.contains(all[std::size_t(i)].id()))
                continue;
            const int from = std::max(0, i - kAround);
            const int to = std::min(int(all.size()) - 1, i + kAround);
            // Only stretches that share a message are merged. With hits at 10 and 18 the ranges
            // 6-14 and 14-22 become one; with hits at 10 and 19 the ranges 6-14 and 15-23 stay
            // two, although they touch.
            if (out.empty() || from > end)
                out.emplace_back();
            // Starts after the last copied message, so an overlap is not copied twice. With all 50
            // record messages of a room asked for, the result is one stretch of messages 0 to 53.
            for (int k = std::max(from, end + 1); k <= to; ++k)
                out.back().push_back(all[std::size_t(k)]);
            end = std::max(end, to);
        }
        return out;
    }

    // The returned planner keeps references to this store and to the caller's counter, so both
    // have to outlive it.
    ExtractionRefillPlanner planner(std::size_t& chunks)
    {
        ExtractionRefillPlanner::Ports p;
        p.organisation = [] { return std::optional<QString>(QStringLiteral("org-1")); };
        // No preference and "not direct" both give all 1,000 rooms; asking for direct rooms gives
        // none.
        p.visibleRooms = [this](std::optional<bool> direct) {
            return Future<std::vector<QString>>::ready(direct && *direct ? std::vector<QString>{} : rooms);
        };
        p.fetchAround = [this](QString room, QSet<QString> ids) {
            return Future<std::vector<std::vector<chat::ChatEvent>>>::ready(around(room, ids));
        };
        p.needingRefill = [](QSet<QString>, QString, QHash<QString, QStringList>) {
            return Future<std::vector<collection::Record>>::ready({});
        };
        // This port and the next ignore the uid they are handed and query the source collection
        // whatever is asked.
        p.countRecords = [this](QString) { return records->countEntities(sourceQuery()); };
        p.readRecords = [this](QString, int count) {
            collection::EntityQuery query = sourceQuery();
            query.sort = collection::EntitySort::numberDesc;
            query.limit = count;
            return records->getEntities(std::move(query));
        };
        // Overwrites the counter at each launch, so it holds the figure of the latest one, not a
        // sum.
        p.launchSession = [&chunks](ExtractionRefillSessionRequest request) {
            chunks = request.chunks.size();
            return Future<ExtractionCycleLaunch>::ready(ExtractionCycleLaunch{});
        };
        return ExtractionRefillPlanner(std::move(p));
    }

    // Message counts and nth-newest times come from the real chat store; the last-read times are
    // an empty map and the clock is the fixed one. The direct flag is ignored here, unlike in
    // planner().
    dorvik::varnel::VarnelScopeReads scopeReads()
    {
        dorvik::varnel::VarnelScopeReads r;
        r.visibleRooms = [this](std::optional<bool>) { return Future<std::vector<QString>>::ready(rooms); };
        r.lastRead = [](QStringList, QSet<QString>) { return Future<std::map<QString, QDateTime>>::ready({}); };
        r.messageCounts = [this](QSet<QString> ids, std::optional<QDateTime> from) { return counts(std::move(ids), from); };
        r.nthNewest = [this](QSet<QString> ids, int n) { return events->getNthNewestTimestamps(std::move(ids), n); };
        r.now = [this] { return now; };
        return r;
    }

    // A coroutine, so its parameters are taken by value: they live in its frame while it is
    // suspended, where references could dangle. A room that the spans leave out is also left out
    // of the result, not entered as zero.
    Future<QHash<QString, std::int64_t>> counts(QSet<QString> ids, std::optional<QDateTime> from)
    {
        Future<QHash<QString, chat::RoomSpan>> reading = events->getRoomSpans(std::move(ids), from, std::nullopt);
        const QHash<QString, chat::RoomSpan> spans = co_await reading;
        QHash<QString, std::int64_t> out;
        for (auto it = spans.cbegin(); it != spans.cend(); ++it)
            out.insert(it.key(), it.value().count);
        co_return out;
    }
};

// Built on the first call and shared by the four benchmarks. Each of them calls this before its
// timing loop, so filling the database is not part of any figure.
Store& store()
{
    static Store s;
    return s;
}

void BM_LaunchFromRecords10000(benchmark::State& state)
{
    Store& s = store();
    // Declared before the planner, which writes to it through a reference.
    std::size_t chunks = 0;
    const ExtractionRefillPlanner planner = s.planner(chunks);
    ExtractionFillRequest request{.agent = ExtractionAgent(QStringLiteral("org-1"), QStringLiteral("u1"), {},
                                                           [now = s.now] { return utils::Instant(std::chrono::milliseconds(now.toMSecsSinceEpoch())); })};
    // The plural field holds the collection to fill, the singular one the collection whose records
    // are read.
    request.collections = {s.target};
    request.collection = s.source;
    request.kind = ExtractionFillKind::fill;
    for (auto _ : state) {
        ExtractionFillLaunch launch = waitOnLoop(planner.launchFromRecords(request));
        benchmark::DoNotOptimize(launch);
    }
    state.counters["chunks"] = double(chunks);
}

void BM_LaunchFromRecords10000_RawSqlite(benchmark::State& state)
{
    Store& s = store();
    for (auto _ : state) {
        // Follows the countRecords and readRecords ports step by step: the same filter, then the
        // same sort with the count as limit. What the launch takes beyond this is spent outside
        // these two reads.
        const int count = waitOnLoop(s.records->countEntities(s.sourceQuery()));
        collection::EntityQuery query = s.sourceQuery();
        query.sort = collection::EntitySort::numberDesc;
        query.limit = count;
        std::vector<collection::Record> loaded = waitOnLoop(s.records->getEntities(std::move(query)));
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_ScopeEstimate1000Rooms(benchmark::State& state)
{
    Store& s = store();
    const dorvik::varnel::VarnelChatScopeSelection week{dorvik::varnel::VarnelChatSelect::all, {},
                                                        dorvik::varnel::VarnelSpan::last7Days, std::nullopt};
    // Kept outside the loop so that the counters below can report the last estimate.
    dorvik::varnel::VarnelScopeSize size;
    for (auto _ : state) {
        size = waitOnLoop(dorvik::varnel::varnelScopeSize(s.scopeReads(), week, {QStringLiteral("orders")}));
        benchmark::DoNotOptimize(size);
    }
    state.counters["chats"] = double(size.chats);
    state.counters["messages"] = double(size.messages);
}

void BM_ScopeEstimate1000Rooms_RawSqlite(benchmark::State& state)
{
    Store& s = store();
    // The room set and the start of the span are worked out once, before timing, so the loop holds
    // only the store's count. The span and clock are those of the estimate.
    const QSet<QString> all(s.rooms.begin(), s.rooms.end());
    const std::optional<QDateTime> from =
        dorvik::varnel::varnelSpanStart(dorvik::varnel::VarnelSpan::last7Days, s.now);
    for (auto _ : state) {
        QHash<QString, chat::RoomSpan> spans = waitOnLoop(s.events->getRoomSpans(all, from, std::nullopt));
        benchmark::DoNotOptimize(spans);
    }
}

// All four report wall time in milliseconds, so time spent waiting on the event loop counts and
// the figures of a pair compare directly.
BENCHMARK(BM_LaunchFromRecords10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaunchFromRecords10000_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScopeEstimate1000Rooms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScopeEstimate1000Rooms_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace refill_launch_bench

int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(argc, argv);
}
