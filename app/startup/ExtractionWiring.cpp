#include "app/startup/ExtractionWiring.h"

#include "app/startup/CollectionWiring.h"
#include "core/async/Async.h"
#include "core/utils/IsoTime.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/service/CollectionService.h"
#include "core/errors/Errors.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/review/ReviewService.h"

#include <algorithm>

namespace pellum::app {

namespace extraction_wiring {

using extraction::ExtractionRepository;
using extraction::ExtractionService;

ExtractionRepository& repository()
{
    return ExtractionRepository::instance();
}

//! The backend's rows of \a uids, read through \a remote once it has started.
Future<std::vector<collection::Json>> fetchRecordsByUid(std::shared_ptr<collection::RemoteCollectionRepository> remote,
                                                        QSet<QString> uids)
{
    Future<void> started = remote->initialize();
    co_await started;
    Future<std::vector<collection::Json>> rows = remote->getRecordsByUid(std::move(uids));
    co_return co_await rows;
}

} // namespace extraction_wiring

namespace ew = extraction_wiring;

std::optional<QString> currentWorkspaceUid()
{
    const auto& workspaces = organisation::OrganisationService::instance();
    return workspaces.hasCurrentOrganisation() ? std::optional<QString>(workspaces.currentOrganisation().uid)
                                               : std::nullopt;
}

extraction::ExtractionService::Ports programExtractionPorts(CollectionWiring& wiring)
{
    extraction::ExtractionService::Ports p;
    p.organisation = currentWorkspaceUid;
    p.me = [] { return collection::CollectionService::me(); };
    p.startRepository = [] { return ew::repository().initialize(); };
    p.changesForOrganisation = [] { return ew::repository().changesForOrganisation(); };
    p.runsForOrganisation = [] { return ew::repository().runsForOrganisation(); };
    p.runsByUids = [](QSet<QString> uids) { return ew::repository().runsByUids(std::move(uids)); };
    p.agentForMember = [] { return ew::repository().agentForMember(); };
    p.wantedRuns = [reviews = &wiring] { return reviews->hasReview() ? reviews->review().runs() : QSet<QString>{}; };
    p.saveRun = [](extraction::ExtractionRunPtr run) { return ew::repository().saveRun(std::move(run)); };
    p.writeChange = [](extraction::AiRecordChange change) { return ew::repository().writeChange(std::move(change)); };
    p.saveChange = [](extraction::AiRecordChange change) { return ew::repository().saveChange(std::move(change)); };
    p.sync = [] { return ew::repository().sync(); };
    p.startRun = [](extraction::ExtractionRunPtr run) { return ew::repository().startRun(std::move(run)); };
    p.declineChanges = [](QSet<QString> uids) { return ew::repository().declineChanges(std::move(uids)); };
    p.undoDeclineChanges = [](QSet<QString> uids) { return ew::repository().undoDeclineChanges(std::move(uids)); };
    p.requestStop = [](QString organisation) { return ew::repository().requestStop(std::move(organisation)); };
    p.saveAgent = [](extraction::ExtractionAgent agent, bool justEnabled) {
        return ew::repository().saveAgent(std::move(agent), justEnabled);
    };
    p.wipeRepository = []() -> Future<void> {
        if (!extraction::ExtractionRepository::exists())
            co_return;
        Future<bool> wiped = ew::repository().wipe();
        const bool done = co_await wiped;
        if (!done)
            throw StateError("the extraction tables could not be wiped");
    };
    p.fetchServerRecords = [remote = std::make_shared<collection::RemoteCollectionRepository>()](
                               QSet<QString> uids) -> Future<std::vector<collection::Json>> {
        return ew::fetchRecordsByUid(remote, std::move(uids));
    };
    p.applyServerRecords = [collections = &wiring](std::vector<collection::Json> rows) -> Future<void> {
        Future<QSet<QString>> stored = collections->service().applyServerRecords(std::move(rows));
        co_await stored;
    };
    p.recordsByRun = [collections = &wiring](QString run, bool signedIn) {
        const std::optional<QString> me = collection::CollectionService::me();
        const collection::ReviewScope scope =
            signedIn && me ? collection::ReviewScope::withMine(*me) : collection::ReviewScope::reviewedOnly();
        return collections->service().recordsByRun(std::move(run), scope);
    };
    p.commitChunkV2 = [](std::vector<extraction::ExtractionCoverage> coverage, extraction::AiCommitPayload payload,
                         std::vector<extraction::ExtractionRoomState> roomStates, QString run) {
        return ew::repository().commitChunkV2(std::move(coverage), std::move(payload), std::move(roomStates),
                                              std::move(run));
    };
    p.applyCommitResult = [](extraction::AiCommitResult result) {
        return ew::repository().applyCommitResult(std::move(result));
    };
    p.commitFiles = std::make_shared<const extraction::ExtractionCommitFiles>();
    p.updateFilter = std::make_shared<const extraction::ExtractionUpdateFilter>();
    p.collections = [collections = &wiring] { return collections->service().types(); };
    p.readRecord = [collections = &wiring](QString uid) { return collections->service().getAnyByUid(std::move(uid)); };
    p.writeRecord = [collections = &wiring](collection::Record record, QSet<QString> fields) {
        return collections->service().writeRecord(std::move(record), std::move(fields));
    };
    p.recordsWritten = [collections = &wiring] { return collections->service().recordsWritten(); };
    // No contact book is kept in the program yet: nothing to tell.
    p.contactsWritten = [] { return Future<void>::ready(); };
    p.inTransaction = [collections = &wiring](std::function<Future<void>()> body) {
        return collections->collections().local().records().transaction(
            [body](auto&) { return body(); });
    };
    p.onWorkspaceChanged = [](const std::string& name, std::function<Future<void>()> callback) {
        organisation::OrganisationService::instance().setCallback(name, std::move(callback));
    };
    p.now = [] { return utils::nowInstant(); };
    return p;
}

Future<void> ServiceReviewExtraction::initialize()
{
    return extraction::ExtractionService::instance().initialize();
}

std::vector<extraction::AiRecordChange> ServiceReviewExtraction::changeRows() const
{
    return extraction::ExtractionService::exists() ? extraction::ExtractionService::instance().changes()
                                                   : std::vector<extraction::AiRecordChange>{};
}

int ServiceReviewExtraction::listenChangeRows(std::function<void()> callback)
{
    const int id = ++m_lastListener;
    m_listeners.insert(id, QObject::connect(&extraction::ExtractionService::instance(),
                                            &extraction::ExtractionService::changesChanged, std::move(callback)));
    return id;
}

void ServiceReviewExtraction::unlistenChangeRows(int id)
{
    QObject::disconnect(m_listeners.take(id));
}

Future<void> ServiceReviewExtraction::acceptAll(QStringList uids, bool skipStale)
{
    Future<extraction::ExtractionService::AcceptCounts> accepted =
        extraction::ExtractionService::instance().acceptAll(std::move(uids), false, skipStale);
    co_await accepted;
}

Future<QSet<QString>> ServiceReviewExtraction::declineChanges(QStringList uids)
{
    return extraction::ExtractionService::instance().declineChanges(QSet<QString>(uids.begin(), uids.end()));
}

Future<QSet<QString>> ServiceReviewExtraction::undoDeclineChanges(QStringList uids)
{
    return extraction::ExtractionService::instance().undoDeclineChanges(QSet<QString>(uids.begin(), uids.end()));
}

QStringList ServiceReviewExtraction::runsOfRoom(const QString& conversation) const
{
    if (!extraction::ExtractionService::exists())
        return {};
    std::vector<extraction::ExtractionRunPtr> found;
    for (const extraction::ExtractionRunPtr& run : extraction::ExtractionService::instance().runs())
        if (run->dorvikRoomId() == conversation)
            found.push_back(run);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->createdAt() < b->createdAt(); });
    QStringList out;
    for (const auto& run : found)
        out << run->uid();
    return out;
}

extraction::ExtractionRunPtr ServiceReviewExtraction::run(const QString& id) const
{
    return extraction::ExtractionService::exists() ? extraction::ExtractionService::instance().run(id) : nullptr;
}

void ServiceReviewExtraction::reloadIfRunning()
{
    extraction::ExtractionService::reloadIfRunning();
}

} // namespace pellum::app
