// The known-records block of one chunk of 12 windows (12 rooms, 20 messages each), each
// read for 3 collections, over a workspace of 10,000 stored records made from messages of
// 40 rooms. Beside it, the very statements the block sent, replayed on a bare SQLite
// handle on the same file.
//
// The block reads, per room and collection, a reviewed slot (pinned and recent), a drafts
// slot (pinned and recent), the per-person scan and the source messages; per room the
// reply chains and the other collections' lines. The lookups per room and collection are
// printed as a counter beside the time (the reads of each record's values, which the
// record access makes one by one, are counted apart), and the ratio of the pair after the
// runs.
#include "bench/services/chat/RawReplay.h"
#include "bench/support/BenchSupport.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/database/Statement.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::extraction;

namespace known_records_bench {

constexpr int kRecords = 10000;
constexpr int kRooms = 40;
constexpr int kChunkRooms = 12;
constexpr int kCollections = 3;
constexpr int kMessagesPerWindow = 20;
constexpr std::int64_t kStart = 1700000000000LL;

using bench::ImmediateCore;
using bench::waitOnLoop;

QString roomId(int i)
{
    return QStringLiteral("!room%1:pellum.test").arg(i);
}

QString eventId(int room, int n)
{
    return QStringLiteral("$r%1e%2").arg(room).arg(n);
}

collection::Collection collectionOf(int i)
{
    collection::Collection::Make make;
    make.uid = QStringLiteral("c%1").arg(i);
    make.name = QStringLiteral("Collection %1").arg(i);
    make.prefix = QStringLiteral("C");
    make.organisation = QStringLiteral("org-1");
    return collection::Collection::make(std::move(make));
}

struct Fixture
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
    std::vector<collection::Collection> collections;
    ExtractionChunk chunk{{}};
    std::vector<database::Statement> seen;

    Fixture()
    {
        const QString path = dir.path();
        service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        waitOnLoop(service->initialize());
        auto& connection = service->database().connection();
        waitOnLoop(connection.execute(
            "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org-1', 'W', 'KE', 'u1')"));
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(connection, [] { return QStringLiteral("org-1"); });
        events = std::make_unique<chat::ChatEventDataAccess>(
            connection, [this]() -> chat::ChatRoomMemberDataAccess& { return *members; });
        values = std::make_unique<collection::CollectionRecordFieldValueDataAccess>(
            service->appConnection(), [](const QString&) { return collection::SchemaFieldPtr(); }, *environment);
        records = std::make_unique<collection::CollectionRecordDataAccess>(service->appConnection(), *values);
        for (int c = 0; c < kCollections; ++c) {
            collections.push_back(collectionOf(c));
            waitOnLoop(connection.execute(
                "INSERT INTO collections (uid, organisation, prefix, name, description) VALUES (?, 'org-1', 'C', ?, '')",
                {database::Value(collections.back().uid()), database::Value(collections.back().name())}));
        }

        // Every room holds 250 messages; the chunk reads the last 20 of the first 12
        // rooms, and every fifth of those replies to an older message.
        std::vector<std::vector<database::Value>> rows;
        for (int r = 0; r < kRooms; ++r)
            for (int n = 0; n < 250; ++n) {
                const bool reply = n >= 230 && n % 5 == 0;
                rows.push_back({database::Value(eventId(r, n)), database::Value(roomId(r)),
                                database::Value(QStringLiteral("@p%1:pellum.test").arg(n % 7)),
                                database::Value(QStringLiteral("Order number %1 for Friday").arg(n)),
                                database::Value(kStart + std::int64_t(n) * 60000),
                                reply ? database::Value(eventId(r, n - 200)) : database::Value()});
            }
        waitOnLoop(connection.executeMany(
            "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
            "received_ts, reply_to_id) VALUES (?, ?, ?, ?, 'text', ?, 'sent', 1700000000, ?)",
            std::move(rows)));

        // 10,000 records, each made from one message of a room, a tenth of them drafts of u1.
        std::vector<collection::Record> made;
        for (int i = 0; i < kRecords; ++i) {
            const int room = i % kRooms;
            const int n = (i / kRooms) % 250;
            collection::Record::Make make;
            make.uid = QStringLiteral("rec-%1").arg(i);
            make.collection = collections[std::size_t(i % kCollections)].uid();
            make.organisationId = QStringLiteral("org-1");
            make.reviewed = i % 10 != 0;
            make.createdByUid = QStringLiteral("u1");
            make.createdAt = utils::Instant(std::chrono::milliseconds(kStart + std::int64_t(i) * 1000));
            make.chats.push_back(
                collection::RecordChat{roomId(room), eventId(room, n), QStringLiteral("u1"), *make.createdAt, std::nullopt});
            made.push_back(collection::Record::make(std::move(make)));
        }
        waitOnLoop(records->insertMultiple(std::move(made)));
        waitOnLoop(connection.execute("ANALYZE"));

        std::vector<ExtractionWindow> windows;
        for (int r = 0; r < kChunkRooms; ++r) {
            std::vector<chat::ChatEvent> read = waitOnLoop(events->getRange(
                roomId(r), QDateTime::fromMSecsSinceEpoch(kStart + std::int64_t(250 - kMessagesPerWindow) * 60000, Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(kStart + 250LL * 60000, Qt::UTC)));
            windows.emplace_back(roomId(r), collections, std::move(read), true);
        }
        chunk = ExtractionChunk(std::move(windows));
        connection.setStatementObserver([this](const database::Statement& s) { seen.push_back(s); });
    }

    ExtractionKnownRecords::Block build()
    {
        ExtractionKnownRecords::Stores stores{records.get(), events.get(), nullptr, nullptr, environment};
        return waitOnLoop(ExtractionKnownRecords::build(chunk, QStringLiteral("u1"), QStringLiteral("org-1"),
                                                        QStringLiteral("@me:pellum.test"), stores, collections));
    }

    std::vector<database::Statement> take()
    {
        std::vector<database::Statement> out = std::move(seen);
        seen.clear();
        return out;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

//! Sets the counters of \a sent (one block's statements): the record lookups per room and
//! collection, and the reads of values, messages and members beside them.
void count(benchmark::State& state, const std::vector<database::Statement>& sent)
{
    std::map<std::string, int> byTable;
    for (const database::Statement& statement : sent) {
        const std::size_t from = statement.sql.find(" FROM ");
        std::string table = from == std::string::npos ? statement.sql : statement.sql.substr(from + 6);
        table = table.substr(0, table.find(' '));
        table.erase(std::remove(table.begin(), table.end(), '"'), table.end());
        ++byTable[table];
    }
    const double pairs = double(kChunkRooms * kCollections);
    state.counters["statements"] = double(sent.size());
    state.counters["record_lookups_per_room_and_collection"] = double(byTable["collection_records"]) / pairs;
    state.counters["value_reads"] = double(byTable["collection_record_field_values"]);
    state.counters["message_reads"] = double(byTable["chat_events"]);
    std::fprintf(stderr, "known records: %zu statements:", sent.size());
    for (const auto& [table, n] : byTable)
        std::fprintf(stderr, " %s %d", table.c_str(), n);
    std::fprintf(stderr, "\n");
}

void BM_KnownRecords12Windows3Collections(benchmark::State& state)
{
    Fixture& f = fixture();
    f.take();
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = f.build().records.size();
        benchmark::DoNotOptimize(listed);
    }
    const std::vector<database::Statement> sent = f.take();
    std::vector<database::Statement> one(sent.begin(),
                                         sent.begin() + static_cast<std::ptrdiff_t>(sent.size() / state.iterations()));
    count(state, one);
    state.counters["records_listed"] = double(listed);
}
BENCHMARK(BM_KnownRecords12Windows3Collections)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KnownRecords12Windows3Collections_RawSqlite(benchmark::State& state)
{
    Fixture& f = fixture();
    f.take();
    f.build();
    std::vector<database::Statement> sent = f.take();
    count(state, sent);
    sqlite3* db = nullptr;
    const QString file = f.service->database().connection().filePath();
    bench::check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    {
        bench::RawReplay replay(db, std::move(sent));
        for (auto _ : state) {
            auto rows = replay.run();
            benchmark::DoNotOptimize(rows);
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_KnownRecords12Windows3Collections_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace known_records_bench

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
