// The service's operations beside the bulk accept: chunk commits, runs, syncs, declines,
// revisions, stop requests and the autopilot settings.
#include "services/extraction/service/ExtractionService.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/Record.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionCommitter.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace pellum::extraction {

namespace extraction_service_operations {

void warn(const QString& line)
{
    qCWarning(lcExtraction).noquote() << "ExtractionService: " + line;
}

QString textOf(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

//! Waits for \a before whatever its outcome, then runs \a next.
template<typename T>
Future<T> afterPrevious(Future<void> before, std::function<Future<T>()> next)
{
    try {
        co_await before;
    } catch (...) {
    }
    Future<T> done = next();
    co_return co_await done;
}

//! The queue's own wait for a revision: a failure is logged and the queue goes on.
Future<void> revisionLogged(Future<std::optional<AiRecordChange>> revision, QString uid)
{
    try {
        co_await revision;
    } catch (const async::OwnerGoneError&) {
    } catch (...) {
        warn("revising change " + uid + " failed: " + textOf(std::current_exception()));
    }
}

//! Asks the backend for the records with \a uids, stores what came back and answers the
//! uids found.
Future<QSet<QString>> refreshRecords(std::function<Future<std::vector<Json>>(QSet<QString>)> fetch,
                                     std::function<Future<void>(std::vector<Json>)> store, QSet<QString> uids)
{
    Future<std::vector<Json>> fetched = fetch(std::move(uids));
    std::vector<Json> rows = co_await fetched;
    QSet<QString> found;
    for (const Json& row : rows)
        if (row.is_object() && row.contains("uid") && row["uid"].is_string())
            found.insert(QString::fromStdString(row["uid"].get<std::string>()));
    if (rows.empty())
        co_return found;
    const std::size_t count = rows.size();
    try {
        Future<void> stored = store(std::move(rows));
        co_await stored;
    } catch (...) {
        warn("mirroring " + QString::number(count) + " records that landed failed: " + textOf(std::current_exception()));
    }
    co_return found;
}

} // namespace extraction_service_operations

namespace eso = extraction_service_operations;

// --- chunk commits ---

Future<ExtractionCommitOutcome> ExtractionService::commitChunk(const QString& runUid, ContactStaging& staging,
                                                               std::vector<ExtractionDraftedRecord> drafts,
                                                               std::vector<ExtractionCoverage> coverage,
                                                               std::vector<ExtractionRoomState> roomStates,
                                                               std::optional<ExtractionRefillTarget> refill,
                                                               std::function<bool()> isCancelled)
{
    // Everything the commit needs is copied here: it must not reach into the caller's
    // arguments or this service once it is under way.
    const QString run = runUid;
    ContactStaging* area = &staging;
    const Ports& p = m_ports;
    auto send = [commitChunkV2 = p.commitChunkV2, coverage = std::move(coverage), roomStates = std::move(roomStates),
                 run](AiCommitPayload payload) { return commitChunkV2(coverage, std::move(payload), roomStates, run); };
    auto refresh = [fetch = p.fetchServerRecords, store = p.applyServerRecords](QSet<QString> uids) {
        return eso::refreshRecords(fetch, store, std::move(uids));
    };
    const ExtractionCommitter committer(std::move(send), p.applyCommitResult, std::move(refresh), p.commitFiles);

    std::exception_ptr failure;
    try {
        Future<void> started = initialize();
        co_await guarded(this, started);
        const AiCommitPayload payload =
            AiCommitPayload::build(drafts, *area, *m_ports.updateFilter, refill ? &*refill : nullptr);
        Future<ExtractionCommitOutcome> committing = committer.commit(payload, std::move(isCancelled));
        ExtractionCommitOutcome outcome = co_await committing;
        area->markCommitted(payload.contactUids());
        area->storeQueuedIdentifiers(payload.namedContactUids());
        co_return outcome;
    } catch (const ExtractionCommitStopped&) {
        throw;
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    eso::warn("committing a chunk of run " + run + " failed: " + eso::textOf(failure));
    std::rethrow_exception(failure);
}

Future<QSet<QString>> ExtractionService::refreshFromServer(QSet<QString> recordUids)
{
    return eso::refreshRecords(m_ports.fetchServerRecords, m_ports.applyServerRecords, std::move(recordUids));
}

// --- runs ---

Future<void> ExtractionService::startRun(ExtractionRunPtr run)
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    Future<void> stored = m_ports.startRun(std::move(run));
    co_await guarded(this, stored);
}

Future<void> ExtractionService::requestStop(QString runUid)
{
    const std::optional<QString> organisation = m_ports.organisation();
    if (!organisation)
        throw StateError("No organisation is currently selected");
    Future<void> asked = m_ports.requestStop(*organisation, std::move(runUid));
    co_await guarded(this, asked);
    try {
        Future<bool> synced = m_ports.sync();
        co_await guarded(this, synced);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        eso::warn("syncing after a stop request failed: " + eso::textOf(std::current_exception()));
    }
    Future<void> reloaded = reload();
    co_await guarded(this, reloaded);
}

Future<ExtractionService::RunOutput> ExtractionService::runOutput(QString runUid)
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    const bool signedIn = m_ports.me().has_value();
    Future<std::vector<collection::Record>> reading = m_ports.recordsByRun(runUid, signedIn);
    std::vector<collection::Record> records = co_await guarded(this, reading);
    co_return RunOutput{runChanges(m_changes, runUid), std::move(records)};
}

std::vector<AiRecordChange> ExtractionService::runChanges(const std::vector<AiRecordChange>& changes,
                                                          const QString& runUid)
{
    std::vector<AiRecordChange> out;
    for (const AiRecordChange& change : changes)
        if (change.run() == runUid)
            out.push_back(change);
    std::stable_sort(out.begin(), out.end(),
                     [](const AiRecordChange& a, const AiRecordChange& b) { return a.createdAt() < b.createdAt(); });
    return out;
}

// --- sync, declines, revisions, settings ---

Future<bool> ExtractionService::sync()
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    Future<bool> syncing = m_ports.sync();
    const bool changedAny = co_await guarded(this, syncing);
    if (changedAny) {
        Future<void> reloaded = reload();
        co_await guarded(this, reloaded);
    }
    co_return changedAny;
}

Future<QSet<QString>> ExtractionService::declineChanges(QSet<QString> uids)
{
    return reloadedIfAny(m_ports.declineChanges, std::move(uids));
}

Future<QSet<QString>> ExtractionService::undoDeclineChanges(QSet<QString> uids)
{
    return reloadedIfAny(m_ports.undoDeclineChanges, std::move(uids));
}

Future<QSet<QString>> ExtractionService::reloadedIfAny(std::function<Future<QSet<QString>>(QSet<QString>)> move,
                                                       QSet<QString> uids)
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    Future<QSet<QString>> moving = move(std::move(uids));
    const QSet<QString> moved = co_await guarded(this, moving);
    if (!moved.isEmpty()) {
        Future<void> reloaded = reload();
        co_await guarded(this, reloaded);
    }
    co_return moved;
}

void ExtractionService::queueRevision(std::function<Future<void>()> revision)
{
    m_revisions = eso::afterPrevious(m_revisions, std::move(revision));
}

Future<std::optional<AiRecordChange>> ExtractionService::reviseChange(QString uid,
                                                                      std::function<AiRecordChange(AiRecordChange)> edit)
{
    // The queue may outlive the service (a wipe retires it): a revision whose turn comes
    // after that ends with the owner.
    std::function<Future<std::optional<AiRecordChange>>()> next = [self = QPointer<ExtractionService>(this), uid,
                                                                   edit = std::move(edit)] {
        if (!self)
            return Future<std::optional<AiRecordChange>>::failed(std::make_exception_ptr(async::OwnerGoneError()));
        return reviseNow(self.data(), uid, edit);
    };
    Future<std::optional<AiRecordChange>> revised = eso::afterPrevious(m_revisions, std::move(next));
    m_revisions = eso::revisionLogged(revised, uid);
    return revised;
}

Future<std::optional<AiRecordChange>> ExtractionService::reviseNow(ExtractionService* service, QString uid,
                                                                   std::function<AiRecordChange(AiRecordChange)> edit)
{
    Future<void> started = service->initialize();
    co_await guarded(service, started);
    const std::optional<AiRecordChange> held = service->change(uid);
    if (!held || (held->status() != AiRecordChangeStatus::pending && held->status() != AiRecordChangeStatus::failed))
        co_return std::nullopt;
    const AiRecordChange edited = edit(*held);
    Future<void> saved = service->m_ports.saveChange(edited);
    co_await guarded(service, saved);
    Future<void> reloaded = service->reload();
    co_await guarded(service, reloaded);
    co_return held;
}

Future<ExtractionAgent> ExtractionService::saveAgent(ExtractionAgent agent)
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    const bool justEnabled = agent.enabled() && !(m_agent && m_agent->enabled());
    Future<ExtractionAgent> saving = m_ports.saveAgent(std::move(agent), justEnabled);
    ExtractionAgent saved = co_await guarded(this, saving);
    m_agent = saved;
    emit agentChanged();
    emit changed();
    co_return saved;
}

} // namespace pellum::extraction
