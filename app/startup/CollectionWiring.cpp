#include "app/startup/CollectionWiring.h"

#include "app/startup/ExtractionWiring.h"
#include "services/review/ReviewService.h"

namespace pellum::app {

CollectionWiring::CollectionWiring()
    : m_extraction(std::make_unique<ExtractionWiring>(*this)), m_review([this] {
          review::ReviewService::Dependencies review;
          review.extraction = std::make_shared<ServiceReviewExtraction>(*m_extraction);
          review.retire = m_review.retirement();
          return std::make_unique<review::ReviewService>(std::move(review));
      })
{
}

CollectionWiring::~CollectionWiring() = default;

review::ReviewService& CollectionWiring::review()
{
    return m_review.get();
}

bool CollectionWiring::hasReview() const
{
    return m_review.exists();
}

} // namespace pellum::app
