/*
 * Turns the account and reference areas into the dependency sets that the collection stores, the
 * collection service and the review are built from. The constructor stores factories rather than
 * finished objects: a factory runs when its object is next needed, so a fresh one after a reset is
 * given the same neighbours again. One shared environment runs through the local store, the
 * repository and its record resolver, and the constructor body fills it once the members exist. An
 * extraction commit's records take their own path through a small adapter, which looks up the
 * current repository at the call and refuses to create one.
 */
#include "app/startup/CollectionWiring.h"

#include "app/startup/ReferenceWiring.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/review/ReviewService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/user/service/UserService.h"

namespace pellum::app {

namespace {

//! The program's own neighbours of the collection service: the workspace and user services
//! of \a accounts.
collection::CollectionService::Ports programServicePorts(AccountsWiring& accounts)
{
    // The callbacks keep the account wiring and ask it for its service at the call, so they hold
    // on to no particular workspace or user service.
    collection::CollectionService::Ports ports;
    ports.startNeighbours = [&accounts]() -> Future<void> {
        // A braced list is evaluated left to right: the workspaces' initialize is called before
        // the users', but the second call does not wait for the first to finish.
        return async::whenAll(
            std::vector<Future<void>>{accounts.workspaces().initialize(), accounts.users().initialize()});
    };
    ports.onWorkspaceChanged = [&accounts](const std::string& name, std::function<Future<void>()> callback) {
        accounts.workspaces().setCallback(name, std::move(callback), true);
    };
    ports.onMembersReloaded = [&accounts](const std::string& name, std::function<void()> callback) {
        accounts.users().setCallback(name, std::move(callback));
    };
    return ports;
}

// Adapts the workspace service's Future<bool> to a Future<void> by dropping the answer. The future
// is taken by value so that the coroutine frame owns it while suspended.
Future<void> pulledWorkspaces(Future<bool> pulled)
{
    co_await pulled;
}

//! The collection repository's parts: a server row's collection is looked up in the cached
//! collections of \a environment, its workspace is checked against, and pulled by, the
//! workspace service of \a accounts, and its units and currencies by the catalogues of
//! \a reference, whose start a full synchronisation waits for.
collection::CollectionRepository::Dependencies programRepository(AccountsWiring& accounts, ReferenceWiring& reference,
                                                                 std::shared_ptr<const collection::CollectionEnvironment> environment)
{
    collection::ServiceRecordResolver::Services services;
    // Captures its own share of the environment, so the parameter can still be moved into the
    // collaborators further down.
    services.hasCollection = [environment](const QString& uid) {
        return collection::cachedCollection(*environment, uid);
    };
    // A plain scan of the workspaces held at the moment; a uid that is not among them, or an empty
    // list, gives false.
    services.hasOrganisation = [&accounts](const QString& uid) {
        for (const organisation::Organisation& workspace : accounts.workspaces().organisations())
            if (workspace.uid == uid)
                return true;
        return false;
    };
    services.syncOrganisations = [&accounts] { return pulledWorkspaces(accounts.workspaces().syncOrganisations()); };
    services.currencies = reference.currencyDirectory();
    services.units = reference.unitsDirectory();
    collection::CollectionRepository::Dependencies repository;
    repository.collaborators.units = reference.unitsDirectory();
    repository.collaborators.startReferenceData = [&reference] { return reference.started(); };
    repository.collaborators.resolver = std::make_shared<collection::ServiceRecordResolver>(std::move(services));
    repository.collaborators.environment = std::move(environment);
    return repository;
}

//! An extraction commit's records stored by the current collection repository.
class RepositoryCommittedRecords final : public extraction::CommittedRecordsTarget
{
public:
    explicit RepositoryCommittedRecords(collection::CollectionObjects& collections) : m_collections(collections) {}

    Future<void> applyServerRecords(extraction::CommitRows rows, std::function<void(QSet<QString>)> onSkipped) override
    {
        // The rows are handles while the repository takes the records themselves, so they are
        // copied out in order: three rows give three Json values.
        std::vector<collection::Json> plain;
        plain.reserve(rows.size());
        for (const auto& row : rows)
            plain.push_back(*row);
        // The uids this yields are dropped, because the target's interface reports completion
        // alone. Without a repository started() throws here, before a record is handed over.
        Future<QSet<QString>> applied = started().applyServerRecords(std::move(plain), std::move(onSkipped));
        co_await applied;
    }
    Future<void> refreshRecords(QSet<QString> uids) override
    {
        Future<QSet<QString>> refreshed = started().refreshRecords(std::move(uids));
        co_await refreshed;
    }

private:
    // Looked up per call instead of kept, so records follow a reset to the new repository. The
    // check comes first because repository() would build one on first use.
    collection::CollectionRepository& started()
    {
        if (!m_collections.hasRepository())
            throw StateError("The collection repository is not started");
        return m_collections.repository();
    }

    collection::CollectionObjects& m_collections;
};

//! The collection area's sink in the program: each event goes on to the analytics service.
class ForwardedCollectionAnalytics final : public collection::CollectionAnalytics
{
public:
    explicit ForwardedCollectionAnalytics(analytics::AnalyticsTrack send) : m_send(std::move(send)) {}

    void track(analytics::AnalyticsEvent event, const Properties& properties) override
    {
        // With no sender set the event is dropped; calling an empty function would throw.
        if (m_send)
            m_send(event, properties);
    }

private:
    analytics::AnalyticsTrack m_send;
};

} // namespace

// Members are initialised in the order the class declares them. ExtractionWiring therefore
// receives this object before m_collections and m_review exist: its constructor may keep the
// reference but not use those two yet. The factories capture what the accounts parameter refers
// to, so they can run long after the constructor has returned.
CollectionWiring::CollectionWiring(AccountsWiring& accounts, ReferenceWiring& reference, files::FileStorage files,
                                   std::function<settings::LocalAppRepository&()> settings,
                                   analytics::AnalyticsTrack sendEvent)
    : m_accounts(accounts), m_reference(reference), m_environment(std::make_shared<collection::CollectionEnvironment>()),
      m_analytics(std::make_shared<ForwardedCollectionAnalytics>(std::move(sendEvent))),
      m_files(std::move(files)), m_extraction(std::make_unique<ExtractionWiring>(*this, settings)),
      m_collections({.local =
                         [this, &accounts] {
                             collection::LocalCollectionRepository::Dependencies local;
                             local.database = accounts.environment().database;
                             local.environment = m_environment;
                             return local;
                         },
                     .repository =
                         [this, &accounts] {
                             collection::CollectionRepository::Dependencies repository =
                                 programRepository(accounts, m_reference, m_environment);
                             repository.collaborators.accounts = accounts.environment();
                             repository.collaborators.fileStorage = m_files;
                             repository.collaborators.analytics = m_analytics;
                             return repository;
                         },
                     .service = [&accounts] { return programServicePorts(accounts); }}),
      m_review([this] {
          // Runs at the first use of the slot, when m_review itself is complete, which is why it
          // can ask m_review for its retirement function.
          review::ReviewService::Dependencies review;
          review.extraction = std::make_shared<ServiceReviewExtraction>(*m_extraction);
          review.retire = m_review.retirement();
          review.collections = &m_collections;
          review.analytics = m_analytics;
          review.waiting = &m_reviewWaiting;
          return std::make_unique<review::ReviewService>(std::move(review));
      })
{
    // The first saved record is reported once per install, and only while the settings
    // can tell whether it was.
    m_analytics->setFirstSaveFlag({.reported = [settings]() -> std::optional<bool> {
                                       try {
                                           return settings().recordFirstSavedReported();
                                       } catch (const StateError&) {
                                           // No value is a third answer beside true and false: it
                                           // is not known whether the first save was reported.
                                           return std::nullopt;
                                       }
                                   },
                                   .mark = [settings] { settings().markRecordFirstSavedReported(); }});
    // These are functions rather than copied values, so a switch of workspace shows at the next
    // read without refilling the environment.
    m_environment->currentOrganisation = [&accounts] { return accounts.workspaces().currentOrganisation().uid; };
    m_environment->members = [&accounts] { return accounts.users().users(); };
    m_environment->storageEndpoint = m_files.storageEndpoint;
    m_environment->units = reference.unitsDirectory();
    m_environment->currencies = reference.currencyLookup();
    // Tests hasService() first because service() would build one; a mere look at the cached
    // collections gives an empty list instead.
    m_environment->collections = [this] {
        return hasService() ? service().types() : std::vector<collection::Collection>{};
    };
}

// Defined here because the unique_ptr to ExtractionWiring needs the complete type, which the
// header only forward-declares.
CollectionWiring::~CollectionWiring() = default;

review::ReviewService& CollectionWiring::review()
{
    return m_review.get();
}

std::shared_ptr<extraction::CommittedRecordsTarget> CollectionWiring::committedRecords()
{
    // Can be asked for before a repository is built, since the adapter checks for one when records
    // arrive. It refers to m_collections and must not outlive this wiring.
    return std::make_shared<RepositoryCommittedRecords>(m_collections);
}

bool CollectionWiring::hasReview() const
{
    return m_review.exists();
}

} // namespace pellum::app
