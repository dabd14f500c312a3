/*
 * Connects a launcher, its sessions and the chunk runner to one extraction repository, one chat
 * store and a model server. A run is started or claimed through the launcher's ports, its chunks
 * pass through the model loop and then commit, and its end is written by save. The repository,
 * store and addresses are fetched through callbacks at the time of use, not held from the
 * constructor. The ports capture this and change the run map and counters without a lock, so the
 * object has to outlive the launchers, sessions and futures made from it.
 */
#include "tests/services/extraction/CycleStandIn.h"

#include "core/utils/IsoTime.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/runner/MediaExpander.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <QtCore/QUuid>

namespace pellum::test {

using namespace extraction;
using collection::Collection;
using dorvik::ConversationPtr;

ExtractionRepository& CycleStandIn::repository()
{
    return m_reach.repository();
}

CycleStandIn::CycleStandIn(Reach reach)
    : m_collection(collectionOf(QStringLiteral("c1"))), m_staging(std::make_shared<NoStaging>()), m_reach(std::move(reach))
{
}

ExtractionScopeStores CycleStandIn::stores()
{
    // Both accesses are looked up when a resolver calls these lambdas, not when the struct is
    // built, so a chat store opened after this call is still found.
    return {[this] { return readyCoverage(); },
            [this] { return Future<chat::ChatEventDataAccess*>::ready(m_reach.events()); }};
}

Future<ExtractionCoverageDataAccess*> CycleStandIn::readyCoverage()
{
    // The repository has to finish initialising before its local coverage access is used. The
    // pointer returned is borrowed from the repository and ends with it.
    Future<void> started = repository().initialize();
    co_await started;
    co_return &repository().local().coverage();
}

ExtractionRunnerPorts CycleStandIn::runnerPorts(QString room)
{
    ExtractionRunnerPorts made;
    // The callback's pointer is used without a null check, so the chat store has to exist by the
    // time a chunk is read.
    made.fetchRange = [this](QString roomId, QDateTime from, QDateTime to) {
        return m_reach.events()->getRange(std::move(roomId), from, to);
    };
    made.environment = m_environment;
    // The readers answer at once with an empty string, so a chunk that holds media waits for no
    // download or transcription.
    made.media = std::make_shared<CachingMediaReader>(
        [](const chat::ChatEvent&) { return Future<QString>::ready(QString()); },
        [](const chat::ChatEvent&) { return Future<QString>::ready(QString()); },
        [](const chat::ChatEvent&) { return Future<QString>::ready(QString()); });
    made.rooms = [](QSet<QString>) { return Future<std::map<QString, chat::ChatRoom>>::ready({}); };
    made.chatUserId = [] { return QStringLiteral("@me:x.org"); };
    made.me = [this] { return m_reach.member(); };
    // This port, carryIn and carriedEvents answer empty, so nothing from earlier chunks or stored
    // records is added to what a chunk gives the model.
    made.knownRecords = [](ExtractionChunk, std::optional<QString>, std::vector<Collection>) {
        return Future<ExtractionKnownRecords::Block>::ready({});
    };
    made.carryIn = [](ExtractionChunk, std::set<QString>) { return Future<QString>::ready(QString()); };
    made.carriedEvents = [](ExtractionChunk) { return Future<std::vector<chat::ChatEvent>>::ready({}); };
    made.workspaceCollections = [this] { return std::vector<Collection>{m_collection}; };
    made.recordLookups = std::make_shared<NoLookups>();
    // The drafting tool gets the room captured here, not one taken from the chunk. Ports made for
    // room A would therefore draft for A even when handed a chunk of room B.
    made.draftTool = [this, room](dorvik::DraftRecordsTool::Inputs inputs) {
        return newRecordsTool(std::move(inputs), m_collection, m_reach.organisation(), room);
    };
    // Builds a new provider and loop for each completion and reads the model's address again, so a
    // server that has moved to another port is found. "/v1" is appended as is, so the base address
    // must come without a trailing slash. The second callback is ignored.
    made.complete = [this](ConversationPtr conversation, std::function<void()>) {
        auto provider = std::make_shared<dorvik::OpenAiProvider>(
            dorvik::ProviderContext{}, dorvik::LanguageModel{QStringLiteral("demo")},
            QString::fromStdString(m_reach.modelUrl()) + "/v1", QStringLiteral("sk-local"));
        dorvik::AgentLoopPorts loopPorts;
        loopPorts.provider = provider;
        auto loop = std::make_shared<dorvik::AgentLoop>(std::move(loopPorts));
        return runLoop(loop, std::move(conversation));
    };
    made.commit = [this](const QString& run, ContactStaging& staging, std::vector<ExtractionDraftedRecord> drafts,
                         std::vector<ExtractionCoverage> coverage, std::vector<ExtractionRoomState> states,
                         const ExtractionRefillTarget*, std::function<bool()>) {
        // The payload is built here, before the coroutine is entered, because drafts and staging
        // are references or locals of this call and may be gone once commit suspends. The refill
        // target and the last callback play no part.
        return commit(run, AiCommitPayload::build(drafts, staging, m_filter, nullptr), std::move(coverage),
                      std::move(states));
    };
    return made;
}

// Takes the loop by value so that the coroutine's frame shares ownership of it. The lambda that
// made the loop returns while the run may still be waiting for the model, and would otherwise take
// the loop with it.
Future<dorvik::AgentRunResult> CycleStandIn::runLoop(std::shared_ptr<dorvik::AgentLoop> loop,
                                                     ConversationPtr conversation)
{
    Future<dorvik::AgentRunResult> running = loop->run(std::move(conversation));
    co_return co_await running;
}

Future<ExtractionCommitOutcome> CycleStandIn::commit(QString run, AiCommitPayload payload,
                                                     std::vector<ExtractionCoverage> coverage,
                                                     std::vector<ExtractionRoomState> states)
{
    // Counted before anything is sent, so an attempt that fails counts as well.
    ++commits;
    Future<AiCommitResult> sent = repository().commitChunkV2(std::move(coverage), std::move(payload), std::move(states), run);
    AiCommitResult result = co_await sent;
    // Awaited before the outcome is returned, so a caller that acts on the outcome finds the local
    // store already updated.
    Future<void> mirrored = repository().applyCommitResult(result);
    co_await mirrored;
    co_return ExtractionCommitOutcome::from(result, {});
}

ExtractionLauncher CycleStandIn::launcher(QString room)
{
    ExtractionLauncher::Ports p;
    p.leasedRooms = [this](QSet<QString> rooms, std::optional<QString> exceptRun, QString organisation) {
        return repository().leasedRooms(std::move(rooms), std::move(exceptRun), std::move(organisation));
    };
    p.resolve = [this](ExtractionScopeResolver::Request request) {
        return ExtractionScopeResolver::resolve(stores(), std::move(request));
    };
    p.starter.startRun = [this](ExtractionRunPtr run) {
        // Recorded before the repository is asked, so a run whose start fails still appears in
        // both runs and launched.
        runs[run->uid()] = run;
        launched.push_back(run->uid());
        return repository().startRun(run);
    };
    p.starter.finishRun = [this](ExtractionRunPtr run) { return save(run); };
    p.starter.newUid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    p.starter.now = systemWallClock();
    p.claimRun = [this](ExtractionRunPtr run) -> Future<ExtractionRunPtr> { return claim(std::move(run)); };
    // Hands over the repository callback itself instead of the repository it returns now.
    p.leaseHolder = [this](QString run) {
        return std::make_unique<ExtractionLeaseHolder>(run, QStringLiteral("DEVICE"),
                                                       ExtractionLeaseHolder::repositoryLeases(m_reach.repository));
    };
    p.sessionPorts = [this, room](ExtractionRunPtr, QString) {
        ExtractionSession::Ports ports;
        // Runner ports are made anew for each session, so the caching media reader is not shared
        // between sessions.
        ports.runChunk = ExtractionSession::throughRunner(runnerPorts(room));
        ports.finishRun = [this](ExtractionRunPtr run) { return save(std::move(run)); };
        ports.refreshRooms = [this](QSet<QString> rooms, QString organisation) {
            return repository().refreshRooms(std::move(rooms), std::move(organisation));
        };
        ports.resolveChunk = [this](ExtractionChunk chunk, QString organisation, bool reprocess,
                                    std::optional<StartsByRoom> starts) {
            return ExtractionScopeResolver::resolveChunk(stores(), std::move(chunk), std::move(organisation), reprocess,
                                                         std::move(starts));
        };
        ports.now = systemWallClock();
        return ports;
    };
    p.staging = [this](QString) {
        ExtractionLauncher::Staging staging;
        // All stagings made here share the one m_staging object, whichever argument the port is
        // called with.
        staging.commits = m_staging;
        return staging;
    };
    return ExtractionLauncher(std::move(p));
}

ExtractionLauncher::Launch CycleStandIn::backgroundLaunch(const std::vector<QString>& rooms, ExtractionRunPtr resume) const
{
    ExtractionLauncher::Launch launch;
    launch.collections = {m_collection};
    launch.organisation = m_reach.organisation();
    launch.rooms = rooms;
    launch.scope = ExtractionScope{ExtractionScopeKind::rooms, utils::nowInstant(), false};
    launch.planSummary = [](const std::vector<ExtractionChunk>&) { return Json{{"kind", "background"}}; };
    StartsByRoom starts;
    // Gives each room a start for this one collection, two hours before the moment of the launch.
    // At 12:00, rooms A and B both read c1 from 10:00, while the scope's own instant stays at
    // 12:00. A room listed twice has one entry, and no rooms give an empty map.
    for (const QString& room : rooms)
        starts[room] = {{m_collection.uid(), utils::nowInstant() - std::chrono::hours(2)}};
    launch.starts = std::move(starts);
    launch.resume = std::move(resume);
    launch.trigger = ExtractionTrigger::scheduled;
    return launch;
}

Future<void> CycleStandIn::save(ExtractionRunPtr run)
{
    runs[run->uid()] = run;
    // Any status but running counts as an end, so saving the same ended run twice adds two. The
    // status is read before the pointer is moved away below.
    if (run->status() != ExtractionRunStatus::running)
        ++endSaves;
    return repository().saveRun(std::move(run));
}

// Counts the attempt whether or not the backend has the run. On success the map gets a new object
// built from the backend's row, so the pointer passed in is no longer the one in runs; on null the
// map is left as it was.
Future<ExtractionRunPtr> CycleStandIn::claim(ExtractionRunPtr run)
{
    ++claims;
    Future<std::optional<ExtractionRun>> claiming = repository().claimRun(run->uid());
    const std::optional<ExtractionRun> onBackend = co_await claiming;
    if (!onBackend)
        co_return nullptr;
    auto claimed = std::make_shared<ExtractionRun>(*onBackend);
    runs[claimed->uid()] = claimed;
    co_return claimed;
}

} // namespace pellum::test
