#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/collection/service/CollectionObjects.h"

#include <memory>

namespace pellum::extraction {
class CommittedRecordsTarget;
} // namespace pellum::extraction

namespace pellum::review {
class ReviewService;
} // namespace pellum::review

namespace pellum::app {

class AccountsWiring;
class ExtractionWiring;

//! \brief The program's objects of the collection, review and extraction area that a
//! sign-out replaces, filled from the real neighbours. A reset retires the current one and
//! the next use builds a fresh one; the retired ones stay alive until the process ends.
//! Lives as long as the process.
class CollectionWiring
{
public:
    //! The collection service starts with the workspace and user services of \a accounts,
    //! which outlives this, and follows their changes.
    explicit CollectionWiring(AccountsWiring& accounts);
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
    //! The extraction repository and what else of extraction a sign-out replaces.
    ExtractionWiring& extraction() { return *m_extraction; }
    //! The account area the collections belong to: the current workspace and its members.
    AccountsWiring& accounts() { return m_accounts; }

private:
    AccountsWiring& m_accounts;
    std::unique_ptr<ExtractionWiring> m_extraction;
    collection::CollectionObjects m_collections;
    lifecycle::RetiringSlot<review::ReviewService> m_review;
};

} // namespace pellum::app
