// What the assistant reads of the workspace before a turn, at scale.
//
// The collection facts: 50 watched collections, each picking 10 of 500 chats of 60
// messages, loaded once (last reads, the new messages of each collection's chats since
// its last read through the chat store, the names of the busiest chats), beside one bare
// count of the same 500 chats' messages through the same data access in the same run.
//
// The announcement on an unchanged workspace: the facts fresh and the event's text as
// told before; the chat store behind it is counted and must not be asked.
#include "bench/support/BenchSupport.h"
#include "core/async/Async.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/database/service/DatabaseService.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelWorkspace.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace pellum;

namespace workspace_facts_bench {

// 50 collections of 10 chats make 500 chats, and 60 messages in each make 30,000 rows. The counts
// derive from each other, so changing one here also requires changing the benchmark names and the
// ratio label, which spell out 50 and 500.
constexpr int kCollections = 50;
constexpr int kRoomsEach = 10;
constexpr int kRooms = kCollections * kRoomsEach;
constexpr int kMessagesPerRoom = 60;
constexpr std::int64_t kStart = 1700000000000LL;
constexpr std::int64_t kHour = 3600LL * 1000;

using bench::ImmediateCore;
using bench::waitOnLoop;

QString benchRoom(int i)
{
    return QStringLiteral("!chat%1:pellum.test").arg(i);
}

QString benchCollection(int i)
{
    return QStringLiteral("c-%1").arg(i);
}

// A seeded database together with the ports that read it. Members are destroyed in reverse order,
// so the data accesses go before the service whose connection they were given, and the service
// goes before the temporary directory holding its files. Several callbacks capture this, so the
// object has to stay where it was built.
struct Workspace
{
    QTemporaryDir dir;
    ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    std::vector<collection::Collection> collections;
    std::optional<extraction::ExtractionAgent> agent;
    std::vector<QString> rooms;
    std::map<QString, QString> names;
    //! Every collection was last read 30 hours before the newest message: half its
    //! chats' messages are new.
    QDateTime lastRead = QDateTime::fromMSecsSinceEpoch(kStart + (kMessagesPerRoom - 30) * kHour, Qt::UTC);
    dorvik::ConversationPtr conversation = dorvik::DorvikLlmConversation::withSystemPrompt("system");
    //! The chat store's queries the workspace sent.
    int storeQueries = 0;

    Workspace()
    {
        const QString path = dir.path();
        service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        // The connection is taken only after initialization has finished, because everything below
        // writes through it.
        waitOnLoop(service->initialize());
        auto& connection = service->database().connection();
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(connection, [] { return QStringLiteral("org-1"); });
        // The member access is reached through a callback that dereferences the members pointer
        // when called, so members has to be set by then and must outlive events.
        events = std::make_unique<chat::ChatEventDataAccess>(
            connection, [this]() -> chat::ChatRoomMemberDataAccess& { return *members; });
        std::vector<std::vector<database::Value>> rows;
        for (int r = 0; r < kRooms; ++r) {
            rooms.push_back(benchRoom(r));
            names[benchRoom(r)] = QStringLiteral("Customer chat %1").arg(r);
            // Messages in a chat are one hour apart, and the chat number is added in milliseconds.
            // Message 2 of chat 7 is stamped kStart + 7,200,007, so no two rows share a timestamp.
            for (int n = 0; n < kMessagesPerRoom; ++n)
                rows.push_back({database::Value(QStringLiteral("$c%1m%2").arg(r).arg(n)), database::Value(benchRoom(r)),
                                database::Value(kStart + std::int64_t(n) * kHour + r)});
        }
        // The three placeholders take id, room and server time in the order the rows were filled;
        // the other columns are constants. Changing the column list means changing the row builder
        // above with it.
        waitOnLoop(connection.executeMany(
            "INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
            "received_ts) VALUES (?, ?, '@p:pellum.test', 'two crates of tulips', 'text', ?, 'sent', 1700000000)",
            std::move(rows)));
        // ANALYZE gathers the statistics SQLite's planner uses to choose indexes. It has to follow
        // the inserts, since run earlier it would describe an empty table.
        waitOnLoop(connection.execute("ANALYZE"));

        extraction::ExtractionAgent::Make make;
        make.enabled = true;
        // Collection c picks chats c * 10 to c * 10 + 9, so collection 3 watches chats 30 to 39.
        // The ranges don't overlap and together cover all 500 chats, which is what makes the
        // single count over all rooms a comparable baseline.
        for (int c = 0; c < kCollections; ++c) {
            collection::Collection::Make type;
            type.uid = benchCollection(c);
            type.organisation = QStringLiteral("org-1");
            type.name = QStringLiteral("Collection %1").arg(c);
            type.prefix = QStringLiteral("C");
            collections.push_back(collection::Collection::make(std::move(type)));
            extraction::ExtractionWatch::Make watch;
            watch.collection = benchCollection(c);
            watch.rule = extraction::ExtractionWatchRule::selected;
            for (int r = 0; r < kRoomsEach; ++r)
                watch.roomIds << benchRoom(c * kRoomsEach + r);
            make.collections.emplace_back(std::move(watch));
        }
        // The agent's clock is fixed at kStart, so nothing it stamps depends on when the benchmark
        // runs.
        agent.emplace(QStringLiteral("org-1"), QStringLiteral("u1"), std::move(make),
                      [] { return utils::Instant(std::chrono::milliseconds(kStart)); });
    }

    //! The chat store's count of \a roomIds' messages since \a from, as the chat queries
    //! answer it.
    Future<std::map<QString, qint64>> counts(QSet<QString> roomIds, QDateTime from)
    {
        // The counter sits in this function, so it covers both the messageCounts port and the
        // direct calls of the baseline benchmark. That is why the announcement benchmark compares
        // against a value taken beforehand and not against zero.
        ++storeQueries;
        Future<QHash<QString, chat::RoomSpan>> reading = events->getRoomSpans(std::move(roomIds), from, std::nullopt);
        const QHash<QString, chat::RoomSpan> spans = co_await reading;
        std::map<QString, qint64> out;
        // Only chats present in the spans enter the result. A chat without one is absent from the
        // map, not listed with a count of 0.
        for (auto it = spans.cbegin(); it != spans.cend(); ++it)
            out[it.key()] = it.value().count;
        co_return out;
    }

    // Builds ports answered from this object's data. The room list, names, last reads and message
    // counts each raise storeQueries, and the remaining ports do not. Of the four, only the
    // message counts run a real query; the others return ready futures, so the measured database
    // work is the counting. The lambdas capture this, so the workspace must outlive whatever holds
    // the ports.
    dorvik::varnel::VarnelWorkspacePorts ports()
    {
        using namespace dorvik::varnel;
        VarnelWorkspacePorts p;
        p.agent = [this] { return agent; };
        p.collections = [this] { return collections; };
        p.visibleRoomIds = [this](bool direct) {
            ++storeQueries;
            // All seeded chats are reported as non-direct, so asking for direct ones gives an
            // empty list.
            return Future<std::vector<QString>>::ready(direct ? std::vector<QString>{} : rooms);
        };
        p.roomNames = [this](QSet<QString> ids) {
            ++storeQueries;
            std::map<QString, QString> out;
            // names.at throws for an id that was never seeded, so a request for a wrong chat fails
            // loudly instead of producing a blank name.
            for (const QString& id : ids)
                out[id] = names.at(id);
            return Future<std::map<QString, QString>>::ready(std::move(out));
        };
        p.lastReads = [this](std::vector<collection::Collection> watched) {
            ++storeQueries;
            std::map<QString, QDateTime> out;
            for (const collection::Collection& c : watched)
                out[c.uid()] = lastRead;
            return Future<std::map<QString, QDateTime>>::ready(std::move(out));
        };
        // The two room lists are ignored, because every watch here uses the selected rule and its
        // own ids are already the answer. The cost of resolving other rules is thus not part of
        // the measurement.
        p.watchChats = [](const extraction::ExtractionWatch& watch, const std::vector<QString>&, const std::vector<QString>&) {
            return std::vector<QString>(watch.roomIds().begin(), watch.roomIds().end());
        };
        p.messageCounts = [this](QSet<QString> roomIds, QDateTime from) { return counts(std::move(roomIds), from); };
        p.finishedRuns = [] { return std::vector<VarnelFinishedRun>{}; };
        p.identity = [] {
            return VarnelWorkspaceIdentity{QStringLiteral("Bloom & Co"), QStringLiteral("Kenya"), QStringLiteral("Wanjiru"),
                                           true, QStringLiteral("We deliver flowers.")};
        };
        p.chatsLine = [] { return QStringLiteral("Chats: WhatsApp connected."); };
        // This text, like the identity and the chats line, is constant. If it varied between
        // calls, the workspace would no longer count as unchanged in the announcement benchmark.
        p.setUpAs = [](const collection::Collection&, const std::optional<extraction::ExtractionAgent>&,
                       const std::map<QString, QString>&) { return QStringLiteral("reads 10 picked chats"); };
        // The same conversation pointer is handed out each time, so whatever an announcement
        // appends shows up in the message count that the benchmark checks.
        p.conversation = [this] { return conversation; };
        return p;
    }
};

// Seeded once, on first use, and shared by all three benchmarks. None of them writes chat rows, so
// their order does not change what is counted.
Workspace& workspace()
{
    static Workspace w;
    return w;
}

void BM_LoadCollectionFacts50Watched(benchmark::State& state)
{
    Workspace& w = workspace();
    dorvik::varnel::VarnelWorkspace facts(w.ports());
    for (auto _ : state) {
        waitOnLoop(facts.loadFacts());
        benchmark::DoNotOptimize(facts.facts());
    }
    // Checked after the loop, so the check costs no measured time. A load that skipped some
    // collections would otherwise look fast.
    if (facts.facts().size() != std::size_t(kCollections))
        throw std::runtime_error("the facts do not cover every watched collection");
    // Shows the first collection's new messages in the output, so a run whose counts came back as
    // 0 can be noticed.
    state.counters["new_messages"] = double(facts.facts().begin()->second.newMessages);
}

// The baseline: one query for all 500 chats at once, using the same start time that the facts use
// for every collection.
void BM_OneCountOfTheSame500Chats(benchmark::State& state)
{
    Workspace& w = workspace();
    // Built once outside the loop. Passing it by value in each iteration is cheap because QSet
    // shares its data until one copy is changed.
    const QSet<QString> all(w.rooms.begin(), w.rooms.end());
    for (auto _ : state) {
        std::map<QString, qint64> counted = waitOnLoop(w.counts(all, w.lastRead));
        benchmark::DoNotOptimize(counted);
    }
}

void BM_AnnounceUnchangedWorkspace(benchmark::State& state)
{
    Workspace& w = workspace();
    dorvik::varnel::VarnelWorkspace facts(w.ports());
    // The first refresh and announcement are untimed and bring the conversation up to date. Both
    // reference values are read only after them; taken earlier, they would include this expected
    // work and the check below would fail.
    waitOnLoop(facts.refreshFacts());
    facts.announceIfChanged();
    const std::size_t messages = w.conversation->messages.size();
    const int before = w.storeQueries;
    for (auto _ : state) {
        waitOnLoop(facts.refreshFacts());
        facts.announceIfChanged();
    }
    // Either a store query or an added message breaks the benchmark's premise, so the run stops
    // with an exception instead of reporting a time.
    if (w.storeQueries != before || w.conversation->messages.size() != messages)
        throw std::runtime_error("an unchanged workspace queried the chat store or told the model again");
    // Past the check above this difference is 0; the counter only puts it into the report.
    state.counters["store_queries"] = double(w.storeQueries - before);
}

// Wall time is used because the work is waited for on the event loop, and the CPU time of the
// calling thread would leave out time spent waiting.
BENCHMARK(BM_LoadCollectionFacts50Watched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneCountOfTheSame500Chats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnnounceUnchangedWorkspace)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace workspace_facts_bench

// The ratio is looked up by reported name. UseRealTime adds "/real_time" to that name, so renaming
// a benchmark or dropping that setting requires the same change here. The measured benchmark comes
// first, its baseline second.
int main(int argc, char** argv)
{
    return pellum::bench::runWithTimes(argc, argv,
                                       {{"BM_LoadCollectionFacts50Watched/real_time", "BM_OneCountOfTheSame500Chats/real_time",
                                         "facts of 50 watched collections / one count of their 500 chats"}});
}
