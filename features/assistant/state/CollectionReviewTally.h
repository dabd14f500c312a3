#pragma once

#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/review/ReviewSources.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <utility>
#include <vector>

namespace pellum::assistant {

//! \brief What became of the records and changes one collection was given.
struct CollectionReviewTally
{
    int added = 0;
    int declined = 0;
    int unreviewed = 0;

    bool operator==(const CollectionReviewTally& other) const = default;
};

//! \brief A list of references made ready for counting once, where each count of it would
//! otherwise sort it out again: its records by their last reference, their uids to read, and
//! its changes once each.
struct ReviewRefSet
{
    std::vector<review::ReviewRef> refs;
    std::vector<review::ReviewRef> records; //!< without a change, each uid once, in order
    QStringList uids;                       //!< of \c records
    QStringList changes;                    //!< each change uid once, in order

    static ReviewRefSet of(std::vector<review::ReviewRef> refs);
};

//! Counts \a refs per collection, in the order collections are first met. A record counts
//! once (its last reference): declined when it is gone from this device, being declined or
//! deleted; added once reviewed; else waiting. A reviewed record deleted since counts not
//! at all. A change counts as waiting once when \a pendingChanges (change uid to its
//! collection) still holds it.
std::vector<std::pair<QString, CollectionReviewTally>>
collectionReviewTally(const std::vector<review::ReviewRef>& refs, const QHash<QString, collection::RecordReviewState>& states,
                      const QHash<QString, QString>& pendingChanges);
std::vector<std::pair<QString, CollectionReviewTally>>
collectionReviewTally(const ReviewRefSet& refs, const QHash<QString, collection::RecordReviewState>& states,
                      const QHash<QString, QString>& pendingChanges);

} // namespace pellum::assistant
