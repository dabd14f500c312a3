// The synchronisation turns of CollectionRepository: pull, then decisions and pushes, one
// turn at a time, with a records-only turn behind a push that left newer edits unsent.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"

namespace pellum::collection {

namespace collection_repository_turns {

//! The pull's value or error into \a into.
Future<void> settlePull(Future<bool> pull, std::shared_ptr<Completer<bool>> into)
{
    // The error is kept and handed to the completer, not rethrown, so the turn awaiting this goes
    // on to its push even when the pull failed.
    std::exception_ptr failure;
    bool changed = false;
    try {
        changed = co_await pull;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        into->completeError(failure);
    else
        into->complete(changed);
}

//! Both results of a turn: the pull's error first, then either change.
Future<bool> bothResults(std::shared_ptr<Completer<bool>> pulled, std::shared_ptr<Completer<bool>> pushed)
{
    // When the pull failed, this await throws and the push result is not waited for, so the caller
    // hears of the error while the push may still run. Otherwise a pull of false and a push of
    // true give true.
    Future<bool> pull = pulled->future();
    const bool pullChanged = co_await pull;
    Future<bool> push = pushed->future();
    const bool pushChanged = co_await push;
    co_return pullChanged || pushChanged;
}

} // namespace collection_repository_turns

namespace crt = collection_repository_turns;

Future<bool> CollectionRepository::sync()
{
    std::vector<Future<void>> starts;
    starts.push_back(m_collaborators.startReferenceData ? m_collaborators.startReferenceData() : Future<void>::ready());
    starts.push_back(remote().initialize());
    Future<void> started = async::whenAll(std::move(starts));
    co_await started;
    // Nothing suspends between this check and the assignment below, so a second caller cannot slip
    // in and queue another turn. A caller that finds a turn still waiting for the lock shares its
    // completers and gets the same two results.
    if (m_queuedFullTurn) {
        Future<bool> joined = crt::bothResults(m_queuedFullTurn->pulled, m_queuedFullTurn->pushed);
        co_return co_await joined;
    }
    auto pulled = std::make_shared<Completer<bool>>();
    auto pushed = std::make_shared<Completer<bool>>();
    m_queuedFullTurn = QueuedTurn{pulled, pushed};
    // Queued, not awaited: the caller waits for the two results, not for the turn.
    async::detach(m_syncTurnLock.run([this, pulled, pushed]() {
                      // Once it reads, a later ask may come too late for it: that one queues anew.
                      if (m_queuedFullTurn && m_queuedFullTurn->pulled == pulled)
                          m_queuedFullTurn.reset();
                      return fullTurn(pulled, pushed);
                  }),
                  "CollectionRepository sync turn");
    Future<bool> both = crt::bothResults(pulled, pushed);
    co_return co_await both;
}

// Unlike sync, this does not join a waiting turn: each call queues its own. It also starts only
// the remote side, not the reference data.
Future<bool> CollectionRepository::syncRecords()
{
    Future<void> started = remote().initialize();
    co_await started;
    auto pulled = std::make_shared<Completer<bool>>();
    auto pushed = std::make_shared<Completer<bool>>();
    async::detach(m_syncTurnLock.run([this, pulled, pushed]() { return recordsTurn(pulled, pushed); }),
                  "CollectionRepository records turn");
    Future<bool> both = crt::bothResults(pulled, pushed);
    co_return co_await both;
}

// The results travel through the two completers; the returned false is not read, since the lock's
// future is detached. The pull is settled before the push starts.
Future<bool> CollectionRepository::fullTurn(std::shared_ptr<Completer<bool>> pulled,
                                            std::shared_ptr<Completer<bool>> pushed)
{
    Future<void> pull =
        crt::settlePull(m_collectionsAndRecordsLock.run([this]() { return pullCollectionsAndRecords(); }), pulled);
    co_await pull;
    Future<void> push = pushThenFollowUp(pushed);
    co_await push;
    co_return false;
}

Future<bool> CollectionRepository::recordsTurn(std::shared_ptr<Completer<bool>> pulled,
                                               std::shared_ptr<Completer<bool>> pushed)
{
    Future<void> pull = crt::settlePull(m_recordsLock.run([this]() { return pullRecords(false); }), pulled);
    co_await pull;
    Future<void> push = pushThenFollowUp(pushed);
    co_await push;
    co_return false;
}

Future<bool> CollectionRepository::pullCollectionsAndRecords()
{
    Future<bool> collections = syncCollections();
    const bool collectionsChanged = co_await collections;
    if (collectionsChanged) {
        Future<void> reloaded = m_onChanged();
        co_await reloaded;
    }
    // A record page naming a collection made since the sync above syncs them once more.
    Future<bool> records = pullRecords(false);
    const bool recordsChanged = co_await records;
    co_return collectionsChanged || recordsChanged;
}

// A push that throws is logged and reported as false, so callers of sync and syncRecords see a
// pull's error but not a push's.
Future<void> CollectionRepository::pushThenFollowUp(std::shared_ptr<Completer<bool>> pushed)
{
    auto attempted = std::make_shared<Attempted>();
    Future<bool> pushing = m_pushLock.run([this, attempted]() { return pushPendingRecords(attempted); });
    bool changed = false;
    try {
        changed = co_await pushing;
    } catch (...) {
        qCCritical(lcCollection).noquote() << logging::text("Push failed", std::current_exception());
    }
    pushed->complete(changed);
    // No change means no follow-up, which also keeps a failing push from starting turn after turn.
    if (!changed)
        co_return;
    Future<bool> unattempted = hasUnattemptedPush(attempted);
    if (!co_await unattempted)
        co_return;
    // The follow-up is not awaited: it queues behind the lock this turn still holds, so waiting
    // for it here would block both for good. A set m_unsentAfterPush takes the place of that sync.
    if (m_unsentAfterPush)
        m_unsentAfterPush();
    else
        async::detach(syncRecords(), "CollectionRepository follow-up records sync");
}

Future<bool> CollectionRepository::hasUnattemptedPush(std::shared_ptr<Attempted> attempted)
{
    std::exception_ptr failure;
    bool unattempted = false;
    try {
        Future<std::vector<Record>> reading = local().records().getPendingPush(currentOrganisation());
        const std::vector<Record> rows = co_await reading;
        for (const Record& row : rows) {
            const auto at = attempted->constFind(row.uid());
            // An edit counts as attempted only at the noted revision. With revision 3 noted for a
            // uid, a pending row at 4 asks for another turn, while one still at 3 does not;
            // otherwise a record that stays pending could be pushed without end.
            if (at == attempted->constEnd() || *at != row.data().localRev)
                unattempted = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed read of the pending rows counts as nothing left, so no follow-up starts.
    co_return !failure && unattempted;
}

Future<void> CollectionRepository::flushOrganisation(QString organisation)
{
    std::exception_ptr failure;
    Future<ReviewOutcomes> decisions = flushReviewDecisions(organisation);
    try {
        co_await decisions;
    } catch (...) {
        failure = std::current_exception();
        qCCritical(lcCollection).noquote() << logging::text("Sending review decisions failed", failure);
    }
    // The records go too: a failed decision is no reason to leave their edits behind.
    auto attempted = std::make_shared<Attempted>();
    // This push takes the same lock as the turns' pushes, but its error reaches the caller and no
    // follow-up is queued. The organisation is captured by copy because the lock may run the
    // lambda later.
    Future<bool> pushing =
        m_pushLock.run([this, attempted, organisation]() { return pushPendingRecords(attempted, organisation); });
    try {
        co_await pushing;
    } catch (...) {
        // When both steps fail the caller gets the decisions' error, which was already logged
        // above.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pellum::collection
