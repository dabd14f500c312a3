#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/analytics/models/AnalyticsTrack.h"
#include "services/collection/service/CollectionObjects.h"
#include "services/files/models/FileStorage.h"
#include "services/review/ReviewWaiting.h"

#include <functional>
#include <map>
#include <memory>

namespace pellum::collection {
class CollectionAnalytics;
struct CollectionEnvironment;
} // namespace pellum::collection

namespace pellum::extraction {
class CommittedRecordsTarget;
} // namespace pellum::extraction

namespace pellum::review {
class ReviewService;
} // namespace pellum::review

namespace pellum::settings {
class LocalAppRepository;
} // namespace pellum::settings

namespace pellum::app {

class AccountsWiring;
class ReferenceWiring;
class ExtractionWiring;

//! \brief The program's objects of the collection, review and extraction area that a
//! sign-out replaces, filled from the real neighbours. A reset retires the current one and
//! the next use builds a fresh one; the retired ones stay alive until the process ends.
//! Lives as long as the process.
class CollectionWiring
{
public:
    //! The records' files are kept, queued and stored through the files area's \a files; the
    //! extraction repository keeps its saved agent lease in the settings \a settings reaches;
    //! the collection service starts with the workspace and user services of \a accounts,
    //! which outlives this, and follows their changes; the collection and extraction stores
    //! are given its database, backend, signed-in user and current workspace; the units and
    //! currencies of its environment and repository are the catalogues of  reference,
    //! which outlives this too.  sendEvent takes every event of the analytics sink on to the
    //! analytics service (may be empty).
    CollectionWiring(AccountsWiring& accounts, ReferenceWiring& reference, files::FileStorage files,
                     std::function<settings::LocalAppRepository&()> settings,
                     analytics::AnalyticsTrack sendEvent = {});
    ~CollectionWiring();
    CollectionWiring(const CollectionWiring&) = delete;
    CollectionWiring& operator=(const CollectionWiring&) = delete;

    //! The current collection service and its repositories, built on first use over the
    //! program's workspace, user and file services.
    collection::CollectionObjects& collections() { return m_collections; }
    //! The current collection service, built on first use.
    collection::CollectionService& service() { return m_collections.service(); }
    //! Whether a collection service is built and not retired.
    bool hasService() const { return m_collections.hasService(); }
    //! Where an extraction commit's records go: the current collection repository
    //! (StateError "The collection repository is not started" while none is built).
    std::shared_ptr<extraction::CommittedRecordsTarget> committedRecords();

    //! The current review service, built on first use over the program's extraction service.
    review::ReviewService& review();
    //! Whether a review service is built and not retired.
    bool hasReview() const;
    //! What waits on review, as each review service publishes it; the screens and the
    //! assistant listen to it whether or not a review service is built.
    review::ReviewWaiting& reviewWaiting() { return m_reviewWaiting; }
    //! The extraction repository and what else of extraction a sign-out replaces.
    ExtractionWiring& extraction() { return *m_extraction; }
    //! The files area's objects the records' files go through.
    const files::FileStorage& fileStorage() const { return m_files; }
    //! The collection area's one analytics sink, for the process: the collection
    //! repositories, the review, the automatic acceptance and the collection screens report
    //! to it (it reports a first saved record once).
    const std::shared_ptr<collection::CollectionAnalytics>& analytics() const { return m_analytics; }
    //! The account area the collections belong to: the current workspace and its members.
    AccountsWiring& accounts() { return m_accounts; }
    //! The unit and currency catalogues.
    ReferenceWiring& reference() { return m_reference; }
    //! The program's one collection environment: the collection models' current workspace,
    //! members, texts, units, contacts and cached collections. The program fills in the
    //! parts this wiring does not reach before any screen opens; the services, screens and
    //! value look-ups of the collection area are handed this one.
    collection::CollectionEnvironment& environment() { return *m_environment; }
    const std::shared_ptr<collection::CollectionEnvironment>& sharedEnvironment() const { return m_environment; }

private:
    AccountsWiring& m_accounts;
    ReferenceWiring& m_reference;
    std::shared_ptr<collection::CollectionEnvironment> m_environment;
    std::shared_ptr<collection::CollectionAnalytics> m_analytics;
    files::FileStorage m_files;
    std::unique_ptr<ExtractionWiring> m_extraction;
    collection::CollectionObjects m_collections;
    review::ReviewWaiting m_reviewWaiting;
    lifecycle::RetiringSlot<review::ReviewService> m_review;
};

} // namespace pellum::app
