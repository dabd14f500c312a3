#include "services/extraction/data/repository/CommitMirrorTargets.h"

#include "core/errors/Errors.h"
#include "services/collection/data/repository/CollectionRepository.h"

namespace pellum::extraction {

namespace commit_mirror_targets {

collection::CollectionRepository& collections()
{
    if (!collection::CollectionRepository::exists())
        throw StateError("The collection repository is not started");
    return collection::CollectionRepository::instance();
}

Future<void> applyRecords(CommitRows rows, std::function<void(QSet<QString>)> onSkipped)
{
    std::vector<Json> plain;
    plain.reserve(rows.size());
    for (const auto& row : rows)
        plain.push_back(*row);
    Future<QSet<QString>> applied = collections().applyServerRecords(std::move(plain), std::move(onSkipped));
    co_await applied;
}

Future<void> refresh(QSet<QString> uids)
{
    Future<QSet<QString>> refreshed = collections().refreshRecords(std::move(uids));
    co_await refreshed;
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

CommitMirrorTargets defaults()
{
    return {noContactService, applyRecords, refresh, noExtractionService};
}

} // namespace commit_mirror_targets

namespace cmt = commit_mirror_targets;

CommitMirrorTargets& CommitMirrorTargets::services()
{
    static CommitMirrorTargets s_targets = cmt::defaults();
    return s_targets;
}

void CommitMirrorTargets::install(std::shared_ptr<CommittedRecordsTarget> records,
                                  std::shared_ptr<CommittedContactsTarget> contacts,
                                  std::shared_ptr<ExtractionReloadTarget> reload)
{
    CommitMirrorTargets& targets = services();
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
}

void CommitMirrorTargets::restoreDefaults()
{
    services() = cmt::defaults();
}

} // namespace pellum::extraction
