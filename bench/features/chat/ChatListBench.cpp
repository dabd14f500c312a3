// The chat list controller on a store of 10,000 rooms: the cost of one burst of room
// updates (the 80 ms debounce, the re-read of the cached rooms, the visible-id list, and the
// re-hydration after a room moved to the top), beside the same statements on bare SQLite;
// and the memory the controller holds with its cache full.
//
// The bare baseline (BM_*_RawSqlite) replays exactly the statements one burst ran, with the
// same arguments, on a second handle on the same file, prepared once. The controller's side
// adds the debounce timer (on a fake clock, so no real 80 ms pass), the worker thread of the
// data access, building the rooms and the row bookkeeping of the list model.
#include "bench/services/chat/BenchChatStore.h"
#include "bench/services/chat/RawReplay.h"
#include "core/async/Clock.h"
#include "features/chat/chat_list/ChatListController.h"
#include "features/chat/presentation/ChatTexts.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/AppDatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>

using namespace pellum;
using namespace pellum::chat;
using pellum::bench::check;

namespace {

constexpr int kRooms = 10000;
constexpr int kBurst = 12;

using bench::wait;

bool spinUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 100000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

QString roomId(int i) { return QStringLiteral("!room%1:x.org").arg(i); }

void exec(sqlite3* db, const std::string& sql)
{
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
}

void generate(const QString& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt* room = nullptr;
    sqlite3_stmt* event = nullptr;
    sqlite3_stmt* member = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO chat_rooms (room_id, name, type, last_activity, latest_event_id, "
                                 "unread_count, last_message_sender) VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &room, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                                 "send_status) VALUES (?, ?, ?, ?, 'text', ?, 'sent')", -1, &event, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO chat_room_members (room_id, user_id, name, last_updated) VALUES (?, ?, ?, 0)",
                             -1, &member, nullptr), db);
    for (int i = 0; i < kRooms; ++i) {
        const std::string id = roomId(i).toStdString();
        const std::string sender = "@u" + std::to_string(i % 500) + ":x.org";
        const std::string eventId = "$e" + std::to_string(i);
        sqlite3_bind_text(room, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(room, 2, ("Room " + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(room, 3, i % 5 == 0 ? "group" : "direct", -1, SQLITE_STATIC);
        sqlite3_bind_int64(room, 4, 1700000000000LL + (kRooms - i) * 1000LL);
        sqlite3_bind_text(room, 5, eventId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(room, 6, i % 7);
        sqlite3_bind_text(room, 7, sender.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(room), db);
        sqlite3_reset(room);
        sqlite3_bind_text(event, 1, eventId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(event, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(event, 3, sender.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(event, 4, ("The latest message of room " + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(event, 5, 1700000000000LL + (kRooms - i) * 1000LL);
        check(sqlite3_step(event), db);
        sqlite3_reset(event);
        sqlite3_bind_text(member, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(member, 2, sender.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(member, 3, ("User " + std::to_string(i % 500)).c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(member), db);
        sqlite3_reset(member);
    }
    sqlite3_finalize(room);
    sqlite3_finalize(event);
    sqlite3_finalize(member);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

Future<std::map<QString, ChatRoom>> roomsByIds(ChatRoomDataAccess* rooms, QSet<QString> ids)
{
    Future<std::vector<ChatRoom>> read = rooms->getRoomsByIds(std::move(ids));
    const auto list = co_await read;
    std::map<QString, ChatRoom> out;
    for (const auto& room : list)
        out.emplace(room.id(), room);
    co_return out;
}

//! The store with a second, writing handle for the changes the core would make.
struct Store : bench::BenchChatStore
{
    std::function<void(const QStringList&)> roomsUpdated;
    //! The rows' words: each key as itself.
    ChatTexts texts{ChatTexts::Lookup()};
    sqlite3* writer = nullptr;
    long long bump = 0;

    Store() : BenchChatStore(generate) { sqlite3_open(app->connection().filePath().toUtf8().constData(), &writer); }
    ~Store() { sqlite3_close(writer); }

    ChatListPorts ports()
    {
        ChatListPorts p;
        p.setRoomsUpdated = [this](const std::string&, std::function<void(const QStringList&)> callback) {
            roomsUpdated = std::move(callback);
        };
        p.fetchVisibleRoomIds = [this] { return rooms->getVisibleRoomIds({}); };
        p.fetchRoomsByIds = [this](QSet<QString> ids) { return roomsByIds(rooms.get(), std::move(ids)); };
        p.texts = &texts;
        return p;
    }

    //! A room far down the list gets a new message, as the core would write it.
    QString touchFarRoom()
    {
        const int n = 5000 + static_cast<int>(bump % 4000);
        ++bump;
        exec(writer, "UPDATE chat_rooms SET last_activity = " + std::to_string(1800000000000LL + bump) +
                         " WHERE room_id = '" + roomId(n).toStdString() + "'");
        return roomId(n);
    }
};

Store& store()
{
    static Store s;
    return s;
}

//! One burst: a dozen updates naming the rooms on screen and the one that moved, merged
//! by the debounce; done when the moved room is at the top and hydrated.
void burst(Store& s, ChatListController& controller, async::FakeClock& clock, const QString& moved)
{
    for (int i = 0; i < kBurst; ++i) {
        s.roomsUpdated({roomId(i), moved});
        clock.advance(std::chrono::milliseconds(10));
    }
    clock.advance(std::chrono::milliseconds(80));
    if (!spinUntil([&] { return controller.idAt(0) == moved && controller.cache().containsKey(moved); }))
        throw std::runtime_error("the burst did not move the room to the top");
}

std::unique_ptr<ChatListController> startedController(Store& s)
{
    auto controller = std::make_unique<ChatListController>(s.ports());
    wait(controller->initialize());
    wait(controller->updateViewportHeight(780));
    return controller;
}

void BM_RoomUpdateBurst(benchmark::State& state)
{
    Store& s = store();
    async::FakeClock clock;
    auto controller = startedController(s);
    for (auto _ : state) {
        state.PauseTiming();
        const QString moved = s.touchFarRoom();
        state.ResumeTiming();
        burst(s, *controller, clock, moved);
    }
}

void BM_RoomUpdateBurst_RawSqlite(benchmark::State& state)
{
    Store& s = store();
    async::FakeClock clock;
    auto controller = startedController(s);
    std::vector<database::Statement> seen;
    std::mutex mutex;
    s.app->connection().setStatementObserver([&](const database::Statement& st) {
        std::lock_guard lock(mutex);
        seen.push_back(st);
    });
    burst(s, *controller, clock, s.touchFarRoom());
    s.app->connection().setStatementObserver(nullptr);
    bench::RawReplay replay(s.raw, seen);
    state.counters["statements"] = static_cast<double>(replay.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(replay.run());
}

//! The heap the controller holds for 10,000 ids and a full cache of 300 rooms.
void BM_ControllerMemory(benchmark::State& state)
{
    Store& s = store();
    async::FakeClock clock;
    for (auto _ : state) {
        const auto before = mallinfo2().uordblks;
        auto controller = startedController(s);
        for (int start = 0; start < 3000; start += 100) {
            controller->onWindowChanged(start, start + 10);
            clock.advance(std::chrono::milliseconds(600));
            spinUntil([&] { return controller->cache().containsKey(roomId(start + 20)); });
        }
        const auto after = mallinfo2().uordblks;
        state.counters["cached_rooms"] = static_cast<double>(controller->cache().size());
        state.counters["heap_kib"] = static_cast<double>(after - before) / 1024.0;
    }
}

BENCHMARK(BM_RoomUpdateBurst)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoomUpdateBurst_RawSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ControllerMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false\ncore.lifecycle.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
