// The record chats list opening a draft's conversation on a day of 5,000 messages of one
// room, three of them linked: from the record given until its rows are built (the links
// resolved, the day read once, the window from 15 before the first linked message to 15
// after the last cut, the rows made), with the
// heap the list then holds; beside the bare read of that day from the store (`getRange`,
// what the list's day read runs on) and the heap its events take. The ratio of the two
// medians is printed after the runs.
#include "bench/services/chat/BenchChatStore.h"
#include "bench/services/chat/RawReplay.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/views/RecordChatsListState.h"
#include "features/collection/views/RecordChatsNavigator.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimeZone>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

namespace record_chats_bench {

using namespace pellum;
using namespace pellum::collection;
using pellum::bench::check;

// Generates a chat database with one busy day in one room, then measures two ways of reading it.
// The first builds a record chats list over a host whose ports serve a fixed draft and read the
// shared store; the second calls the store's range read directly. Both check what they got and
// take the heap figure while the result is still alive, then release it with the clock paused. The
// store is built on first use, which both benchmarks trigger before their timed loop.
constexpr int kMessages = 5000;
// Keeps all messages within one day: the last one comes 4999 * 17 = 84,983 seconds after the
// first, at 23:36:53. With a gap of 18 the tail would run past midnight, and the day read would no
// longer return every message.
constexpr int kGapSecs = 17;
const QString kRoom = QStringLiteral("!day:x.org");
// In ascending order, as the window check uses the first and last entry. The expected window runs
// from message 985 to 4015, which is 4000 - 1000 + 31 = 3031 rows.
const int kLinked[] = {1000, 2500, 4000};

// Local time, like the bounds of the day read below, so the generated day and the requested day
// agree in whichever time zone the machine uses.
QDateTime dayStart()
{
    return QDateTime(QDate(2024, 3, 5), QTime(0, 0, 30));
}

// The generator and the draft's links both build their ids here; the links resolve only as long as
// the two agree.
QString eventId(int n)
{
    return QStringLiteral("$m%1").arg(n);
}

void generate(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "INSERT INTO chat_rooms (room_id, name, type, last_activity, unread_count) "
                           "VALUES ('!day:x.org', 'Tile orders', 'group', 1709600000000, 0)",
                       nullptr, nullptr, nullptr),
          db);
    // The two members are the senders used for the messages below.
    check(sqlite3_exec(db, "INSERT INTO chat_room_members (room_id, user_id, name, last_updated) VALUES "
                           "('!day:x.org', '@carol:x.org', 'Carol', 1), ('!day:x.org', '@dave:x.org', 'Dave', 1)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                             "send_status) VALUES (?, '!day:x.org', ?, ?, 'text', ?, 'sent')",
                             -1, &s, nullptr),
          db);
    const qint64 start = dayStart().toMSecsSinceEpoch();
    for (int n = 0; n < kMessages; ++n) {
        const std::string id = eventId(n).toStdString();
        // Messages 0, 3, 6 and so on come from Dave and the two between them from Carol, so the
        // sender changes throughout the day.
        const std::string sender = n % 3 == 0 ? "@dave:x.org" : "@carol:x.org";
        const std::string body = "Message " + std::to_string(n) + " of the day: boxes, sizes and who pays the van.";
        // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how long
        // these loop-local strings live.
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, sender.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 4, start + qint64(n) * kGapSecs * 1000);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    // Finalised before closing, since sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

bench::BenchChatStore& store()
{
    static bench::BenchChatStore s(generate);
    return s;
}

// An unreviewed record with one link per entry of kLinked. Its uid is the one the benchmark sets
// on the list, and its collection is the one the host offers.
Record draft()
{
    Record::Make make;
    make.uid = QStringLiteral("r1");
    make.collection = QStringLiteral("c1");
    make.organisationId = QStringLiteral("org-1");
    make.reviewed = false;
    for (const int n : kLinked) {
        RecordChat chat;
        chat.roomId = kRoom;
        chat.eventId = eventId(n);
        chat.teamMemberUid = QStringLiteral("u1");
        chat.createdAt = utils::Instant(std::chrono::seconds(1709650000));
        make.chats.push_back(chat);
    }
    return Record::make(std::move(make));
}

//! A host whose record chats read the bench store, with the draft as the record.
std::unique_ptr<CollectionFeatureHost> makeHost()
{
    CollectionFeatureHost::Ports ports;
    ports.isConnected = [] { return true; };
    ports.watchConnectivity = [](QObject*, std::function<void()>) {};
    ports.text = [](QString key, QString) { return key; };
    ports.syncs.collections = [] { return Future<bool>::ready(false); };
    ports.scope.collections = [] {
        Collection::Make make;
        make.uid = QStringLiteral("c1");
        make.organisation = QStringLiteral("org-1");
        make.name = QStringLiteral("Orders");
        return std::vector<Collection>{Collection::make(std::move(make))};
    };
    // Answers with the draft for whatever uid is asked, and builds it anew each time.
    ports.recordView.visible = [](QString) { return Future<std::optional<Record>>::ready(draft()); };
    ports.recordView.setCollectionListener = [](const std::string&, std::function<void()>) {};
    ports.recordView.text = [](QString key, QStringList) { return key; };
    ports.recordChats.reads.fetchRoom = [](QString roomId) { return store().rooms->getChatRoom(std::move(roomId)); };
    // A coroutine without captures: room and id are taken by value and live in its frame, so they
    // remain valid across the wait. An id that is not found gives an empty optional instead of an
    // error.
    ports.recordChats.reads.fetchEventById = [](QString roomId, QString id) -> Future<std::optional<chat::ChatEvent>> {
        Future<chat::ChatEventDataAccess::Events> read = store().events->getEventsByIds(std::move(roomId), {id});
        const auto found = co_await read;
        co_return found.empty() ? std::nullopt : std::optional<chat::ChatEvent>(found.front());
    };
    ports.recordChats.reads.fetchRange = [](QString roomId, QDateTime from, QDateTime to) {
        return store().events->getRange(std::move(roomId), std::move(from), std::move(to));
    };
    // No member name and no pending chats are supplied, so the links come from the draft alone.
    ports.recordChats.memberName = [](QString) { return std::optional<QString>(); };
    ports.recordChats.pendingChats = [](QString) { return std::optional<std::vector<RecordChat>>(); };
    ports.recordChats.plural = [](QString, qint64 n) { return QString::number(n); };
    return std::make_unique<CollectionFeatureHost>(std::move(ports));
}

void BM_OpenConversation5000(benchmark::State& state)
{
    store();
    // The host and the navigator are shared by all iterations; only the list is made afresh.
    auto host = makeHost();
    RecordChatsNavigator navigator;
    double heap = 0;
    for (auto _ : state) {
        // Bytes in use on the heap just before the list exists. The reading after the rows are
        // built is compared with it, and the counter keeps the last iteration's figure.
        const auto before = mallinfo2().uordblks;
        auto list = std::make_unique<RecordChatsListState>();
        list->setNavigator(&navigator);
        list->setShowAll(true);
        list->setHost(host.get());
        // Set last, when the navigator, the show-all switch and the host are in place: giving the
        // record is what the measured opening starts from.
        list->setRecordUid(QStringLiteral("r1"));
        bench::waitOnLoop(list->settled());
        // Settling does not by itself promise rows, so the loop turns until the first one exists.
        // A list that stayed empty would never get past this point.
        while (list->rowCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        heap = double(mallinfo2().uordblks - before) / 1024.0;
        // The window runs from 15 before the first linked message to 15 after the last.
        if (list->shownIds().size() != kLinked[2] - kLinked[0] + 31 || list->conversationReads() != 1) {
            std::fprintf(stderr, "shown %d, day reads %d\n", int(list->shownIds().size()), list->conversationReads());
            state.SkipWithError("the conversation is not the three windows of one day read");
            break;
        }
        // The list is shut down and freed before the clock resumes, so neither counts towards
        // opening, and the next heap reading starts without it.
        list->dispose();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["heap_kib"] = heap;
}
BENCHMARK(BM_OpenConversation5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_DayRange5000(benchmark::State& state)
{
    store();
    const QDate day = dayStart().date();
    const QDateTime from(day, QTime(0, 0));
    // Together with the start at midnight this spans the whole day to its last millisecond, so all
    // generated messages fall inside.
    const QDateTime to(day, QTime(23, 59, 59, 999));
    double heap = 0;
    for (auto _ : state) {
        const auto before = mallinfo2().uordblks;
        auto events = bench::waitOnLoop(store().events->getRange(kRoom, from, to));
        state.PauseTiming();
        // Read while the events are still held, which makes the figure comparable with the list's.
        heap = double(mallinfo2().uordblks - before) / 1024.0;
        if (events.size() != std::size_t(kMessages)) {
            state.SkipWithError("the day is not every message");
            break;
        }
        // Frees the events with the clock stopped, as the list is freed in the other benchmark.
        events.clear();
        state.ResumeTiming();
    }
    state.counters["heap_kib"] = heap;
}
BENCHMARK(BM_DayRange5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace record_chats_bench

int main(int argc, char** argv)
{
    using namespace record_chats_bench;
    QCoreApplication app(argc, argv);
    // Silences the info messages of these two categories, so they neither cost time in the runs
    // nor break up the printed table.
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false\ncore.lifecycle.info=false"));
    benchmark::Initialize(&argc, argv);
    pellum::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names carry the suffixes added by Iterations(20) and UseRealTime(); changing either
    // registration means changing these strings too.
    reporter.printRatio("BM_OpenConversation5000/iterations:20/real_time", "BM_DayRange5000/iterations:20/real_time",
                        "opening the conversation / the bare day read");
    benchmark::Shutdown();
    return 0;
}
