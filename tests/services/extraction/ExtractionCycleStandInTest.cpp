// Background extraction end to end on this device: the scheduler's cycle launches a real
// session whose chunks go through the runner to the model stand-in, whose commits land on
// the backend stand-in; and a run dropped by a process that died is taken over after a
// restart and finished once.
#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/runner/ExtractionFillPlan.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/extraction/scheduler/ExtractionScheduler.h"
#include "services/extraction/session/ExtractionLauncher.h"
#include "testing/model/ModelServer.h"
#include "tests/services/extraction/CycleStandIn.h"
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/services/extraction/PostgrestReadBack.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ChildRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>

namespace pellum::test {
namespace extraction_cycle_stand_in_test {

using namespace extraction;
using namespace std::chrono_literals;
using collection::Collection;
using collection::Record;

// Fixture for the whole path: chat rows in the local store, a launcher, scheduler or fill queue
// over them, a model server that answers with scripted replies, and a backend whose tables are
// read with SQL or postgrest-js. Replies are queued ahead, so a test must queue them in the order
// in which the chunks will be read. The class also runs inside a child process, where the model
// server belongs to the parent and none is started here.
class ExtractionCycleStandInTest : public LeaseCallsTest, protected CycleStandIn
{
protected:
    // The CycleStandIn base is built before this class's own members exist, so it gets lambdas
    // that look up m_events and m_modelUrl when called, not their values now. The events lambda
    // gives a usable pointer only between SetUp and TearDown.
    ExtractionCycleStandInTest()
        : CycleStandIn({[this] { return m_events.get(); }, [this] { return m_modelUrl; }, [this] { return m_org; },
                        [this] { return m_member; }, [this]() -> ExtractionRepository& { return repo(); }})
    {
    }

    void SetUp() override
    {
        LeaseCallsTest::SetUp();
        // A failed ASSERT in the base's SetUp only returns from that function. Without this check
        // the steps below would go on with a half-built base.
        if (HasFatalFailure())
            return;
        if (inChild()) {
            // The parent's model stand-in answers; the parent holds the collection on the backend.
            m_modelUrl = qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MODEL").toStdString();
        } else {
            model::ModelOptions options;
            // Port 0 lets the system pick a free port, so test processes running side by side do
            // not collide. The address is known only once the server listens, which is why url()
            // is read after start().
            options.port = 0;
            options.demo = false;
            m_model = std::make_unique<model::ModelServer>(options);
            m_model->start();
            m_modelUrl = m_model->url();
        }
        m_connection = connection()();
        // The organisation is passed as a lambda, so it is read from m_org at the time of use.
        // m_members must exist before m_events is used, because the callback given to m_events
        // dereferences it without a check.
        m_members = std::make_unique<chat::ChatRoomMemberDataAccess>(*m_connection, [this] { return m_org; });
        m_events = std::make_unique<chat::ChatEventDataAccess>(
            *m_connection, [this]() -> chat::ChatRoomMemberDataAccess& { return *m_members; });
        // The records' collection on the backend as well.
        if (!inChild())
            m_server->seed("INSERT INTO collections (uid, organisation, prefix, name, description, created_at) VALUES ('c1', '"
                       + m_org.toStdString() + "', 'OR', 'Collection c1', '', '2024-05-01T10:00:00.000000+00:00')");
    }
    void TearDown() override
    {
        // The scheduler goes first: its ports capture this fixture and reach the repository, the
        // run map and the analytics, so it must not outlive what the following steps take down.
        m_scheduler.reset();
        // Sessions are found through static functions by run uid, so they would outlast the
        // fixture. Forgetting them keeps a later test from finding a session of this one.
        for (const QString& uid : launched)
            ExtractionSession::forget(uid);
        // A last sync can fail, for instance after a test that stopped halfway. The exception is
        // dropped so that the model server, the tables and the base are still released.
        try {
            await(repo().sync());
        } catch (...) {
        }
        if (m_model)
            m_model->stop();
        // Released in the reverse order of SetUp: m_events reaches m_members through its callback,
        // and both were built on the connection.
        m_events.reset();
        m_members.reset();
        m_connection.reset();
        LeaseCallsTest::TearDown();
    }

    //! \a count texts in \a room, a second apart, after \a startMs (none: an hour ago).
    void messages(const QString& room, int count, std::optional<std::int64_t> startMs = std::nullopt)
    {
        // Message i is stamped start + i * 1000 and gets the room's name without its first
        // character plus i as its id, so the third message of "!r1" is "$r1-3". The ids depend
        // only on room and number, which lets tests name messages in the model's answers. With the
        // default start even 550 messages end about 50 minutes before now, so none lies in the
        // future.
        const std::int64_t start = startMs.value_or(QDateTime::currentMSecsSinceEpoch() - 3'600'000);
        for (int i = 1; i <= count; ++i)
            query("INSERT INTO chat_events (id, room_id, sender_id, content, content_type, server_ts, send_status, "
                  "received_ts) VALUES (?, ?, '@ann:x.org', ?, 'text', ?, 'sent', 1)",
                  {database::Value(QStringLiteral("$%1-%2").arg(room.mid(1)).arg(i)), database::Value(room),
                   database::Value(QStringLiteral("Order %1 from Anna Berg").arg(i)), database::Value(start + i * 1'000)});
    }

    //! The model's answer to one chunk of \a room: one draft per message id, then its
    //! report (\a report, else "done" with a summary of the room).
    void answerChunk(const QString& room, const std::vector<QString>& ids, std::optional<nlohmann::json> report = {})
    {
        nlohmann::json fresh = nlohmann::json::array();
        // Each draft gets a fresh uid and names exactly one source message, so a call with three
        // ids leads to three records.
        for (const QString& id : ids)
            fresh.push_back({{"uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                             {"ids", {id.toStdString()}}});
        model::ScriptedReply drafting;
        drafting.id = "chatcmpl-draft";
        drafting.toolCalls = {{"call_draft", "draft_records", {nlohmann::json{{"new", fresh}}.dump()}, ""}};
        // Two replies are queued for a chunk, the draft first and the report second. Tests that
        // use this helper therefore expect two model requests per chunk, against one with
        // reportOnly().
        m_model->enqueueReply(model::Format::openAi, drafting);
        model::ScriptedReply reporting;
        reporting.id = "chatcmpl-report";
        // Without a report of its own the caller gets one that ends the chunk as done. The test of
        // a partial report passes one that stops in mid-window.
        if (!report)
            report = nlohmann::json{
                {"outcome", "done"},
                {"summaries", {{{"room", room.toStdString()}, {"summary", "orders"}, {"digest", "o"}}}}};
        reporting.toolCalls = {{"call_report", "report", {report->dump()}, ""}};
        m_model->enqueueReply(model::Format::openAi, reporting);
    }

    // Builds the settings anew on each call, with times relative to that moment, so nothing a
    // caller changes in the result is kept.
    ExtractionAgent agent() const
    {
        ExtractionWatch::Make watch;
        watch.collection = QStringLiteral("c1");
        watch.rule = ExtractionWatchRule::all;
        watch.seenRooms = {QStringLiteral("!r1")};
        // A day back lies well before the hour-old messages that messages() writes by default, so
        // the watch's start does not cut them off.
        watch.startFrom = utils::nowInstant() - std::chrono::hours(24);
        watch.addedAt = utils::nowInstant() - std::chrono::hours(24);
        ExtractionAgent::Make make;
        make.uid = QStringLiteral("agent-1");
        make.enabled = true;
        make.collections = {ExtractionWatch(std::move(watch))};
        return ExtractionAgent(m_org, m_member.value_or(QString()), std::move(make), systemWallClock());
    }

    //! The scheduler with this device's ports: the backend's leases through the
    //! repository, the test's chat list and collections, and \a launch as its launcher.
    ExtractionScheduler& scheduler(ExtractionLauncher launch)
    {
        // Leases, syncs and the closing of stale runs go to the real repository, and runs come
        // from the fixture's map, because the tests check those effects. Most other ports answer
        // at once with fixed values, such as being online or having nothing to review, so a cycle
        // waits on no outside service.
        ExtractionScheduler::Ports p;
        // The fixture owns the scheduler through m_scheduler, so retiring it does nothing here;
        // TearDown destroys it.
        p.retire = [](const ExtractionScheduler*) {};
        p.organisation = [this] { return std::optional<QString>(m_org); };
        p.me = [this] { return m_member; };
        p.aiTermsAccepted = [] { return true; };
        p.online = [] { return true; };
        p.chatsConnected = [] { return true; };
        p.chatsConnectedAt = [] { return std::optional<utils::Instant>(utils::nowInstant() - std::chrono::hours(1)); };
        p.device = [] { return Future<std::optional<QString>>::ready(QStringLiteral("DEVICE")); };
        // An unset filter counts as false, so only a request for direct chats gets the empty list;
        // others get the single group chat "!r1".
        p.visibleRooms = [](std::optional<bool> direct) {
            return Future<std::vector<QString>>::ready(direct.value_or(false) ? std::vector<QString>{}
                                                                              : std::vector<QString>{"!r1"});
        };
        p.initializeServices = [] { return Future<void>::ready(); };
        p.initializeForCycle = [] { return Future<void>::ready(); };
        p.initializeExtraction = [] { return Future<void>::ready(); };
        p.syncExtraction = [this] { return repo().sync(); };
        p.syncCollections = [] { return Future<void>::ready(); };
        p.collections = [this] { return std::vector<Collection>{m_collection}; };
        p.agent = [this] { return std::optional<ExtractionAgent>(agent()); };
        // The saved settings are handed back but not stored. The agent port above builds them
        // anew, so a change the scheduler saves is not seen at its next read.
        p.saveAgent = [](ExtractionAgent saved) { return Future<ExtractionAgent>::ready(std::move(saved)); };
        // An unknown uid gives a null pointer and not an error.
        p.run = [this](const QString& uid) {
            const auto found = runs.find(uid);
            return found == runs.end() ? nullptr : found->second;
        };
        p.runs = [this] {
            std::vector<ExtractionRunPtr> out;
            for (const auto& [uid, run] : runs)
                out.push_back(run);
            return out;
        };
        p.changes = [] { return std::vector<AiRecordChange>{}; };
        p.finishRun = [this](ExtractionRunPtr run) { return save(std::move(run)); };
        p.acceptAutomatically = [](QStringList) { return Future<void>::ready(); };
        p.claimAgent = [this](std::optional<QString> device, bool manual, QString organisation, QString platform,
                              int seconds, QString token) {
            return repo().claimAgent(std::move(device), manual, std::move(organisation), std::move(platform), seconds,
                                     std::move(token));
        };
        p.renewAgent = [this](QString organisation, int seconds, QString token) {
            return repo().renewAgent(std::move(organisation), seconds, std::move(token));
        };
        p.releaseAgent = [this](bool completed, QString organisation, QString token) {
            return repo().releaseAgent(completed, std::move(organisation), std::move(token));
        };
        p.closeStaleRuns = [this](QString organisation) { return repo().closeStaleRuns(std::move(organisation)); };
        p.savedLease = [this] { return repo().savedAgentLease(); };
        p.saveLease = [this](std::optional<ExtractionAgentLease> lease) { return repo().saveAgentLease(std::move(lease)); };
        // The launch and closeResumed ports use the same launcher. Shared ownership keeps it alive
        // after this function returns, for as long as either port exists.
        auto held = std::make_shared<ExtractionLauncher>(std::move(launch));
        p.launch = [held](ExtractionCycleLaunchRequest request) {
            return held->forCycle(std::move(request), {}, QStringLiteral("Mira Bakes"));
        };
        p.closeResumed = [held](ExtractionRunPtr run) { return held->closeResumed(std::move(run)); };
        // A run counts as live while this process still has a session for its uid, whatever status
        // its row shows.
        p.isLive = [](const QString& uid) { return ExtractionSession::find(uid) != nullptr; };
        p.catchUpStarts = [](ExtractionScopeResolver::CatchUpRequests, QString) {
            return Future<StartsByRoom>::ready({});
        };
        p.interactiveSteps = [] { return 0; };
        p.fillRunning = [] { return false; };
        p.autoApplyStep = [](ExtractionRunResult, std::optional<QString>, ExtractionRunPtr) {
            return Future<ExtractionAutoStep>::ready({});
        };
        p.review.unreviewedForRun = [](QString) { return Future<std::vector<Record>>::ready({}); };
        p.review.recordsForRun = [](QString) {
            return Future<std::pair<std::vector<AiRecordChange>, std::vector<Record>>>::ready({});
        };
        p.words.text = [](const QString& key, std::optional<qint64>) { return key; };
        p.words.autopilotRoute = [](const std::vector<std::pair<QString, QString>>&) { return QStringLiteral("/"); };
        p.showLocal = [](QString, QString, QString) { return Future<void>::ready(); };
        p.analytics = [this]() -> AutopilotAnalytics& { return *m_analytics; };
        p.now = systemWallClock();
        // Always takes the lower bound, so whatever the scheduler draws at random is the same in
        // each test run.
        p.uniform = [](int low, int) { return low; };
        p.newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
        // A second call replaces the scheduler and destroys the earlier one. The returned
        // reference is valid until then or until TearDown.
        m_scheduler = std::make_unique<ExtractionScheduler>(std::move(p));
        return *m_scheduler;
    }

    // An absent value becomes the text "NULL", so a test can check that a column is set with
    // EXPECT_NE(..., "NULL"). Results are text throughout: a count is compared with "1", not with
    // 1.
    std::string backendText(const std::string& sql) { return m_server->scalar(sql).value_or("NULL"); }

    //! The run \a uid's row as postgrest-js reads it (null when there is none).
    nlohmann::json runRead(const QString& uid)
    {
        const nlohmann::json read
            = readByPostgrestJs(*m_server, m_backend->session()->accessToken,
                                {{{"table", "extraction_runs"}, {"eq", {{"uid", uid.toStdString()}}}}});
        // The reader answers with one array of rows per query. One query is sent, so read[0] holds
        // its rows and read[0][0] is the run. Any other shape gives null, which a caller can catch
        // with is_object().
        return read.size() == 1 && read[0].size() == 1 ? read[0][0] : nlohmann::json();
    }
    //! The room leases of the run \a uid as postgrest-js reads them.
    nlohmann::json leasesRead(const QString& uid)
    {
        const nlohmann::json read
            = readByPostgrestJs(*m_server, m_backend->session()->accessToken,
                                {{{"table", "extraction_room_leases"}, {"eq", {{"run", uid.toStdString()}}}}});
        // An empty array means that the run holds no lease, while null means that the answer had
        // the wrong shape. Tests compare with nlohmann::json::array() so that a failed read does
        // not pass for "no leases".
        return read.size() == 1 ? read[0] : nlohmann::json();
    }

    //! The fills' queue: plans over the group chats \a visible and the test's stores, launches
    //! sessions over the first chat's runner.
    std::unique_ptr<ExtractionFillQueue> fillQueue(std::vector<QString> visible)
    {
        // The list must name at least one room, since front() on an empty vector is undefined.
        const QString room = visible.front();
        ExtractionFillPlanner::Ports planning;
        planning.organisation = [this] { return std::optional<QString>(m_org); };
        // The list is captured by copy, because the planner and this port live on after the call
        // returns.
        planning.visibleRooms = [visible](std::optional<bool> direct) {
            return Future<std::vector<QString>>::ready(direct.value_or(false) ? std::vector<QString>{} : visible);
        };
        planning.lastRead = [this](std::vector<QString> collections, QString organisation,
                                   std::optional<std::vector<QString>> rooms) {
            return lastRead(std::move(collections), std::move(organisation), std::move(rooms));
        };
        // A start store that comes with the request wins. Without one the starts would go into the
        // agent's settings, where each save adds one to agentSaves; a test can then prove that a
        // fill left the settings alone.
        planning.catchUpStarts = [this](ExtractionScopeResolver::CatchUpRequests requests, QString organisation,
                                        std::optional<ExtractionStartStore> store) {
            return ExtractionScopeResolver::catchUpStarts(stores(), std::move(requests), std::move(organisation),
                                                          store ? std::move(*store)
                                                                : ExtractionStartStore::agentStore(
                                                                      [this] {
                                                                          return std::optional<ExtractionAgent>(agent());
                                                                      },
                                                                      [this](ExtractionAgent saved) {
                                                                          ++agentSaves;
                                                                          return Future<ExtractionAgent>::ready(
                                                                              std::move(saved));
                                                                      }));
        };
        auto held = std::make_shared<ExtractionLauncher>(launcher(room));
        // Unlike a cycle's launch, a fill's launch carries the conversation it was asked in and
        // the instructions for the collection and the run. The fill tests find that conversation
        // again as "!assistant" in the run's dorvik_room_id.
        planning.launchSession = [held](ExtractionFillSessionRequest request) {
            ExtractionLauncher::Assisted assisted{request.dorvikRoomId, request.collectionInstructions,
                                                  request.runInstructions};
            return held->forFill(std::move(request.launch), {}, QStringLiteral("Mira Bakes"), std::move(assisted));
        };
        planning.now = systemWallClock();
        auto planner = std::make_shared<const ExtractionFillPlanner>(std::move(planning));
        ExtractionFillQueue::Ports p;
        p.launcher = [planner](ExtractionFillRequest request) { return planAndLaunch(planner, std::move(request)); };
        p.autoApply = [](ExtractionRunResult, ExtractionRunPtr) { return Future<ExtractionAutoStep>::ready({}); };
        p.syncRuns = [this] { return syncRuns(); };
        return std::make_unique<ExtractionFillQueue>(std::move(p));
    }
    // Adapts the repository's sync, whose future carries a bool, to the Future<void> that the
    // queue's port returns; the bool is dropped.
    Future<void> syncRuns()
    {
        Future<bool> synced = repo().sync();
        co_await synced;
    }
    // A static coroutine that takes the planner by shared pointer and the request by value. Both
    // are kept in the coroutine's own frame, so the planner lives until the launch is planned,
    // even if the queue that asked for it is gone by then.
    static Future<ExtractionFillLaunch> planAndLaunch(std::shared_ptr<const ExtractionFillPlanner> planner,
                                                      ExtractionFillRequest request)
    {
        Future<ExtractionFillLaunch> launching = planner->planAndLaunch(std::move(request));
        co_return co_await launching;
    }
    // Waits until the coverage table is ready, then reads from it. The arguments are taken by
    // value because the function can suspend at the first co_await, when references to a caller's
    // temporaries would no longer be valid.
    Future<std::map<QString, utils::Instant>> lastRead(std::vector<QString> collections, QString organisation,
                                                       std::optional<std::vector<QString>> rooms)
    {
        Future<ExtractionCoverageDataAccess*> ready = readyCoverage();
        ExtractionCoverageDataAccess* coverage = co_await ready;
        Future<std::map<QString, utils::Instant>> reading =
            coverage->lastReadByCollection(std::move(collections), std::move(organisation), std::move(rooms));
        co_return co_await reading;
    }
    //! A read of \a room into c1 from two hours ago, asked by the assistant.
    ExtractionFillRequest fillOf(const QString& room) const
    {
        // The request names a single room, even where the queue's planner can see several. Its
        // start two hours back lies before the hour-old default messages, so all of them fall
        // inside the read.
        ExtractionFillRequest request{
            .agent = agent(), .collections = {m_collection}, .conversationId = QStringLiteral("!assistant")};
        request.rooms = QStringList{room};
        request.from = utils::nowInstant() - std::chrono::hours(2);
        return request;
    }

    // Null in the child process, which talks to the parent's server through m_modelUrl; TearDown
    // checks for that.
    std::unique_ptr<model::ModelServer> m_model;
    std::string m_modelUrl;
    std::shared_ptr<database::Connection> m_connection;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> m_members;
    std::unique_ptr<chat::ChatEventDataAccess> m_events;
    // Kept outside the scheduler, so a test can still read the recorded outcomes after the cycle
    // has ended.
    std::shared_ptr<RecordingAutopilotAnalytics> m_analytics = std::make_shared<RecordingAutopilotAnalytics>();
    std::unique_ptr<ExtractionScheduler> m_scheduler;
    //! Catch-up starts saved into the member's autopilot settings by fills.
    int agentSaves = 0;
};

//! The model's answer to one chunk of \a room: its report, nothing drafted.
void reportOnly(model::ModelServer& server, const QString& room)
{
    // Queues a single reply per chunk, so a test that uses this helper counts one model request
    // per chunk and gets no records.
    model::ScriptedReply reporting;
    reporting.id = "chatcmpl-report";
    const nlohmann::json report{{"outcome", "done"},
                                {"summaries", {{{"room", room.toStdString()}, {"summary", "orders"}, {"digest", "o"}}}}};
    reporting.toolCalls = {{"call_report", "report", {report.dump()}, ""}};
    server.enqueueReply(model::Format::openAi, reporting);
}

//! The message ids a model request carried, by room prefix ("$r1-", ...).
std::set<std::string> roomsAsked(const model::CapturedRequest& request)
{
    std::set<std::string> out;
    // Searches the raw body as text. The closing dash belongs to the prefix: without it "$r1"
    // would also match an id such as "$r10-3". Rooms other than these three are not reported.
    for (const char* prefix : {"$r1-", "$r2-", "$r3-"})
        if (request.rawBody.find(prefix) != std::string::npos)
            out.insert(prefix);
    return out;
}

// Follows one cycle from the call to the backend's rows. The three messages fit into one chunk and
// the model drafts from two of them, hence one step, one coverage row and two records.
TEST_F(ExtractionCycleStandInTest, ARunNowCycleStartsARunCommitsItsChunkAndTheBackendShowsItDone)
{
    messages(QStringLiteral("!r1"), 3);
    answerChunk(QStringLiteral("!r1"), {QStringLiteral("$r1-1"), QStringLiteral("$r1-3")});
    ExtractionScheduler& s = scheduler(launcher(QStringLiteral("!r1")));
    Future<void> ran = s.runNow();
    // The bounded wait turns a cycle that never ends into a failed assertion. The await after it
    // only takes the outcome of a future that is already ready.
    ASSERT_TRUE(spinUntil([&] { return ran.isReady(); }, 60s));
    await(ran);

    ASSERT_EQ(launched.size(), 1u) << "one run started";
    const std::string uid = launched[0].toStdString();
    EXPECT_EQ(commits, 1);
    ASSERT_EQ(m_analytics->completed().size(), 1u);
    EXPECT_EQ(m_analytics->completed()[0].outcome, "done");
    await(repo().sync());
    EXPECT_EQ(backendText("SELECT status FROM extraction_runs WHERE uid = '" + uid + "'"), "done");
    EXPECT_EQ(backendText("SELECT steps_done FROM extraction_runs WHERE uid = '" + uid + "'"), "1");
    EXPECT_EQ(backendText("SELECT count(*) FROM collection_records WHERE run = '" + uid + "'"), "2");
    EXPECT_EQ(backendText("SELECT count(*) FROM extraction_coverage WHERE run = '" + uid + "' AND room_id = '!r1'"),
              "1");
    // The room was leased to the run while it was read; a finished run must leave it free for the
    // next one.
    EXPECT_EQ(backendText("SELECT count(*) FROM extraction_room_leases WHERE run = '" + uid + "'"), "0");
    EXPECT_EQ(ExtractionSession::find(launched[0]), nullptr) << "the finished session is forgotten";
    // One request for the draft and one for the report. A third would mean that the chunk was read
    // again.
    EXPECT_EQ(m_model->requests().size(), 2u);
}

TEST_F(ExtractionCycleStandInTest, ARunDroppedByAProcessThatDiedIsTakenOverAfterARestartAndFinishedOnce)
{
    // Two rooms of 200 messages: a chunk each.
    const QString first = QStringLiteral("!r1");
    const QString second = QStringLiteral("!r2");
    messages(first, 200);
    messages(second, 200);
    answerChunk(first, {QStringLiteral("$r1-7")});
    answerChunk(second, {QStringLiteral("$r2-9")});
    // Both launches ask for the same two rooms and differ only in the run to resume, null for a
    // new one. What is left to read must therefore come from the stored coverage and not from the
    // test.
    auto launchOf = [&](ExtractionRunPtr resume) { return backgroundLaunch({first, second}, std::move(resume)); };
    QString uid;
    {
        // The session's handle lives only in this block. After it the test keeps nothing but the
        // uid, as a restarted process would have to find the rest in the store.
        ExtractionLaunch launched = await(launcher(first).launch(launchOf(nullptr)));
        ASSERT_TRUE(launched.session);
        ASSERT_EQ(launched.chunks.size(), 2u);
        uid = launched.session->run()->uid();
        ASSERT_TRUE(await(launched.session->runNextStep({}, {})).has_value());
        await(repo().sync());
        // The process dies here: nothing more is saved or released.
    }
    ASSERT_EQ(backendText("SELECT steps_done FROM extraction_runs WHERE uid = '" + uid.toStdString() + "'"), "1");
    ASSERT_EQ(commits, 1);
    restartRepository();
    // The run is rebuilt from its stored row and not from the old object, so only what was saved
    // before the drop can help the second launch.
    const std::vector<ExtractionRun> stored = await(repo().runsByUids({uid}));
    ASSERT_EQ(stored.size(), 1u);

    ExtractionLaunch carried = await(launcher(second).launch(launchOf(std::make_shared<ExtractionRun>(stored.front()))));
    EXPECT_EQ(claims, 1);
    ASSERT_TRUE(carried.session);
    ASSERT_EQ(carried.chunks.size(), 1u) << "the room read before the restart is covered";
    // One chunk was done before the drop and one is left, 1 + 1 = 2. Planning again must not
    // shrink the total to the remainder.
    EXPECT_EQ(carried.session->run()->chunksPlanned(), 2);
    // The cycle saves a carried-on run as soon as it is launched.
    await(save(carried.session->run()));
    await(carried.session->runToEnd({}));
    await(repo().sync());
    await(repo().sync());

    const std::string where = " FROM extraction_runs WHERE uid = '" + uid.toStdString() + "'";
    EXPECT_EQ(backendText("SELECT status" + where), "done");
    EXPECT_EQ(backendText("SELECT steps_done" + where), "2");
    EXPECT_EQ(backendText("SELECT chunks_done" + where), "2");
    // The first launch started the run, so a value here comes from the take-over.
    EXPECT_NE(backendText("SELECT last_continued_at" + where), "NULL");
    EXPECT_EQ(commits, 2) << "each chunk committed once";
    EXPECT_EQ(endSaves, 1) << "the run ended once";
    for (const QString& room : {first, second})
        EXPECT_EQ(backendText("SELECT count(*) FROM extraction_coverage WHERE run = '" + uid.toStdString()
                              + "' AND room_id = '" + room.toStdString() + "'"),
                  "1");
    // One record from each session. Both carry the same uid, because the second session goes on
    // with the run instead of starting a new one.
    EXPECT_EQ(backendText("SELECT count(*) FROM collection_records WHERE run = '" + uid.toStdString() + "'"), "2");
}

TEST_F(ExtractionCycleStandInTest, ThreeDraftsAndAPartialReportInMidWindowCommitUpToThereAndLeaveTheRest)
{
    const QString room = QStringLiteral("!r1");
    messages(room, 10);
    // The report names the last message the model dealt with, the fifth of ten. The drafts come
    // from messages 1, 3 and 4, all before that point, so all three are kept. Coverage has to end
    // at "$r1-5", and 10 - 5 = 5 messages go into the leftover chunk.
    const nlohmann::json partial{{"outcome", "partial"},
                                 {"stopped_after", "$r1-5"},
                                 {"summaries", {{{"room", "!r1"}, {"summary", "the first five"}, {"digest", "o"}}}}};
    answerChunk(room, {QStringLiteral("$r1-1"), QStringLiteral("$r1-3"), QStringLiteral("$r1-4")}, partial);

    ExtractionLaunch launched = await(launcher(room).launch(backgroundLaunch({room})));
    ASSERT_TRUE(launched.session);
    ASSERT_EQ(launched.chunks.size(), 1u);
    const std::optional<ExtractionRunResult> step = await(launched.session->runNextStep({}, {}));
    ASSERT_TRUE(step.has_value());
    // A partial report is a regular outcome, so the step must carry no error; the streamed text
    // shows the error if there is one.
    EXPECT_FALSE(step->error.has_value()) << step->error.value_or(QString()).toStdString();
    EXPECT_EQ(step->drafted.size(), 3u);
    ASSERT_EQ(step->leftover.size(), 1u) << "what the model did not reach is left for a later chunk";
    EXPECT_EQ(step->leftover[0]->roomId(), room);
    EXPECT_EQ(step->leftover[0]->messageCount(), 5);
    EXPECT_TRUE(step->leftover[0]->needsReading());
    await(repo().sync());

    const std::string uid = launched.session->run()->uid().toStdString();
    const std::string ofRun = " WHERE run = '" + uid + "'";
    EXPECT_EQ(backendText("SELECT count(*) FROM collection_records" + ofRun), "3");
    EXPECT_EQ(backendText("SELECT count(*) FROM extraction_coverage" + ofRun), "1");
    EXPECT_EQ(backendText("SELECT to_event_id FROM extraction_coverage" + ofRun), "$r1-5");
    EXPECT_EQ(backendText("SELECT status FROM extraction_coverage" + ofRun), "done");

    const std::vector<model::CapturedRequest> asked = m_model->requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].header("x-autopilot"), "true") << "background work is marked as such";
    // value() with a default gives "" when the field is absent, so the check then fails with a
    // readable message instead of throwing.
    EXPECT_EQ(asked[0].body.value("reasoning_effort", ""), "low");

    // The same tables, read by a client written elsewhere.
    nlohmann::json records = nlohmann::json::array();
    // Three equal rows are expected, one per draft. The drafts' uids are random, so only fields
    // that are the same for all three are compared.
    for (int i = 0; i < 3; ++i)
        records.push_back({{"run", uid}, {"collection", "c1"}, {"reviewed", false}});
    expectReadByPostgrestJs(
        *m_server, m_backend->session()->accessToken,
        nlohmann::json::array(
            {{{"table", "collection_records"}, {"eq", {{"run", uid}}}, {"rows", records}},
             {{"table", "extraction_coverage"},
              {"eq", {{"run", uid}}},
              {"rows", {{{"room_id", "!r1"}, {"from_event_id", "$r1-1"}, {"to_event_id", "$r1-5"}, {"status", "done"}}}}}}));
}

// Checks how a run's progress is merged when the two devices count different messages. No step is
// run, so the figures on the backend come from the launch alone.
TEST_F(ExtractionCycleStandInTest, AnotherDevicesRunIsTakenOverHereAndTheBackendShowsItsProgressAddedUp)
{
    // Another desktop planned 1,000 messages and had 400 left; 500 are left to read here.
    messages(QStringLiteral("!r1"), 500);
    ExtractionRunMake make;
    make.organisation = m_org;
    make.uid = QStringLiteral("run-elsewhere");
    make.device = QStringLiteral("OTHER-DEVICE");
    make.triggerSource = ExtractionTrigger::scheduled;
    make.status = ExtractionRunStatus::running;
    make.startedAt = utils::nowInstant() - std::chrono::hours(1);
    make.chunksPlanned = 5;
    make.chunksDone = 3;
    // The figures agree with the chunk counts above: five planned and three done leave two.
    make.progress = Json{{"planned", {{"messages", 1000}}}, {"remaining", {{"messages", 400}, {"chunks", 2}}}};
    await(repo().startRun(std::make_shared<ExtractionRun>(std::move(make), systemWallClock())));
    // A new repository starts without what the old one held in memory, so the run is known from
    // the store and the backend, as for a run begun elsewhere.
    restartRepository();
    const std::vector<ExtractionRun> stored = await(repo().runsByUids({QStringLiteral("run-elsewhere")}));
    ASSERT_EQ(stored.size(), 1u);

    ExtractionLaunch carried = await(launcher(QStringLiteral("!r1"))
                                         .launch(backgroundLaunch({QStringLiteral("!r1")},
                                                                  std::make_shared<ExtractionRun>(stored.front()))));
    ASSERT_TRUE(carried.session);
    EXPECT_EQ(claims, 1) << "the backend's row is claimed before it is carried on";
    std::int64_t here = 0;
    // Summing over the chunks keeps the check independent of how many pieces the 500 messages are
    // packed into.
    for (const ExtractionChunk& chunk : carried.chunks)
        here += chunk.messageCount();
    EXPECT_EQ(here, 500);
    await(save(carried.session->run()));
    await(repo().sync());
    // Drops only the session of this process. The run is not ended by it, so its row still says
    // "running" below.
    ExtractionSession::forget(QStringLiteral("run-elsewhere"));

    const std::string where = " FROM extraction_runs WHERE uid = 'run-elsewhere'";
    const Json progress = Json::parse(backendText("SELECT progress" + where));
    // The other desktop had read 1,000 - 400 = 600 messages. With the 500 found here the plan
    // becomes 600 + 500 = 1,100, and the old remainder of 400 is replaced, not added.
    EXPECT_EQ(progress["planned"]["messages"], 1100);
    EXPECT_EQ(progress["remaining"]["messages"], 500);
    EXPECT_EQ(progress["remaining"]["chunks"], static_cast<int>(carried.chunks.size()));
    // Chunks add up in the same way: the three done elsewhere plus those planned here. The two
    // that the other desktop had left are not counted.
    EXPECT_EQ(backendText("SELECT chunks_planned" + where), std::to_string(3 + carried.chunks.size()));
    EXPECT_NE(backendText("SELECT last_continued_at" + where), "NULL");
    EXPECT_EQ(backendText("SELECT status" + where), "running");
}

// Two devices change the same run. The claim must bring the backend's row here, because a save
// based on the row this device wrote at the start would not know of the other desktop's three
// steps.
TEST_F(ExtractionCycleStandInTest, AClaimAfterARestartMakesTheBackendsRowTheBaseOfThisDevicesNextSave)
{
    ExtractionRunMake make;
    make.organisation = m_org;
    make.uid = QStringLiteral("run-claimed");
    make.triggerSource = ExtractionTrigger::scheduled;
    make.status = ExtractionRunStatus::running;
    make.startedAt = utils::nowInstant();
    make.chunksPlanned = 4;
    await(repo().startRun(std::make_shared<ExtractionRun>(std::move(make), systemWallClock())));
    // Another desktop carried the run on meanwhile.
    updateRemotely("extraction_runs", "run-claimed",
                   {{"last_continued_at", "2024-05-01T11:00:00.000000+00:00"}, {"steps_done", 3}});
    restartRepository();
    // Claiming a uid that the backend does not have gives an empty result and not an exception.
    ASSERT_EQ(await(repo().claimRun(QStringLiteral("run-unknown"))), std::nullopt);

    const std::optional<ExtractionRun> claimed = await(repo().claimRun(QStringLiteral("run-claimed")));
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->stepsDone(), 3) << "the backend's row, not the local one";
    // Asserted before the value is read, because value() on an absent key gives a
    // default-constructed entry, which would hide that the claim recorded nothing.
    ASSERT_TRUE(repo().knownContinuedAt().contains(QStringLiteral("run-claimed")));
    EXPECT_EQ(repo().knownContinuedAt().value(QStringLiteral("run-claimed")), claimed->lastContinuedAt());
    EXPECT_EQ(await(repo().runsByUids({QStringLiteral("run-claimed")}))[0].stepsDone(), 3) << "stored here too";

    // This device takes it over: its save is checked against the claimed row and lands.
    auto carried = std::make_shared<ExtractionRun>(*claimed);
    // The time has to move on from the other desktop's, since the last check takes a changed
    // last_continued_at as proof that this save landed. The step count goes from the claimed 3 to
    // 4 for the same reason.
    carried->setLastContinuedAt(utils::nowInstant());
    carried->setStepsDone(4);
    await(repo().saveRun(carried));
    await(repo().sync());
    EXPECT_EQ(backendText("SELECT steps_done FROM extraction_runs WHERE uid = 'run-claimed'"), "4");
    EXPECT_NE(backendText("SELECT last_continued_at FROM extraction_runs WHERE uid = 'run-claimed'"),
              "2024-05-01T11:00:00.000000+00:00");
}

TEST_F(ExtractionCycleStandInTest, AFiveChunkRunShowsItsProgressAfterEveryStepAndACarryOnReadsOnlyWhatIsLeft)
{
    if (!postgrestJsReadsRun())
        GTEST_SKIP() << "the run is read back with postgrest-js under ctest's extraction_rows_check";
    // Two long rooms, each read in two pieces (the second packed as the piece left over
    // when the first is loaded), and a short one: five chunks.
    const std::vector<QString> rooms = {QStringLiteral("!r1"), QStringLiteral("!r2"), QStringLiteral("!r3")};
    messages(rooms[0], 550);
    messages(rooms[1], 550);
    messages(rooms[2], 200);
    QString uid;
    // Queues one answer, runs one step, syncs, and compares the stored progress with the session's
    // own counters. The uid is captured by reference because it is known only after the first
    // launch. A failed ASSERT in here leaves only the lambda, so the test body goes on after it.
    const auto stepAndRead = [&](ExtractionSession& session, const QString& room) {
        reportOnly(*m_model, room);
        EXPECT_TRUE(await(session.runNextStep({}, {})).has_value());
        await(repo().sync());
        const nlohmann::json run = runRead(uid);
        ASSERT_TRUE(run.is_object());
        const nlohmann::json& progress = run["progress"];
        SCOPED_TRACE(progress.dump());
        ASSERT_TRUE(progress.is_object());
        for (const char* key : {"step", "total", "remaining", "planned", "next"})
            EXPECT_TRUE(progress.contains(key)) << key;
        // Counted after the step, since loading the first piece of a long room adds the second
        // piece to the session's chunks. A count taken before the step could be one too low.
        const std::size_t left = session.chunks().size() - session.stepIndex();
        EXPECT_EQ(progress["total"]["steps_done"], session.stepIndex()) << "this session's steps";
        EXPECT_EQ(progress["remaining"]["chunks"], left);
        EXPECT_GT(progress["step"]["messages"].get<int>(), 0);
        EXPECT_GT(progress["planned"]["messages"].get<int>(), 0);
        // The size of the next chunk must be above zero exactly while chunks are left. After the
        // last step it is zero and the status changes to "done".
        EXPECT_EQ(progress["next"]["messages"].get<int>() > 0, left > 0);
        EXPECT_EQ(run["status"], left > 0 ? "running" : "done");
    };
    {
        ExtractionLaunch first = await(launcher(rooms[0]).launch(backgroundLaunch(rooms, nullptr)));
        ASSERT_TRUE(first.session);
        uid = first.session->run()->uid();
        stepAndRead(*first.session, rooms[0]);
        stepAndRead(*first.session, rooms[0]);
        // The process dies here: nothing more is saved or released.
    }
    {
        const std::vector<model::CapturedRequest> asked = m_model->requests();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(roomsAsked(asked[0]), std::set<std::string>{"$r1-"});
        EXPECT_EQ(roomsAsked(asked[1]), std::set<std::string>{"$r1-"}) << "the first room's second piece";
    }
    restartRepository();
    const std::vector<ExtractionRun> stored = await(repo().runsByUids({uid}));
    ASSERT_EQ(stored.size(), 1u);

    ExtractionLaunch carried =
        await(launcher(rooms[1]).launch(backgroundLaunch(rooms, std::make_shared<ExtractionRun>(stored[0]))));
    ASSERT_TRUE(carried.session);
    // Two chunks stand for three steps to come: one for "!r2", whose second piece is packed only
    // when its first is loaded, and one for "!r3".
    ASSERT_EQ(carried.chunks.size(), 2u) << "the first room was read before the drop";
    await(save(carried.session->run()));
    stepAndRead(*carried.session, rooms[1]);
    stepAndRead(*carried.session, rooms[1]);
    stepAndRead(*carried.session, rooms[2]);
    EXPECT_FALSE(carried.session->nextChunk());
    await(repo().sync());

    const std::vector<model::CapturedRequest> requests = m_model->requests();
    // Two requests from before the drop and three after it. With reportOnly() each step makes one
    // request, so a chunk read twice would show up as a sixth.
    ASSERT_EQ(requests.size(), 5u) << "chunks 3 to 5 only, once each";
    EXPECT_EQ(roomsAsked(requests[2]), std::set<std::string>{"$r2-"});
    EXPECT_EQ(roomsAsked(requests[3]), std::set<std::string>{"$r2-"});
    EXPECT_EQ(roomsAsked(requests[4]), std::set<std::string>{"$r3-"});
    const nlohmann::json read = readByPostgrestJs(
        *m_server, m_backend->session()->accessToken,
        {{{"table", "extraction_runs"}, {"eq", {{"uid", uid.toStdString()}}}},
         {{"table", "extraction_room_leases"}, {"eq", {{"run", uid.toStdString()}}}}});
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read[0].size(), 1u);
    EXPECT_EQ(read[0][0]["status"], "done");
    // The first session made two steps and the second three, 2 + 3 = 5. The steps in the progress
    // total, by contrast, start again with each session.
    EXPECT_EQ(read[0][0]["steps_done"], 5) << "the run's count goes on across the drop";
    EXPECT_EQ(read[0][0]["progress"]["remaining"]["chunks"], 0);
    EXPECT_EQ(endSaves, 1) << "the run ended once";
    EXPECT_EQ(read[1], nlohmann::json::array()) << "no room lease of the run is left";
}

// A run that is handed over keeps its status but must give up its rooms, or the device that
// carries it on could not lease them.
TEST_F(ExtractionCycleStandInTest, AHandOverBetweenChunksLeavesNoRoomLeaseOfTheRun)
{
    if (!postgrestJsReadsRun())
        GTEST_SKIP() << "the leases are read back with postgrest-js under ctest's extraction_rows_check";
    const QString room = QStringLiteral("!r1");
    messages(room, 550);
    ExtractionLaunch launched = await(launcher(room).launch(backgroundLaunch({room}, nullptr)));
    ASSERT_TRUE(launched.session);
    const QString uid = launched.session->run()->uid();
    // Only one reply is queued, for the first piece; the second piece is not meant to reach the
    // model at all.
    reportOnly(*m_model, room);
    ASSERT_TRUE(await(launched.session->runNextStep({}, {})).has_value());
    ASSERT_TRUE(launched.session->nextChunk()) << "the room's second piece is left";
    await(repo().sync());
    const nlohmann::json held = leasesRead(uid);
    ASSERT_EQ(held.size(), 1u) << "the room is held for the next chunk";
    EXPECT_EQ(held[0]["room_id"], "!r1");

    ExtractionSession::Drive drive;
    // Answers yes at the first boundary, so runToEnd stops before it reads the second piece.
    drive.handOverAtBoundary = [] { return true; };
    await(launched.session->runToEnd(std::move(drive)));
    await(repo().sync());
    EXPECT_TRUE(launched.session->yielded());
    EXPECT_EQ(leasesRead(uid), nlohmann::json::array());
    EXPECT_EQ(m_model->requests().size(), 1u) << "no step after the hand-over";
    EXPECT_EQ(runRead(uid)["status"], "running") << "another device carries it on";
}

TEST_F(ExtractionCycleStandInTest, ThreeFillsBegunTogetherRunInTurnAsTheAssistantsRunsAndSaveNoStartsIntoTheSettings)
{
    if (!postgrestJsReadsRun())
        GTEST_SKIP() << "the runs are read back with postgrest-js under ctest's extraction_rows_check";
    const std::vector<QString> rooms = {QStringLiteral("!r1"), QStringLiteral("!r2"), QStringLiteral("!r3")};
    for (const QString& room : rooms) {
        messages(room, 10);
        reportOnly(*m_model, room);
    }
    std::unique_ptr<ExtractionFillQueue> fills = fillQueue(rooms);
    std::vector<Future<ExtractionFillStart>> begun;
    // All three are begun before any start is awaited, so the second and third find the first
    // already in the queue. That gives the positions 0, 1 and 2.
    for (const QString& room : rooms)
        begun.push_back(fills->begin(fillOf(room)));
    std::vector<ExtractionFillStart> starts;
    for (Future<ExtractionFillStart>& start : begun)
        starts.push_back(await(std::move(start)));
    ASSERT_TRUE(starts[0].fill);
    EXPECT_EQ(starts[0].position, 0);
    ASSERT_TRUE(starts[1].queued());
    EXPECT_EQ(starts[1].position, 1);
    ASSERT_TRUE(starts[2].queued());
    EXPECT_EQ(starts[2].position, 2);
    std::vector<ExtractionFillPtr> ran{starts[0].fill};
    for (std::size_t i = 1; i < starts.size(); ++i) {
        // A queued start holds a future that yields the real start once the fills before it have
        // ended. The limit is generous because the wait covers their whole reading time.
        const ExtractionFillStart later = await(std::move(*starts[i].queuedStart), std::chrono::seconds(120));
        ASSERT_TRUE(later.fill);
        ran.push_back(later.fill);
    }
    // Waiting for the last fill is enough, because the fills run one after another.
    ASSERT_TRUE(spinUntil([&] { return ran.back()->finished(); }, std::chrono::seconds(120)));
    await(repo().sync());

    const std::vector<model::CapturedRequest> asked = m_model->requests();
    ASSERT_EQ(asked.size(), 3u);
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        EXPECT_EQ(roomsAsked(asked[i]), std::set<std::string>{"$r" + std::to_string(i + 1) + "-"}) << "in turn";
        EXPECT_EQ(asked[i].header("x-autopilot"), "false");
    }
    nlohmann::json reads = nlohmann::json::array();
    // One query per run, in the order of the fills, so read[i] belongs to ran[i].
    for (const ExtractionFillPtr& fill : ran)
        reads.push_back({{"table", "extraction_runs"}, {"eq", {{"uid", fill->run()->uid().toStdString()}}}});
    const nlohmann::json read = readByPostgrestJs(*m_server, m_backend->session()->accessToken, reads);
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < ran.size(); ++i) {
        ASSERT_EQ(read[i].size(), 1u);
        const nlohmann::json& run = read[i][0];
        SCOPED_TRACE(run.dump());
        EXPECT_EQ(run["trigger_source"], "agent");
        EXPECT_EQ(run["dorvik_room_id"], "!assistant");
        EXPECT_EQ(run["scope"]["kind"], "read");
        EXPECT_EQ(run["status"], "done");
    }
    EXPECT_EQ(agentSaves, 0) << "a read of named chats keeps its starts out of the settings";
}

//! The message ids ("$r1-7", ...) a model request carried.
std::set<std::string> messageIdsAsked(const model::CapturedRequest& request)
{
    // Ids are found by their shape in the raw body, "$r", digits, a dash and digits. The set drops
    // repeats, so an id that stands in the body twice counts once.
    std::set<std::string> out;
    static const std::regex id(R"(\$r[0-9]+-[0-9]+)");
    for (auto it = std::sregex_iterator(request.rawBody.begin(), request.rawBody.end(), id);
         it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

//! The program the fill test kills: over the store in PELLUM_EXTRACTION_CHILD_DIR it reads
//! 550 messages of "!r1" into c1 as the assistant asks, with the parent's model and
//! backend, until it is killed.
class ExtractionFillKilledProgram : public ExtractionCycleStandInTest
{
};

TEST_F(ExtractionFillKilledProgram, Runs)
{
    if (!inChild())
        GTEST_SKIP() << "the child of ExtractionCycleStandInTest's fill kill; it runs only as that test's child process";
    // The parent passes its own start time, so ids and time stamps are the same in both programs
    // and their reads can be compared message by message.
    messages(QStringLiteral("!r1"), 550, qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MESSAGES_FROM").toLongLong());
    std::unique_ptr<ExtractionFillQueue> fills = fillQueue({QStringLiteral("!r1")});
    const ExtractionFillStart started = await(fills->begin(fillOf(QStringLiteral("!r1"))));
    ASSERT_TRUE(started.fill);
    // The condition is never true; the wait only keeps the process alive while the fill works. The
    // parent kills it after at most 150 seconds of waiting, so the 180-second end is reached only
    // if the parent itself is gone.
    spinUntil([] { return false; }, std::chrono::seconds(180)); // killed inside this wait
}

// Runs in three stages: a child process commits one chunk and is killed during the second, the
// backend closes its run once it is stale, and a new fill in this process reads the rest. The sets
// of message ids from the model's requests show that nothing is read twice or left out.
TEST_F(ExtractionCycleStandInTest, AFillKilledWithTheProgramIsClosedInterruptedAndTheNextFillReadsOnlyWhatIsLeft)
{
    // The first chunk is drafted and committed; the model holds its answer to the second
    // until the program that asked is dead.
    answerChunk(QStringLiteral("!r1"), {QStringLiteral("$r1-2")});
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable released;
        bool done = false;
    };
    // Shared with the handler, because a failed ASSERT can leave the test body while the server
    // still has a request waiting on it.
    auto hold = std::make_shared<Hold>();
    m_model->setHandler([hold](const model::CapturedRequest&) -> std::optional<model::Script> {
        std::unique_lock lock(hold->mutex);
        // The condition covers spurious wake-ups and a release that comes before the wait. The
        // time limit keeps the server from waiting for good if release() is never reached.
        hold->released.wait_for(lock, std::chrono::seconds(120), [&] { return hold->done; });
        return std::nullopt;
    });
    const auto release = [hold] {
        {
            // The flag is set under the mutex. Otherwise a waiter that has just checked it and is
            // about to sleep could miss the notification. The lock is dropped before notify_all,
            // so the woken thread can take it at once.
            std::lock_guard lock(hold->mutex);
            hold->done = true;
        }
        hold->released.notify_all();
    };

    // The child gets a directory of its own for its store, so it shares only the model and the
    // backend with this process. The directory is removed when the test ends.
    QTemporaryDir program;
    QProcessEnvironment env = childEnvironment(program.path(), QStringLiteral("fill"), program.filePath("mark"));
    env.insert(QStringLiteral("PELLUM_EXTRACTION_CHILD_MODEL"), QString::fromStdString(m_model->url()));
    // Both programs hold the same messages.
    const std::int64_t messagesFrom = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    env.insert(QStringLiteral("PELLUM_EXTRACTION_CHILD_MESSAGES_FROM"), QString::number(messagesFrom));
    QProcess child;
    child.setProcessEnvironment(env);
    // Errors of the child appear in this test's output, while its standard output is discarded so
    // that its test report does not mix with this one.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    // Starts this same test binary again, with a filter that picks the one test meant for the
    // child.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ExtractionFillKilledProgram.Runs"});
    ASSERT_TRUE(child.waitForStarted());
    // The first chunk takes two requests, draft and report, so the third belongs to the second
    // chunk. The result is kept and asserted only after the child is killed and the hold released;
    // an early return here would leave both behind.
    const bool secondAsked = spinUntil([&] { return m_model->requests().size() >= 3; }, std::chrono::seconds(150));
    // The child must be dead before release(). Otherwise it could receive an answer for its second
    // chunk and commit it, and nothing would be left for the next fill.
    child.kill();
    EXPECT_TRUE(childEnded(child));
    // A crash exit shows that the kill ended the child; a normal exit would mean that it had
    // stopped by itself.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    release();
    ASSERT_TRUE(secondAsked) << "the killed program asked for its second chunk";
    m_model->setHandler({});

    const std::vector<model::CapturedRequest> before = m_model->requests();
    ASSERT_EQ(before.size(), 3u) << "the first chunk's draft and report, then the second chunk";
    EXPECT_EQ(before[0].header("x-autopilot"), "false") << "the assistant's reads are not background work";
    // The draft request of the first chunk lists the messages it read. The third request is left
    // out, because its chunk was never committed.
    const std::set<std::string> readBefore = messageIdsAsked(before[0]);
    ASSERT_FALSE(readBefore.empty());
    const std::string runs = "SELECT count(*) FROM extraction_runs WHERE trigger_source = 'agent'";
    ASSERT_EQ(backendText(runs), "1");
    const std::string dead = backendText("SELECT uid FROM extraction_runs WHERE trigger_source = 'agent'");
    const std::string ofDead = " WHERE run = '" + dead + "'";
    ASSERT_EQ(backendText("SELECT status FROM extraction_runs WHERE uid = '" + dead + "'"), "running");
    ASSERT_EQ(backendText("SELECT count(*) FROM extraction_coverage" + ofDead + " AND status = 'done'"), "1");
    ASSERT_EQ(backendText("SELECT count(*) FROM collection_records" + ofDead), "1");

    // Ten minutes on (for the backend and this device), past the backend's stale-run limit,
    // its stale-run procedure closes what the dead program left running.
    m_server->setClockOffset(std::chrono::seconds(601));
    m_now = [] { return utils::nowInstant() + std::chrono::seconds(601); };
    // The procedure returns the uids it closed, here exactly the dead program's run.
    EXPECT_EQ(await(repo().closeStaleRuns(m_org)), QSet<QString>{QString::fromStdString(dead)});
    EXPECT_EQ(backendText("SELECT status FROM extraction_runs WHERE uid = '" + dead + "'"), "partial");
    EXPECT_EQ(backendText("SELECT error FROM extraction_runs WHERE uid = '" + dead + "'"), "interrupted");
    // The run was started by the child over its own store, so this device gets to know the closed
    // row through the sync.
    await(repo().sync());
    const std::vector<ExtractionRun> closed = await(repo().runsByUids({QString::fromStdString(dead)}));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(closed[0].wasInterrupted());
    EXPECT_EQ(closed[0].status(), ExtractionRunStatus::partial);

    // The next fill of the same chat, on this device, reads only what the dead one had not committed.
    messages(QStringLiteral("!r1"), 550, messagesFrom);
    answerChunk(QStringLiteral("!r1"), {QStringLiteral("$r1-500")});
    std::unique_ptr<ExtractionFillQueue> fills = fillQueue({QStringLiteral("!r1")});
    const ExtractionFillStart started = await(fills->begin(fillOf(QStringLiteral("!r1"))));
    ASSERT_TRUE(started.fill);
    ASSERT_TRUE(spinUntil([&] { return started.fill->finished(); }, std::chrono::seconds(120)));
    await(repo().sync());

    const std::vector<model::CapturedRequest> after = m_model->requests();
    // Three requests from the dead program plus a draft and a report make five, so the one at
    // index 3 is the new fill's first.
    ASSERT_EQ(after.size(), 5u) << "one chunk left: its draft and its report";
    const std::set<std::string> readAfter = messageIdsAsked(after[3]);
    std::set<std::string> both;
    // set_intersection needs sorted input, which iterating over a std::set provides.
    std::set_intersection(readBefore.begin(), readBefore.end(), readAfter.begin(), readAfter.end(),
                          std::inserter(both, both.begin()));
    // The streamed text is evaluated only when the check fails, so begin() is never dereferenced
    // on an empty set.
    EXPECT_TRUE(both.empty()) << "read again: " << *both.begin();
    std::set<std::string> all = readBefore;
    all.insert(readAfter.begin(), readAfter.end());
    // The two sets do not overlap, so a union of 550 means that the sizes add up to the number of
    // messages written and none was skipped.
    EXPECT_EQ(all.size(), 550u) << "every message read once";
    ASSERT_EQ(backendText(runs), "2");
    // The count of two was asserted just above, so leaving out the dead run selects exactly one
    // row.
    const std::string next = backendText("SELECT uid FROM extraction_runs WHERE trigger_source = 'agent' AND uid <> '"
                                         + dead + "'");
    EXPECT_EQ(backendText("SELECT status FROM extraction_runs WHERE uid = '" + next + "'"), "done");
    EXPECT_EQ(backendText("SELECT dorvik_room_id FROM extraction_runs WHERE uid = '" + next + "'"), "!assistant");
    EXPECT_EQ(backendText("SELECT status FROM extraction_runs WHERE uid = '" + dead + "'"), "partial")
        << "the closed run stays closed";
    // One record from the dead program's committed chunk and one from the new fill, 1 + 1 = 2.
    EXPECT_EQ(backendText("SELECT count(*) FROM collection_records WHERE collection = 'c1'"), "2")
        << "each record made once";
    EXPECT_EQ(backendText("SELECT count(*) FROM extraction_runs WHERE status = 'running'"), "0");
}

} // namespace extraction_cycle_stand_in_test
} // namespace pellum::test
