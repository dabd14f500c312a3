// The review decisions of CollectionRepository: accepts marked and sent at once, declines
// held on this device for a while, both sent in slices, and each outcome settled.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include <algorithm>
#include <type_traits>

namespace pellum::collection {

namespace collection_repository_decisions {

using Outcome = std::optional<RecordReviewOutcome>;

//! Chains \a action behind \a before; \a done completes once the action has ended, in
//! success or failure.
template<typename T>
Future<T> afterTurn(Future<void> before, std::function<Future<T>()> action, Completer<void> done)
{
    // The tail never fails: each turn completes its own one without an error.
    co_await before;
    // Started only after the previous turn has ended, so the action sees the state that turn left
    // behind.
    Future<T> running = action();
    std::exception_ptr failure;
    // There is no optional of void, so char takes its place there and is never set.
    std::optional<std::conditional_t<std::is_void_v<T>, char, T>> value;
    try {
        if constexpr (std::is_void_v<T>)
            co_await running;
        else
            value.emplace(co_await running);
    } catch (...) {
        // Kept instead of rethrown at once, because the turn has to be completed first.
        failure = std::current_exception();
    }
    // Must happen on both paths: the next turn waits for it, and a failed action would otherwise
    // block all later ones.
    done.complete();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*value);
}

// The part after the first dot, so "A.b" gives "b"; a text without a dot gives an empty string.
QString nameOf(RecordReviewOutcome outcome)
{
    return toString(outcome).section(QLatin1Char('.'), 1);
}

// A QSet has no defined order; sorting makes the slices the same for the same set of uids.
QStringList sorted(const QSet<QString>& uids)
{
    QStringList out(uids.begin(), uids.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace collection_repository_decisions

namespace crd = collection_repository_decisions;

//! What one send chose: the uids to send, the outcomes of other sends it waits for, and
//! the one-shot results of its own uids that are still open.
struct CollectionRepository::DecisionPlan
{
    // Not emptied while sending: sendDecisions looks at it afterwards to see whether the declines
    // need reading again.
    QStringList rejects;
    QStringList accepts;
    // Filled only when the caller named the accepts, with the uids that another send already has
    // in flight.
    std::vector<std::pair<QString, Future<crd::Outcome>>> awaited;
    // An entry is taken out when its outcome has been applied. Those left at the end are completed
    // without an outcome.
    QHash<QString, Completer<crd::Outcome>> open;
    ReviewOutcomes outcomes;
    // One entry per settled uid, repeats included, since the analytics count them.
    std::vector<RecordReviewOutcome> acceptOutcomes;
    std::vector<RecordReviewOutcome> rejectOutcomes;
};

// Queues an action: it waits for the old tail and leaves its own completion as the new one. With
// A, B and C queued in that order, B waits for A and C for B. The tail is swapped without a wait
// in between, so no two actions share a predecessor. An action must not await another decision
// turn, as that one would wait for the action itself to end.
template<typename T>
Future<T> CollectionRepository::inDecisionTurn(std::function<Future<T>()> action)
{
    Completer<void> done;
    Future<void> before = m_decisionTail;
    m_decisionTail = done.future();
    return crd::afterTurn<T>(std::move(before), std::move(action), done);
}

// Sets the marks in the local table and sends nothing; a later send picks the marked rows up.
Future<QSet<QString>> CollectionRepository::acceptRecords(QStringList uids)
{
    return local().records().accept(std::move(uids));
}

Future<QSet<QString>> CollectionRepository::declineRecords(QStringList uids)
{
    // The time is known before the row says "reject": a send that chooses while the write
    // runs holds the decline back instead of taking it for one made before a restart.
    const async::Clock::Duration now = async::Clock::now();
    // Holds just the uids whose time this call has set. A uid that already had one keeps it, so
    // declining twice does not prolong the hold, and the clean-up below cannot drop a time set by
    // another call.
    QSet<QString> timed;
    for (const QString& uid : uids)
        if (!m_declinedAt.contains(uid) && !timed.contains(uid)) {
            m_declinedAt.insert(uid, now);
            timed.insert(uid);
        }
    Future<QSet<QString>> declining = local().records().decline(uids, utils::nowInstant());
    std::exception_ptr failure;
    QSet<QString> changed;
    try {
        changed = co_await declining;
    } catch (...) {
        failure = std::current_exception();
    }
    // Takes back the times of rows the table did not change. After a failure the changed set is
    // empty, so all times set here go. A time left behind would count for a later decline of the
    // same record and shorten its hold.
    for (const QString& uid : timed)
        if (!changed.contains(uid))
            m_declinedAt.remove(uid);
    if (failure)
        std::rethrow_exception(failure);
    if (!changed.isEmpty()) {
        Future<void> refreshed = refreshDeclining();
        co_await refreshed;
    }
    co_return changed;
}

// Takes a turn so that it cannot run in the middle of chooseDecisions. Either the undo is finished
// before the declines are read, or the chosen ones are already in flight and are left out.
Future<QSet<QString>> CollectionRepository::undoDecline(QStringList uids)
{
    return inDecisionTurn<QSet<QString>>([this, uids]() { return undoDeclineNow(uids); });
}

Future<QSet<QString>> CollectionRepository::undoDeclineNow(QStringList uids)
{
    // A decline that is being sent can no longer be taken back.
    QStringList idle;
    // Relies on running inside a decision turn: no send can put one of these uids in flight
    // between this test and the end of the write.
    for (const QString& uid : uids)
        if (!m_inFlightDecisions.contains(uid))
            idle.push_back(uid);
    Future<QSet<QString>> undoing = local().records().undoDecline(idle);
    const QSet<QString> changed = co_await undoing;
    // With the time forgotten, a new decline of the same record starts a full hold again.
    for (const QString& uid : changed)
        m_declinedAt.remove(uid);
    if (!changed.isEmpty()) {
        Future<void> refreshed = refreshDeclining();
        co_await refreshed;
    }
    co_return changed;
}

// Sends at once, without regard to the hold on declines. With named uids only those accepts are
// sent and no declines. Without an organisation the current one is used.
Future<CollectionRepository::ReviewOutcomes> CollectionRepository::flushReviewDecisions(
    std::optional<QString> organisation, std::optional<QStringList> acceptUids)
{
    const QString workspace = organisation ? *organisation : currentOrganisation();
    Future<ReviewOutcomes> sending = sendDecisions(workspace, true, acceptUids);
    ReviewOutcomes outcomes = co_await sending;
    if (!acceptUids)
        co_return outcomes;
    // Gives an answer for named uids that had nothing to send. If a was just accepted, b was
    // reviewed earlier and c still has its mark, the result holds a as accepted and b as already,
    // while c is absent.
    for (const QString& uid : *acceptUids) {
        if (outcomes.contains(uid))
            continue;
        Future<std::optional<Record>> read = local().records().select(database::Value(uid));
        const std::optional<Record> row = co_await read;
        if (row && row->data().reviewed && !row->data().pendingReview)
            outcomes.insert(uid, RecordReviewOutcome::already);
    }
    co_return outcomes;
}

// Only the choice takes a decision turn; the calls to the backend run outside it, so an undo of
// other records need not wait for the network. Failures are held back until the marks, the
// declines and the analytics are settled, and then rethrown.
Future<CollectionRepository::ReviewOutcomes> CollectionRepository::sendDecisions(QString organisation, bool force,
                                                                                 std::optional<QStringList> acceptUids)
{
    // Taken before queueing, so time spent waiting for the turn does not count towards the hold.
    const async::Clock::Duration now = async::Clock::now();
    auto plan = std::make_shared<DecisionPlan>();
    Future<void> chosen = inDecisionTurn<void>([this, organisation, force, acceptUids, now, plan]() {
        return chooseDecisions(organisation, force, acceptUids, now, plan);
    });
    co_await chosen;
    std::exception_ptr failure;
    // Declines go first, and accepts are sent only if they went through.
    Future<void> rejects = sendSlices(plan, true);
    try {
        co_await rejects;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        Future<void> accepts = sendSlices(plan, false);
        try {
            co_await accepts;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Every waiter is released, also after a failure; the marks stay for a later send.
    for (auto it = plan->open.begin(); it != plan->open.end(); ++it) {
        // Reached by uids whose slice failed or was never sent, and by those the answer did not
        // mention. Dropping the in-flight entry lets a later send choose them again.
        m_inFlightDecisions.remove(it.key());
        it.value().complete(std::nullopt);
    }
    plan->open.clear();
    // Also done after a failure, since earlier slices may have settled some of the declines.
    if (!plan->rejects.isEmpty()) {
        Future<void> refreshed = refreshDeclining();
        co_await refreshed;
    }
    // Comes before the rethrow so that slices finished ahead of a failure are still counted.
    reportSynced(plan->acceptOutcomes, plan->rejectOutcomes);
    if (failure)
        std::rethrow_exception(failure);
    // Other sends are awaited last, when this one's own results have all been completed. An empty
    // result means the other send ended without an outcome, and the uid is then missing from the
    // answer.
    for (auto& [uid, outcome] : plan->awaited) {
        const crd::Outcome settled = co_await outcome;
        if (settled)
            plan->outcomes.insert(uid, *settled);
    }
    co_return plan->outcomes;
}

// Must run inside a decision turn: between reading the marks and entering the uids as in flight,
// neither an undo nor another choice may step in.
Future<void> CollectionRepository::chooseDecisions(QString organisation, bool force, std::optional<QStringList> acceptUids,
                                                   async::Clock::Duration now, std::shared_ptr<DecisionPlan> plan)
{
    CollectionRecordDataAccess& table = local().records();
    if (!acceptUids) {
        Future<QSet<QString>> reading = table.pendingRejectUids(organisation);
        const QSet<QString> declined = co_await reading;
        for (const QString& uid : crd::sorted(declined)) {
            if (m_inFlightDecisions.contains(uid))
                continue;
            // A timed decline goes once now has reached its time plus kDeclineHold, that instant
            // included; force skips the wait.
            const auto at = m_declinedAt.constFind(uid);
            // A decline without a known time (made before a restart) goes at once.
            if (!force && at != m_declinedAt.constEnd() && now < *at + kDeclineHold)
                continue;
            plan->rejects.push_back(uid);
        }
    } else {
        // A uid another send is handling is not sent twice; its future is kept, so this caller
        // still learns the outcome.
        for (const QString& uid : *acceptUids)
            if (const auto flying = m_inFlightDecisions.constFind(uid); flying != m_inFlightDecisions.constEnd())
                plan->awaited.emplace_back(uid, *flying);
    }
    // Limited to the named uids if there are any, otherwise the pending accepts of the
    // organisation.
    Future<QSet<QString>> reading = table.pendingAcceptUids(organisation, acceptUids);
    const QSet<QString> accepted = co_await reading;
    for (const QString& uid : crd::sorted(accepted))
        if (!m_inFlightDecisions.contains(uid))
            plan->accepts.push_back(uid);
    // From here on other sends and undos see these uids as taken. The completer stays in the plan,
    // and its future is what others can wait for.
    for (const QStringList* uids : {&plan->rejects, &plan->accepts}) {
        for (const QString& uid : *uids) {
            Completer<crd::Outcome> result;
            plan->open.insert(uid, result);
            m_inFlightDecisions.insert(uid, result.future());
        }
    }
}

// Sends one kind of decision and settles each answer as it arrives. A throw ends the loop, but
// outcomes of earlier slices stay in the plan.
Future<void> CollectionRepository::sendSlices(std::shared_ptr<DecisionPlan> plan, bool rejects)
{
    const QStringList& uids = rejects ? plan->rejects : plan->accepts;
    const std::string procedure =
        rejects ? RemoteCollectionRepository::kRejectProcedure : RemoteCollectionRepository::kAcceptProcedure;
    // The last slice may be shorter: if kDecisionSlice were 100, 250 uids would go as 100, 100 and
    // 50. An empty list makes no call.
    for (qsizetype start = 0; start < uids.size(); start += kDecisionSlice) {
        const QStringList slice = uids.mid(start, kDecisionSlice);
        Future<std::vector<RecordReviewResult>> calling = remote().review(procedure, slice);
        const std::vector<RecordReviewResult> results = co_await calling;
        // The backend has decided these now: a record page read before may still show them undecided.
        for (const QString& uid : slice)
            m_answered->note(uid);
        for (const RecordReviewResult& result : results) {
            // Only the uids of this call that are still undecided: an answer may name others.
            if (!slice.contains(result.uid) || !plan->open.contains(result.uid))
                continue;
            // The row is settled before the completer fires, so whoever waits for the outcome
            // finds the table up to date.
            Future<void> applied = rejects ? applyRejectOutcome(result) : applyAcceptOutcome(result);
            co_await applied;
            (rejects ? plan->rejectOutcomes : plan->acceptOutcomes).push_back(result.outcome);
            plan->outcomes.insert(result.uid, result.outcome);
            m_inFlightDecisions.remove(result.uid);
            // Taking the entry out makes a repeated uid in the same answer fail the test above, so
            // each decision is applied and counted once.
            Completer<crd::Outcome> done = plan->open.take(result.uid);
            done.complete(result.outcome);
        }
    }
}

// Turns the backend's answer to an accept into local rows. Each branch has to get rid of the mark
// or the row, or the accept would be chosen again at the next send.
Future<void> CollectionRepository::applyAcceptOutcome(RecordReviewResult result)
{
    switch (result.outcome) {
    case RecordReviewOutcome::accepted:
    case RecordReviewOutcome::already: {
        // The accept holds on the backend, so dropping the mark is enough.
        Future<void> cleared = local().records().clearPendingAccept(result.uid);
        co_await cleared;
        break;
    }
    case RecordReviewOutcome::deleted:
    case RecordReviewOutcome::absent: {
        // The backend no longer has the record, so the accept has nothing left to apply to and the
        // local row is handled as a deletion.
        Future<std::vector<RemovedRecord>> removed = applyTombstones({result.uid});
        co_await removed;
        break;
    }
    case RecordReviewOutcome::reviewed: {
        qCWarning(lcCollection).noquote() << logging::text("v1_records_accept said reviewed for "
                                                           + result.uid.toStdString());
        // Somebody reviewed it elsewhere: the row takes the backend's copy instead of
        // keeping its mark and being sent again at every sync.
        Future<void> settled = settleDecision(result.uid, result.record, false);
        co_await settled;
        break;
    }
    }
}

// The same outcomes mean something else for a decline: deleted is the wished result, while
// accepted and already say that the record lives on.
Future<void> CollectionRepository::applyRejectOutcome(RecordReviewResult result)
{
    switch (result.outcome) {
    case RecordReviewOutcome::accepted:
    case RecordReviewOutcome::already: {
        qCWarning(lcCollection).noquote() << logging::text("v1_records_reject said "
                                                           + crd::nameOf(result.outcome).toStdString() + " for " + result.uid.toStdString());
        // The record stays on the backend as a reviewed one: a kept mark would hide it
        // here for good and send the decline again at every sync.
        Future<void> settled = settleDecision(result.uid, result.record, true);
        co_await settled;
        break;
    }
    case RecordReviewOutcome::deleted:
    case RecordReviewOutcome::absent: {
        Future<std::vector<RemovedRecord>> removed = applyTombstones({result.uid}, false);
        co_await removed;
        break;
    }
    case RecordReviewOutcome::reviewed: {
        // The record was reviewed elsewhere and the decline did not take effect, so the backend's
        // row is put back.
        Future<void> restored = restoreReviewed(result.uid, result.record);
        co_await restored;
        break;
    }
    }
    // Reached only if the outcome was applied without a throw; until then the time stays along
    // with the mark.
    m_declinedAt.remove(result.uid);
}

// Both throws below are caught here: a missing row, an unreadable one and a failed write all lead
// to the same fallback, which lifts the decline and reads the record again.
Future<void> CollectionRepository::restoreReviewed(QString uid, std::shared_ptr<const Json> record)
{
    std::exception_ptr failure;
    try {
        if (!record)
            throw StateError("v1_records_reject said reviewed for " + uid.toStdString() + " without the row");
        // The parentheses matter: they build a list with one copy of the row, whereas braces would
        // build a list of two values, the number 1 and the row.
        Future<Resolved> resolving = resolveRows(std::vector<Json>(1, *record), false, {}, false);
        const Resolved resolved = co_await resolving;
        if (resolved.records.size() != 1)
            throw FormatError("v1_records_reject said reviewed for " + uid.toStdString() + " with a row that does not read");
        Future<bool> restoring = local().records().restoreFromServer(resolved.records.front());
        co_await restoring;
    } catch (...) {
        // A coroutine may not await inside a catch block, so the fallback has to run after it.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    qCCritical(lcCollection).noquote() << logging::text("Could not restore " + uid.toStdString() + " from the server", failure);
    Future<void> settled = settleDecision(uid, nullptr, true);
    co_await settled;
}

// Lifts the mark first and updates the row second. If the second step fails the error is only
// logged: the decision is no longer pending and will not be sent again, though the row may be out
// of date until it is next read.
Future<void> CollectionRepository::settleDecision(QString uid, std::shared_ptr<const Json> record, bool wasReject)
{
    CollectionRecordDataAccess& table = local().records();
    if (wasReject) {
        Future<QSet<QString>> undone = table.undoDecline({uid});
        co_await undone;
    } else {
        Future<void> cleared = table.clearPendingAccept(uid);
        co_await cleared;
    }
    std::exception_ptr failure;
    try {
        // A row that came with the answer is applied directly; without one the record is fetched
        // by its uid.
        if (record) {
            Future<QSet<QString>> applied = applyServerRecords(std::vector<Json>(1, *record));
            co_await applied;
        } else {
            Future<QSet<QString>> refreshed = refreshRecords({uid});
            co_await refreshed;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCCritical(lcCollection).noquote() << logging::text("Could not read " + uid.toStdString() + " again", failure);
}

// Lets no error out, so a decision already written does not appear to have failed because this
// read did. On failure m_declining keeps its previous set.
Future<void> CollectionRepository::refreshDeclining()
{
    std::exception_ptr failure;
    try {
        const QString organisation = currentOrganisation();
        Future<QSet<QString>> reading = local().records().pendingRejectUids(organisation);
        const QSet<QString> uids = co_await reading;
        m_declining.replaceIfChanged(uids);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCCritical(lcCollection).noquote() << logging::text("Could not read the declines", failure);
}

void CollectionRepository::reportSynced(const std::vector<RecordReviewOutcome>& accepts,
                                        const std::vector<RecordReviewOutcome>& rejects)
{
    // The braced list lives only as long as the call that passes it, which is enough because the
    // counting ends before the call returns.
    const auto count = [](const std::vector<RecordReviewOutcome>& outcomes, std::initializer_list<RecordReviewOutcome> of) {
        return int(std::count_if(outcomes.begin(), outcomes.end(), [of](RecordReviewOutcome o) {
            return std::find(of.begin(), of.end(), o) != of.end();
        }));
    };
    using O = RecordReviewOutcome;
    // With declines answered deleted, deleted, absent and reviewed, and accepts answered accepted,
    // already and deleted, the four numbers are 2, 2, 2 and 1. An accept answered reviewed and a
    // decline answered accepted or already enter none of them.
    analytics().reviewDecisionsSynced(count(rejects, {O::absent}) + count(accepts, {O::deleted, O::absent}),
                                      count(accepts, {O::accepted, O::already}), count(rejects, {O::deleted}),
                                      count(rejects, {O::reviewed}));
}

} // namespace pellum::collection
