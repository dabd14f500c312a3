/*
 * Holds a workspace's changes, runs, agent settings and saving marks in memory, fills them through
 * the ports and applies accepted changes to their records. refreshData reads and publishes the
 * state; reload wraps it for callers that must not fail on it. acceptAll cuts the uids into
 * slices, and acceptSlice prepares each change, writes the ready ones in one transaction and falls
 * back to single changes when that transaction fails. OwnerGoneError from a guarded wait is kept
 * apart from other failures, because members must not be used after it. A wipe or a reset empties
 * the state and retires the instance.
 */
#include "services/extraction/service/ExtractionService.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include <QtCore/QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace pellum::extraction {

namespace extraction_service {

QString failureText(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

//! Waits for \a syncing; a failure is logged as "<what> failed".
Future<void> syncLogged(Future<bool> syncing, QString what)
{
    try {
        co_await syncing;
    } catch (...) {
        qCWarning(lcExtraction).noquote() << "ExtractionService: " + what + " failed: " + failureText(std::current_exception());
    }
}

} // namespace extraction_service

namespace es = extraction_service;

void ExtractionService::reloadIfRunning()
{
    // Before initialisation there is nothing to refresh, as onInitialize does the first load
    // itself. The detached reload logs its own failures.
    if (isInitialized())
        async::detach(reload(), "ExtractionService reload");
}

ExtractionService::ExtractionService(Ports ports) : Wipe("ExtractionService"), m_ports(std::move(ports))
{
    const Ports& p = m_ports;
    // The check lists the ports by hand, so a port added to Ports needs an entry here too. Without
    // one, an unset function would only show when it is first called.
    requirePorts("ExtractionService",
                 {{"retire", bool(p.retire)}, {"organisation", bool(p.organisation)}, {"me", bool(p.me)}, {"startRepository", bool(p.startRepository)},
                  {"changesForOrganisation", bool(p.changesForOrganisation)},
                  {"runsForOrganisation", bool(p.runsForOrganisation)}, {"runsByUids", bool(p.runsByUids)},
                  {"agentForMember", bool(p.agentForMember)}, {"wantedRuns", bool(p.wantedRuns)},
                  {"saveRun", bool(p.saveRun)}, {"writeChange", bool(p.writeChange)}, {"saveChange", bool(p.saveChange)},
                  {"sync", bool(p.sync)}, {"collections", bool(p.collections)},
                  {"readRecord", bool(p.readRecord)}, {"writeRecord", bool(p.writeRecord)},
                  {"recordsWritten", bool(p.recordsWritten)}, {"contactsWritten", bool(p.contactsWritten)},
                  {"inTransaction", bool(p.inTransaction)}, {"onWorkspaceChanged", bool(p.onWorkspaceChanged)},
                  {"now", bool(p.now)}, {"startRun", bool(p.startRun)}, {"declineChanges", bool(p.declineChanges)},
                  {"undoDeclineChanges", bool(p.undoDeclineChanges)}, {"requestStop", bool(p.requestStop)},
                  {"saveAgent", bool(p.saveAgent)}, {"wipeRepository", bool(p.wipeRepository)},
                  {"fetchServerRecords", bool(p.fetchServerRecords)},
                  {"applyServerRecords", bool(p.applyServerRecords)}, {"recordsByRun", bool(p.recordsByRun)},
                  {"commitChunkV2", bool(p.commitChunkV2)}, {"applyCommitResult", bool(p.applyCommitResult)},
                  {"commitFiles", bool(p.commitFiles)},
                  {"updateFilter", bool(p.updateFilter)}});
}

// Answers a copy of the held change, so the caller may keep it across a wait while a refresh
// replaces the whole list. An unknown uid gives none.
std::optional<AiRecordChange> ExtractionService::change(const QString& uid) const
{
    for (const AiRecordChange& c : m_changes)
        if (c.uid() == uid)
            return c;
    return std::nullopt;
}

Future<void> ExtractionService::onInitialize()
{
    // The repository has to be started before the first read. The reload is registered before the
    // workspace is checked, so a workspace chosen later is loaded as well. Because reload logs its
    // failures, a failed first load does not fail the initialisation.
    Future<void> started = m_ports.startRepository();
    co_await started;
    m_ports.onWorkspaceChanged("extraction_service", [this] { return reload(); });
    if (m_ports.organisation()) {
        Future<void> loaded = reload();
        co_await loaded;
        startSync("first sync");
    }
}

Future<void> ExtractionService::onWipe()
{
    // The memory is emptied before the wait, so listeners drop the old data at once and not only
    // when the tables are gone.
    publishEmpty();
    // The tables go too: the next account must not find this one's runs and changes.
    Future<void> wiped = m_ports.wipeRepository();
    try {
        co_await wiped;
    } catch (...) {
        // The instance is retired even when the wipe fails, and the failure still reaches the
        // caller.
        m_ports.retire(this);
        throw;
    }
    m_ports.retire(this);
}

void ExtractionService::publishEmpty()
{
    // All four values are emptied before the first signal, so a listener of any one signal never
    // sees a mix of old and empty state.
    m_changes.clear();
    m_runs.clear();
    m_agent.reset();
    m_saving.clear();
    emit runsChanged();
    emit changesChanged();
    emit agentChanged();
    emit savingChanged();
    emit changed();
}

void ExtractionService::startSync(const char* what)
{
    // The label becomes a QString here, so the coroutine owns its text and does not depend on the
    // caller's pointer.
    async::detach(es::syncLogged(m_ports.sync(), QString::fromLatin1(what)), "ExtractionService sync");
}

void ExtractionService::reset()
{
    // Unlike onWipe, this neither waits nor touches the stored tables; only the memory is emptied.
    publishEmpty();
    m_ports.retire(this);
}

Future<void> ExtractionService::refreshData()
{
    // m_saving is left alone because it belongs to a running accept, which takes its own marks
    // away.
    if (!m_ports.organisation()) {
        m_changes.clear();
        m_runs.clear();
        m_agent.reset();
        emit runsChanged();
        emit changesChanged();
        emit agentChanged();
        emit changed();
        co_return;
    }
    // Changes and runs are read into locals and published only after all their reads have
    // succeeded, so a failing read leaves the held values as they were.
    Future<std::vector<AiRecordChange>> readChanges = m_ports.changesForOrganisation();
    std::vector<AiRecordChange> changes = co_await guarded(this, readChanges);
    Future<std::vector<ExtractionRun>> readRuns = m_ports.runsForOrganisation();
    std::vector<ExtractionRun> runs = co_await guarded(this, readRuns);
    QHash<QString, ExtractionRunPtr> byUid;
    for (ExtractionRun& run : runs) {
        // Each refresh builds new run objects. A pointer taken from runs() earlier stays valid but
        // no longer refers to the object held here. The key is read from held, since run has been
        // moved from.
        auto held = std::make_shared<ExtractionRun>(std::move(run));
        byUid.insert(held->uid(), held);
    }
    // Wanted runs that the organisation's list lacks are fetched separately. With runs a and b
    // listed and b and c wanted, only c is asked for, and m_runs ends up with a, b and c.
    QSet<QString> missing;
    for (const QString& wanted : m_ports.wantedRuns())
        if (!byUid.contains(wanted))
            missing.insert(wanted);
    if (!missing.isEmpty()) {
        Future<std::vector<ExtractionRun>> readWanted = m_ports.runsByUids(missing);
        std::vector<ExtractionRun> wanted = co_await guarded(this, readWanted);
        for (ExtractionRun& run : wanted) {
            auto held = std::make_shared<ExtractionRun>(std::move(run));
            byUid.insert(held->uid(), held);
        }
    }
    // Runs go in before changes, so a listener of changesChanged already finds the new runs.
    m_runs = std::move(byUid);
    emit runsChanged();
    m_changes = std::move(changes);
    emit changesChanged();
    emit changed();
    // The agent is read after the rest is published. If this read fails, the new runs and changes
    // stay visible with the previous agent, and the caller gets the failure.
    Future<std::optional<ExtractionAgent>> readAgent = m_ports.agentForMember();
    m_agent = co_await guarded(this, readAgent);
    emit agentChanged();
    emit changed();
}

Future<void> ExtractionService::reload()
{
    // Neither kind of failure leaves this method, so whoever awaits it cannot tell whether the
    // state is fresh. When the owner is gone there is nothing left to update, and that case ends
    // without a log line.
    try {
        Future<void> refreshed = refreshData();
        co_await guarded(this, refreshed);
    } catch (const async::OwnerGoneError&) {
    } catch (...) {
        qCWarning(lcExtraction).noquote() << "ExtractionService: reloading changes failed: " + es::failureText(std::current_exception());
    }
}

Future<void> ExtractionService::finishRun(ExtractionRunPtr run)
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    const ExtractionRunStatus status = run->status();
    // A run that is running or awaiting consent has not ended and gets no stamp. A finish time
    // already set is kept, so calling this twice does not move it.
    if (status != ExtractionRunStatus::running && status != ExtractionRunStatus::awaitingConsent && !run->finishedAt())
        run->setFinishedAt(m_ports.now());
    Future<void> saved = m_ports.saveRun(run);
    co_await guarded(this, saved);
    // refreshData is used and not reload, so a failed read reaches the caller of finishRun.
    Future<void> refreshed = refreshData();
    co_await guarded(this, refreshed);
}

// --- bulk accept ---

Future<ExtractionService::AcceptCounts> ExtractionService::acceptAll(QStringList uids, bool automatic, bool skipStale)
{
    Future<void> started = initialize();
    co_await guarded(this, started);
    // Edits queued so far must be stored before the accept reads the changes, or it would apply
    // the text from before them. This takes the tail as it is now; a revision queued later is not
    // waited for.
    Future<void> revised = m_revisions;
    try {
        co_await guarded(this, revised);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        // A failed revision is its caller's to report; the accept goes on.
    }
    // A uid given twice would meet its own change already saved the second time, and prepare would
    // answer failed for it.
    uids.removeDuplicates();
    AcceptCounts counts;
    // 60 uids give slices starting at 0, 25 and 50 with 25, 25 and 10 entries; mid stops at the
    // end of the list. Each slice has its own transaction, so a failure in one leaves the slices
    // saved before it in place.
    for (qsizetype at = 0; at < uids.size(); at += kAcceptSlice) {
        Future<std::vector<Outcome>> slice = acceptSlice(uids.mid(at, kAcceptSlice), automatic, skipStale);
        for (Outcome outcome : co_await guarded(this, slice)) {
            // Each comparison adds 0 or 1, so every uid raises exactly one of the three counts.
            counts.saved += outcome == Outcome::saved;
            counts.stale += outcome == Outcome::stale;
            counts.failed += outcome == Outcome::failed;
        }
    }
    // The reload runs even when nothing was saved, because fail and replaceHeld alter held changes
    // without a signal of their own.
    Future<void> reloaded = reload();
    co_await guarded(this, reloaded);
    if (counts.saved > 0) {
        Future<void> told = afterSaving(counts.saved);
        co_await guarded(this, told);
        startSync("syncing after an accept");
    }
    co_return counts;
}

Future<void> ExtractionService::afterSaving(int saved)
{
    // The changes are already committed at this point, so a failure to tell others is only logged
    // and the accept still answers its counts.
    try {
        Future<void> contacts = m_ports.contactsWritten();
        co_await guarded(this, contacts);
        Future<void> records = m_ports.recordsWritten();
        co_await guarded(this, records);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        qCWarning(lcExtraction).noquote() << "ExtractionService: refreshing after saving " + QString::number(saved)
                                                 + " changes failed: " + es::failureText(std::current_exception());
    }
}

Future<std::vector<ExtractionService::Outcome>> ExtractionService::acceptSlice(QStringList uids, bool automatic,
                                                                              bool skipStale)
{
    // Outcomes are collected by uid because they arrive out of order: first those settled while
    // preparing, then the batch, then the changes put aside. The answer is put back into the order
    // of uids at the end.
    QHash<QString, Outcome> outcomes;
    auto batch = std::make_shared<Batch>();
    QSet<QString> batchRecords;
    QStringList putAside;
    for (const QString& uid : uids) {
        Future<Prepared> preparing = prepare(uid, automatic, skipStale);
        Prepared prepared = co_await guarded(this, preparing);
        // No record means prepare has already settled this change as stale or failed, and it takes
        // no part in the batch.
        if (!prepared.record) {
            outcomes.insert(uid, prepared.outcome.value_or(Outcome::failed));
            continue;
        }
        if (batchRecords.contains(prepared.record->uid())) {
            // A second change of a record in this batch goes on top of the first, once saved.
            putAside << uid;
            continue;
        }
        batchRecords.insert(prepared.record->uid());
        // The two lists grow together: changes[i] and records[i] belong to each other, and
        // writeAllNow relies on that.
        batch->changes.push_back(*change(uid));
        batch->records.push_back(std::move(*prepared.record));
    }
    if (!batch->changes.empty()) {
        QStringList batchUids;
        for (const AiRecordChange& c : batch->changes)
            batchUids << c.uid();
        setSaving(batchUids, true);
        std::exception_ptr failure;
        try {
            // The marks go on a second copy, so the held changes still look unsaved if the
            // transaction fails.
            auto marked = std::make_shared<Batch>(*batch);
            for (AiRecordChange& c : marked->changes)
                c = savedCopy(c, automatic);
            Future<void> written = writeBatch(marked);
            co_await guarded(this, written);
            // Only now that the transaction holds them are the marked copies put in place.
            replaceHeld(marked->changes);
            for (const QString& uid : batchUids)
                outcomes.insert(uid, Outcome::saved);
        } catch (const async::OwnerGoneError&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // The handling waits on other coroutines, which a catch handler may not do, so the failure
        // is carried out of it first.
        if (failure) {
            qCWarning(lcExtraction).noquote() << "ExtractionService: saving " + QString::number(batchUids.size())
                                                     + " changes failed: " + es::failureText(failure);
            // Reading the state again puts the held changes back to what is stored before anything
            // is retried or marked.
            Future<void> reloaded = reload();
            co_await guarded(this, reloaded);
            // With one change in the batch the culprit is known and gets marked. With several,
            // each is tried alone: if b spoils a batch of a, b and c, then a and c can still be
            // saved and only b is marked failed. A call with one uid has a batch of at most one,
            // so it cannot split again.
            if (batchUids.size() == 1) {
                Future<void> marked = fail(batchUids.front(), es::failureText(failure));
                co_await guarded(this, marked);
                outcomes.insert(batchUids.front(), Outcome::failed);
            } else {
                try {
                    for (const QString& uid : batchUids) {
                        Future<std::vector<Outcome>> alone = acceptSlice({uid}, automatic, skipStale);
                        // front() is valid because acceptSlice answers one outcome for each uid it
                        // is given.
                        outcomes.insert(uid, (co_await guarded(this, alone)).front());
                    }
                } catch (...) {
                    // The marks must also go when a single retry throws, or these changes would
                    // keep showing as being saved.
                    setSaving(batchUids, false);
                    throw;
                }
            }
        }
        setSaving(batchUids, false);
    }
    // If x and y both change record R, x is in the batch and y comes here. It is prepared anew, so
    // it is applied to R as x left it and goes through the staleness check again.
    for (const QString& uid : putAside) {
        Future<std::vector<Outcome>> alone = acceptSlice({uid}, automatic, skipStale);
        outcomes.insert(uid, (co_await guarded(this, alone)).front());
    }
    std::vector<Outcome> out;
    for (const QString& uid : uids)
        out.push_back(outcomes.value(uid, Outcome::failed));
    co_return out;
}

Future<ExtractionService::Prepared> ExtractionService::prepare(QString uid, bool automatic, bool skipStale)
{
    const std::optional<AiRecordChange> held = change(uid);
    // A failed change may be accepted again, just like a pending one. Any other status, or an uid
    // that is not held, answers failed without marking anything.
    if (!held || (held->status() != AiRecordChangeStatus::pending && held->status() != AiRecordChangeStatus::failed))
        co_return Prepared{Outcome::failed, std::nullopt};
    QString text;
    try {
        Future<Prepared> prepared = prepareNow(*held, automatic, skipStale);
        co_return co_await guarded(this, prepared);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        // Only the text is kept here; marking the change needs a wait and follows after the
        // handler. Turning the failure into an outcome lets the rest of the slice go on.
        text = es::failureText(std::current_exception());
    }
    qCWarning(lcExtraction).noquote() << "ExtractionService: preparing change " + uid + " failed: " + text;
    Future<void> marked = fail(uid, text);
    co_await guarded(this, marked);
    co_return Prepared{Outcome::failed, std::nullopt};
}

Future<ExtractionService::Prepared> ExtractionService::prepareNow(AiRecordChange held, bool automatic, bool skipStale)
{
    // The iterator found below is still used after the record has been read, so it must point into
    // this local list and not into one that could change meanwhile.
    const std::vector<collection::Collection> collections = m_ports.collections();
    const auto collection = std::find_if(collections.begin(), collections.end(),
                                         [&held](const collection::Collection& c) { return c.uid() == held.collection(); });
    if (collection == collections.end()) {
        Future<void> marked = fail(held.uid(), QString::fromLatin1(kCollectionNotFound));
        co_await guarded(this, marked);
        co_return Prepared{Outcome::failed, std::nullopt};
    }
    Future<std::optional<collection::Record>> reading = m_ports.readRecord(held.recordUid());
    const std::optional<collection::Record> record = co_await guarded(this, reading);
    // A record that carries a deletion date counts as gone, the same as one that cannot be found.
    if (!record || record->data().deletedOn) {
        Future<void> marked = fail(held.uid(), QString::fromLatin1(kRecordGone));
        co_await guarded(this, marked);
        co_return Prepared{Outcome::failed, std::nullopt};
    }
    // A stale change is neither marked nor stored, so it keeps its status. When a person accepts
    // without skipStale, the check is left out and the change is applied to the record as it is
    // now.
    if ((automatic || skipStale) && held.isStaleAgainst(*record, m_ports.updateFilter->environment()))
        co_return Prepared{Outcome::stale, std::nullopt};
    // Prepared carries either an outcome or a record, never both; acceptSlice tells the cases
    // apart by the record.
    co_return Prepared{std::nullopt, held.applyTo(*record, *collection)};
}

AiRecordChange ExtractionService::savedCopy(const AiRecordChange& change, bool automatic) const
{
    AiRecordChange copy = change;
    copy.setStatus(AiRecordChangeStatus::saved);
    copy.setAutoAccepted(automatic);
    // The error of an earlier failed try is cleared, so a saved change does not keep an old
    // message.
    copy.setError(std::nullopt);
    // An automatic accept has no reviewer: both the review time and the reviewer stay empty. A
    // person's accept stores the current time and the id from me().
    copy.setReviewedAt(automatic ? std::nullopt : std::optional<utils::Instant>(m_ports.now()));
    copy.setReviewedBy(automatic ? std::nullopt : m_ports.me());
    return copy;
}

Future<void> ExtractionService::writeBatch(std::shared_ptr<const Batch> batch)
{
    // The transaction's body holds its own copies: it must not reach into the service.
    auto writeRecord = m_ports.writeRecord;
    auto writeChange = m_ports.writeChange;
    // The lambda is no coroutine itself. It passes its captures by value to the static
    // writeAllNow, whose frame then owns them, so the work does not depend on how long the lambda
    // lives.
    return m_ports.inTransaction([writeRecord, writeChange, batch]() {
        return writeAllNow(writeRecord, writeChange, batch);
    });
}

Future<void> ExtractionService::writeAllNow(
    std::function<Future<collection::Record>(collection::Record, QSet<QString>)> writeRecord,
    std::function<Future<void>(AiRecordChange)> writeChange, std::shared_ptr<const Batch> batch)
{
    // Each record is written just before its change. The first failure leaves the loop as an
    // exception, so the transaction fails as a whole and no change is stored as saved without its
    // record.
    for (std::size_t i = 0; i < batch->changes.size(); ++i) {
        Future<collection::Record> record = writeRecord(batch->records[i], changedFields(batch->changes[i]));
        co_await record;
        Future<void> change = writeChange(batch->changes[i]);
        co_await change;
    }
}

void ExtractionService::replaceHeld(const std::vector<AiRecordChange>& changes)
{
    // A uid that is no longer held is passed over, not added. No signal is sent; callers rely on a
    // later reload to tell listeners.
    for (const AiRecordChange& next : changes)
        for (AiRecordChange& held : m_changes)
            if (held.uid() == next.uid())
                held = next;
}

Future<void> ExtractionService::fail(QString uid, QString error)
{
    std::optional<AiRecordChange> held = change(uid);
    if (!held)
        co_return;
    held->setStatus(AiRecordChangeStatus::failed);
    held->setError(error);
    // The held copy is replaced before the save, so the failed status shows in memory even when
    // storing it does not work; that second failure is only logged.
    replaceHeld({*held});
    try {
        Future<void> saved = m_ports.saveChange(*held);
        co_await guarded(this, saved);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        qCWarning(lcExtraction).noquote() << "ExtractionService: marking change " + uid
                                                 + " failed did not save: " + es::failureText(std::current_exception());
    }
}

void ExtractionService::setSaving(const QStringList& uids, bool saving)
{
    // The new set is built aside and compared, so signals go out only for a real difference. After
    // single retries have removed their own marks, the closing call of the batch may find nothing
    // left and stays silent.
    QSet<QString> next = m_saving;
    for (const QString& uid : uids) {
        if (saving)
            next.insert(uid);
        else
            next.remove(uid);
    }
    if (next == m_saving)
        return;
    m_saving = std::move(next);
    emit savingChanged();
    emit changed();
}

QSet<QString> ExtractionService::changedFields(const AiRecordChange& change)
{
    // Names the fields writeRecord is told about. Two value entries with the fields "f1" and "f2"
    // plus a non-empty chats list give {"f1", "f2", "__chats"}; an entry without a string "field"
    // is skipped, and an empty chats list adds nothing.
    QSet<QString> out;
    const Json& record = change.record();
    // contains has to come before the index: on a const Json, operator[] with a missing key is
    // undefined behaviour.
    if (record.is_object() && record.contains("collection_record_field_values")
        && record["collection_record_field_values"].is_array())
        for (const Json& entry : record["collection_record_field_values"])
            if (entry.is_object() && entry.contains("field") && entry["field"].is_string())
                out.insert(QString::fromStdString(entry["field"].get<std::string>()));
    if (record.is_object() && record.contains("chats") && record["chats"].is_array() && !record["chats"].empty())
        out.insert(QStringLiteral("__chats"));
    return out;
}

collection::AnalyticsRunLookup analyticsRunsOf(std::function<ExtractionService&()> current)
{
    return [current = std::move(current)](const QString& uid) -> std::optional<collection::AnalyticsRun> {
        // The service is asked for at each lookup, so the function keeps working after a sign-out
        // has retired one instance and another has taken its place. An unknown uid gives a null
        // pointer, handled below.
        const ExtractionRunPtr run = current().run(uid);
        if (!run)
            return std::nullopt;
        return collection::AnalyticsRun{run->dorvikRoomId()};
    };
}

} // namespace pellum::extraction
