// The daily chat activity on a large store: 500 bridged rooms (one in ten direct) with
// 2,000 events each over 30 days, 1,000,000 events in all, a tenth of them the user's own
// (half sent from the phone through the bridge). Generated once into a temporary directory.
//
// The floor (BM_DayCountFloor) is one indexed COUNT(*) of the bridged rooms' events in the
// same day's window on a bare read-only handle on the same file; the summary of one day and
// the phone sends during 200 foreground periods are measured against it, and the read of
// the replies walk (the two days of direct-chat messages) against the whole summary. A
// summary's first day also counts the missing media of all time, which the later days of
// the same walk reuse.
#include "bench/services/chat/BenchChatStore.h"
#include "bench/services/chat/RawReplay.h"
#include "services/analytics/activity/ChatActivityQuery.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace pellum;
using pellum::bench::check;
using pellum::bench::wait;

namespace {

constexpr int kRooms = 500;
constexpr int kEventsPerRoom = 2000;
constexpr int kDays = 30;
constexpr std::int64_t kDayMs = 86'400'000;
const QTimeZone kZone("Europe/Berlin");
const QDate kFirstDay(2026, 11, 1);
// A day in the middle of the store, so the replies read finds a full day before it.
const QDate kDay = kFirstDay.addDays(15);
const std::string kMe = "@u0:x.org";

std::string roomId(int i) { return "!room" + std::to_string(i) + ":x.org"; }

void text(sqlite3_stmt* s, int index, const std::string& v)
{
    sqlite3_bind_text(s, index, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void generate(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    const std::int64_t start = kFirstDay.startOfDay(kZone).toMSecsSinceEpoch();
    check(sqlite3_exec(db,
                       ("INSERT INTO chat_bridges (id, network, bridge_bot, bridge_id, created_at) VALUES "
                        "('wa-1', 'whatsapp', '@wabot:x.org', 'wa-1', " + std::to_string(start) + ")").c_str(),
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO chat_rooms (room_id, type, bot_id, unread_count) VALUES (?, ?, '@wabot:x.org', ?)",
                             -1, &s, nullptr),
          db);
    for (int i = 0; i < kRooms; ++i) {
        text(s, 1, roomId(i));
        text(s, 2, i % 10 == 0 ? "direct" : "group");
        sqlite3_bind_int(s, 3, i % 3);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    check(sqlite3_prepare_v2(db, "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                                 "transaction_id, send_status) VALUES (?, ?, ?, ?, ?, ?, ?, 'sent')",
                             -1, &s, nullptr),
          db);
    const std::int64_t step = kDays * kDayMs / kEventsPerRoom;
    for (int n = 0; n < kEventsPerRoom; ++n)
        for (int room = 0; room < kRooms; ++room) {
            const bool own = (n + room) % 10 == 0;
            const bool phone = own && n % 2 == 0;
            text(s, 1, "$e" + std::to_string(room) + "_" + std::to_string(n));
            text(s, 2, roomId(room));
            text(s, 3, own ? kMe : "@u" + std::to_string(1 + room % 97) + ":x.org");
            text(s, 4, "message " + std::to_string(n));
            text(s, 5, n % 40 == 0 ? "notice" : n % 25 == 0 ? "image" : "text");
            sqlite3_bind_int64(s, 6, start + n * step + room * 1000);
            if (own)
                text(s, 7, phone ? "mautrix-go_" + std::to_string(n) : "txn" + std::to_string(n));
            else
                sqlite3_bind_null(s, 7);
            check(sqlite3_step(s), db);
            sqlite3_reset(s);
        }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

bench::BenchChatStore& store()
{
    static bench::BenchChatStore s(generate);
    return s;
}

std::shared_ptr<analytics::ChatActivityQuery> query()
{
    database::Connection& connection = store().app->connection();
    return std::make_shared<analytics::ChatActivityQuery>(
        QString::fromStdString(kMe),
        [&connection](std::string sql, std::vector<database::Value> args) {
            return connection.select(std::move(sql), std::move(args));
        },
        kZone);
}

//! One bare statement with its arguments bound, stepped to the end; the last row's first
//! column.
std::int64_t bare(const char* sql, const std::function<void(sqlite3_stmt*)>& bind)
{
    sqlite3* db = store().raw;
    static std::map<const char*, sqlite3_stmt*> prepared;
    sqlite3_stmt*& s = prepared[sql];
    if (!s)
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    bind(s);
    std::int64_t last = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        last = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return last;
}

const analytics::ActivityDay kWindow = analytics::ActivityDay::of(kDay, kZone);

std::vector<analytics::ChatActivityQuery::Period> periods()
{
    std::vector<analytics::ChatActivityQuery::Period> found;
    const std::int64_t length = (kWindow.end - kWindow.start) / 400;
    for (int i = 0; i < 200; ++i)
        found.emplace_back(kWindow.start + 2 * i * length, kWindow.start + (2 * i + 1) * length);
    return found;
}

using Measure = std::function<void()>;

const Measure kSummarize = [] { benchmark::DoNotOptimize(wait(query()->summarize(kDay))); };
// A later day of the same walk: the query object has read the all-time media count already.
const Measure kSummarizeLaterDay = [] {
    static const std::shared_ptr<analytics::ChatActivityQuery> walking = [] {
        auto made = query();
        wait(made->summarize(kDay.addDays(-1)));
        return made;
    }();
    benchmark::DoNotOptimize(wait(walking->summarize(kDay)));
};
const Measure kSentDuring = [] { benchmark::DoNotOptimize(wait(query()->whatsAppSentDuring(kDay, periods()))); };
const Measure kFloor = [] {
    benchmark::DoNotOptimize(bare("SELECT COUNT(*) FROM chat_events WHERE room_id IN (SELECT room_id FROM chat_rooms) "
                                  "AND server_ts >= ? AND server_ts < ?",
                                  [](sqlite3_stmt* s) {
                                      sqlite3_bind_int64(s, 1, kWindow.start);
                                      sqlite3_bind_int64(s, 2, kWindow.end);
                                  }));
};
// The read behind the replies walk, as the query runs it, rows stepped and dropped.
const Measure kRepliesRead = [] {
    benchmark::DoNotOptimize(bare(
        "SELECT b.network, e.room_id, (e.sender_id = ?1), COALESCE(e.transaction_id LIKE ?2 ESCAPE '\\', 0), e.server_ts "
        "FROM chat_bridges b CROSS JOIN chat_rooms r ON b.bridge_bot = r.bot_id CROSS JOIN chat_events e "
        "ON e.room_id = r.room_id WHERE r.type IN ('direct', 'group') AND r.membership_state = 'join' "
        "AND b.network IS NOT NULL AND e.server_ts >= ?3 AND e.server_ts < ?4 "
        "AND r.type = 'direct' AND (e.content_type IS NOT 'notice') ORDER BY e.room_id, e.server_ts, e.rowid",
        [](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, kMe.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 2, "mautrix-go\\_%", -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 3, kWindow.start - kDayMs);
            sqlite3_bind_int64(s, 4, kWindow.end);
        }));
};

void run(benchmark::State& state, const Measure& measure)
{
    store();
    for (auto _ : state)
        measure();
}

void BM_SummarizeOneDay(benchmark::State& state) { run(state, kSummarize); }
void BM_SummarizeLaterDayOfAWalk(benchmark::State& state) { run(state, kSummarizeLaterDay); }
void BM_PhoneSendsDuring200Periods(benchmark::State& state) { run(state, kSentDuring); }
void BM_DayCountFloor(benchmark::State& state) { run(state, kFloor); }
void BM_RepliesRead(benchmark::State& state) { run(state, kRepliesRead); }
BENCHMARK(BM_SummarizeOneDay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SummarizeLaterDayOfAWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhoneSendsDuring200Periods)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DayCountFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepliesRead)->Unit(benchmark::kMillisecond)->UseRealTime();

//! How many times slower \a slow is than \a fast, each timed over \a runs runs, one after
//! the other in this run.
void printRatio(const char* what, const Measure& slow, const Measure& fast, int runs = 10)
{
    store();
    const auto timed = [runs](const Measure& measure) {
        measure(); // warm
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            measure();
        return static_cast<double>(timer.nsecsElapsed()) / runs;
    };
    const double a = timed(slow);
    const double b = timed(fast);
    std::printf("ratio %s: %.2f (%.2f ms against %.2f ms)\n", what, a / b, a / 1e6, b / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatio("summary of one day / one indexed count of the day", kSummarize, kFloor);
    printRatio("summary of a later day of a walk / one indexed count of the day", kSummarizeLaterDay, kFloor);
    printRatio("phone sends during 200 periods / one indexed count of the day", kSentDuring, kFloor);
    printRatio("share of the summary: the replies read / the summary", kRepliesRead, kSummarize);
    benchmark::Shutdown();
    return 0;
}
