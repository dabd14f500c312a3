// The session's loop over its chunks, its early end, its yield and hand-over, and the
// live sessions by run uid.
#include "services/extraction/runner/ExtractionSession.h"

#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/service/ExtractionService.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include <utility>

namespace pellum::extraction {

namespace extraction_session_local {

std::map<QString, QPointer<ExtractionSession>>& liveSessions()
{
    static std::map<QString, QPointer<ExtractionSession>> live;
    return live;
}

} // namespace extraction_session_local

ExtractionSession::ExtractionSession(Setup setup, Ports ports, QObject* parent)
    : QObject(parent),
      m_ports(std::move(ports)),
      m_run(std::move(setup.run)),
      m_chunks(std::move(setup.chunks)),
      m_skips(std::move(setup.skips)),
      m_organisation(std::move(setup.organisation)),
      m_organisationName(std::move(setup.organisationName)),
      m_collectionInstructions(std::move(setup.collectionInstructions)),
      m_collections(std::move(setup.collections)),
      m_runInstructions(std::move(setup.runInstructions)),
      m_leaseHolder(std::move(setup.leaseHolder)),
      m_draftStaging(std::move(setup.draftStaging)),
      m_commitStaging(std::move(setup.commitStaging)),
      m_startsByRoom(std::move(setup.startsByRoom)),
      m_reprocess(setup.reprocess),
      m_refill(std::move(setup.refill)),
      m_refillCandidates(std::move(setup.refillCandidates)),
      m_readItself(std::move(setup.readItself)),
      m_retryDelays(std::move(setup.retryDelays))
{
    requirePorts("ExtractionSession", {{"runChunk", bool(m_ports.runChunk)},
                                       {"finishRun", bool(m_ports.finishRun)},
                                       {"refreshRooms", bool(m_ports.refreshRooms)},
                                       {"resolveChunk", bool(m_ports.resolveChunk)},
                                       {"now", bool(m_ports.now)}});
    if (!m_run)
        throw ArgumentError("ExtractionSession needs a run");
    m_stepsBefore = m_run->stepsDone();
}

ExtractionSession::~ExtractionSession()
{
    forgetSelf();
}

// --- the live sessions ---

void ExtractionSession::remember(ExtractionSession& session)
{
    extraction_session_local::liveSessions()[session.m_run->uid()] = &session;
}

ExtractionSession* ExtractionSession::find(const QString& runUid)
{
    auto& live = extraction_session_local::liveSessions();
    const auto found = live.find(runUid);
    return found == live.end() ? nullptr : found->second.data();
}

void ExtractionSession::forget(const QString& runUid)
{
    extraction_session_local::liveSessions().erase(runUid);
}

void ExtractionSession::forgetSelf()
{
    // A later session of the same run (carried on again on this device) keeps its entry.
    auto& live = extraction_session_local::liveSessions();
    const auto found = live.find(m_run->uid());
    if (found != live.end() && (found->second == this || found->second.isNull()))
        live.erase(found);
}

// --- ports ---

std::function<Future<ExtractionRunResult>(ExtractionRunContext)> ExtractionSession::throughRunner(
    ExtractionRunnerPorts ports)
{
    return [ports = std::move(ports)](ExtractionRunContext context) {
        return ExtractionRunner::runOverChunk(std::move(context), ports);
    };
}

ExtractionChunkCommit ExtractionSession::commitThrough(ExtractionService& service)
{
    QPointer<ExtractionService> held(&service);
    return [held](const QString& runUid, ContactStaging& staging, std::vector<ExtractionDraftedRecord> drafts,
                  std::vector<ExtractionCoverage> coverage, std::vector<ExtractionRoomState> roomStates,
                  const ExtractionRefillTarget* refill,
                  std::function<bool()> isCancelled) -> Future<ExtractionCommitOutcome> {
        if (!held)
            return Future<ExtractionCommitOutcome>::failed(
                std::make_exception_ptr(StateError("The extraction service is gone")));
        std::optional<ExtractionRefillTarget> target;
        if (refill)
            target = *refill;
        return held->commitChunk(runUid, staging, std::move(drafts), std::move(coverage), std::move(roomStates),
                                 std::move(target), std::move(isCancelled));
    };
}

// --- the loop ---

bool ExtractionSession::displaced() const
{
    return m_isDisplaced && m_isDisplaced();
}

Future<void> ExtractionSession::runToEnd(Drive drive)
{
    m_isDisplaced = drive.isDisplaced;
    QPointer<ExtractionSession> self(this);
    std::function<bool()> stopTest = [self, stopped = drive.stopped] {
        return (stopped && stopped()) || (self && self->displaced());
    };
    auto askedToStop = [&drive] { return drive.stopped && drive.stopped(); };
    std::optional<QString> reason;
    while (!m_yielded && !m_stoppedEarly) {
        if (m_stepIndex >= m_chunks.size())
            break;
        // Displacement and stop are asked before `beforeStep` and again after it.
        bool cancelled = false;
        for (const bool waited : {false, true}) {
            if (waited && drive.beforeStep) {
                Future<void> waiting = drive.beforeStep();
                co_await async::guarded(this, waiting);
                if (m_yielded || m_stoppedEarly)
                    co_return;
            }
            if (displaced()) {
                yieldRun();
                co_return;
            }
            if (askedToStop()) {
                cancelled = true;
                break;
            }
        }
        if (cancelled) {
            reason = QStringLiteral("cancelled");
            break;
        }
        if (drive.handOverAtBoundary && drive.handOverAtBoundary()) {
            Future<void> handed = handOver();
            co_await async::guarded(this, handed);
            co_return;
        }

        // The model traces of a background step are filed under its run.
        Future<std::optional<ExtractionRunResult>> stepping
            = m_run->triggerSource() == ExtractionTrigger::agent
                ? runNextStep(stopTest, drive.onConversation)
                : dorvik::runForAutopilotRun(m_run->uid().toStdString(),
                                             [&] { return runNextStep(stopTest, drive.onConversation); });
        const std::optional<ExtractionRunResult> result = co_await async::guarded(this, stepping);
        if (!result)
            break;
        if (!m_yielded && displaced()) {
            m_yielded = true;
            if (m_leaseHolder)
                m_leaseHolder->dispose();
            closeStaging();
            forgetSelf();
        }
        if (m_yielded)
            co_return;
        if (drive.onStep) {
            Future<void> told = drive.onStep(*result);
            co_await async::guarded(this, told);
        }
        if (result->unreachable) {
            reason = result->error.value_or(QStringLiteral("the server could not be reached"));
            break;
        }
    }
    if (!m_yielded && !m_stoppedEarly && m_stepIndex < m_chunks.size()) {
        Future<void> ended = stopEarly(reason.value_or(QStringLiteral("cancelled")));
        co_await async::guarded(this, ended);
    }
}

Future<void> ExtractionSession::stop()
{
    if (m_yielded || m_stoppedEarly)
        return Future<void>::ready();
    return stopEarly(std::nullopt);
}

Future<void> ExtractionSession::stopEarly(std::optional<QString> reason)
{
    m_stoppedEarly = true;
    m_run->setStatus(m_run->stepsDone() > 0 || reason ? ExtractionRunStatus::partial : ExtractionRunStatus::cancelled);
    if (reason)
        m_run->setError(reason);
    if (!m_run->finishedAt())
        m_run->setFinishedAt(m_ports.now());
    forgetSelf();
    closeStaging();
    Future<void> saved = save(QStringLiteral("EXTRACTION: stopping run ") + m_run->uid() + QStringLiteral(" failed"));
    co_await async::guarded(this, saved);
    Future<void> released = releaseLeases(std::nullopt);
    co_await async::guarded(this, released);
    if (m_leaseHolder)
        m_leaseHolder->dispose();
}

void ExtractionSession::yieldRun()
{
    // The run is not saved again: the device that carries it on starts from the last save.
    m_yielded = true;
    if (m_leaseHolder)
        m_leaseHolder->dispose();
    closeStaging();
    forgetSelf();
}

Future<void> ExtractionSession::handOver()
{
    qCInfo(lcExtraction).noquote() << "EXTRACTION LEASE: run " + m_run->uid() + " is handed over between chunks, "
                                          + QString::number(m_chunks.size() - m_stepIndex) + " left";
    Future<void> released = releaseLeases(std::nullopt);
    co_await async::guarded(this, released);
    yieldRun();
}

Future<void> ExtractionSession::releaseLeases(std::optional<QSet<QString>> rooms)
{
    if (!m_leaseHolder || m_leaseHolder->disposed())
        return Future<void>::ready();
    return m_leaseHolder->release(std::move(rooms));
}

Future<void> ExtractionSession::save(QString failureLine)
{
    // A failed save is told and passed over: the next one writes the whole run again.
    try {
        Future<void> saved = m_ports.finishRun(m_run);
        co_await async::guarded(this, saved);
    } catch (...) {
        qCWarning(lcExtraction).noquote() << failureLine;
    }
}

void ExtractionSession::closeStaging()
{
    if (m_stagingClosed)
        return;
    m_stagingClosed = true;
    if (m_ports.closeStaging)
        m_ports.closeStaging();
}

} // namespace pellum::extraction
