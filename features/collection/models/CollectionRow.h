#pragma once

#include "services/collection/models/Record.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::extraction {
class AiRecordChange;
}

namespace pellum::collection {

//! \brief One row of the open collection's current page: the record and, for a reviewed
//! record, the AI change that waits on it.
struct CollectionRow
{
    Record record;
    //! Only reviewed records carry one.
    std::shared_ptr<const extraction::AiRecordChange> pendingChange;

    bool isUnreviewed() const { return !record.data().reviewed; }
    //! A draft, or a record with a pending change.
    bool needsReview() const { return isUnreviewed() || pendingChange != nullptr; }

    //! The first row after the row of \a uid (from the start when \a uid is not on the
    //! page) that needs review and is not \a uid; else the first such row from the start;
    //! none when no row needs review.
    static std::optional<CollectionRow> nextDraftAfter(const std::vector<CollectionRow>& rows, const QString& uid);
};

} // namespace pellum::collection
