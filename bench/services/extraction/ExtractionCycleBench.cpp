// One background extraction run over a backlog: 100,000 messages in 200 group chats (500
// each, a second apart, from two hours ago), one watch of collection "c1" over all chats
// with a start recorded for each. The run is planned (the watch's targets, the rooms
// other runs lease, each room's messages counted and estimated), packed into chunks and
// run to its end, each chunk read under its lease:
// each chunk goes through the runner to the model stand-in, scripted to draft one record
// from the chunk's first message and then report at once, and is committed to the
// backend stand-in; a last sync brings the run's end to the backend. Both stand-ins run
// in this process on loopback ports.
//
// The floor, in the same run: the same messages read room by room with `getRange` over
// the same span, cut and packed with `ChunkBuilder` under the same media policy.
//
// One iteration each. Counters: messages and chunks per second, and "peak_MB", the growth
// of the process's resident high-water mark over the phase (the stand-ins count in the
// run's, but the model stand-in keeps no request bodies); the floor's
// figures with "floor_"; "ratio", the run's time over the floor's.
// A chunk planned for a whole chat of 500 messages is cut into pieces when it is read, and
// the pieces run as chunks of their own: "chunks" counts the chunks stepped through,
// "planned_chunks" those of the launch. The backend's records, coverage and run are
// checked after the run: a chunk without its record or coverage, or a run that does not
// count every chunk as planned and done, fails the benchmark.
#include "bench/services/extraction/BenchBackend.h"
#include "bench/support/BenchSupport.h"
#include "core/utils/IsoTime.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/runner/ExtractionSession.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"
#include "testing/model/ModelServer.h"
#include "tests/services/extraction/CycleStandIn.h"

#include <QtCore/QUuid>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace extraction_cycle_bench {

using namespace pellum;
using namespace pellum::extraction;
using bench::waitOnLoop;

constexpr int kRooms = 200;
constexpr int kPerRoom = 500;
constexpr int kMessages = kRooms * kPerRoom;

QString roomId(int r)
{
    return QStringLiteral("!c%1").arg(r);
}

//! The message ids ("$c12-345") \a body holds, in order; a plain scan, so that the
//! stand-in's answers cost little beside the run.
std::vector<std::string> messageIds(const std::string& body)
{
    std::vector<std::string> out;
    for (std::size_t at = body.find("$c"); at != std::string::npos; at = body.find("$c", at + 2)) {
        std::size_t end = at + 2;
        const auto digits = [&] {
            const std::size_t from = end;
            while (end < body.size() && body[end] >= '0' && body[end] <= '9')
                ++end;
            return end > from;
        };
        if (digits() && end < body.size() && body[end] == '-' && (++end, digits()))
            out.push_back(body.substr(at, end - at));
    }
    return out;
}

//! The model's answer to one request of a chunk: the first time, one draft made of the
//! first message the chunk holds; once the draft's result is in the conversation, the
//! report, done, with a summary of each chat the chunk holds.
std::optional<model::Script> answer(const model::CapturedRequest& request)
{
    const std::vector<std::string> ids = messageIds(request.rawBody);
    if (ids.empty())
        return std::nullopt;
    // Read in place: value() would copy the whole conversation on every request.
    bool drafted = false;
    if (const auto messages = request.body.find("messages"); messages != request.body.end() && messages->is_array()) {
        for (const auto& message : *messages) {
            const auto role = message.find("role");
            drafted = drafted || (role != message.end() && *role == "tool");
        }
    }
    model::ScriptedReply reply;
    if (!drafted) {
        const nlohmann::json fresh{{"new",
                                    {{{"uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                      {"ids", {ids.front()}}}}}};
        reply.id = "chatcmpl-draft";
        reply.toolCalls = {{"call_draft", "draft_records", {fresh.dump()}, ""}};
    } else {
        std::set<std::string> rooms;
        for (const std::string& id : ids)
            rooms.insert("!c" + id.substr(2, id.find('-') - 2));
        nlohmann::json summaries = nlohmann::json::array();
        for (const std::string& room : rooms)
            summaries.push_back({{"room", room}, {"summary", "orders"}, {"digest", "o"}});
        reply.id = "chatcmpl-report";
        reply.toolCalls = {
            {"call_report", "report", {nlohmann::json{{"outcome", "done"}, {"summaries", summaries}}.dump()}, ""}};
    }
    return model::replyScript(model::Format::openAi, reply, model::defaultShape(model::Format::openAi, false));
}

model::ModelOptions modelOptions()
{
    model::ModelOptions options;
    options.port = 0;
    options.demo = false;
    // The model stand-in runs in this process: a log of every body it was sent would
    // count in the run's peak.
    options.keepBodies = false;
    return options;
}

//! The stand-ins, the store with the backlog, and this device's ports over them.
struct Backlog
{
    bench::BenchBackend backend;
    bench::BenchExtractionStore local{backend};
    model::ModelServer model{modelOptions()};
    std::unique_ptr<chat::ChatRoomMemberDataAccess> members;
    std::unique_ptr<chat::ChatEventDataAccess> events;
    test::CycleStandIn cycle{{[this] { return events.get(); }, [this] { return model.url(); },
                              [this] { return backend.organisation; },
                              [this] { return std::optional<QString>(QString::fromStdString(backend.user)); },
                              [this]() -> ExtractionRepository& { return local.repository(); }}};
    std::vector<QString> rooms;
    utils::Instant from = utils::nowInstant() - std::chrono::hours(2);

    Backlog()
    {
        model.setHandler(answer);
        model.start();
        backend.server->seed("INSERT INTO collections (uid, organisation, prefix, name, description, created_at) "
                             "VALUES ('c1', '" + backend.organisation.toStdString()
                             + "', 'OR', 'Orders', '', '2024-05-01T10:00:00.000000+00:00')");
        auto& c = local.service->database().connection();
        const std::int64_t startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         (from + std::chrono::minutes(30)).time_since_epoch())
                                         .count();
        std::vector<std::vector<database::Value>> rows;
        std::vector<std::vector<database::Value>> senders;
        rows.reserve(kMessages);
        for (int r = 0; r < kRooms; ++r) {
            rooms.push_back(roomId(r));
            senders.push_back({database::Value(roomId(r))});
            for (int m = 1; m <= kPerRoom; ++m)
                rows.push_back({database::Value(QStringLiteral("$c%1-%2").arg(r).arg(m)), database::Value(roomId(r)),
                                database::Value(QStringLiteral("Order %1 from Anna Berg: %2 crates to the shop on Mill "
                                                               "Street by Friday")
                                                    .arg(m)
                                                    .arg(m % 40 + 1)),
                                database::Value(startMs + m * 1000 + r)});
        }
        waitOnLoop(c.executeMany("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, "
                                 "send_status, received_ts) VALUES (?, ?, '@ann:x.org', ?, 'text', ?, 'sent', 1)",
                                 std::move(rows)));
        waitOnLoop(c.executeMany("INSERT INTO chat_room_members (room_id, user_id, membership, name, last_updated) "
                                 "VALUES (?, '@ann:x.org', 'join', 'Anna Berg', 1)",
                                 std::move(senders)));
        waitOnLoop(c.execute("ANALYZE"));
        members = std::make_unique<chat::ChatRoomMemberDataAccess>(c, [this] { return backend.organisation; });
        events = std::make_unique<chat::ChatEventDataAccess>(c, [this]() -> chat::ChatRoomMemberDataAccess& {
            return *members;
        });
    }

    ~Backlog()
    {
        for (const QString& uid : cycle.launched)
            ExtractionSession::forget(uid);
        model.stop();
    }

    //! The one watch: every chat into c1, each from two hours ago.
    ExtractionAgent agent() const
    {
        ExtractionWatch::Make watch;
        watch.collection = cycle.m_collection.uid();
        watch.rule = ExtractionWatchRule::all;
        watch.startFrom = from;
        watch.addedAt = from;
        for (const QString& room : rooms) {
            watch.roomStarts[room] = from;
            watch.seenRooms << room;
        }
        ExtractionAgent::Make make;
        make.enabled = true;
        make.collections = {ExtractionWatch(std::move(watch))};
        return ExtractionAgent(backend.organisation, QString::fromStdString(backend.user), std::move(make),
                               systemWallClock());
    }

    //! The run's launch, as the background cycle makes it from the watch's targets.
    ExtractionLauncher::Launch launch(utils::Instant boundary) const
    {
        const ExtractionAgentTargets targets
            = ExtractionAgentPlanner::targets(rooms, agent(), {cycle.m_collection}, {}, rooms);
        ExtractionLauncher::Launch made;
        made.collections = targets.collections;
        made.collectionsByRoom = targets.collectionsByRoom;
        made.organisation = backend.organisation;
        made.rooms = targets.rooms;
        made.scope = ExtractionScope{ExtractionScopeKind::rooms, boundary, false};
        made.planSummary = [](const std::vector<ExtractionChunk>&) { return Json{{"kind", "background"}}; };
        made.starts = targets.startsByRoom;
        made.trigger = ExtractionTrigger::scheduled;
        return made;
    }

    std::string backendText(const std::string& sql) { return backend.server->scalar(sql).value_or("NULL"); }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BackgroundRun100kMessages(benchmark::State& state)
{
    Backlog b;
    const utils::Instant boundary = utils::nowInstant();
    const collection::MediaPolicy policy = mediaPolicyFor({b.cycle.m_collection});
    for (auto _ : state) {
        // The floor: the same messages read and packed.
        bench::restartPeakResident();
        double base = bench::peakResidentMB();
        auto started = std::chrono::steady_clock::now();
        std::vector<ExtractionWindow> windows;
        std::int64_t floorMessages = 0;
        const QDateTime fromTime = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(b.from.time_since_epoch()).count(), Qt::UTC);
        const QDateTime toTime = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(boundary.time_since_epoch()).count(), Qt::UTC);
        for (const QString& room : b.rooms) {
            std::vector<chat::ChatEvent> read = waitOnLoop(b.events->getRange(room, fromTime, toTime));
            floorMessages += std::int64_t(read.size());
            auto pieces = ChunkBuilder::cut(ExtractionWindow(room, {b.cycle.m_collection}, std::move(read), true), policy);
            std::move(pieces.begin(), pieces.end(), std::back_inserter(windows));
        }
        const std::vector<ExtractionChunk> floorChunks = ChunkBuilder::pack(std::move(windows), policy);
        const double floorSeconds = secondsSince(started);
        const double floorPeak = bench::peakResidentMB() - base;

        // The run.
        const std::size_t callsBefore = b.backend.server->requests().size();
        bench::restartPeakResident();
        base = bench::peakResidentMB();
        started = std::chrono::steady_clock::now();
        ExtractionLaunch launched = waitOnLoop(b.cycle.launcher(b.rooms.front()).launch(b.launch(boundary)));
        if (!launched.session) {
            state.SkipWithError("the run planned nothing");
            return;
        }
        std::int64_t messages = 0;
        for (const ExtractionChunk& chunk : launched.chunks)
            messages += chunk.messageCount();
        int steps = 0;
        int drafted = 0;
        int failed = 0;
        const model::ModelServer::Tally modelBefore = b.model.tally();
        ExtractionSession::Drive drive;
        drive.onStep = [&](const ExtractionRunResult& step) {
            ++steps;
            drafted += int(step.drafted.size());
            failed += step.error ? 1 : 0;
            return Future<void>::ready();
        };
        waitOnLoop(launched.session->runToEnd(std::move(drive)));
        waitOnLoop(b.local.repository().sync());
        const double seconds = secondsSince(started);
        const double peak = bench::peakResidentMB() - base;
        state.SetIterationTime(seconds);
        const model::ModelServer::Tally modelAfter = b.model.tally();
        const std::size_t modelCalls = modelAfter.requests - modelBefore.requests;
        const double capturedMB = double(modelAfter.bodyBytes - modelBefore.bodyBytes) / 1e6;

        std::map<std::string, int> calls;
        const std::vector<backend::RecordedRequest> sent = b.backend.server->requests();
        for (std::size_t i = callsBefore; i < sent.size(); ++i)
            ++calls[sent[i].method + " " + sent[i].path];
        for (const auto& [call, count] : calls)
            std::fprintf(stderr, "backend: %d x %s\n", count, call.c_str());
        const std::string run = launched.session->run()->uid().toStdString();
        const std::string ofRun = " WHERE run = '" + run + "'";
        const int records = std::stoi(b.backendText("SELECT count(*) FROM collection_records" + ofRun));
        const int covered = std::stoi(b.backendText("SELECT count(*) FROM extraction_coverage" + ofRun));
        const std::string ofUid = " FROM extraction_runs WHERE uid = '" + run + "'";
        const std::string status = b.backendText("SELECT status" + ofUid);
        const std::string plannedDone
            = b.backendText("SELECT chunks_planned || ' ' || chunks_done || ' ' || steps_done" + ofUid);
        std::fprintf(stderr, "backend run: chunks planned, done and steps: %s\n", plannedDone.c_str());
        // A planned chunk too large for one step is cut when it is read: its pieces are
        // the chunks the run steps through.
        const double chunks = double(steps);
        std::fprintf(stderr,
                     "run %s: %lld messages in %zu chunks planned, %d steps (%d failed), %d drafted, backend: %d records, "
                     "%d coverage segments, status %s; floor: %lld messages in %zu chunks\n",
                     run.c_str(), static_cast<long long>(messages), launched.chunks.size(), steps, failed, drafted,
                     records, covered, status.c_str(), static_cast<long long>(floorMessages), floorChunks.size());
        state.counters["messages"] = double(messages);
        state.counters["chunks"] = chunks;
        state.counters["planned_chunks"] = double(launched.chunks.size());
        state.counters["backend_calls"] = double(sent.size() - callsBefore);
        state.counters["model_calls"] = double(modelCalls);
        state.counters["messages_per_s"] = double(messages) / seconds;
        state.counters["chunks_per_s"] = chunks / seconds;
        state.counters["peak_MB"] = peak;
        state.counters["floor_messages"] = double(floorMessages);
        state.counters["floor_chunks"] = double(floorChunks.size());
        state.counters["floor_messages_per_s"] = double(floorMessages) / floorSeconds;
        state.counters["floor_chunks_per_s"] = double(floorChunks.size()) / floorSeconds;
        state.counters["floor_peak_MB"] = floorPeak;
        state.counters["ratio"] = seconds / floorSeconds;
        // The goals: at most 10x the floor's time and twice its peak.
        std::printf("ratio background run / floor (getRange and packing): %.1f (%.2f s against %.3f s)%s\n",
                    seconds / floorSeconds, seconds, floorSeconds, bench::goalText(seconds / floorSeconds, 10).c_str());
        if (floorPeak > 0)
            std::printf("ratio peak memory / floor's: %.2f (%.1f MB against %.1f MB)%s\n", peak / floorPeak, peak, floorPeak,
                        bench::goalText(peak / floorPeak, 2).c_str());
        std::printf("backend calls per chunk stepped through: %.2f, model calls per chunk: %.2f\n",
                    double(sent.size() - callsBefore) / chunks, double(modelCalls) / chunks);
        std::printf("request bodies the model stand-in was sent: %.1f MB (not kept)\n", capturedMB);
        if (messages != kMessages || floorMessages != kMessages)
            state.SkipWithError("not every message was planned or read");
        else if (status != "done" || failed != 0 || records != int(chunks) || covered < int(chunks))
            state.SkipWithError("the backend does not show every chunk committed with its record and coverage");
        else if (const std::string all = std::to_string(steps); plannedDone != all + " " + all + " " + all)
            state.SkipWithError("the backend's run does not count every chunk stepped through as planned and done");
    }
}
BENCHMARK(BM_BackgroundRun100kMessages)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace extraction_cycle_bench

int main(int argc, char** argv)
{
    return pellum::bench::runWithRatios(argc, argv);
}
