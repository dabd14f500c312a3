// Planning and starting sessions: the launch over the scope, the start of a new or
// carried-on run, and the background cycle's view of a session.
#include "services/extraction/session/ExtractionLauncher.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

namespace pellum::extraction {

namespace extraction_launcher {

//! The background cycle's view of a session: its callbacks become the session's drive.
class CycleSession final : public ExtractionCycleSession
{
public:
    explicit CycleSession(std::shared_ptr<ExtractionSession> session) : m_session(std::move(session)) {}

    ExtractionRunPtr run() const override { return m_session->run(); }
    int stepsTaken() const override { return static_cast<int>(m_session->stepIndex()); }
    bool yielded() const override { return m_session->yielded(); }
    bool hasChunksLeft() const override { return m_session->nextChunk().has_value(); }
    Future<void> stop() override { return m_session->stop(); }

    Future<void> runToEnd(ExtractionCycleCallbacks callbacks) override
    {
        ExtractionSession::Drive drive;
        drive.stopped = callbacks.shouldStop;
        if (callbacks.conversation) {
            drive.onConversation = [told = callbacks.conversation](const dorvik::ConversationPtr& conversation) {
                std::weak_ptr<dorvik::DorvikLlmConversation> held = conversation;
                told([held] {
                    if (const auto live = held.lock())
                        async::detach(live->stopGeneration(), "ExtractionLauncher: stopping a chunk's conversation");
                });
            };
        }
        if (callbacks.onStep)
            drive.onStep = [onStep = callbacks.onStep](const ExtractionRunResult& result) { return onStep(result); };
        drive.beforeStep = callbacks.beforeStep;
        drive.handOverAtBoundary = callbacks.handOverAtBoundary;
        drive.isDisplaced = callbacks.isDisplaced;
        // The session stays alive until its run is over, whoever else lets it go.
        std::shared_ptr<ExtractionSession> session = m_session;
        Future<void> ran = session->runToEnd(std::move(drive));
        co_await ran;
    }

private:
    std::shared_ptr<ExtractionSession> m_session;
};

QSet<QString> roomSet(const std::vector<QString>& rooms)
{
    return QSet<QString>(rooms.begin(), rooms.end());
}

} // namespace extraction_launcher

namespace el = extraction_launcher;

ExtractionLauncher::ExtractionLauncher(Ports ports) : m_ports(std::move(ports))
{
    requirePorts("ExtractionLauncher", {{"leasedRooms", bool(m_ports.leasedRooms)},
                                        {"resolve", bool(m_ports.resolve)},
                                        {"starter.startRun", bool(m_ports.starter.startRun)},
                                        {"starter.finishRun", bool(m_ports.starter.finishRun)},
                                        {"starter.newUid", bool(m_ports.starter.newUid)},
                                        {"starter.now", bool(m_ports.starter.now)},
                                        {"leaseHolder", bool(m_ports.leaseHolder)},
                                        {"sessionPorts", bool(m_ports.sessionPorts)}});
}

std::shared_ptr<ExtractionCycleSession> ExtractionLauncher::cycleSession(std::shared_ptr<ExtractionSession> session)
{
    if (!session)
        return nullptr;
    return std::make_shared<el::CycleSession>(std::move(session));
}

Future<ExtractionRunPtr> ExtractionLauncher::claim(ExtractionRunPtr run) const
{
    if (!m_ports.claimRun)
        co_return run;
    // The backend's copy is the base of the take-over: this device's next save of the run
    // is checked against what the backend holds now.
    Future<ExtractionRunPtr> claiming = m_ports.claimRun(run);
    ExtractionRunPtr claimed = co_await claiming;
    if (!claimed)
        throw ExtractionStartException(QStringLiteral("the run ") + run->uid() + QStringLiteral(" is not on the server"));
    co_return claimed;
}

Future<ExtractionLaunch> ExtractionLauncher::launch(Launch launch) const
{
    if (launch.resume) {
        Future<ExtractionRunPtr> claiming = claim(launch.resume);
        launch.resume = co_await claiming;
    }
    const std::optional<QString> carried = launch.resume ? std::optional<QString>(launch.resume->uid()) : std::nullopt;
    Future<QSet<QString>> leasing = m_ports.leasedRooms(el::roomSet(launch.rooms), carried, launch.organisation);
    const QSet<QString> leased = co_await leasing;

    ExtractionScopeResolver::Request request;
    request.collections = launch.collections;
    request.collectionsByRoom = launch.collectionsByRoom;
    request.leasedByOthers = leased;
    request.organisation = launch.organisation;
    request.resumeRun = carried;
    request.roomIds = launch.rooms;
    request.scope = launch.scope;
    request.starts = launch.starts;
    request.directRooms = launch.directRooms;
    Future<ExtractionPlan> resolving = m_ports.resolve(std::move(request));
    ExtractionPlan plan = co_await resolving;
    std::vector<ExtractionChunk> chunks = ChunkBuilder::pack(std::move(plan.windows), mediaPolicyFor(launch.collections));

    if (chunks.empty()) {
        if (launch.resume) {
            const bool partial = std::any_of(plan.skips.begin(), plan.skips.end(), [](const ExtractionSkip& skip) {
                return skip.reason == ExtractionSkipReason::leased;
            });
            Future<void> closed = ExtractionSessionStarter(m_ports.starter).closeResumed(launch.resume, partial);
            co_await closed;
        }
        co_return ExtractionLaunch{nullptr, std::move(chunks), std::move(plan.skips)};
    }

    if (launch.beforeStart) {
        Future<void> gate = launch.beforeStart();
        co_await gate;
    }
    Start start;
    start.chunks = std::move(chunks);
    start.collections = std::move(launch.collections);
    start.dorvikRoomId = std::move(launch.dorvikRoomId);
    start.organisation = std::move(launch.organisation);
    start.organisationName = std::move(launch.organisationName);
    start.runInstructions = std::move(launch.runInstructions);
    start.planSummary = std::move(launch.planSummary);
    start.skipped = std::move(plan.skips);
    start.collectionInstructions = std::move(launch.collectionInstructions);
    start.reprocess = launch.scope.reprocess;
    start.resume = std::move(launch.resume);
    start.startsByRoom = std::move(launch.starts);
    start.trigger = launch.trigger;
    start.wakeReason = launch.wakeReason;
    Future<ExtractionLaunch> started = this->start(std::move(start));
    co_return co_await started;
}

Future<ExtractionLaunch> ExtractionLauncher::launchPlanned(Planned planned) const
{
    if (planned.chunks.empty())
        return Future<ExtractionLaunch>::ready(ExtractionLaunch{});
    Start start;
    start.chunks = std::move(planned.chunks);
    start.collections = std::move(planned.collections);
    start.dorvikRoomId = std::move(planned.dorvikRoomId);
    start.organisation = std::move(planned.organisation);
    start.organisationName = std::move(planned.organisationName);
    start.runInstructions = std::move(planned.runInstructions);
    start.planSummary = std::move(planned.planSummary);
    start.readItself = std::move(planned.readItself);
    start.refill = std::move(planned.refill);
    start.refillCandidates = std::move(planned.refillCandidates);
    return this->start(std::move(start));
}

Future<ExtractionLaunch> ExtractionLauncher::start(Start start) const
{
    const ExtractionRunPtr carried = start.resume;
    const QString uid = carried ? carried->uid() : m_ports.starter.newUid();
    std::unique_ptr<ExtractionLeaseHolder> holder = m_ports.leaseHolder(uid);

    ExtractionSessionStarter::Start begin;
    begin.chunks = start.chunks;
    begin.collections = start.collections;
    begin.organisation = start.organisation;
    begin.dorvikRoomId = start.dorvikRoomId;
    begin.runInstructions = start.runInstructions;
    begin.planSummary = start.planSummary;
    begin.collectionInstructions = start.collectionInstructions;
    begin.resume = carried;
    begin.trigger = start.trigger;
    begin.wakeReason = start.wakeReason;
    begin.device = holder ? holder->device() : std::nullopt;
    begin.uid = uid;
    Future<ExtractionRunPtr> beginning = ExtractionSessionStarter(m_ports.starter).start(std::move(begin));
    ExtractionRunPtr run = co_await beginning;

    Staging staging;
    if (m_ports.staging)
        staging = m_ports.staging(start.organisation);

    ExtractionSession::Setup setup;
    setup.run = run;
    setup.chunks = std::move(start.chunks);
    setup.skips = start.skipped;
    setup.organisation = start.organisation;
    setup.organisationName = std::move(start.organisationName);
    setup.collectionInstructions = std::move(start.collectionInstructions);
    setup.collections = std::move(start.collections);
    setup.runInstructions = std::move(start.runInstructions);
    setup.leaseHolder = std::move(holder);
    setup.draftStaging = staging.drafts;
    setup.commitStaging = staging.commits;
    setup.startsByRoom = std::move(start.startsByRoom);
    setup.reprocess = start.reprocess;
    setup.refill = std::move(start.refill);
    setup.refillCandidates = std::move(start.refillCandidates);
    setup.readItself = std::move(start.readItself);
    ExtractionSession::Ports ports = m_ports.sessionPorts(run, start.organisation);
    if (staging.close) {
        ports.closeStaging = [close = std::move(staging.close), inner = std::move(ports.closeStaging)] {
            if (inner)
                inner();
            close();
        };
    }
    auto session = std::make_shared<ExtractionSession>(std::move(setup), std::move(ports));
    ExtractionSession::remember(*session);
    ExtractionLaunch out;
    out.chunks = session->chunks();
    out.skipped = std::move(start.skipped);
    out.session = std::move(session);
    co_return out;
}

Future<ExtractionCycleLaunch> ExtractionLauncher::forCycle(ExtractionCycleLaunchRequest request,
                                                           QSet<QString> directRooms, QString organisationName) const
{
    return forFill(std::move(request), std::move(directRooms), std::move(organisationName), {});
}

Future<ExtractionCycleLaunch> ExtractionLauncher::forFill(ExtractionCycleLaunchRequest request, QSet<QString> directRooms,
                                                          QString organisationName, Assisted assisted) const
{
    Launch launch;
    launch.dorvikRoomId = std::move(assisted.dorvikRoomId);
    launch.collectionInstructions = std::move(assisted.collectionInstructions);
    launch.runInstructions = std::move(assisted.runInstructions);
    launch.collections = std::move(request.collections);
    launch.collectionsByRoom = std::move(request.collectionsByRoom);
    launch.organisation = std::move(request.organisation);
    launch.organisationName = std::move(organisationName);
    launch.rooms = std::move(request.rooms);
    launch.directRooms = std::move(directRooms);
    launch.scope = request.scope;
    launch.planSummary = std::move(request.planSummary);
    launch.starts = std::move(request.starts);
    launch.beforeStart = std::move(request.beforeStart);
    launch.resume = std::move(request.resume);
    launch.trigger = request.trigger;
    launch.wakeReason = request.wakeReason;
    Future<ExtractionLaunch> launching = this->launch(std::move(launch));
    ExtractionLaunch launched = co_await launching;
    co_return ExtractionCycleLaunch{cycleSession(std::move(launched.session)), std::move(launched.chunks),
                                    std::move(launched.skipped)};
}

Future<void> ExtractionLauncher::closeResumed(ExtractionRunPtr run, bool partial, std::optional<QString> error) const
{
    ExtractionRunPtr closing = run;
    try {
        Future<ExtractionRunPtr> claiming = claim(run);
        closing = co_await claiming;
    } catch (...) {
        // Closed as this device holds it; the backend keeps its own copy then.
        qCWarning(lcExtraction).noquote() << "EXTRACTION: claiming run " + run->uid() + " before closing it failed";
    }
    Future<void> closed = ExtractionSessionStarter(m_ports.starter).closeResumed(std::move(closing), partial, std::move(error));
    co_await closed;
}

} // namespace pellum::extraction
