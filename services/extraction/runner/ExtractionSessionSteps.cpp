// One step of a session: the chunk run with its retries, what the step puts back into the
// plan, and its record in the run (counters, progress document, status, leases, save).
#include "services/extraction/runner/ExtractionSession.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/extraction/models/ExtractionReport.h"
#include "services/extraction/runner/ChunkBudget.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"

#include <QtCore/QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::extraction {

namespace extraction_session_steps {

//! No error, and a report that does not say the model could not work on the chunk.
bool readCleanly(const ExtractionRunResult& result)
{
    return !result.error && result.report && result.report->outcome() != ReportOutcome::blocked;
}

bool failedChunk(const ExtractionRunResult& result)
{
    // A chunk with messages that ended without a report counts as failed even when no error was
    // set. A run over no messages with neither error nor report does not: readCleanly is false for
    // it, but so is this test, and recordStep counts it as done.
    return result.error || (result.messages > 0 && !result.report)
        || (result.report && result.report->outcome() == ReportOutcome::blocked);
}

bool lostLease(const ExtractionRunResult& result)
{
    // The error text is compared exactly, and a result without an error does not match. Both
    // outcomes end the retries and, when the chunk is set aside, make runNextStep drop its rooms
    // from the chunks still to come.
    return result.leaseLost || result.error == QStringLiteral("cancelled");
}

// What is left after the tests below is a run over messages that ended in an error or without a
// report while the leases were kept and the result is not marked unreachable.
bool worthRetrying(const ExtractionRunResult& result, const std::function<bool()>& stopped)
{
    if (result.messages == 0 || readCleanly(result) || result.unreachable || lostLease(result))
        return false;
    // A blocked report is the model's answer about the chunk, so it is not asked again. It needs
    // its own test because readCleanly is false for it too.
    if (result.report && result.report->outcome() == ReportOutcome::blocked)
        return false;
    // An empty stopped function means no stop is asked for; calling it without this check would
    // throw.
    return !(stopped && stopped());
}

Json timeOrNull(const std::optional<utils::Instant>& time)
{
    return time ? Json(utils::isoTimeText(*time)) : Json(nullptr);
}

//! b when a is none or b is before a; else a.
std::optional<utils::Instant> earlier(const std::optional<utils::Instant>& a, const std::optional<utils::Instant>& b)
{
    // None is the neutral value, so callers can fold over a list starting from an empty optional:
    // none and 10:00 give 10:00, then 10:00 and 09:00 give 09:00.
    if (!a)
        return b;
    if (b && *b < *a)
        return b;
    return a;
}

//! The earliest start of the windows that hold messages.
std::optional<utils::Instant> backTo(const std::vector<ExtractionWindow>& windows)
{
    std::optional<utils::Instant> earliest;
    for (const ExtractionWindow& window : windows) {
        if (window.messageCount() != 0 && window.from() && (!earliest || *window.from() < *earliest))
            earliest = window.from();
    }
    return earliest;
}

QSet<QString> roomSet(const std::set<QString>& rooms)
{
    return QSet<QString>(rooms.begin(), rooms.end());
}

//! \a window as a planned window of its span, with its size as estimate.
ExtractionWindow plannedFrom(const ExtractionWindow& window)
{
    // A window without a room cannot be expressed as a planned one, an empty one has nothing left
    // to plan, and a planned one already has the wanted form, so these three come back unchanged.
    if (!window.roomId() || window.messageCount() == 0 || window.needsReading())
        return window;
    ExtractionWindow::Planned planned;
    planned.roomId = *window.roomId();
    planned.collections = window.collections();
    planned.isGroup = window.isGroup();
    planned.messageCount = window.messageCount();
    planned.from = window.from();
    planned.fromEventId = window.fromEventId();
    planned.to = window.to();
    planned.toEventId = window.toEventId();
    // The estimate has to be taken here, while the messages are at hand: the planned window holds
    // none, and this number is then the only size it carries.
    planned.estimate = ChunkBudget::estimate(window.events(), mediaPolicyFor(window.collections()));
    return ExtractionWindow::planned(std::move(planned));
}

} // namespace extraction_session_steps

namespace ess = extraction_session_steps;

// --- derived values ---

std::optional<ExtractionChunk> ExtractionSession::nextChunk() const
{
    // m_stepIndex is the position of the next chunk to run. Once it reaches the size of the plan
    // there is no further step.
    if (m_stepIndex < m_chunks.size())
        return m_chunks[m_stepIndex];
    return std::nullopt;
}

std::set<QString> ExtractionSession::remainingRoomIds() const
{
    // Counts from m_stepIndex, so the answer depends on when it is asked: before runNextStep moves
    // the index it includes the chunk under way, and in recordStep it no longer does.
    // remainingMessages and remainingBackTo work the same way.
    std::set<QString> rooms;
    for (std::size_t i = m_stepIndex; i < m_chunks.size(); ++i) {
        const std::set<QString> ids = m_chunks[i].roomIds();
        rooms.insert(ids.begin(), ids.end());
    }
    return rooms;
}

std::int64_t ExtractionSession::remainingMessages() const
{
    std::int64_t total = 0;
    for (std::size_t i = m_stepIndex; i < m_chunks.size(); ++i)
        total += m_chunks[i].messageCount();
    return total;
}

std::optional<utils::Instant> ExtractionSession::remainingBackTo() const
{
    std::optional<utils::Instant> earliest;
    for (std::size_t i = m_stepIndex; i < m_chunks.size(); ++i)
        earliest = ess::earlier(earliest, ess::backTo(m_chunks[i].windows()));
    return earliest;
}

std::optional<utils::Instant> ExtractionSession::notReadBackTo() const
{
    // No test for empty windows is needed as in backTo, because runNextStep adds only windows that
    // hold messages to m_windowsNotRead.
    std::optional<utils::Instant> earliest;
    for (const ExtractionWindow& window : m_windowsNotRead)
        if (window.from())
            earliest = ess::earlier(earliest, window.from());
    return earliest;
}

// --- static helpers ---

ExtractionSession::StepCounts ExtractionSession::countStep(const ExtractionRunResult& result,
                                                          QSet<QString>& createdSeen, QSet<QString>& updatedSeen)
{
    // The two sets belong to the caller and outlive the step; recordStep passes the session's own,
    // so a record amended in several steps is counted once for the run.
    StepCounts counts;
    for (const CommittedRecord& record : result.drafted) {
        if (!createdSeen.contains(record.uid)) {
            createdSeen.insert(record.uid);
            ++counts.created;
        }
    }
    // Runs after the created records were noted, so a draft made and amended in one step counts as
    // created only. If step 1 drafts A and amends it, the counts are 1 created and 0 updated; if
    // step 2 amends A and B, only B is added, as 1 updated.
    for (const QStringList* list : {&result.amended, &result.pending}) {
        for (const QString& uid : *list) {
            if (createdSeen.contains(uid) || updatedSeen.contains(uid))
                continue;
            updatedSeen.insert(uid);
            ++counts.updated;
        }
    }
    return counts;
}

std::vector<ExtractionChunk> ExtractionSession::withoutRooms(const std::vector<ExtractionChunk>& chunks,
                                                             std::size_t index, const std::set<QString>& rooms)
{
    // Chunks before index are kept untouched, so index stays valid for the result. With four
    // chunks and index 2, if chunk 2 holds only dropped rooms, three chunks remain and index 2 now
    // names the former chunk 3.
    if (rooms.empty())
        return chunks;
    std::vector<ExtractionChunk> kept;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i < index) {
            kept.push_back(chunks[i]);
            continue;
        }
        ExtractionChunk left = chunks[i].without(rooms);
        // A chunk that lost every window is left out; kept, it would become a step with nothing to
        // read.
        if (!left.windows().empty())
            kept.push_back(std::move(left));
    }
    return kept;
}

// --- one step ---

Future<ExtractionRunResult> ExtractionSession::runChunk(ExtractionChunk chunk, std::function<bool()> stopped,
                                                        std::function<void(const dorvik::ConversationPtr&)> onConversation)
{
    ExtractionRunContext context;
    // Copied rather than moved, because the failure path at the end still needs the chunk's
    // collections and message count.
    context.chunk = chunk;
    context.collectionInstructions = m_collectionInstructions;
    context.draftStaging = m_draftStaging;
    context.commitStaging = m_commitStaging;
    context.stopped = std::move(stopped);
    context.leaseHolder = m_leaseHolder.get();
    context.onConversation = std::move(onConversation);
    context.organisationUid = m_organisation;
    context.organisationName = m_organisationName;
    context.readItself = m_readItself;
    context.refill = m_refill;
    context.refillCandidates = m_refillCandidates;
    context.reprocess = m_reprocess;
    // The resolver can be called after the session was destroyed. The QPointer is null by then,
    // and the resolver answers with a failed future instead of reaching into a dead object.
    QPointer<ExtractionSession> self(this);
    context.resolver = [self](ExtractionChunk toResolve) -> Future<ExtractionChunk> {
        if (!self)
            return Future<ExtractionChunk>::failed(std::make_exception_ptr(StateError("The session is gone")));
        return self->resolveUnderLease(std::move(toResolve));
    };
    context.runUid = m_run->uid();
    context.trigger = m_run->triggerSource();
    context.runInstructions = m_runInstructions;
    context.setAside = m_roomsSetAside;

    // A chunk whose run fails outright (a store or a read that throws) counts as an
    // attempt that read nothing of it: it is tried again and then set aside.
    std::exception_ptr failure;
    try {
        Future<ExtractionRunResult> running = m_ports.runChunk(std::move(context));
        ExtractionRunResult result = co_await async::guarded(this, running);
        co_return result;
    } catch (const async::OwnerGoneError&) {
        // This error means the session itself is gone. It must not fall into the handler below,
        // since the code after it reads m_run.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = QString::fromStdString(errorText(failure));
    qCWarning(lcExtraction).noquote() << "EXTRACTION: running a chunk of run " + m_run->uid() + " failed: " + text;
    ExtractionRunResult failed = ExtractionRunner::empty(m_run->uid(), chunk.collections());
    // The full count matters: with 0 messages worthRetrying would refuse another attempt, and
    // runNextStep would take the step for an empty one and count it as read.
    failed.messages = static_cast<int>(chunk.messageCount());
    failed.error = text;
    co_return failed;
}

Future<std::optional<ExtractionRunResult>> ExtractionSession::runNextStep(
    std::function<bool()> stopped, std::function<void(const dorvik::ConversationPtr&)> onConversation)
{
    // Runs the chunk at m_stepIndex with its retries, moves the index on, puts unread windows back
    // into the plan, sets the chunk aside if it failed, and records the step last. No value means
    // that nothing was run: the session has yielded, was stopped early, or has no chunk left.
    if (m_yielded || m_stoppedEarly)
        co_return std::nullopt;
    const std::optional<ExtractionChunk> next = nextChunk();
    if (!next)
        co_return std::nullopt;
    // This copy stays whole while m_chunks is changed further down; the room lists, the windows
    // not read and the record are all taken from it.
    const ExtractionChunk chunk = *next;

    // resolveUnderLease fills m_deferred during the run. It is emptied before each attempt, or a
    // retry would put the overflow of the attempt before it into the plan a second time.
    m_deferred.clear();
    // A step that did not read cleanly may have committed without hearing back (its
    // answer lost on the way): its rooms are read from the backend again before the
    // retry, and before the next chunk of them.
    const auto forgetReadsUnlessClean = [this, &chunk](const ExtractionRunResult& ran) {
        if (ess::readCleanly(ran))
            return;
        // Without its entry here a room counts as stale in resolveUnderLease, even if the lease
        // grant has not changed.
        for (const QString& room : chunk.roomIds())
            m_refreshedUnder.erase(room);
    };
    Future<ExtractionRunResult> first = runChunk(chunk, stopped, onConversation);
    ExtractionRunResult result = co_await async::guarded(this, first);
    forgetReadsUnlessClean(result);
    // The list of delays also sets the number of retries: two delays allow up to three attempts,
    // and an empty list allows one.
    for (const async::Clock::Duration wait : m_retryDelays) {
        if (m_stoppedEarly || !ess::worthRetrying(result, stopped))
            break;
        Future<void> waited = async::delay(wait);
        co_await async::guarded(this, waited);
        // Asked again because a stop can arrive during the wait, after worthRetrying last looked.
        if (stopped && stopped())
            break;
        m_deferred.clear();
        Future<ExtractionRunResult> again = runChunk(chunk, stopped, onConversation);
        const ExtractionRunResult later = co_await async::guarded(this, again);
        forgetReadsUnlessClean(later);
        result = later.after(result);
    }
    // Leaves before the index moves and before anything is recorded, so the chunk stays the next
    // one and the run's counters do not change.
    if (result.unreachable || m_yielded)
        co_return result;

    // A leased skip also weighs on the end of the run: finalStatus gives partial when there is
    // one, even if no chunk failed.
    for (const QString& room : result.busyRooms)
        m_skips.push_back(ExtractionSkip{room, ExtractionSkipReason::leased});

    // Moved before the plan is edited, so that windows put back land behind the finished chunk and
    // the remaining totals no longer include it.
    ++m_stepIndex;
    const bool stoppedNow = stopped && stopped();
    // Only a chunk that had messages and was not read cleanly is set aside, and not when a stop is
    // in force. The stop is asked once, so this decision and the unread count below agree.
    const bool setAside = result.messages > 0 && !ess::readCleanly(result) && !stoppedNow;
    const std::int64_t unread = setAside ? chunk.messageCount() : 0;
    // A step that found no messages counts as read. The flag keeps finalStatus from calling the
    // run failed when no chunk is counted as done.
    if (result.messages == 0 || ess::readCleanly(result))
        m_anyChunkRead = true;
    std::int64_t leftoverCount = 0;
    for (const auto& window : result.leftover)
        leftoverCount += window->messageCount();
    // Of 100 messages with 30 left over, a clean step adds 70. If the same chunk of 100 is set
    // aside, the sum is 100 - 30 - 100 = -30, and the check below keeps it out of the total.
    const std::int64_t read = result.messages - leftoverCount - unread;
    if (read > 0)
        m_messages += static_cast<int>(read);

    std::vector<ExtractionWindow> putBack;
    for (const auto& window : result.leftover)
        putBack.push_back(*window);
    // Leftovers come first: they belong to the chunk just run, while the deferred windows were
    // packed behind it.
    putBack.insert(putBack.end(), m_deferred.begin(), m_deferred.end());
    m_deferred.clear();
    if (!putBack.empty()) {
        std::vector<ExtractionChunk> packed
            = ChunkBuilder::pack(std::move(putBack), ExtractionRunner::mediaPolicyFor(m_collections));
        // Inserted at the index, so these windows are read next. With index 1 of three chunks and
        // two packed ones, the new chunks take places 1 and 2, and the old ones from there move to
        // 3 and 4.
        m_chunks.insert(m_chunks.begin() + static_cast<std::ptrdiff_t>(m_stepIndex), packed.begin(), packed.end());
        // The chunks put back are chunks of the run like the ones it began with: without
        // them the run would count more chunks done than planned.
        m_run->setChunksPlanned(m_run->chunksPlanned() + static_cast<int>(packed.size()));
    }

    // Busy rooms already have their leased skip, so they are neither set aside nor cleared from
    // m_roomsSetAside by this step.
    std::set<QString> rooms = chunk.roomIds();
    for (const QString& busy : result.busyRooms)
        rooms.erase(busy);
    if (setAside) {
        ++m_setAside;
        m_messagesNotRead += static_cast<int>(unread);
        for (const ExtractionWindow& window : chunk.windows())
            if (window.messageCount() != 0)
                m_windowsNotRead.push_back(window);
        m_roomsSetAside.insert(rooms.begin(), rooms.end());
        // After a lost lease the later chunks of these rooms are dropped as well. After other
        // failures they stay in the plan and get their own attempt.
        if (ess::lostLease(result))
            m_chunks = withoutRooms(m_chunks, m_stepIndex, rooms);
    } else {
        // A later step that is not set aside takes its rooms out of the set which runChunk passes
        // along with the next chunk.
        for (const QString& room : rooms)
            m_roomsSetAside.erase(room);
    }

    // Comes after all changes above, because the record is built from m_stepIndex, the edited plan
    // and the session's totals.
    Future<void> recorded = recordStep(result, chunk);
    co_await async::guarded(this, recorded);
    co_return result;
}

Future<ExtractionChunk> ExtractionSession::resolveUnderLease(ExtractionChunk chunk)
{
    // Rereads the rooms whose data may be out of date, resolves the chunk into windows and packs
    // them again. The first packed chunk is returned for this run and the others wait in
    // m_deferred; an empty chunk means nothing is left to read.
    QSet<QString> stale;
    std::map<QString, std::uint64_t> grants;
    for (const QString& room : chunk.roomIds()) {
        const std::optional<std::uint64_t> grant = m_leaseHolder ? m_leaseHolder->grantOf(room) : std::nullopt;
        const auto read = m_refreshedUnder.find(room);
        // A room is skipped only if it was refreshed under the very grant now held: refreshed
        // under 7 and still held under 7 is current, held under 8 is stale. Without a grant it is
        // refreshed each time.
        if (grant && read != m_refreshedUnder.end() && read->second == *grant)
            continue;
        stale.insert(room);
        if (grant)
            grants[room] = *grant;
    }
    if (!stale.isEmpty()) {
        Future<void> refreshed = m_ports.refreshRooms(stale, m_organisation);
        co_await async::guarded(this, refreshed);
        // Noted only once the refresh has succeeded. If it throws, the rooms stay stale and the
        // next attempt refreshes them again.
        for (const auto& [room, grant] : grants)
            m_refreshedUnder[room] = grant;
    }
    Future<ExtractionPlan> resolving = m_ports.resolveChunk(chunk, m_organisation, m_reprocess, m_startsByRoom);
    ExtractionPlan plan = co_await async::guarded(this, resolving);
    m_skips.insert(m_skips.end(), plan.skips.begin(), plan.skips.end());
    if (plan.windows.empty())
        co_return ExtractionChunk({});
    std::vector<ExtractionChunk> packed
        = ChunkBuilder::pack(std::move(plan.windows), ExtractionRunner::mediaPolicyFor(chunk.collections()));
    if (packed.empty())
        co_return ExtractionChunk({});
    // Resolving can give more than one chunk's worth. The surplus is kept in planned form where
    // possible, so its loaded messages are not carried along until their own step.
    for (std::size_t i = 1; i < packed.size(); ++i)
        for (const ExtractionWindow& window : packed[i].windows())
            m_deferred.push_back(ess::plannedFrom(window));
    co_return packed.front();
}

// --- the record of a step ---

ExtractionRunStatus ExtractionSession::finalStatus(const ExtractionRunResult& last) const
{
    // Without failed chunks the run is done only if the last result is clean and no room was
    // skipped as leased. With failures, 2 failed and 1 done give partial, while 2 failed, none
    // done and nothing read give failed.
    if (m_run->chunksFailed() == 0) {
        const bool leased = std::any_of(m_skips.begin(), m_skips.end(), [](const ExtractionSkip& skip) {
            return skip.reason == ExtractionSkipReason::leased;
        });
        return last.isClean() && !leased ? ExtractionRunStatus::done : ExtractionRunStatus::partial;
    }
    if (m_run->chunksDone() == 0 && !m_anyChunkRead)
        return ExtractionRunStatus::failed;
    return ExtractionRunStatus::partial;
}

// Expects the run's draft counters and the session's totals to include the step already, which is
// why recordStep calls it after updating them. The drafts argument is this step's share alone.
Json ExtractionSession::progressAfter(const ExtractionRunResult& result, const ExtractionChunk& chunk, int drafts) const
{
    Json filesLeftOff = Json::array();
    for (const QString& file : result.filesLeftOff)
        filesLeftOff.push_back(file.toStdString());
    Json progress = Json::object();
    progress["run_id"] = m_run->uid().toStdString();
    progress["step"] = Json{{"messages", result.messages},
                            {"back_to", ess::timeOrNull(ess::backTo(chunk.windows()))},
                            {"drafts", drafts},
                            {"files_left_off", std::move(filesLeftOff)}};
    progress["total"] = Json{{"steps_done", m_stepIndex},
                             {"messages", m_messages},
                             {"drafts", m_run->draftsCreated() + m_run->draftsUpdated()},
                             {"created", m_run->draftsCreated()},
                             {"updated", m_run->draftsUpdated()},
                             {"flagged", m_flagged},
                             {"set_aside", m_setAside},
                             {"messages_not_read", m_messagesNotRead},
                             {"files_not_read", m_filesNotRead},
                             {"files_left_off", m_filesLeftOff}};
    // Messages set aside still count as remaining: 120 in the chunks ahead and 40 not read give
    // 160. The minimum in the chunk count keeps the unsigned subtraction from wrapping if the
    // index lies past the end.
    progress["remaining"]
        = Json{{"messages", remainingMessages() + m_messagesNotRead},
               {"back_to", ess::timeOrNull(ess::earlier(remainingBackTo(), notReadBackTo()))},
               {"chunks", m_chunks.size() - std::min(m_stepIndex, m_chunks.size())}};
    // The document is built anew for each step, so the planned section has to be carried over from
    // the previous one or it would be lost.
    const Json& before = m_run->progress();
    if (before.is_object() && before.contains("planned") && before["planned"].is_object())
        progress["planned"] = before["planned"];
    const std::optional<ExtractionChunk> next = nextChunk();
    progress["next"] = Json{{"messages", next ? next->messageCount() : 0}};
    return progress;
}

Future<void> ExtractionSession::recordStep(ExtractionRunResult result, ExtractionChunk chunk)
{
    // Without an m_isDisplaced function this path is never taken. When it is, nothing of the step
    // is counted or saved here.
    if (m_isDisplaced && (result.leaseLost || displaced())) {
        // Another device works on these rooms now; it carries the run on from the last save.
        yieldRun();
        co_return;
    }
    const StepCounts counts = countStep(result, m_createdSeen, m_updatedSeen);
    m_filesLeftOff += static_cast<int>(result.filesLeftOff.size());
    m_filesNotRead += result.filesNotRead;
    m_flagged += result.report ? static_cast<int>(result.report->unmatched().size()) : 0;

    ExtractionRun& run = *m_run;
    const bool failed = ess::failedChunk(result);
    // m_stepsBefore shifts the session's own count: 5 steps before and an index of 2 give 7 steps
    // done.
    run.setStepsDone(m_stepsBefore + static_cast<int>(m_stepIndex));
    run.setLastContinuedAt(m_ports.now());
    if (failed)
        run.setChunksFailed(run.chunksFailed() + 1);
    else
        run.setChunksDone(run.chunksDone() + 1);
    run.setDraftsCreated(run.draftsCreated() + counts.created);
    run.setDraftsUpdated(run.draftsUpdated() + counts.updated);
    run.setDraftCalls(run.draftCalls() + result.draftCalls);
    run.setDraftCallsEmpty(run.draftCallsEmpty() + result.emptyDraftCalls);
    if (result.report)
        run.setSummary(result.report->toJson());
    // Set only when there is an error, so a later step without one leaves the earlier text
    // standing.
    if (result.error)
        run.setError(result.error);
    run.setProgress(progressAfter(result, chunk, counts.created + counts.updated));

    // A stop that came while the step was under way has ended the run already: the step
    // adds what it did to the run and leaves its end as it is.
    const bool ended = m_stoppedEarly;
    // runNextStep has already put leftovers back, so a final chunk that left windows unread does
    // not end the run.
    const bool last = !ended && m_stepIndex >= m_chunks.size();
    if (!ended)
        run.setStatus(last ? finalStatus(result) : ExtractionRunStatus::running);
    if (last) {
        if (!run.finishedAt())
            run.setFinishedAt(m_ports.now());
        forgetSelf();
        closeStaging();
    }

    if (ended) {
        // Its leases went with the early end.
    } else if (!last) {
        // Only rooms that no later chunk needs are released: a chunk of rooms A and B with B and C
        // still ahead gives up A and keeps B.
        QSet<QString> done = ess::roomSet(chunk.roomIds());
        for (const QString& room : remainingRoomIds())
            done.remove(room);
        if (!done.isEmpty()) {
            Future<void> released = releaseLeases(done);
            co_await async::guarded(this, released);
        }
    } else {
        Future<void> released = releaseLeases(std::nullopt);
        co_await async::guarded(this, released);
    }

    // Saved after the counters, progress, status and finish time are set, so one save carries the
    // whole step.
    Future<void> saved = save(QStringLiteral("EXTRACTION: recording step ") + QString::number(run.stepsDone())
                              + QStringLiteral(" of ") + run.uid() + QStringLiteral(" failed"));
    co_await async::guarded(this, saved);
}

} // namespace pellum::extraction
