#include "app/startup/CollectionWiring.h"

#include "app/startup/ExtractionWiring.h"
#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/review/ReviewService.h"
#include "services/user/service/UserService.h"

namespace pellum::app {

namespace {

//! The program's own neighbours of the collection service: the workspace and user services.
collection::CollectionService::Ports programServicePorts()
{
    collection::CollectionService::Ports ports;
    ports.startNeighbours = []() -> Future<void> {
        return async::whenAll(std::vector<Future<void>>{organisation::OrganisationService::instance().initialize(),
                                                        user::UserService::instance().initialize()});
    };
    ports.onWorkspaceChanged = [](const std::string& name, std::function<Future<void>()> callback) {
        organisation::OrganisationService::instance().setCallback(name, std::move(callback), true);
    };
    ports.onMembersReloaded = [](const std::string& name, std::function<void()> callback) {
        user::UserService::instance().setCallback(name, std::move(callback));
    };
    return ports;
}

//! An extraction commit's records stored by the current collection repository.
class RepositoryCommittedRecords final : public extraction::CommittedRecordsTarget
{
public:
    explicit RepositoryCommittedRecords(collection::CollectionObjects& collections) : m_collections(collections) {}

    Future<void> applyServerRecords(extraction::CommitRows rows, std::function<void(QSet<QString>)> onSkipped) override
    {
        std::vector<collection::Json> plain;
        plain.reserve(rows.size());
        for (const auto& row : rows)
            plain.push_back(*row);
        Future<QSet<QString>> applied = started().applyServerRecords(std::move(plain), std::move(onSkipped));
        co_await applied;
    }
    Future<void> refreshRecords(QSet<QString> uids) override
    {
        Future<QSet<QString>> refreshed = started().refreshRecords(std::move(uids));
        co_await refreshed;
    }

private:
    collection::CollectionRepository& started()
    {
        if (!m_collections.hasRepository())
            throw StateError("The collection repository is not started");
        return m_collections.repository();
    }

    collection::CollectionObjects& m_collections;
};

} // namespace

CollectionWiring::CollectionWiring(files::FileStorage files, std::function<settings::LocalAppRepository&()> settings)
    : m_analytics(std::make_shared<collection::RecordingCollectionAnalytics>()), m_files(std::move(files)),
      m_extraction(std::make_unique<ExtractionWiring>(*this, std::move(settings))),
      m_collections({.local = [] { return collection::LocalCollectionRepository::Dependencies{}; },
                     .repository =
                         [this] {
                             collection::CollectionRepository::Dependencies repository;
                             repository.collaborators.fileStorage = m_files;
                             repository.collaborators.analytics = m_analytics;
                             return repository;
                         },
                     .service = programServicePorts}),
      m_review([this] {
          review::ReviewService::Dependencies review;
          review.extraction = std::make_shared<ServiceReviewExtraction>(*m_extraction);
          review.retire = m_review.retirement();
          review.collections = &m_collections;
          review.analytics = m_analytics;
          return std::make_unique<review::ReviewService>(std::move(review));
      })
{
}

CollectionWiring::~CollectionWiring() = default;

review::ReviewService& CollectionWiring::review()
{
    return m_review.get();
}

std::shared_ptr<extraction::CommittedRecordsTarget> CollectionWiring::committedRecords()
{
    return std::make_shared<RepositoryCommittedRecords>(m_collections);
}

bool CollectionWiring::hasReview() const
{
    return m_review.exists();
}

} // namespace pellum::app
