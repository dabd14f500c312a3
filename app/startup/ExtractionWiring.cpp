#include "app/startup/ExtractionWiring.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/CollectionWiring.h"
#include "core/async/Async.h"
#include "core/utils/IsoTime.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/service/CollectionService.h"
#include "core/errors/Errors.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/extraction/scheduler/AutopilotEvents.h"

#include <nlohmann/json.hpp>
#include "services/database/Connection.h"
#include "services/database/service/DatabaseService.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionServiceReload.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"
#include "services/review/ReviewService.h"

#include <algorithm>

namespace pellum::app {

namespace extraction_wiring {

using extraction::ExtractionRepository;
using extraction::ExtractionService;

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

namespace {

//! The signed-in user's membership of the current workspace in \a users; none while the
//! service is not started, no workspace is selected or no membership is found.
std::optional<QString> membershipUser(const user::UserService& users)
{
    if (!users.isInitialized())
        return std::nullopt;
    try {
        return users.orgUserData().user;
    } catch (const std::exception&) {
        return std::nullopt; // no workspace selected, or no membership of it
    }
}

} // namespace

ExtractionWiring::ExtractionWiring(CollectionWiring& collections,
                                   std::function<settings::LocalAppRepository&()> settings)
    : m_collections(collections), m_settings(std::move(settings)),
      m_autopilotAnalytics(autopilotSinks()), m_local([this] {
          return std::make_unique<extraction::LocalExtractionRepository>(m_collections.accounts().environment().database,
                                                                         extraction::WallClock{}, m_local.retirement());
      }),
      m_repository([this] {
          extraction::ExtractionRepository::Collaborators repository;
          repository.accounts = m_collections.accounts().environment();
          repository.local = m_local.accessor();
          repository.retire = m_repository.retirement();
          repository.settings = m_settings;
          // A commit's records go to the collection repository, its contacts to the contact
          // book, and the extraction service reloads after it.
          repository.commits = extraction::CommitMirrorTargets::over(
              m_collections.committedRecords(), m_committedContacts,
              std::make_shared<extraction::ExtractionServiceReload>([this] { return builtService(); }));
          repository.actingUser = [users = m_collections.accounts().usersAccess()] { return membershipUser(users()); };
          return std::make_unique<extraction::ExtractionRepository>(std::move(repository));
      }),
      m_service([this] {
          extraction::ExtractionService::Ports service = programExtractionPorts(*this, m_collections);
          service.retire = m_service.retirement();
          return std::make_unique<extraction::ExtractionService>(std::move(service));
      }),
      m_scheduler([this] {
          if (!m_schedulerPorts)
              throw StateError("the background scheduler's ports are not given yet");
          extraction::ExtractionScheduler::Ports scheduler = m_schedulerPorts();
          scheduler.retire = m_scheduler.retirement();
          return std::make_unique<extraction::ExtractionScheduler>(std::move(scheduler));
      })
{
}

ExtractionWiring::~ExtractionWiring() = default;

extraction::ExtractionRepository& ExtractionWiring::repository()
{
    return m_repository.get();
}

bool ExtractionWiring::hasRepository() const
{
    return m_repository.exists();
}

std::function<extraction::ExtractionRepository&()> ExtractionWiring::repositoryAccess()
{
    return m_repository.accessor();
}

extraction::LocalExtractionRepository& ExtractionWiring::local()
{
    return m_local.get();
}

extraction::ExtractionService& ExtractionWiring::service()
{
    return m_service.get();
}

bool ExtractionWiring::hasService() const
{
    return m_service.exists();
}

extraction::ExtractionService* ExtractionWiring::builtService()
{
    return m_service.exists() ? &m_service.get() : nullptr;
}

void ExtractionWiring::setSchedulerPorts(std::function<extraction::ExtractionScheduler::Ports()> ports)
{
    m_schedulerPorts = std::move(ports);
}

extraction::ExtractionScheduler& ExtractionWiring::scheduler()
{
    return m_scheduler.get();
}

extraction::ExtractionScheduler* ExtractionWiring::builtScheduler()
{
    return m_scheduler.exists() ? &m_scheduler.get() : nullptr;
}

extraction::ExtractionService::Ports programExtractionPorts(ExtractionWiring& extractions, CollectionWiring& wiring)
{
    extraction::ExtractionService::Ports p;
    const std::function<extraction::ExtractionRepository&()> repository = extractions.repositoryAccess();
    p.organisation = [accounts = &wiring.accounts()] { return accounts->currentWorkspaceUid(); };
    p.me = [accounts = &wiring.accounts()] { return accounts->signedInUserId(); };
    p.startRepository = [repository] { return repository().initialize(); };
    p.changesForOrganisation = [repository] { return repository().changesForOrganisation(); };
    p.runsForOrganisation = [repository] { return repository().runsForOrganisation(); };
    p.runsByUids = [repository](QSet<QString> uids) { return repository().runsByUids(std::move(uids)); };
    p.agentForMember = [repository] { return repository().agentForMember(); };
    p.wantedRuns = [reviews = &wiring] { return reviews->hasReview() ? reviews->review().runs() : QSet<QString>{}; };
    p.saveRun = [repository](extraction::ExtractionRunPtr run) { return repository().saveRun(std::move(run)); };
    p.writeChange = [repository](extraction::AiRecordChange change) { return repository().writeChange(std::move(change)); };
    p.saveChange = [repository](extraction::AiRecordChange change) { return repository().saveChange(std::move(change)); };
    p.sync = [repository] { return repository().sync(); };
    p.startRun = [repository](extraction::ExtractionRunPtr run) { return repository().startRun(std::move(run)); };
    p.declineChanges = [repository](QSet<QString> uids) { return repository().declineChanges(std::move(uids)); };
    p.undoDeclineChanges = [repository](QSet<QString> uids) { return repository().undoDeclineChanges(std::move(uids)); };
    p.requestStop = [repository](QString organisation, QString run) {
        return repository().requestStop(std::move(organisation), std::move(run));
    };
    p.saveAgent = [repository](extraction::ExtractionAgent agent, bool justEnabled) {
        return repository().saveAgent(std::move(agent), justEnabled);
    };
    p.wipeRepository = [repository, extractions = &extractions]() -> Future<void> {
        if (!extractions->hasRepository())
            co_return;
        Future<bool> wiped = repository().wipe();
        const bool done = co_await wiped;
        if (!done)
            throw StateError("the extraction tables could not be wiped");
    };
    p.fetchServerRecords = [remote = std::make_shared<collection::RemoteCollectionRepository>(
                                wiring.accounts().environment().backend)](
                               QSet<QString> uids) -> Future<std::vector<collection::Json>> {
        return ew::fetchRecordsByUid(remote, std::move(uids));
    };
    p.applyServerRecords = [collections = &wiring](std::vector<collection::Json> rows) -> Future<void> {
        Future<QSet<QString>> stored = collections->service().applyServerRecords(std::move(rows));
        co_await stored;
    };
    p.recordsByRun = [collections = &wiring](QString run, bool signedIn) {
        const std::optional<QString> me = collections->accounts().signedInUserId();
        const collection::ReviewScope scope =
            signedIn && me ? collection::ReviewScope::withMine(*me) : collection::ReviewScope::reviewedOnly();
        return collections->service().recordsByRun(std::move(run), scope);
    };
    p.commitChunkV2 = [repository](std::vector<extraction::ExtractionCoverage> coverage,
                                   extraction::AiCommitPayload payload,
                                   std::vector<extraction::ExtractionRoomState> roomStates, QString run) {
        return repository().commitChunkV2(std::move(coverage), std::move(payload), std::move(roomStates), std::move(run));
    };
    p.applyCommitResult = [repository](extraction::AiCommitResult result) {
        return repository().applyCommitResult(std::move(result));
    };
    p.commitFiles = std::make_shared<const extraction::ExtractionCommitFiles>(
        extraction::ExtractionCommitFiles::standardSteps(extraction::ExtractionCommitFiles::programStorage(wiring.fileStorage())));
    p.updateFilter = std::make_shared<const extraction::ExtractionUpdateFilter>(wiring.sharedEnvironment());
    p.collections = [collections = &wiring] { return collections->service().types(); };
    p.readRecord = [collections = &wiring](QString uid) { return collections->service().getAnyByUid(std::move(uid)); };
    p.writeRecord = [collections = &wiring](collection::Record record, QSet<QString> fields) {
        return collections->service().writeRecord(std::move(record), std::move(fields));
    };
    p.recordsWritten = [collections = &wiring] { return collections->service().recordsWritten(); };
    p.contactsWritten = [extractions = &extractions] { return extractions->contactsWritten(); };
    p.inTransaction = [collections = &wiring](std::function<Future<void>()> body) {
        return collections->collections().local().records().transaction(
            [body](auto&) { return body(); });
    };
    p.onWorkspaceChanged = [accounts = &wiring.accounts()](const std::string& name,
                                                           std::function<Future<void>()> callback) {
        accounts->workspaces().setCallback(name, std::move(callback));
    };
    p.now = [] { return utils::nowInstant(); };
    return p;
}

Future<void> ServiceReviewExtraction::initialize()
{
    return m_extractions.service().initialize();
}

std::vector<extraction::AiRecordChange> ServiceReviewExtraction::changeRows() const
{
    return m_extractions.hasService() ? m_extractions.service().changes()
                                                   : std::vector<extraction::AiRecordChange>{};
}

int ServiceReviewExtraction::listenChangeRows(std::function<void()> callback)
{
    const int id = ++m_lastListener;
    m_listeners.insert(id, QObject::connect(&m_extractions.service(),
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
        m_extractions.service().acceptAll(std::move(uids), false, skipStale);
    co_await accepted;
}

Future<QSet<QString>> ServiceReviewExtraction::declineChanges(QStringList uids)
{
    return m_extractions.service().declineChanges(QSet<QString>(uids.begin(), uids.end()));
}

Future<QSet<QString>> ServiceReviewExtraction::undoDeclineChanges(QStringList uids)
{
    return m_extractions.service().undoDeclineChanges(QSet<QString>(uids.begin(), uids.end()));
}

QStringList ServiceReviewExtraction::runsOfRoom(const QString& conversation) const
{
    if (!m_extractions.hasService())
        return {};
    std::vector<extraction::ExtractionRunPtr> found;
    for (const extraction::ExtractionRunPtr& run : m_extractions.service().runs())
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
    return m_extractions.hasService() ? m_extractions.service().run(id) : nullptr;
}

void ServiceReviewExtraction::reloadIfRunning()
{
    if (m_extractions.hasService())
        m_extractions.service().reloadIfRunning();
}

} // namespace pellum::app

namespace pellum::app {

collection::AnalyticsRunLookup ExtractionWiring::analyticsRuns()
{
    return extraction::analyticsRunsOf([this]() -> extraction::ExtractionService& { return service(); });
}

std::shared_ptr<extraction::AutopilotAnalytics> ExtractionWiring::autopilotSinks()
{
    extraction::AutopilotEventPorts p;
    p.track = [this](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
        if (m_sendAutopilotEvent)
            m_sendAutopilotEvent(event, properties);
    };
    p.agent = [this]() -> std::optional<extraction::ExtractionAgent> {
        const extraction::ExtractionService* service = builtService();
        return service ? service->agent() : std::nullopt;
    };
    p.runs = [this] {
        std::vector<extraction::ExtractionRun> runs;
        if (const extraction::ExtractionService* service = builtService())
            for (const extraction::ExtractionRunPtr& run : service->runs())
                runs.push_back(*run);
        return runs;
    };
    p.select = [this](std::string sql, std::vector<database::Value> args) {
        return m_collections.accounts().environment().database().appConnection()()->select(std::move(sql), std::move(args));
    };
    p.waiting = [this] {
        const review::ReviewWaiting& waiting = m_collections.reviewWaiting();
        int pending = 0;
        for (const int count : waiting.unreviewedCounts.value())
            pending += count;
        return std::pair(pending, waiting.oldestUnreviewedAt.value());
    };
    p.now = [] { return utils::nowInstant(); };
    return std::make_shared<extraction::AutopilotAnalyticsFanOut>(std::vector<std::shared_ptr<extraction::AutopilotAnalytics>>{
        std::make_shared<extraction::RecordingAutopilotAnalytics>(),
        std::make_shared<extraction::AutopilotEvents>(std::move(p))});
}

} // namespace pellum::app
