/*
 * Binds up to three optional services to the four callables that receive a commit's result, and
 * fills the gaps with fallbacks. This takes two steps: the first sets callables only for the
 * services given, the second returns a copy in which each empty callable has a fallback, so a
 * holder of that copy can invoke the four without testing them.
 */
#include "services/extraction/data/repository/CommitMirrorTargets.h"

#include "core/errors/Errors.h"

namespace pellum::extraction {

namespace commit_mirror_targets {

Future<void> noCollectionRepository(CommitRows, std::function<void(QSet<QString>)>)
{
    throw StateError("The collection repository is not started");
    // Never reached, but it makes this function a coroutine, so the StateError is carried by the
    // returned Future instead of leaving the call itself.
    co_return;
}

Future<void> noRefresh(QSet<QString>)
{
    throw StateError("The collection repository is not started");
    co_return;
}

Future<void> noContactService(CommitRows)
{
    throw StateError("No contact service is installed");
    co_return;
}

Future<void> noExtractionService()
{
    co_return;
}

} // namespace commit_mirror_targets

namespace cmt = commit_mirror_targets;

CommitMirrorTargets CommitMirrorTargets::over(std::shared_ptr<CommittedRecordsTarget> records,
                                              std::shared_ptr<CommittedContactsTarget> contacts,
                                              std::shared_ptr<ExtractionReloadTarget> reload)
{
    CommitMirrorTargets targets;
    // One service backs two operations, so mirrorRecords and refreshRecords are set or left empty
    // together.
    if (records) {
        targets.mirrorRecords = [records](CommitRows rows, std::function<void(QSet<QString>)> onSkipped) {
            return records->applyServerRecords(std::move(rows), std::move(onSkipped));
        };
        targets.refreshRecords = [records](QSet<QString> uids) { return records->refreshRecords(std::move(uids)); };
    }
    if (contacts)
        targets.mirrorContacts = [contacts](CommitRows rows) { return contacts->mirrorCommitted(std::move(rows)); };
    if (reload)
        targets.reload = [reload] { return reload->reloadIfRunning(); };
    return targets;
}

CommitMirrorTargets CommitMirrorTargets::orUnbound() const
{
    // Works on a copy. With only reload set, for example, reload is kept and the other three throw
    // StateError when awaited.
    CommitMirrorTargets targets = *this;
    if (!targets.mirrorContacts)
        targets.mirrorContacts = cmt::noContactService;
    if (!targets.mirrorRecords)
        targets.mirrorRecords = cmt::noCollectionRepository;
    if (!targets.refreshRecords)
        targets.refreshRecords = cmt::noRefresh;
    if (!targets.reload)
        targets.reload = cmt::noExtractionService;
    return targets;
}

} // namespace pellum::extraction
