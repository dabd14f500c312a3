// Scope resolution and chunking at scale.
//
// Cutting and packing: 10,000 and 100,000 messages of one group chat (texts of mixed
// length, albums, PDFs, voice notes, locations, runs of equal times, pauses) cut into
// windows and packed into chunks, beside summing estimateEvent over the same messages in
// one plain loop. Copying the messages into the window is left out of the time. Each run
// counts the bytes allocated at peak while it cuts and packs, beside the bytes the messages
// themselves hold; the plain loop allocates nothing.
//
// Resolving: one room of 30,000 messages read for 3 collections, each with 1,000 done
// segments of 30 messages (as chunks leave them: from a window's first to its last
// message), planned again. Its statements are counted by kind: the late-arrival check, the
// range sizes and the others (the coverage read); the baseline is one indexed SELECT over
// the room's whole span, on a bare handle, that finds no late arrival. The baseline reads
// no coverage and asks about one span, where the path must read the room's 3,000 segments
// and ask about each distinct stretch; run bare, those three statements take about twice
// the baseline. The same pair runs again with an index on (room, server time, received time).
#include "bench/services/chat/RawReplay.h"
#include "bench/support/BenchSupport.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/database/Statement.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ChunkBudget.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace scope_bench {

// Bytes held by live allocations, and their highest mark since the last reset.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

// Counts the block at its usable size, which can be more than was asked for. The delete operators
// subtract the same measure, so g_live returns to where it was once a block is freed. Nothing in
// here may allocate with new, or it would call itself without end.
void noteAllocated(void* p)
{
    const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    // A failed exchange loads the current mark into peak, so the loop ends once this thread has
    // stored its value or another has stored one at least as high. With now 500 and a mark of 400
    // it stores 500; if another thread gets to 600 first, it stops.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

//! The bytes allocated at peak since the mark was set, above what was live then.
struct PeakMark
{
    // Read before the constructor body resets the mark to it. There is one mark for the whole
    // process, so making a second PeakMark restarts the peak that an earlier one is still reading;
    // use them one after the other.
    long long base = g_live.load();
    PeakMark() { g_peak = base; }
    long long above() const { return g_peak.load() - base; }
};

} // namespace scope_bench

// Replaces the allocation of the whole program, so everything made with new is counted, whichever
// library or thread asks for it.
void* operator new(std::size_t size)
{
    // malloc may answer null for zero bytes, which would look like a failure, while new must
    // return a valid pointer even then.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    scope_bench::noteAllocated(p);
    return p;
}

void operator delete(void* p) noexcept
{
    // The size has to be read before free, after which the block may no longer be asked about.
    // Deleting null changes no count.
    if (p)
        scope_bench::g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    // The size handed over is the requested one, not the usable one that was counted, so it is
    // ignored and the plain form does the subtraction.
    operator delete(p);
}

using namespace pellum;
using namespace pellum::extraction;

namespace scope_bench {

using bench::waitOnLoop;
using chat::ChatContentType;

constexpr std::int64_t kStartMs = 1714550400000;

//! \a count messages of a busy group chat, the same for every run.
std::vector<chat::ChatEvent> groupChat(int count)
{
    // The seed is fixed and the standard defines this generator's sequence, so each run gets the
    // same chat. Adding, removing or reordering a draw below changes every message after it, and
    // with that the chunk counts of earlier runs can't be compared.
    std::mt19937 random(7);
    std::vector<chat::ChatEvent> out;
    out.reserve(std::size_t(count));
    std::int64_t at = kStartMs;
    const QString senders[] = {QStringLiteral("@ann:x.org"), QStringLiteral("@bob:x.org"), QStringLiteral("@cy:x.org")};
    const auto media = [](ChatContentType type, const char* mime, const char* name) -> chat::ChatMediaInfoPtr {
        // Shared by images, voice notes and files. A location is made from empty fields, so the
        // type and name passed in for it go unused.
        chat::ChatMediaInfo::Base base{QString::fromLatin1(mime), 68, QString::fromLatin1(name), std::nullopt, std::nullopt};
        switch (type) {
        case ChatContentType::image:
            return std::make_shared<chat::ChatImageInfo>(chat::ChatImageInfo::Fields{base, 1, 1, {}, {}});
        case ChatContentType::audio:
            return std::make_shared<chat::ChatAudioInfo>(chat::ChatAudioInfo::Fields{base, 3000, {}});
        case ChatContentType::location:
            return std::make_shared<chat::ChatLocationInfo>(chat::ChatLocationInfo::Fields{});
        default:
            return std::make_shared<chat::ChatFileInfo>(base);
        }
    };
    while (int(out.size()) < count) {
        // One draw decides the kind by bands: 0 to 5 album, 6 and 7 PDF, 8 to 10 voice note, 11
        // location, 12 and 13 a run of equal times, and the other 86 in a hundred a single text.
        const int pick = int(random() % 100);
        const QString& sender = senders[random() % 3];
        int burst = 1;
        ChatContentType type = ChatContentType::text;
        if (pick < 6) {
            type = ChatContentType::image; // an album
            // Two to seven images.
            burst = 2 + int(random() % 6);
        } else if (pick < 8) {
            type = ChatContentType::file;
        } else if (pick < 11) {
            type = ChatContentType::audio;
        } else if (pick < 12) {
            type = ChatContentType::location;
        } else if (pick < 14) {
            // Five to 24 texts, all from one sender.
            burst = 5 + int(random() % 20); // messages of one time, as an import gives them
        }
        // Draws below 15 add no time, so media and runs start at the time reached so far. 15 and
        // 16 make a pause of three hours, and the rest wait 5 to 604 seconds.
        const std::int64_t step = pick < 15 ? 0 : (pick < 17 ? 3 * 3600 * 1000 : 1000 * (5 + random() % 600));
        at += step;
        // The second condition cuts the last burst short, so exactly count messages come out: with
        // 9,998 of 10,000 made, an album of six adds two.
        for (int b = 0; b < burst && int(out.size()) < count; ++b) {
            chat::ChatEvent::Fields f;
            f.id = QStringLiteral("$e%1").arg(out.size());
            f.senderId = sender;
            f.roomId = QStringLiteral("!bench:x.org");
            f.contentType = type;
            // Images of an album lie two seconds apart, the third one at 4,000 ms after the first;
            // the messages of any other burst share one time.
            f.serverTs = QDateTime::fromMSecsSinceEpoch(at + (type == ChatContentType::image ? b * 2000 : 0), Qt::UTC);
            f.sendStatus = chat::ChatSendStatus::sent;
            if (type == ChatContentType::text)
                f.content = QString(int(20 + random() % 600), QLatin1Char('w'));
            else if (type == ChatContentType::image)
                f.mediaInfo = media(type, "image/jpeg", "photo.jpg");
            else if (type == ChatContentType::file)
                f.mediaInfo = media(type, "application/pdf", "offer.pdf");
            else
                f.mediaInfo = media(type, "audio/ogg", "voice.ogg");
            out.emplace_back(std::move(f));
        }
    }
    return out;
}

const std::vector<chat::ChatEvent>& messages(int count)
{
    // Kept for the life of the process, so a chat is made once for each size. A map does not move
    // its entries when others are added, so references returned earlier stay valid.
    static std::map<int, std::vector<chat::ChatEvent>> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, groupChat(count)).first;
    return it->second;
}

//! What \a count messages hold, beside which the peak of cutting them is told.
long long heldBy(int count)
{
    // Makes sure the chat exists before the mark is set; otherwise making it would count towards
    // the bytes of the copy.
    messages(count);
    const PeakMark mark;
    std::vector<chat::ChatEvent> copy = messages(count);
    benchmark::DoNotOptimize(copy);
    return mark.above();
}

void BM_CutAndPack(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto& source = messages(count);
    const collection::MediaPolicy policy;
    std::size_t chunks = 0;
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made anew in each iteration because cut() takes the window by move, while the source has
        // to stay whole for the next one.
        ExtractionWindow window(QStringLiteral("!bench:x.org"), {}, source, true);
        state.ResumeTiming();
        // Set when the window already exists, so its messages belong to the base and the peak
        // shows just what cutting and packing add.
        const PeakMark mark;
        auto pieces = ChunkBuilder::cut(std::move(window), policy);
        auto packed = ChunkBuilder::pack(std::move(pieces), policy);
        peak = std::max(peak, mark.above());
        chunks = packed.size();
        benchmark::DoNotOptimize(packed);
        // Freeing the chunks is kept out of the measured time.
        state.PauseTiming();
        packed.clear();
        state.ResumeTiming();
    }
    state.counters["chunks"] = double(chunks);
    state.counters["peak_bytes"] = double(peak);
    // Copies all messages once more, so it comes after the timed loop and after the peak has been
    // read.
    state.counters["held_bytes"] = double(heldBy(count));
    state.SetItemsProcessed(state.iterations() * count);
}
// Two sizes a factor of ten apart show how the cost grows: if it is linear, the time per message
// stays about the same.
BENCHMARK(BM_CutAndPack)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutAndPack_PlainLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto& source = messages(count);
    const collection::MediaPolicy policy;
    long long peak = 0;
    for (auto _ : state) {
        const PeakMark mark;
        std::int64_t sum = 0;
        for (const auto& e : source)
            sum += ChunkBudget::estimateEvent(e, policy);
        peak = std::max(peak, mark.above());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["peak_bytes"] = double(peak);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CutAndPack_PlainLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kMessages = 30000;
// Divides kMessages evenly: 30,000 / 30 gives the 1,000 segments of each collection and leaves no
// message over. A value that doesn't divide it would leave messages at the end uncovered.
constexpr int kPerSegment = 30;
constexpr int kCollections = 3;
constexpr std::int64_t kStepMs = 10000;
// In seconds, as received_ts is stored, while server times are in milliseconds.
constexpr std::int64_t kReceivedSeconds = kStartMs / 1000 + 10;

struct Store
{
    // Declared first and so destroyed last: the directory is removed only after the service that
    // has its database file there is gone. The core stands before the service for the same reason.
    QTemporaryDir dir;
    bench::ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    std::unique_ptr<ExtractionCoverageDataAccess> coverage;
    std::vector<database::Statement> seen;

    Store()
    {
        const QString path = dir.path();
        service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
        waitOnLoop(service->initialize());
        auto& c = service->database().connection();
        waitOnLoop(c.execute(
            "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org-1', 'W', 'KE', 'u1')"));
        for (int k = 0; k < kCollections; ++k)
            waitOnLoop(c.execute("INSERT INTO collections (uid, organisation, prefix, name, description) "
                                 "VALUES (?, 'org-1', 'B', ?, '')",
                                 {database::Value(QStringLiteral("c%1").arg(k)), database::Value(QStringLiteral("c%1").arg(k))}));
        std::vector<std::vector<database::Value>> rows;
        // Server times are ten seconds apart. The received time grows by one second for each
        // hundred messages (integer division), so it runs from kReceivedSeconds to 299 seconds
        // later.
        for (int i = 0; i < kMessages; ++i)
            rows.push_back({database::Value(QStringLiteral("$m%1").arg(i)), database::Value(kStartMs + i * kStepMs),
                            database::Value(kReceivedSeconds + i / 100)});
        waitOnLoop(c.executeMany("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                                 "send_status, received_ts) VALUES (?, '!bench', '@ann:x.org', 'an order of ten crates', "
                                 "'text', ?, 'sent', ?)",
                                 std::move(rows)));
        coverage = std::make_unique<ExtractionCoverageDataAccess>(service->appConnection());
        std::vector<ExtractionCoverage> segments;
        for (int k = 0; k < kCollections; ++k) {
            for (int s = 0; s < kMessages / kPerSegment; ++s) {
                ExtractionCoverage::Make make;
                make.organisation = QStringLiteral("org-1");
                make.roomId = QStringLiteral("!bench");
                make.collection = QStringLiteral("c%1").arg(k);
                // Segment 0 covers messages 0 to 29, segment 1 covers 30 to 59, and segment 999
                // ends at 29,999. Both ends are included and the next segment starts at the very
                // next message, so no message falls between two.
                const int first = s * kPerSegment;
                const int last = first + kPerSegment - 1;
                make.fromTs = utils::Instant(std::chrono::milliseconds(kStartMs + first * kStepMs));
                make.fromEventId = QStringLiteral("$m%1").arg(first);
                make.toTs = utils::Instant(std::chrono::milliseconds(kStartMs + last * kStepMs));
                make.toEventId = QStringLiteral("$m%1").arg(last);
                // 30,000 seconds after the first message was received, and the last came 299
                // seconds after it. Every message was therefore there before its segment was
                // processed, and none is a late arrival.
                make.processedAt = utils::Instant(std::chrono::seconds(kReceivedSeconds + kMessages));
                segments.emplace_back(std::move(make));
            }
        }
        waitOnLoop(coverage->insertMultiple(std::move(segments)));
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(c, [] { return QStringLiteral("org-1"); });
        events = std::make_unique<chat::ChatEventDataAccess>(c, [this]() -> chat::ChatRoomMemberDataAccess& {
            return *members;
        });
        // Gives SQLite statistics of the filled tables to choose its indexes by.
        waitOnLoop(c.execute("ANALYZE"));
        // Comes after all the seeding, so that only statements of the benchmarks are recorded.
        c.setStatementObserver([this](const database::Statement& s) { seen.push_back(s); });
    }

    std::vector<database::Statement> take()
    {
        std::vector<database::Statement> out = std::move(seen);
        seen.clear();
        return out;
    }
};

Store& store()
{
    // Built on first use and shared by the four resolving benchmarks, which spares seeding the
    // room each time. What one of them changes, such as the added index, the later ones see.
    static Store s;
    return s;
}

ExtractionScopeResolver::RoomRequest plannedRoom()
{
    ExtractionScopeResolver::RoomRequest r;
    for (int k = 0; k < kCollections; ++k) {
        collection::Collection::Make make;
        make.name = QStringLiteral("c%1").arg(k);
        make.uid = make.name;
        make.organisation = QStringLiteral("org-1");
        r.collections.push_back(collection::Collection::make(std::move(make)));
    }
    r.organisation = QStringLiteral("org-1");
    r.roomId = QStringLiteral("!bench");
    r.isGroup = true;
    r.planOnly = true;
    r.startsGiven = true;
    // Reaches from the first message to the last one, at 29,999 steps, the same stretch the
    // segments cover. The bare SELECT binds the same two times, so both sides look at the same
    // messages.
    r.range = {utils::Instant(std::chrono::milliseconds(kStartMs)),
               utils::Instant(std::chrono::milliseconds(kStartMs + (kMessages - 1) * kStepMs))};
    return r;
}

// Can add the index but never takes it away; with false it does nothing. A benchmark without the
// index therefore has to run before the first one with it.
void addIndex(bool indexed)
{
    if (!indexed)
        return;
    // Both indexed benchmarks come through here, and each may be called more than once, so the
    // index may already exist.
    waitOnLoop(store().service->database().connection().execute(
        "CREATE INDEX IF NOT EXISTS idx_bench_chat_events_room_ts_received ON chat_events (room_id, server_ts, received_ts)"));
    // The statistics gathered at seeding know nothing of the new index.
    waitOnLoop(store().service->database().connection().execute("ANALYZE"));
    // Drops the two statements above, which the observer has recorded too.
    store().take();
}

void resolveRoom(benchmark::State& state, bool indexed)
{
    Store& s = store();
    addIndex(indexed);
    s.take();
    bool empty = false;
    for (auto _ : state) {
        // The request is built again for each iteration, within the measured time.
        auto resolution = waitOnLoop(ExtractionScopeResolver::resolveRoom(*s.coverage, *s.events, plannedRoom()));
        // As the segments cover the whole range, this skip is the expected outcome; nothing_left
        // shows 1 for it. A 0 would mean the resolver found work, and the times would then
        // describe another case.
        empty = resolution.skip && resolution.skip->reason == ExtractionSkipReason::empty;
        benchmark::DoNotOptimize(resolution);
    }
    std::map<std::string, double> kinds;
    const auto seen = s.take();
    for (const auto& st : seen) {
        // Statements are told apart by their text alone, and this test goes first: one that has
        // both marks counts as a late check. If the wording of the queries changes, they slip into
        // "other".
        const bool late = st.sql.find("received_ts") != std::string::npos;
        const bool size = st.sql.find("SUM(LENGTH") != std::string::npos;
        // Each statement adds its share of one iteration, so the sums are averages: four late
        // checks seen over two iterations give 2.
        kinds[late ? "late_checks" : size ? "range_sizes" : "other"] += 1.0 / double(state.iterations());
    }
    for (const auto& [kind, n] : kinds)
        state.counters[kind] = n;
    state.counters["statements"] = double(seen.size()) / double(state.iterations());
    state.counters["nothing_left"] = empty ? 1 : 0;
}

void resolveRoomRaw(benchmark::State& state, bool indexed)
{
    // Has to be done through the store before the handle below is opened, since that one is
    // read-only.
    addIndex(indexed);
    const QString file = store().service->database().connection().filePath();
    sqlite3* db = nullptr;
    bench::check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    {
        // The latest received time, taken to the end of its second, is still below the bound time,
        // so no row matches. LIMIT 1 thus never ends the search early and the query has to go
        // through the whole span. The block also ends the replay before sqlite3_close, which
        // refuses a handle with open statements.
        bench::RawReplay replay(
            db, {{"SELECT id FROM chat_events WHERE room_id = ? AND content_type NOT IN ('notice', 'actionNotice') "
                  "AND server_ts >= ? AND server_ts <= ? AND received_ts * 1000 + 999 > ? LIMIT 1",
                  {database::Value("!bench"), database::Value(kStartMs),
                   database::Value(kStartMs + (kMessages - 1) * kStepMs),
                   database::Value((kReceivedSeconds + kMessages) * 1000)}}});
        std::size_t found = 0;
        for (auto _ : state) {
            auto rows = replay.run();
            // The replay holds one statement, so the first entry is its rows; late_found should
            // come out as 0.
            found = rows.front().size();
            benchmark::DoNotOptimize(rows);
        }
        state.counters["statements"] = 1;
        state.counters["late_found"] = double(found);
    }
    sqlite3_close(db);
}

void BM_ResolveRoom3x1000Segments(benchmark::State& state) { resolveRoom(state, false); }
void BM_ResolveRoom3x1000Segments_RawSqlite(benchmark::State& state) { resolveRoomRaw(state, false); }
void BM_ResolveRoom3x1000SegmentsIndexed(benchmark::State& state) { resolveRoom(state, true); }
void BM_ResolveRoom3x1000SegmentsIndexed_RawSqlite(benchmark::State& state) { resolveRoomRaw(state, true); }
// Benchmarks run in the order they are registered, and the index stays once made, so the two
// without it must stand before the two with it.
BENCHMARK(BM_ResolveRoom3x1000Segments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResolveRoom3x1000Segments_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResolveRoom3x1000SegmentsIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResolveRoom3x1000SegmentsIndexed_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

//! Prints the runs, then each run's time and peak as a ratio to its twin: "_PlainLoop"
//! (summing estimates) or "_RawSqlite" (one bare statement).
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Collects the runs by their full name as they finish; a later run of the same name
        // replaces the earlier one.
        for (const Run& run : runs)
            m_runs[run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        // Looks from each baseline to the path it belongs to, so runs without a suffix in their
        // name are passed over here and are found through their twin.
        for (const auto& [name, twin] : m_runs) {
            for (const std::string suffix : {"_PlainLoop", "_RawSqlite"}) {
                const auto at = name.find(suffix);
                if (at == std::string::npos)
                    continue;
                // Cuts the suffix out of the middle, because arguments follow it:
                // "BM_CutAndPack_PlainLoop/10000/real_time" becomes
                // "BM_CutAndPack/10000/real_time". A new pair has to keep to this naming and use
                // the same arguments and options, or no ratio is printed.
                const auto own = m_runs.find(name.substr(0, at) + name.substr(at + suffix.size()));
                // A filter on the command line may have left the other benchmark out, and a time
                // of zero can't be divided by.
                if (own == m_runs.end() || twin.GetAdjustedRealTime() <= 0)
                    continue;
                // The path's time over its baseline's, so 30 ms against 15 ms prints 2.00. Both
                // are given in the unit their benchmark was registered with, which must be the
                // same for the two.
                std::printf("ratio %s / %s: time %.2f", own->first.c_str(),
                            suffix == "_PlainLoop" ? "plain estimate loop" : "one bare SELECT",
                            own->second.GetAdjustedRealTime() / twin.GetAdjustedRealTime());
                // Answers -1 for a counter the run doesn't have, a value no real count takes, so
                // the tests for zero or more below ask whether the counter exists.
                const auto counter = [](const Run& r, const char* key) {
                    const auto it = r.counters.find(key);
                    return it == r.counters.end() ? -1.0 : it->second.value;
                };
                // Holds for the cutting pair only. The share is divided by held_bytes, so a
                // benchmark that sets peak_bytes and has a twin must set that one as well.
                if (counter(own->second, "peak_bytes") >= 0)
                    std::printf(", peak %.0f bytes (%.2f of the %.0f the messages hold) against %.0f",
                                counter(own->second, "peak_bytes"),
                                counter(own->second, "peak_bytes") / counter(own->second, "held_bytes"),
                                counter(own->second, "held_bytes"), counter(twin, "peak_bytes"));
                // Holds for the resolving pairs, where the twin's count is the one bare SELECT.
                if (counter(own->second, "statements") >= 0)
                    std::printf(", statements %.0f (late-arrival checks %.0f) against %.0f",
                                counter(own->second, "statements"), counter(own->second, "late_checks"),
                                counter(twin, "statements"));
                // The goals this bench holds the paths to.
                std::printf(suffix == "_PlainLoop" ? " (goal: at most 2x, linear in the messages)\n"
                                                   : " (goal: at most 3x, a few statements per room)\n");
            }
        }
    }

private:
    std::map<std::string, Run> m_runs;
};

} // namespace scope_bench

int main(int argc, char** argv)
{
    // Comes before the benchmarks, as the store they make on first use and the waiting on the loop
    // need the application.
    QCoreApplication app(argc, argv);
    // Keeps informational log lines of these two categories from mixing with the results.
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false\ncore.lifecycle.info=false"));
    // Takes the library's own flags, such as a filter, out of the arguments before anything runs.
    benchmark::Initialize(&argc, argv);
    scope_bench::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only now are both halves of each pair known; while the benchmarks run, a path finishes
    // before its baseline.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
